// A file of an order as the order reply describes it: its record, its digest
// list and the block geometry that list fixes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QDataStream;

// The decoded digest list: a little-endian block size, the SHA-1 of the rest,
// then one 20-byte SHA-1 per block.
struct DigestList {
    static constexpr int DigestSize = 20;
    static constexpr int HeaderSize = 4 + DigestSize;

    int blockSize = 0;
    // The block digests one after the other, DigestSize bytes each: one
    // allocation however many blocks.
    QByteArray packed;
    bool listDigestMatches = false;
    int rawSize = 0; // decoded bytes, header included

    int blockCount() const { return int(packed.size() / DigestSize); }
    QByteArrayView digest(int block) const { return digestAt(packed, block); }
    // Block block's digest inside such packed digests.
    static QByteArrayView digestAt(const QByteArray &packed, int block)
    {
        return QByteArrayView(packed).sliced(qsizetype(block) * DigestSize, DigestSize);
    }

    static DigestList decode(const QString &base64);
    // The Base64 text of a list over these block digests.
    static QString encode(int blockSize, const QList<QByteArray> &digests);
};

struct FileRecord {
    QString name;
    QStringList urls;
    QString checksums; // the digest list, Base64
    qint64 size = 0;
    QMap<QString, QString> properties; // "file_id", "desc", others kept

    // The stream form inside the order reply (the stream's version decides
    // the encoding; the order reply uses the 4.6 form).
    static FileRecord read(QDataStream &in);
    void write(QDataStream &out) const;

    // The file id for the statistics service; 0 when absent or not a number.
    qint64 fileId() const;
};

// Block i covers bytes [i * blockSize, (i + 1) * blockSize) of the file, the
// last one possibly shorter. Always 64-bit.
inline qint64 blockOffset(qint64 block, qint64 blockSize)
{
    return block * blockSize;
}

// ceil(size / blockSize): the blocks a file of that size is cut into.
qint64 blocksForSize(qint64 size, qint64 blockSize);

// Why a file with this record and digest list cannot be downloaded (no
// address, no usable digest list, block count that does not fit the size);
// empty when it can.
QString recordProblem(const FileRecord &record, const DigestList &list);
