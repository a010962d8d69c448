/*
 * Checks the steps from an order's file record to a finished download request: decoding its digest
 * list, reading and validating the record, turning unverified blocks into byte ranges, making the
 * file name safe and deciding how failures are retried. The functions are called directly with
 * made-up input, so no network or disk is involved. Tables in the _data slots feed the slots of
 * the same name, one run per row. The digest and record tests share two helpers that build lists
 * by hand, independently of the decoder they check.
 */
#include "core/transfer/blockruns.h"
#include "core/order/filerecord.h"
#include "core/transfer/retrypolicy.h"
#include "core/util/safefilename.h"
#include "core/transfer/transferproblem.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QNetworkReply>
#include <QtEndian>
#include <QtTest>

namespace {

// The SHA-1 of the number's decimal text: 20 bytes that differ from block to block, so a digest
// read from the wrong place does not compare equal.
QByteArray digest(int i)
{
    return QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1);
}

// A digest list made by hand: block size, list digest, digests, extra bytes.
QString handMadeList(qint32 blockSize, int blocks, const QByteArray &extra = {}, bool badListDigest = false)
{
    // The finished list is 4 bytes of block size, 20 bytes of SHA-1 over all that follows, then 20
    // bytes for each block. The body comes first because the list digest is taken from it.
    QByteArray body;
    for (int i = 0; i < blocks; ++i)
        body += digest(i);
    // Appended before the list digest is computed, so the extra bytes are covered by it.
    body += extra;
    QByteArray bytes(4, '\0');
    // Little-endian whatever the machine, written over the four zero bytes.
    qToLittleEndian(blockSize, bytes.data());
    QByteArray listDigest = QCryptographicHash::hash(body, QCryptographicHash::Sha1);
    // One flipped bit makes the list digest wrong while the block digests stay right, so a failure
    // can only come from the list digest.
    if (badListDigest)
        listDigest[0] = char(listDigest[0] ^ 1);
    return QString::fromLatin1((bytes + listDigest + body).toBase64());
}

} // namespace

class TestFileRecord : public QObject
{
    Q_OBJECT

private slots:
    void digestLists_data();
    void digestLists();
    void recordStreamForm();
    void hostileRecords_data();
    void hostileRecords();
    void fileIds_data();
    void fileIds();
    void problems_data();
    void problems();
    void runsOfMissingBlocks_data();
    void runsOfMissingBlocks();
    void runsOfMissingBlocksWithinARun();
    void rangesOfRuns_data();
    void rangesOfRuns();
    void safeNames_data();
    void safeNames();
    void retryDelaysAndLimits();
    void problemKinds_data();
    void problemKinds();
    void retryAfterValues_data();
    void retryAfterValues();
    void pageTypes();
};

void TestFileRecord::digestLists_data()
{
    QTest::addColumn<QString>("base64");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("listOk");
    QTest::newRow("5 blocks") << handMadeList(1048576, 5) << 1048576 << 5 << true;
    // 5 digests and 7 bytes make a body of 107 bytes. Dividing by 20 gives 5 blocks, and the
    // remainder of 7 must not become a sixth.
    QTest::newRow("7 extra bytes are ignored but digested") << handMadeList(65536, 5, "1234567") << 65536 << 5 << true;
    // The block size and the 3 digests are still decoded; only the flag tells that the list cannot
    // be relied on.
    QTest::newRow("list digest differs") << handMadeList(4096, 3, {}, true) << 4096 << 3 << false;
    // A list of 24 bytes is complete: its digest is that of an empty body, and it matches.
    QTest::newRow("header only") << handMadeList(4096, 0) << 4096 << 0 << true;
    // Ten bytes hold a block size but not a whole list digest. The size is still read, four times
    // 'x' (0x78), while the digest check fails.
    QTest::newRow("too short for a header") << QString::fromLatin1(QByteArray(10, 'x').toBase64()) << 0x78787878 << 0
                                            << false;
    QTest::newRow("empty") << QString() << 0 << 0 << false;
}

