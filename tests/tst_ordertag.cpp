/*
 * Checks how a tag is read from a small window of bytes, how it is written back and what reading
 * it logs. A builder chains length-prefixed fields into windows, well formed or deliberately
 * broken, and the table rows pair each window with the tag or the log lines expected from it. The
 * log test swaps in a message handler that collects lines in a shared list, so that list is
 * cleared before each row.
 */
#include "core/order/ordertag.h"

#include <QtEndian>
#include <QtTest>

namespace {

// A tag window made by hand: each field a 32-bit big-endian length and its
// bytes, the rest of the 75 bytes filled like the tail of a DOS stub.
struct Window {
    QByteArray bytes;
    Window &field(const QByteArray &value) { return length(quint32(value.size())).raw(value); }
    // Writes a length alone, so a row can claim more bytes than follow, or none.
    Window &length(quint32 n)
    {
        char be[4];
        qToBigEndian(n, be);
        bytes.append(be, 4);
        return *this;
    }
    Window &raw(const QByteArray &value)
    {
        bytes += value;
        return *this;
    }
    QByteArray padded() const
    {
        QByteArray window = bytes.left(75);
        static const char tail[] = "mode.\r\r\n$\0\0\0\0\0\0\0PE\0\0";
        // The tail holds zero bytes, so its size comes from the array less the closing zero: 20
        // bytes, where strlen() would stop at 9.
        const QByteArray stubTail(tail, sizeof(tail) - 1);
        while (window.size() < 75)
            window += stubTail.at(window.size() % stubTail.size());
        return window;
    }
};

// A message handler is a plain function and cannot carry an object, hence the global list.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

// The log lines without their location part.
QStringList messagesOf(const QStringList &lines)
{
    QStringList messages;
    // Splitting at " : " gives the level, the function, the line number and then the message, so
    // part 3 onwards is kept.
    for (const QString &line : lines)
        messages << line.section(QStringLiteral(" : "), 3);
    return messages;
}

} // namespace

Q_DECLARE_METATYPE(OrderTag)

class TestOrderTag : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void logLines_data();
    void logLines();
    void serializeRoundTrip();
};

void TestOrderTag::parse_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<OrderTag>("tag");

    QTest::newRow("ORV") << Window().field("ORV").field("12345678").field("AB12CD34").field("0001").padded()
                         << OrderTag{"ORV", "12345678", "AB12CD34", "0001"};
    QTest::newRow("VEMA has no code") << Window().field("VEMA").field("87654321").field("0042").padded()
                                      << OrderTag{"VEMA", "87654321", "", "0042"};
    QTest::newRow("other kind reads nothing more")
        << Window().field("ABC").field("12345678").field("x").padded() << OrderTag{"ABC", "", "", ""};
    QTest::newRow("letter case matters") << Window().field("orv").field("12345678").padded()
                                         << OrderTag{"orv", "", "", ""};
    // The literals are split because "\0678" would start with the octal escape \067. The field
    // keeps its length of 8, so the next one is found after all eight bytes.
    QTest::newRow("zero byte ends a field")
        << Window().field("ORV").field(QByteArray("1234\0" "678", 8)).field("CODE").field(QByteArray("\0" "1", 2)).padded()
        << OrderTag{"ORV", "1234", "CODE", ""};
    // 23 bytes are used up once this length is read, leaving 52 for a field that claims 200.
    QTest::newRow("length past the window empties the rest")
        << Window().field("ORV").field("12345678").length(200).raw("AB12CD34").field("0001").padded()
        << OrderTag{"ORV", "12345678", "", ""};
    // The first three fields take 7, 5 and 5 bytes and the fourth length 4, so 75 - 21 = 54 bytes
    // are left.
    QTest::newRow("field that just fits") << Window().field("ORV").field("1").field("2").field(QByteArray(54, 'z')).padded()
                                          << OrderTag{"ORV", "1", "2", QString(54, QLatin1Char('z'))};
    QTest::newRow("field one byte too long") << Window().field("ORV").field("1").field("2").field(QByteArray(55, 'z')).padded()
                                             << OrderTag{"ORV", "1", "2", ""};
    QTest::newRow("first length 0") << Window().length(0).field("ORV").padded() << OrderTag{};
    QTest::newRow("null first field") << Window().length(0xffffffff).field("ORV").padded() << OrderTag{};
    QTest::newRow("untagged DOS stub")
        << QByteArray("\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21This program cannot be run in DOS mode.", 53)
        << OrderTag{};
    QTest::newRow("8-bit text") << Window().field("ORV").field("\xe9t\xe9").field("c").field("s").padded()
                                << OrderTag{"ORV", QString::fromLatin1("\xe9t\xe9"), "c", "s"};
}

void TestOrderTag::parse()
{
    QFETCH(QByteArray, window);
    QFETCH(OrderTag, tag);
    const OrderTag parsed = parseOrderTag(window);
    QCOMPARE(parsed.process, tag.process);
    QCOMPARE(parsed.id, tag.id);
    QCOMPARE(parsed.code, tag.code);
    QCOMPARE(parsed.server, tag.server);
}

void TestOrderTag::logLines_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("ORV") << Window().field("ORV").field("12345678").field("AB12CD34").field("0001").padded()
                         << QStringList{"Extracted tagging values ", " * process:  \"ORV\" ", " * id:  \"12345678\" ",
                                        " * code:  \"********\" ", " * server:  \"0001\" "};
    QTest::newRow("VEMA") << Window().field("VEMA").field("87654321").field("0042").padded()
                          << QStringList{"Extracted tagging values ", " * process:  \"VEMA\" ",
                                         " * id:  \"87654321\" ", " * server:  \"0042\" "};
    QTest::newRow("other kind") << Window().field("XYZ").padded() << QStringList{};
    QTest::newRow("no tag") << Window().length(0).padded() << QStringList{};
}

void TestOrderTag::logLines()
{
    QFETCH(QByteArray, window);
    QFETCH(QStringList, messages);
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    readOrderTag(window);
    // Put back before the comparisons, as a failing one leaves the function at once.
    qInstallMessageHandler(previous);
    QCOMPARE(messagesOf(captured), messages);
    for (const QString &line : std::as_const(captured)) {
        QVERIFY(line.startsWith(QStringLiteral("DEBUG : readOrderTag (): ordertag : line ")));
        QVERIFY(!line.contains(QStringLiteral("AB12CD34")));
    }
}

void TestOrderTag::serializeRoundTrip()
{
    const OrderTag orv{"ORV", "12345678", "AB12CD34", "0001"};
    const QByteArray bytes = serializeOrderTag(orv);
    // Four lengths of 4 bytes and 3 + 8 + 8 + 4 bytes of text, with no padding; the parser has to
    // take this shorter window too.
    QCOMPARE(bytes.size(), 39);
    QCOMPARE(bytes, Window().field("ORV").field("12345678").field("AB12CD34").field("0001").bytes);
    QVERIFY(parseOrderTag(bytes) == orv);

    // The code must be left out, not written as an empty field: the parser would take that field
    // for the server.
    const OrderTag vema{"VEMA", "87654321", "", "0042"};
    QVERIFY(parseOrderTag(serializeOrderTag(vema)) == vema);
}

QTEST_GUILESS_MAIN(TestOrderTag)
#include "tst_ordertag.moc"
