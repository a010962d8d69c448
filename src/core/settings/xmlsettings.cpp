#include "core/settings/xmlsettings.h"

#include "core/host/appidentity.h"
#include "core/log/logging.h"
#include "core/util/streamreading.h"
#include "platform/platform.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

namespace {

// Values whose stream form holds a count are not handed to the framework's
// reader (it reserves room for the count first): a string list is read entry
// by entry, other lists and maps read as an invalid value (the program itself
// stores booleans only).
bool decodable(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return true; // too short for a type: the framework gives an invalid value
    switch (qFromBigEndian<quint32>(bytes.constData())) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::QChar: case QMetaType::QString:
    case QMetaType::QByteArray: case QMetaType::QBitArray: case QMetaType::QDate: case QMetaType::QTime:
    case QMetaType::QDateTime: case QMetaType::QUrl: case QMetaType::QRect: case QMetaType::QRectF:
    case QMetaType::QSize: case QMetaType::QSizeF: case QMetaType::QLine: case QMetaType::QLineF:
    case QMetaType::QPoint: case QMetaType::QPointF:
        return true;
    default:
        return false;
    }
}

// A value's element holds only its text. A comment or processing instruction
// inside one is written with line breaks around it at the next save, and the
// value would change with them: the text is kept, they are not.
void keepValuesAsText(const QDomElement &parent)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!e.firstChildElement().isNull()) {
            keepValuesAsText(e);
            continue;
        }
        if (!e.hasChildNodes() || (e.childNodes().size() == 1 && e.firstChild().isText()))
            continue;
        const QString text = e.text();
        while (e.hasChildNodes())
            e.removeChild(e.firstChild());
        e.appendChild(e.ownerDocument().createTextNode(text));
    }
}

// The parser takes processing instructions (a NUL or a "$" in the target)
// that the same framework then writes in a form it cannot read back: the
// saved file would be set aside at the next start, every setting with it.
// Whether an instruction survives is asked of the framework itself, by
// writing it alone and reading that back.
bool readsBack(const QDomProcessingInstruction &instruction, bool atDocumentStart)
{
    QDomDocument probe;
    const QDomNode copy = probe.importNode(instruction, false);
    if (atDocumentStart) {
        probe.appendChild(copy);
        probe.appendChild(probe.createElement(QStringLiteral("a")));
    } else {
        probe.appendChild(probe.createElement(QStringLiteral("a"))).appendChild(copy);
    }
    return static_cast<bool>(QDomDocument().setContent(probe.toByteArray()));
}

// The program reads no instruction, so one that would not survive is dropped.
void dropUnwritableInstructions(QDomNode parent)
{
    QDomNode child = parent.firstChild();
    while (!child.isNull()) {
        const QDomNode next = child.nextSibling();
        if (child.isProcessingInstruction()) {
            const bool atDocumentStart = parent.isDocument() && child.previousSibling().isNull();
            if (!readsBack(child.toProcessingInstruction(), atDocumentStart))
                parent.removeChild(child);
        } else if (child.hasChildNodes()) {
            dropUnwritableInstructions(child);
        }
        child = next;
    }
}

// A lock older than this is taken over even when its owner seems alive (a
// copy on another machine, or one that hangs): no save of a file within the
// size bound takes that long.
constexpr int StaleLockMs = 120 * 1000;

// The framework's parse, for a document not nested deeper than the bound:
// the depth is counted in a flat pass first, as the framework's own reader
// and writer recurse (and take time growing with the square of the depth).
bool parse(const QByteArray &bytes, QDomDocument &document, QString *error = nullptr, int *line = nullptr,
           int *column = nullptr)
{
    QXmlStreamReader scan(bytes);
    int depth = 0;
    while (!scan.atEnd()) {
        const QXmlStreamReader::TokenType token = scan.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement && ++depth > XmlSettings::MaxDepth) {
            if (error)
                *error = QStringLiteral("elements nested deeper than %1").arg(XmlSettings::MaxDepth);
            if (line)
                *line = int(scan.lineNumber());
            if (column)
                *column = int(scan.columnNumber());
            return false;
        }
    }
    // An error of the scan is the parse's to report.
    return static_cast<bool>(document.setContent(bytes, false, error, line, column));
}

} // namespace

XmlSettings::XmlSettings()
    : XmlSettings(QDir::fromNativeSeparators(dataFolderPath()) + QStringLiteral("/config.xml"))
{
}