void TestFileRecord::digestLists()
{
    QFETCH(QString, base64);
    QFETCH(int, blockSize);
    QFETCH(int, blocks);
    QFETCH(bool, listOk);
    const DigestList list = DigestList::decode(base64);
    QCOMPARE(list.blockSize, blockSize);
    QCOMPARE(list.blockCount(), blocks);
    QCOMPARE(list.listDigestMatches, listOk);
    // A failed QCOMPARE leaves the function, so this loop is reached only with the right block
    // count and never asks for a digest past the end.
    for (int i = 0; i < blocks; ++i)
        QCOMPARE(list.digest(i).toByteArray(), digest(i));
}

void TestFileRecord::recordStreamForm()
{
    FileRecord record;
    // Nine characters, hence 18 bytes in UTF-16. That is the 0x12 in the length prefix checked
    // below.
    record.name = QStringLiteral("setup.exe");
    record.urls = {QStringLiteral("http://a/1"), QStringLiteral("http://b/2")};
    record.checksums = handMadeList(4096, 2);
    // 5 GiB and one byte, more than 32 bits hold. Cut to 32 bits it would come back as 1073741825.
    record.size = 5368709121;
    record.properties = {{QStringLiteral("file_id"), QStringLiteral("42")}, {QStringLiteral("desc"), QStringLiteral("Installer")}};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The stream version fixes how Qt types are encoded, so the writer and the reader below
        // must set the same one before any data passes.
        out.setVersion(QDataStream::Qt_4_6);
        record.write(out);
        // A marker behind the record. It reads back intact only if read() consumes exactly the
        // bytes that write() produced.
        out << QStringLiteral("next record");
    }
    // The 4.6 stream form: the name as UTF-16 big-endian behind its byte length.
    QVERIFY(bytes.startsWith(QByteArray("\x00\x00\x00\x12\x00s\x00" "e\x00t", 10)));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_6);
    const FileRecord read = FileRecord::read(in);
    QCOMPARE(read.name, record.name);
    QCOMPARE(read.urls, record.urls);
    QCOMPARE(read.checksums, record.checksums);
    QCOMPARE(read.size, record.size);
    QCOMPARE(read.properties, record.properties);
    QString next;
    in >> next;
    QCOMPARE(next, QStringLiteral("next record")); // the stream is left at the next record
}

void TestFileRecord::hostileRecords_data()
{
    // In the first row, the first four 0xff bytes are the length of a null string and the next
    // four an address count of 4294967295, with nothing behind it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("urls");
    // Found by the fuzzer: the count was reserved before any address was read.
    QTest::newRow("null name, four billion addresses") << QByteArray(8, '\xff') << QStringList();
    // The bytes are an empty name, a count of 2 and one address, "a", of two bytes. The second
    // address is missing, so the list is dropped whole instead of being kept half read.
    QTest::newRow("one of two addresses, then the end")
        << QByteArray("\0\0\0\0\0\0\0\x02\0\0\0\x02\0a", 14) << QStringList();
    // Here the last four bytes are a null string as the second address. The address list is
    // complete and stays, and the data ends at the field after it.
    QTest::newRow("two addresses, then the end")
        << QByteArray("\0\0\0\0\0\0\0\x02\0\0\0\x02\0a\xff\xff\xff\xff", 18)
        << QStringList{QStringLiteral("a"), QString()};
}

void TestFileRecord::hostileRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, urls);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_6);
    const FileRecord record = FileRecord::read(in);
    QCOMPARE(record.urls, urls);
    // A field that was never reached keeps its neutral value, and the stream status is what tells
    // the caller that the record was cut short.
    QCOMPARE(record.size, 0);
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
}

void TestFileRecord::fileIds_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("id");
    QTest::newRow("number") << "12345" << qint64(12345);
    // Larger than any 32-bit number, so the conversion has to be a 64-bit one.
    QTest::newRow("64-bit") << "9000000000" << qint64(9000000000);
    // The whole text must be a number; the leading 12 is not taken on its own.
    QTest::newRow("not a number") << "12a" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    // A null string, unlike the empty one in the row above. The test uses the difference to leave
    // the property out altogether.
    QTest::newRow("absent") << QString() << qint64(0);
}

void TestFileRecord::fileIds()
{
    QFETCH(QString, value);
    QFETCH(qint64, id);
    FileRecord record;
    // Null means no such property, while an empty value is inserted. Both must give 0.
    if (!value.isNull())
        record.properties.insert(QStringLiteral("file_id"), value);
    QCOMPARE(record.fileId(), id);
}

