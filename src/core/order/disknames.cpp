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

} // namespace

QList<ProductDiskNames> decideDiskNames(const QList<ProductNames> &products)
{
    QList<ProductDiskNames> result;
    result.reserve(products.size());
    QSet<QString> folders;
    for (const ProductNames &product : products) {
        ProductDiskNames names;
        const QString safeFolder = productFolderName(product.name);
        names.folder = claim(safeFolder, folders, true);
        if (names.folder != safeFolder)
            LOG_WARNING << "Product" << product.name << "goes to folder" << names.folder
                        << "since an earlier product has the folder" << safeFolder;
        QSet<QString> files;
        for (const QString &file : product.files) {
            const QString safe = safeFileName(file);
            const QString name = claim(safe, files, false);
            if (name != safe)
                LOG_WARNING << "File" << file << "of" << product.name << "is saved as" << name
                            << "since an earlier file has the name" << safe;
            names.files << name;
        }
        result << names;
    }
    return result;
}