XmlSettings::XmlSettings(const QString &fileName)
    : fileName(fileName)
{
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version='1.0'")));
    element = document.createElement(QStringLiteral("config"));
    document.appendChild(element);
}

XmlSettings::XmlSettings(const QDomDocument &document, const QDomElement &element, std::shared_ptr<Written> written)
    : document(document), element(element), written(std::move(written))
{
}

void XmlSettings::load()
{
    std::string bytes;
    const platform::SettingsFileRead read = platform::readSettingsFile(fileName.toStdWString(), MaxFileBytes, bytes);
    if (read == platform::SettingsFileRead::Missing || read == platform::SettingsFileRead::Failed)
        return;
    const QString copy = fileName + QStringLiteral(".bad");
    if (read != platform::SettingsFileRead::Read) {
        // Not read at all: moved aside whole, so the next save can put a file
        // of ours there. A link is moved itself; what it points to is not touched.
        const bool moved = platform::setSettingsFileAside(fileName.toStdWString(), copy.toStdWString());
        LOG_WARNING << "Settings file" << fileName
                    << qPrintable(read == platform::SettingsFileRead::TooLarge
                                      ? QStringLiteral("is larger than %1 bytes;").arg(MaxFileBytes)
                                      : QStringLiteral("is no regular file;"))
                    << (moved ? "set aside as" : "could not be set aside as") << copy;
        return;
    }
    QDomDocument parsed;
    QString error;
    int line = 0, column = 0;
    if (parse(QByteArray::fromStdString(bytes), parsed, &error, &line, &column)) {
        document = parsed;
        dropUnwritableInstructions(document);
        element = document.documentElement();
        keepValuesAsText(element);
        return;
    }
    // Keep what the user had: the next save replaces the file.
    const bool kept = platform::replaceSettingsFile(copy.toStdWString(), bytes);
    LOG_WARNING << "Unreadable settings file" << fileName << error << "at line" << line << "column"
                << column << (kept ? "kept as" : "could not be kept as") << copy;
}

bool XmlSettings::save(int lockWaitMs)
{
    lockBusy = false;
    // A file the user made read-only stays as it is.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isWritable())
        return false;
    // Two orders' copies may run side by side; each writes only what it set
    // onto what the other may have written since, and only in its turn: a
    // save without the lock could drop the other's groups.
    QLockFile lock(fileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!lock.tryLock(lockWaitMs)) {
        lockBusy = lock.error() == QLockFile::LockFailedError;
        LOG_WARNING << "Settings file" << fileName
                    << (lockBusy ? "is locked by another copy; what was set waits for the next save" : "cannot be locked; not saved");
        return false;
    }
    QDomDocument merged = document;
    std::string bytes;
    const platform::SettingsFileRead read = platform::readSettingsFile(fileName.toStdWString(), MaxFileBytes, bytes);
    if (read == platform::SettingsFileRead::NotAFile || read == platform::SettingsFileRead::TooLarge) {
        // Put there while running: left alone; the next start sets it aside.
        LOG_WARNING << "Settings file" << fileName << "is no regular file or too large now; not saved";
        return false;
    }
    QDomDocument onDisk;
    if (read == platform::SettingsFileRead::Read && parse(QByteArray::fromStdString(bytes), onDisk)
        && onDisk.documentElement().tagName() == QLatin1String("config")) {
        dropUnwritableInstructions(onDisk);
        keepValuesAsText(onDisk.documentElement());
        // Each parent's children are indexed once: an order's thousands of
        // product groups must not be searched one by one.
        QHash<QString, QHash<QString, QDomElement>> childrenOf;
        for (const auto &[path, text] : std::as_const(written->values)) {
            QDomElement at = onDisk.documentElement();
            QString atPath;
            for (const QString &name : path) {
                auto children = childrenOf.find(atPath);
                if (children == childrenOf.end()) {
                    QHash<QString, QDomElement> index;
                    for (QDomElement child = at.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
                        // The first of a name is the one a lookup finds.
                        if (!index.contains(child.tagName()))
                            index.insert(child.tagName(), child);
                    }
                    children = childrenOf.insert(atPath, index);
                }
                QDomElement next = children->value(name);
                if (next.isNull()) {
                    next = at.appendChild(onDisk.createElement(name)).toElement();
                    children->insert(name, next);
                }
                at = next;
                atPath += QLatin1Char('/') + name;
            }
            while (at.hasChildNodes())
                at.removeChild(at.firstChild());
            at.appendChild(onDisk.createTextNode(text));
        }
        merged = onDisk;
    }
    const QByteArray text = merged.toByteArray(1);
    // Never a file the next start would set aside.
    if (text.size() > MaxFileBytes) {
        LOG_WARNING << "Settings would take" << text.size() << "bytes; not saved";
        return false;
    }
    // A new file of the user's alone takes the place of the old one.
    if (!platform::replaceSettingsFile(fileName.toStdWString(), text.toStdString()))
        return false;
    // Written: the next save brings only what is set from now on.
    *written = Written();
    return true;
}