void TestFileRecord::problems_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("checksums");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("usable");
    const QStringList url{QStringLiteral("http://h/f")};
    QTest::newRow("fits") << url << handMadeList(4096, 3) << qint64(3 * 4096) << true;
    // 8193 bytes fill two blocks and put one byte in a third, so three digests are right.
    QTest::newRow("short last block") << url << handMadeList(4096, 3) << qint64(2 * 4096 + 1) << true;
    QTest::newRow("empty file") << url << handMadeList(4096, 0) << qint64(0) << true;
    QTest::newRow("no address") << QStringList{} << handMadeList(4096, 3) << qint64(3 * 4096) << false;
    // The list has an entry, but an empty one, so counting the entries is not enough.
    QTest::newRow("empty address") << QStringList{QString()} << handMadeList(4096, 3) << qint64(3 * 4096) << false;
    // One byte short of the 24-byte header. With a size of 0 there are no blocks to disagree
    // about, so the header alone decides.
    QTest::newRow("23 bytes of list") << url << QString::fromLatin1(QByteArray(23, 'x').toBase64()) << qint64(0) << false;
    // The number of blocks comes from dividing the file size by the block size, so zero and
    // negative block sizes have to be refused.
    QTest::newRow("block size 0") << url << handMadeList(0, 3) << qint64(3 * 4096) << false;
    QTest::newRow("block size negative") << url << handMadeList(-1, 3) << qint64(3 * 4096) << false;
    // 12289 bytes need a fourth block, whose content no digest could verify.
    QTest::newRow("a tail without digest") << url << handMadeList(4096, 3) << qint64(3 * 4096 + 1) << false;
    // 8192 bytes are two blocks, and the list has three digests.
    QTest::newRow("a digest without block") << url << handMadeList(4096, 3) << qint64(2 * 4096) << false;
    QTest::newRow("negative size") << url << handMadeList(4096, 0) << qint64(-1) << false;
}

void TestFileRecord::problems()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, checksums);
    QFETCH(qint64, size);
    QFETCH(bool, usable);
    FileRecord record;
    record.urls = urls;
    record.checksums = checksums;
    record.size = size;
    // An empty text means that the record is usable. The wording of a problem is not tested, so it
    // can change freely.
    QCOMPARE(recordProblem(record, DigestList::decode(checksums)).isEmpty(), usable);
}

void TestFileRecord::runsOfMissingBlocks_data()
{
    QTest::addColumn<QString>("bits"); // 1 = verified
    QTest::addColumn<QList<BlockRun>>("runs");
    // Positions count from 0 and both ends of a run are included: the zeros at 2, 3 and 4 make {2,
    // 4}, and the one at 7 makes {7, 7}.
    QTest::newRow("8 blocks, 2 3 4 7 bad") << "11000110" << QList<BlockRun>{{2, 4}, {7, 7}};
    // A run still open when the bits end has to be closed and reported too.
    QTest::newRow("only the last bad") << "11111110" << QList<BlockRun>{{7, 7}};
    QTest::newRow("only the first bad") << "01111111" << QList<BlockRun>{{0, 0}};
    QTest::newRow("all bad") << "0000" << QList<BlockRun>{{0, 3}};
    QTest::newRow("all good") << "1111" << QList<BlockRun>{};
    QTest::newRow("alternating") << "01010" << QList<BlockRun>{{0, 0}, {2, 2}, {4, 4}};
    QTest::newRow("one block missing") << "0" << QList<BlockRun>{{0, 0}};
    QTest::newRow("no blocks") << "" << QList<BlockRun>{};
}

void TestFileRecord::runsOfMissingBlocks()
{
    QFETCH(QString, bits);
    QFETCH(QList<BlockRun>, runs);
    // The array starts with every bit off, and the loop turns on those marked 1.
    QBitArray verified(bits.size());
    for (int i = 0; i < bits.size(); ++i)
        verified.setBit(i, bits.at(i) == QLatin1Char('1'));
    QCOMPARE(missingRuns(verified), runs);
}

