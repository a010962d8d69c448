/*
 * Finds the byte range in an executable that may hold an order tag, then overwrites or parses the
 * tag there. Both writeTag and readTag first call locateTagWindow, which scans the whole file and
 * returns an offset and capacity or an error. They then reopen the file and seek to that offset,
 * so no state is kept between calls.
 */
#include "tagfile.h"

#include "platform/platform.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr qint64 DosWindowOffset = 64;
constexpr qint64 PeOffsetField = 0x3c;

// Leaves offset at its default of -1, which is what makes isValid() false for the caller.
TagWindowLocation failed(const QString &error)
{
    TagWindowLocation location;
    location.error = error;
    return location;
}

} // namespace

TagWindowLocation locateTagWindow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const qint64 window = static_cast<qint64>(platform::TagWindowSize);

    if (bytes.startsWith("MZ")) {
        // The four-byte field at 0x3c ends at byte 64, so a shorter file cannot be read here.
        if (bytes.size() < PeOffsetField + 4)
            return failed(QStringLiteral("%1 is too short for a Windows executable header").arg(path));
        // Widening to signed 64 bits lets the subtraction below go negative and clamp to 0 instead
        // of wrapping.
        const qint64 peHeader = qFromLittleEndian<quint32>(bytes.constData() + PeOffsetField);
        TagWindowLocation location;
        location.offset = DosWindowOffset;
        // The tag must end before the PE header that the DOS header points at.
        location.capacity = qBound<qint64>(0, peHeader - DosWindowOffset, window);
        // The header offset comes from the file and may point past its end, so the capacity is
        // also cut to the bytes present: a 100-byte file leaves at most 36.
        location.capacity = qMin(location.capacity, qMax<qint64>(0, bytes.size() - DosWindowOffset));
        location.kind = QStringLiteral("Windows executable");
        return location;
    }

    const QByteArrayView marker(reinterpret_cast<const char *>(platform::tagMarker()),
                                static_cast<qsizetype>(platform::TagMarkerSize));
    const qsizetype found = bytes.indexOf(marker);
    if (found < 0)
        return failed(QStringLiteral("%1 is neither a Windows executable nor a build of this program with a tag window").arg(path));
    // Searching from found + 1 also catches an overlapping second match; with two markers the
    // right window would be ambiguous.
    if (bytes.indexOf(marker, found + 1) >= 0)
        return failed(QStringLiteral("%1 holds more than one tag window marker").arg(path));
    if (found + static_cast<qint64>(platform::TagMarkerSize) + window > bytes.size())
        return failed(QStringLiteral("%1 ends inside its tag window").arg(path));
    TagWindowLocation location;
    location.offset = found + static_cast<qint64>(platform::TagMarkerSize);
    location.capacity = window;
    location.kind = QStringLiteral("marked executable");
    return location;
}

bool writeTag(const QString &path, const OrderTag &tag, QString *error)
{
    const TagWindowLocation location = locateTagWindow(path);
    if (!location.isValid()) {
        *error = location.error;
        return false;
    }
    const QByteArray bytes = serializeOrderTag(tag);
    // A valid location can still have capacity 0, so this check is what stops a tag from running
    // into the PE header.
    if (bytes.size() > location.capacity) {
        *error = QStringLiteral("the tag takes %1 bytes but the %2 %3 has room for %4")
                     .arg(bytes.size()).arg(location.kind, path).arg(location.capacity);
        return false;
    }
    QFile file(path);
    // ReadWrite keeps the existing contents, whereas WriteOnly alone would truncate the
    // executable.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(location.offset)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // QFile buffers writes, so flushing here lets a late failure be reported before returning
    // true.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("writing %1 failed: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Sets *tag only on success and *error only on failure.
bool readTag(const QString &path, OrderTag *tag, QString *error)
{
    const TagWindowLocation location = locateTagWindow(path);
    if (!location.isValid()) {
        *error = location.error;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(location.offset)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *tag = parseOrderTag(file.read(static_cast<qint64>(platform::TagWindowSize)));
    return true;
}