void XmlSettings::Written::insert(const QStringList &path, const QString &text)
{
    const auto it = at.constFind(path);
    if (it != at.constEnd()) {
        values[*it].second = text;
        return;
    }
    at.insert(path, values.size());
    values.append({path, text});
}

XmlSettings XmlSettings::group(const QString &name)
{
    return XmlSettings(document, childElement(makeKey(name), true), written);
}

XmlSettings::Index XmlSettings::index() const
{
    Index found;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The first of a name is the one childElement() finds.
        if (!found.elements.contains(child.nodeName()))
            found.elements.insert(child.nodeName(), child);
    }
    return found;
}

XmlSettings XmlSettings::group(const QString &name, Index &index)
{
    const QString key = makeKey(name);
    QDomElement child = index.elements.value(key);
    if (child.isNull()) {
        child = document.createElement(key);
        element.appendChild(child);
        index.elements.insert(key, child);
    }
    return XmlSettings(document, child, written);
}

bool XmlSettings::contains(const QString &key, const Index &index)
{
    return index.elements.contains(makeKey(key));
}

bool XmlSettings::contains(const QString &key) const
{
    return !childElement(makeKey(key), false).isNull();
}

QVariant XmlSettings::value(const QString &key, const QVariant &defaultValue) const
{
    const QDomElement child = childElement(makeKey(key), false);
    if (child.isNull())
        return defaultValue;
    const QString text = child.text();
    static const QRegularExpression variantForm(QStringLiteral("@Variant\\(([^\\)]+)\\)"));
    const QRegularExpressionMatch match = variantForm.match(text);
    if (!match.hasMatch())
        return text;
    const QByteArray bytes = QByteArray::fromBase64(match.captured(1).toLatin1());
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_6);
    if (bytes.size() >= 5 && qFromBigEndian<quint32>(bytes.constData()) == QMetaType::QStringList) {
        stream.skipRawData(5); // the type and the null flag
        return readStringList(stream);
    }
    if (!decodable(bytes))
        return QVariant();
    QVariant decoded;
    stream >> decoded;
    return decoded;
}

void XmlSettings::setValue(const QString &key, const QVariant &value)
{
    QDomElement child = childElement(makeKey(key), true);
    while (child.hasChildNodes())
        child.removeChild(child.firstChild());
    QString text;
    if (value.metaType().id() == QMetaType::QString) {
        text = value.toString();
    } else {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_6);
        stream << value;
        text = QStringLiteral("@Variant(%1)").arg(QString::fromLatin1(bytes.toBase64()));
    }
    child.appendChild(document.createTextNode(text));
    // Where it stands, for a save onto what another copy wrote meanwhile.
    QStringList path;
    const QDomElement root = document.documentElement();
    for (QDomNode node = child; !node.isNull() && node != root; node = node.parentNode())
        path.prepend(node.nodeName());
    written->insert(path, text);
}

QString XmlSettings::makeKey(const QString &key)
{
    QString name;
    name.reserve(key.size() + 1);
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u' ')
            name += QLatin1Char('_');
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                 || u == u'.' || u == u':' || u == u'_')
            name += c;
    }
    // An XML name cannot be empty or start with a digit, "." or ":", and a
    // colon may only stand once, between two names; such a key would make the
    // whole file unreadable at the next start.
    const auto startsName = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    if (name.isEmpty() || !startsName(name.at(0)))
        name.prepend(QLatin1Char('_'));
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0
        && (name.count(QLatin1Char(':')) > 1 || colon + 1 == name.size() || !startsName(name.at(colon + 1))))
        name.replace(QLatin1Char(':'), QLatin1Char('_'));
    return name;
}

QDomElement XmlSettings::childElement(const QString &name, bool create) const
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.nodeName() == name)
            return node.toElement();
    }
    if (!create)
        return QDomElement();
    // The document is shared, so a const store can still grow it.
    QDomDocument shared = document;
    QDomElement child = shared.createElement(name);
    QDomElement parent = element;
    parent.appendChild(child);
    return child;
}