void TestFileRecord::runsOfMissingBlocksWithinARun()
{
    // 10 blocks; 0-2, 5 and 9 verified.
    QBitArray verified(10);
    for (int i : {0, 1, 2, 5, 9})
        verified.setBit(i);
    // The second argument limits the search to these blocks, ends included. The parentheses around
    // the expected list keep the macro from splitting it at its commas.
    QCOMPARE(missingRuns(verified, {0, 9}), (QList<BlockRun>{{3, 4}, {6, 8}}));
    // Missing runs are clipped to the limits: 3-4 becomes 4-4, and 6-8 becomes 6-7.
    QCOMPARE(missingRuns(verified, {4, 7}), (QList<BlockRun>{{4, 4}, {6, 7}}));
    QCOMPARE(missingRuns(verified, {0, 2}), QList<BlockRun>{});
    // The limit reaches past the last block, 9, so the search must stop at the array's end. Block
    // 9 is verified, which leaves 8 alone.
    QCOMPARE(missingRuns(verified, {8, 20}), (QList<BlockRun>{{8, 8}}));
}

void TestFileRecord::rangesOfRuns_data()
{
    QTest::addColumn<BlockRun>("run");
    QTest::addColumn<int>("blockCount");
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<int>("form");
    QTest::addColumn<qint64>("from");
    // The last byte, included in the range, or -1 when the range has no stated end.
    QTest::addColumn<qint64>("to");
    QTest::newRow("whole file") << BlockRun{0, 2} << 3 << qint64(1000) << int(ByteRange::Whole) << qint64(0) << qint64(-1);
    QTest::newRow("one-block file") << BlockRun{0, 0} << 1 << qint64(1000) << int(ByteRange::Whole) << qint64(0) << qint64(-1);
    // A run that reaches the last block is left open at the end. The last block may be shorter
    // than the others, so an end computed from the block size could lie past the file.
    QTest::newRow("to the end") << BlockRun{7, 7} << 8 << qint64(1000) << int(ByteRange::From) << qint64(7000) << qint64(-1);
    // From 2 * 1000 up to the byte before block 5: 5 * 1000 - 1 = 4999.
    QTest::newRow("inside") << BlockRun{2, 4} << 8 << qint64(1000) << int(ByteRange::FromTo) << qint64(2000) << qint64(4999);
    // Starting at byte 0 does not make it the whole file; the end must still be stated.
    QTest::newRow("first block only") << BlockRun{0, 0} << 8 << qint64(1000) << int(ByteRange::FromTo) << qint64(0) << qint64(999);
    // Past 4 GiB: 64-bit offsets from 32-bit block numbers.
    QTest::newRow("beyond 4 GiB") << BlockRun{5000, 5001} << 6000 << qint64(1048576) << int(ByteRange::FromTo)
                                  << qint64(5242880000) << qint64(5244977151);
    QTest::newRow("beyond 4 GiB to the end") << BlockRun{4097, 4097} << 4098 << qint64(1048576) << int(ByteRange::From)
                                             << qint64(4296015872) << qint64(-1);
    // The largest block size a signed 32-bit number holds. Block 4 starts at 4 * 2147483647 =
    // 8589934588, so the product must be computed in 64 bits.
    QTest::newRow("beyond 8 GiB, big blocks") << BlockRun{4, 4} << 6 << qint64(2147483647) << int(ByteRange::FromTo)
                                              << qint64(8589934588) << qint64(10737418234);
}

void TestFileRecord::rangesOfRuns()
{
    QFETCH(BlockRun, run);
    QFETCH(int, blockCount);
    QFETCH(qint64, blockSize);
    QFETCH(int, form);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const ByteRange range = rangeForRun(run, blockCount, blockSize);
    // The form travels through the table as an int, so the enum needs no metatype.
    QCOMPARE(int(range.form), form);
    QCOMPARE(range.from, from);
    QCOMPARE(range.to, to);
}

