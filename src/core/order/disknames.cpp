#include "core/order/disknames.h"

#include "core/log/logging.h"
#include "core/util/safefilename.h"

#include <QSet>

namespace {

// name with " (n)" before its extension: "a.bin" -> "a (2).bin". A folder
// has no extension: "Vol. 2" -> "Vol. 2 (2)". A name at the length limit
// gives up the end of its stem for the number, so names that only differed
// past the limit stay apart too.
QString numberedName(const QString &name, int n, bool isFolder)
{
    return fittedFileName(name, QStringLiteral(" (%1)").arg(n), isFolder);
}

// The first free name of safe among taken, which it then joins.
QString claim(const QString &safe, QSet<QString> &taken, bool isFolder)
{
    QString name = safe;
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n)
        name = numberedName(safe, n, isFolder);
    taken.insert(name.toCaseFolded());
    return name;
}

// The names on disk for names, each made safe by makeSafe. A name that is
// valid as the order gives it and the first of its kind keeps it, whatever
// its place: an installer may expect its files under their own names. Only
// the others are renamed, after those, into names no other record has.
// Safe names have no trailing dots or blanks, so letter case is all that
// remains to compare.
QStringList uniqueNames(const QStringList &names, QString (*makeSafe)(const QString &), bool isFolder,
                        QStringList &safeNames)
{
    QStringList decided;
    safeNames.clear();
    QSet<QString> taken;
    for (const QString &name : names) {
        const QString safe = makeSafe(name);
        safeNames << safe;
        const bool keeps = safe == name && !taken.contains(safe.toCaseFolded());
        if (keeps)
            taken.insert(safe.toCaseFolded());
        decided << (keeps ? safe : QString());
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        if (decided.at(i).isNull())
            decided[i] = claim(safeNames.at(i), taken, isFolder);
    return decided;
}

} // namespace

QList<ProductDiskNames> decideDiskNames(const QList<ProductNames> &products)
{
    QStringList productNames;
    for (const ProductNames &product : products)
        productNames << product.name;
    QStringList safeFolders;
    const QStringList folders = uniqueNames(productNames, productFolderName, true, safeFolders);

    QList<ProductDiskNames> result;
    result.reserve(products.size());
    for (qsizetype p = 0; p < products.size(); ++p) {
        const ProductNames &product = products.at(p);
        ProductDiskNames names;
        names.folder = folders.at(p);
        if (names.folder != safeFolders.at(p))
            LOG_WARNING << "Product" << product.name << "goes to folder" << names.folder
                        << "since another product has the folder" << safeFolders.at(p);
        QStringList safeFiles;
        names.files = uniqueNames(product.files, safeFileName, false, safeFiles);
        for (qsizetype f = 0; f < product.files.size(); ++f)
            if (names.files.at(f) != safeFiles.at(f))
                LOG_WARNING << "File" << product.files.at(f) << "of" << product.name << "is saved as"
                            << names.files.at(f) << "since another file has the name" << safeFiles.at(f);
        result << names;
    }
    return result;
}
