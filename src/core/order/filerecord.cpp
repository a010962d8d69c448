/*
 * Turns a file's record from the order reply into a block list and tells whether the two fit
 * together. FileRecord::read takes the fields off the stream and leaves the digest list as text;
 * DigestList::decode unpacks that text, and recordProblem then compares the digests present with
 * the blocks the file size calls for.
 */
#include "core/order/filerecord.h"

#include "core/util/streamreading.h"
#include "core/util/sha1.h"

#include <QDataStream>
#include <QtEndian>

DigestList DigestList::decode(const QString &base64)
{
    DigestList list;
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    list.rawSize = int(bytes.size());
    // Short input returns with what was filled so far: below 4 bytes blockSize stays 0, from 4 to
    // 23 bytes it is set but packed stays empty. recordProblem rejects both by rawSize.
    if (bytes.size() < 4)
        return list;
    list.blockSize = qFromLittleEndian<qint32>(bytes.constData());
    if (bytes.size() < HeaderSize)
        return list;
    const QByteArray listDigest = bytes.mid(4, DigestSize);
    const QByteArray body = bytes.mid(HeaderSize);
    // The hash covers the whole body, before a torn digest is cut off: of 50 bytes all are hashed,
    // then packed keeps 40 and blockCount gives 2. A mismatch is only noted in the flag; the
    // digests are filled in regardless.
    list.listDigestMatches = Sha1::hash(body) == listDigest;
    // Whole digests only; a torn one at the end is left out.
    list.packed = body.left(body.size() - body.size() % DigestSize);
    return list;
}

QString DigestList::encode(int blockSize, const QList<QByteArray> &digests)
{
    QByteArray body;
    body.reserve(digests.size() * DigestSize);
    for (const QByteArray &digest : digests)
        body += digest;
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(blockSize, bytes.data());
    bytes += Sha1::hash(body);
    bytes += body;
    return QString::fromLatin1(bytes.toBase64());
}

namespace {


} // namespace

FileRecord FileRecord::read(QDataStream &in)
{
    // The order of the fields is the wire format and has to stay the same as in write.
    FileRecord record;
    in >> record.name;
    record.urls = readStringList(in);
    in >> record.checksums >> record.size >> record.properties;
    return record;
}

void FileRecord::write(QDataStream &out) const
{
    out << name << urls << checksums << size << properties;
}

qint64 FileRecord::fileId() const
{
    bool ok = false;
    // A missing property yields an empty string, which fails to convert just as "12a" does, so
    // both end as 0.
    const qint64 id = properties.value(QStringLiteral("file_id")).toLongLong(&ok, 10);
    return ok ? id : 0;
}

qint64 blocksForSize(qint64 size, qint64 blockSize)
{
    if (blockSize <= 0 || size <= 0)
        return 0;
    // Adding 1 for a remainder rounds up without the overflow that size + blockSize - 1 could
    // cause. 10 bytes in blocks of 4 give 2 + 1 = 3, 8 bytes give 2.
    return size / blockSize + (size % blockSize ? 1 : 0);
}

QString recordProblem(const FileRecord &record, const DigestList &list)
{
    if (record.urls.isEmpty() || record.urls.first().isEmpty())
        return QStringLiteral("no download address");
    if (list.rawSize < DigestList::HeaderSize)
        return QStringLiteral("digest list of %1 bytes").arg(list.rawSize);
    if (list.blockSize <= 0)
        return QStringLiteral("block size %1").arg(list.blockSize);
    if (record.size < 0)
        return QStringLiteral("file size %1").arg(record.size);
    // blocksForSize also gives 0 for a negative size or block size, which would match an empty
    // list, so those are ruled out above. An empty file expects 0 digests and passes with a bare
    // header.
    const qint64 expected = blocksForSize(record.size, list.blockSize);
    if (expected != list.blockCount())
        return QStringLiteral("%1 block digests for %2 blocks of %3 bytes")
            .arg(list.blockCount())
            .arg(expected)
            .arg(list.blockSize);
    return QString();
}