void TestFileRecord::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("ordinary") << "Manual v2.5.pdf" << "Manual v2.5.pdf";
    QTest::newRow("folders") << "a/b/c.bin" << "c.bin";
    // Both kinds of separator split the name on every platform, and only the last part survives,
    // so no step to a parent folder remains.
    QTest::newRow("backslashes") << "..\\..\\c.bin" << "c.bin";
    QTest::newRow("mixed") << "x\\y/z.bin" << "z.bin";
    // Nothing is left behind the separator, and a file needs some name: every name that comes out
    // empty becomes an underscore.
    QTest::newRow("trailing separator") << "folder/" << "_";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("dots and blanks") << " . . " << "_";
    // Forbidden characters are dropped, not replaced, which also closes the gap between "now" and
    // "x".
    QTest::newRow("forbidden characters") << "what? <now>|\"x\".txt" << "what nowx.txt";
    QTest::newRow("control characters") << QString::fromUtf8("a\tb\x01.txt") << "ab.txt";
    // Windows drops trailing dots itself, so a name that kept one would not match the file on
    // disk.
    QTest::newRow("trailing dot") << "name." << "name";
    QTest::newRow("leading dots stay") << ".hidden" << ".hidden";
    QTest::newRow("device") << "NUL" << "_NUL";
    // The text before the first dot decides, in any letter case. The name keeps its own spelling
    // behind the underscore.
    QTest::newRow("device any case with extension") << "Com1.tar.gz" << "_Com1.tar.gz";
    // The dot at the end goes first, then the underscore is put in front.
    QTest::newRow("device trailing dot") << "aux." << "_aux";
    QTest::newRow("not a device") << "CONSOLE.txt" << "CONSOLE.txt";
    // Devices Windows knows beyond the classic ones, and how it finds them.
    QTest::newRow("COM0") << "COM0" << "_COM0";
    QTest::newRow("LPT0 with extension") << "lpt0.txt" << "_lpt0.txt";
    // Windows takes the superscript digits one to three as port numbers too; the row with
    // superscript four marks where that ends.
    QTest::newRow("superscript COM") << QString::fromUtf8("COM\u00b9") << QString::fromUtf8("_COM\u00b9");
    QTest::newRow("superscript LPT") << QString::fromUtf8("Lpt\u00b3.log") << QString::fromUtf8("_Lpt\u00b3.log");
    QTest::newRow("superscript four is no device") << QString::fromUtf8("COM\u2074") << QString::fromUtf8("COM\u2074");
    QTest::newRow("CONIN$") << "CONIN$" << "_CONIN$";
    QTest::newRow("CONOUT$ with extension") << "conout$.txt" << "_conout$.txt";
    // Blanks before the extension do not stop Windows from finding the device, so they are skipped
    // for the comparison but kept in the name.
    QTest::newRow("device, blanks, extension") << "NUL .txt" << "_NUL .txt";
    QTest::newRow("device, blanks and dots") << "aux  ..txt" << "_aux  ..txt";
    // Invisible characters must go before the device check. In the other order "CON.txt" would
    // come out without its underscore.
    QTest::newRow("device behind invisible characters") << QString::fromUtf8("C\u200bON.txt") << "_CON.txt";
    // Invisible formatting that would make a name read as another.
    QTest::newRow("right-to-left override") << QString::fromUtf8("setup\u202Efdp.exe") << "setupfdp.exe";
    QTest::newRow("isolates and marks") << QString::fromUtf8("\u2066a\u2069\u200e\u200f\u202ab\u202c.txt") << "ab.txt";
    QTest::newRow("zero width and byte order mark") << QString::fromUtf8("\ufeffa\u200b\u200c\u200db.txt") << "ab.txt";
    QTest::newRow("other format, line separator, C1 control")
        << QString::fromUtf8("a\u00adb\u2028c\u0085d\u007f.txt") << "abcd.txt";
    // This character takes two UTF-16 units, a surrogate pair, so the filter must look at whole
    // code points and not at single QChars.
    QTest::newRow("format character outside the first plane") << QString::fromUtf8("a\U000E0001b.txt") << "ab.txt";
    // Shortened before the extension to 255 bytes, never inside a character.
    QTest::newRow("300 characters") << QString(300, QLatin1Char('n')) + ".iso" << QString(251, QLatin1Char('n')) + ".iso";
    QTest::newRow("300 characters, no extension") << QString(300, QLatin1Char('n')) << QString(255, QLatin1Char('n'));
    // The limit counts UTF-8 bytes. ".txt" leaves 251 for the rest, room for 125 characters of two
    // bytes; the odd byte stays unused.
    QTest::newRow("two-byte characters") << QString(200, QChar(0x00e9)) + ".txt" << QString(125, QChar(0x00e9)) + ".txt";
    // 251 bytes hold 62 characters of four bytes, 248 in all, and a 63rd must not be split.
    QTest::newRow("four-byte characters") << QString::fromUtf8("\U0001F600").repeated(70) + ".txt"
                                          << QString::fromUtf8("\U0001F600").repeated(62) + ".txt";
    // The extension leaves 251 bytes: 250 letters and one blank. The blank the cut has bared is
    // then removed, giving 254 bytes in all.
    QTest::newRow("cut leaves a blank") << QString(250, QLatin1Char('n')) + "  x.bin" << QString(250, QLatin1Char('n')) + ".bin";
    // An extension this long cannot be kept whole, so the name is cut at its end: "a." and 253
    // letters make 255 bytes.
    QTest::newRow("long extension is cut as name") << "a." + QString(300, QLatin1Char('e')) << "a." + QString(253, QLatin1Char('e'));
    QTest::newRow("non-ASCII") << QString::fromUtf8("Über – 下载.zip") << QString::fromUtf8("Über – 下载.zip");
}

