// The settings file: load it as the program does at start, read every key and
// every key of every group, save it as the program does at exit, load it
// again: every value reads back the same.
#include "core/settings/xmlsettings.h"
#include "fuzzsupport.h"

#include <QDataStream>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir *folder = nullptr;

// The keys a store can reach: element names that are their own key.
QStringList keysOf(const QDomElement &parent)
{
    QStringList keys;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (XmlSettings::makeKey(e.tagName()) == e.tagName() && !keys.contains(e.tagName()))
            keys << e.tagName();
    }
    return keys;
}

// A value as comparable bytes; a blank text is saved as an empty element.
QByteArray form(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return QByteArray("empty string");
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    out << value;
    return bytes;
}

// A value read is written back when it is not text, so the encoder meets
// whatever the decoder made. (Text is stored as it is; a text that looks like
// an encoded value is read as that value, by design.)
QVariant readAndRewrite(XmlSettings &store, const QString &key, bool rewrite)
{
    const QVariant value = store.value(key);
    if (rewrite && value.metaType().id() != QMetaType::QString)
        store.setValue(key, value);
    return value;
}

// "key" and "group/key" -> value form, for the root element's keys.
QMap<QString, QByteArray> readAll(XmlSettings &store, const QDomElement &root, bool rewrite)
{
    QMap<QString, QByteArray> values;
    for (const QString &key : keysOf(root)) {
        FUZZ_CHECK(store.contains(key));
        XmlSettings group = store.group(key);
        const QDomElement groupElement = root.firstChildElement(key);
        const QStringList innerKeys = keysOf(groupElement);
        // Only an element without elements is a value; a group's text is
        // nothing the program reads.
        for (const QString &inner : innerKeys) {
            if (groupElement.firstChildElement(inner).firstChildElement().isNull())
                values.insert(key + QLatin1Char('/') + inner, form(readAndRewrite(group, inner, rewrite)));
        }
        if (groupElement.firstChildElement().isNull())
            values.insert(key, form(readAndRewrite(store, key, rewrite)));
    }
    return values;
}

QDomElement rootOf(const QString &path, QDomDocument *document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !document->setContent(&file))
        return QDomElement();
    return document->documentElement();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietMessages();
    folder = new QTemporaryDir;
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = folder->filePath(QStringLiteral("config.xml"));
    const QString setAside = path + QStringLiteral(".bad");
    QFile::remove(setAside);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("cannot write the settings file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    QMap<QString, QByteArray> before;
    {
        XmlSettings store(path);
        store.load();
        QDomDocument document;
        const QDomElement root = rootOf(path, &document);
        // What does not load (too deep for the store, or no XML) is set aside, not read.
        if (QFile::exists(setAside) || root.isNull())
            return 0;
        before = readAll(store, root, true);
        FUZZ_CHECK(store.save());
    }

    XmlSettings reloaded(path);
    reloaded.load();
    QDomDocument document;
    const QDomElement root = rootOf(path, &document);
    FUZZ_CHECK(!root.isNull());
    const QMap<QString, QByteArray> after = readAll(reloaded, root, false);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        FUZZ_CHECK(after.value(it.key()) == it.value());
    return 0;
}