void TestFileRecord::safeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeFileName(name), safe);
    // A safe name must pass through unchanged, so making it safe twice adds no second underscore
    // and shortens nothing further.
    QCOMPARE(safeFileName(safe), safe);
}

void TestFileRecord::retryDelaysAndLimits()
{
    RetryPolicy policy;
    const TransferProblem refused{TransferProblem::Refused, 0, QStringLiteral("Connection refused")};
    // Transient failures set the pace and never give up.
    QList<int> delays;
    // Three times the limit for lasting failures, to show that transient ones do not run into it.
    for (int i = 0; i < 3 * RetryPolicy::MaxFailures; ++i) {
        policy.failed(refused);
        QVERIFY(!policy.exhausted());
        delays << policy.delayMs();
    }
    // The delay doubles from one second with each failure. After 32000 would come 64000, which the
    // cap lowers to 60000.
    QCOMPARE(delays.mid(0, 9), (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    QCOMPARE(delays.last(), 60000);
    // A server's Retry-After counts when it asks for more than the back-off.
    QCOMPARE(policy.delayMs(90000), 90000);
    // A shorter wish from the server does not undercut the back-off; the larger of the two values
    // wins.
    QCOMPARE(policy.delayMs(5000), 60000);

    // Progress starts the count again.
    policy.progressed();
    QCOMPARE(policy.delayMs(), 1000);
    QCOMPARE(policy.delayMs(5000), 5000);

    // Answers that may change but rarely do give up after a bounded count,
    // transient failures among them or not.
    const TransferProblem rejected{TransferProblem::Rejected, 400, QStringLiteral("Bad Request")};
    // Each round adds one rejected and one refused failure. Only the rejected ones count towards
    // the limit; if both did, the check at the top of the loop would fail about halfway.
    for (int i = 0; i < RetryPolicy::MaxFailures; ++i) {
        QVERIFY(!policy.exhausted());
        policy.failed(rejected);
        policy.failed(refused);
    }
    QVERIFY(policy.exhausted());

    // Answers that will not change give up sooner.
    policy.reset();
    // 410 and 404 take turns and share one count. The check comes before each failure, so the
    // policy must hold out until exactly the last one.
    for (int i = 0; i < RetryPolicy::MaxPermanentFailures; ++i) {
        QVERIFY(!policy.exhausted());
        policy.failed(TransferProblem::fromReply(i % 2 ? 404 : 410, QNetworkReply::ContentNotFoundError, QString(), true));
    }
    QVERIFY(policy.exhausted());
}

void TestFileRecord::problemKinds_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("answerBegan");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("transient");
    using P = TransferProblem;
    QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError) << false << int(P::Refused) << true;
    // The next row has the same error code. Only whether an answer had begun tells a refused
    // request from a transfer cut off.
    QTest::newRow("closed before an answer") << 0 << int(QNetworkReply::RemoteHostClosedError) << false << int(P::Refused) << true;
    QTest::newRow("closed mid-answer") << 0 << int(QNetworkReply::RemoteHostClosedError) << true << int(P::Cut) << true;
    QTest::newRow("unknown host") << 0 << int(QNetworkReply::HostNotFoundError) << false << int(P::UnknownHost) << true;
    // A cancelled request stands for silence, and again the start of an answer decides between
    // NoAnswer and Silent.
    QTest::newRow("silence before an answer") << 0 << int(QNetworkReply::OperationCanceledError) << false << int(P::NoAnswer) << true;
    QTest::newRow("silence mid-answer") << 0 << int(QNetworkReply::OperationCanceledError) << true << int(P::Silent) << true;
    QTest::newRow("time-out") << 0 << int(QNetworkReply::TimeoutError) << true << int(P::Silent) << true;
    QTest::newRow("network down") << 0 << int(QNetworkReply::TemporaryNetworkFailureError) << false << int(P::Network) << true;
    QTest::newRow("TLS") << 0 << int(QNetworkReply::SslHandshakeFailedError) << false << int(P::Tls) << false;
    QTest::newRow("503") << 503 << int(QNetworkReply::ServiceUnavailableError) << true << int(P::ServerError) << true;
    // The HTTP status outranks the framework's error, which says nothing useful here: 429 is
    // treated like 503 and is worth another try.
    QTest::newRow("429") << 429 << int(QNetworkReply::UnknownContentError) << true << int(P::ServerError) << true;
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError) << true << int(P::Gone) << false;
    QTest::newRow("403") << 403 << int(QNetworkReply::ContentAccessDenied) << true << int(P::Gone) << false;
    QTest::newRow("400") << 400 << int(QNetworkReply::ProtocolInvalidOperationError) << true << int(P::Rejected) << false;
    QTest::newRow("redirect loop") << 0 << int(QNetworkReply::TooManyRedirectsError) << false << int(P::Redirect) << false;
}

void TestFileRecord::problemKinds()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(bool, answerBegan);
    QFETCH(int, kind);
    QFETCH(bool, transient);
    const TransferProblem problem = TransferProblem::fromReply(status, error, QStringLiteral("framework words"), answerBegan);
    QCOMPARE(int(problem.kind), kind);
    QCOMPARE(problem.isTransient(), transient);
    // The user reads a sentence of ours; the framework's words stay in the detail.
    const QString sentence = problem.sentence();
    QVERIFY(!sentence.isEmpty());
    QVERIFY(!sentence.contains(QLatin1String("framework words")));
    // A percent sign left in the sentence would be a placeholder that was never filled in.
    QVERIFY(!sentence.contains(QLatin1Char('%')));
    // Status 0 means that no HTTP answer came, so there is no number to show.
    if (status != 0)
        QVERIFY(sentence.contains(QString::number(status)));
}

void TestFileRecord::retryAfterValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("ms");
    QTest::newRow("seconds") << QByteArray("120") << 120000;
    QTest::newRow("zero") << QByteArray(" 0 ") << 0;
    // 30 seconds after the fixed time of 12:00:00 that the test passes as now.
    QTest::newRow("HTTP date ahead") << QByteArray("Wed, 16 Dec 2026 12:00:30 GMT") << 30000;
    // A date that has passed means no wait at all: 0, not a negative time and not -1.
    QTest::newRow("HTTP date past") << QByteArray("Wed, 16 Dec 2026 11:00:00 GMT") << 0;
    // 86400 seconds would be 86400000 ms. The cap of five minutes keeps a server from stalling the
    // transfer for a day.
    QTest::newRow("a day: capped") << QByteArray("86400") << 300000;
    // -1 means that the server asked for nothing usable, whereas 0 is a valid answer.
    QTest::newRow("none") << QByteArray() << -1;
    QTest::newRow("not a value") << QByteArray("soon") << -1;
    QTest::newRow("negative") << QByteArray("-5") << -1;
}

void TestFileRecord::retryAfterValues()
{
    QFETCH(QByteArray, value);
    QFETCH(int, ms);
    // The current time is handed in, so the rows with dates give the same result whenever the test
    // runs. It is in UTC because HTTP dates are in GMT.
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    QCOMPARE(TransferProblem::retryAfter(value, now), ms);
}

void TestFileRecord::pageTypes()
{
    QVERIFY(TransferProblem::isPageType("text/html"));
    // Letter case and anything behind the semicolon do not matter for the type.
    QVERIFY(TransferProblem::isPageType("Text/HTML; charset=utf-8"));
    QVERIFY(TransferProblem::isPageType("application/xhtml+xml"));
    QVERIFY(!TransferProblem::isPageType("application/octet-stream"));
    QVERIFY(!TransferProblem::isPageType("application/x-msdownload"));
    // A reply without a content type is not taken for a page.
    QVERIFY(!TransferProblem::isPageType(""));
}

QTEST_GUILESS_MAIN(TestFileRecord)
#include "tst_filerecord.moc"
