/*
 * Checks the addresses built for order queries and the binary replies that are read back, using Qt
 * Test with no network. The address cases are table-driven and compare plain strings. The reply
 * cases write records into a byte array through a prepared QDataStream, then read them back from a
 * second stream set up the same way. Reads must follow the order of the writes, starting with the
 * head, because the stream carries no field markers.
 */
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"

#include <QtTest>

using namespace OrderReply;

class TestOrderReply : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by the _data suffix and runs the test once per row, so
    // both must be renamed together.
    void addresses_data();
    void addresses();
    void errorAnswers_data();
    void errorAnswers();
    void orderRoundTrip();
    void cutReplyStopsTheRecords();
};

void TestOrderReply::addresses_data()
{
    // Column names and types are matched to the QFETCH calls at run time, and each row must stream
    // its values in this column order.
    QTest::addColumn<OrderTag>("tag");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("address");
    const OrderTag orv{"ORV", "12345678", "AB12CD34", "0001"};
    QTest::newRow("ORV") << orv << false << "https://orders.test:8080/pakto.php/ORV/12345678/AB12CD34/0001";
    QTest::newRow("ORV for the log") << orv << true << "https://orders.test:8080/pakto.php/ORV/12345678/********/0001";
    // An empty third value drops its whole path element instead of leaving a double slash.
    QTest::newRow("VEMA: four elements, no code") << OrderTag{"VEMA", "87654321", "", "0042"} << false
                                                  << "https://orders.test:8080/pakto.php/VEMA/87654321/0042";
    // The kind is matched by case, so lowercase "orv" yields an empty address.
    QTest::newRow("other kind") << OrderTag{"orv", "1", "2", "3"} << false << "";
    QTest::newRow("no tag") << OrderTag{} << false << "";
    // Values that look like place markers must survive as they are. Chained QString::arg calls
    // would replace the inserted "%2" with the next value.
    QTest::newRow("values inserted once") << OrderTag{"ORV", "%2", "%3", "x"} << false
                                          << "https://orders.test:8080/pakto.php/ORV/%2/%3/x";
}

void TestOrderReply::addresses()
{
    QFETCH(OrderTag, tag);
    QFETCH(bool, masked);
    QFETCH(QString, address);
    QCOMPARE(queryAddress(tag, QStringLiteral("https://orders.test:8080"), masked), address);
}

void TestOrderReply::errorAnswers_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("informative");
    QTest::newRow("invalid id") << qint64(1) << "Invalid order Id" << "Error code: 0001";
    QTest::newRow("expired") << qint64(2) << "Download expired" << "Error code: 0002";
    QTest::newRow("canceled") << qint64(3) << "Canceled order" << "Error code: 0003";
    QTest::newRow("blocked") << qint64(4) << "Blocked download manager" << "Error code: 0004";
    // Only this code shows the title and number sent by the server; known codes are padded to four
    // digits, unknown ones are not.
    QTest::newRow("custom") << qint64(65535) << "Server title" << "Error code: 1234";
    QTest::newRow("unknown 7") << qint64(7) << "Unknown error" << "Error code: 7";
    QTest::newRow("unknown 0") << qint64(0) << "Unknown error" << "Error code: 0";
    // Narrowing to 16 bits would turn -1 into 65535, the custom code, and 65536 into 0.
    QTest::newRow("negative") << qint64(-1) << "Unknown error" << "Error code: -1";
    QTest::newRow("above the range") << qint64(65536) << "Unknown error" << "Error code: 65536";
}

void TestOrderReply::errorAnswers()
{
    QFETCH(qint64, code);
    QFETCH(QString, title);
    QFETCH(QString, informative);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        Head{ErrorMagic, 0}.write(out);
        // Every row fills all four fields, yet the stream must end after the read, so write has to
        // skip the custom fields for other codes too.
        ErrorAnswer{code, 1234, QStringLiteral("Server title"), QStringLiteral("Server text")}.write(out);
    }
    QDataStream in(bytes);
    prepare(in);
    QCOMPARE(Head::read(in).magic, ErrorMagic);
    const Message message = messageFor(ErrorAnswer::read(in));
    QCOMPARE(message.title, title);
    QCOMPARE(message.informativeText, informative);
    QVERIFY(!message.text.isEmpty());
    QVERIFY(in.atEnd()); // the custom fields are read only for the custom code
}

void TestOrderReply::orderRoundTrip()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        // The nonzero second value shows that the field is carried through, not just defaulted.
        Head{OrderMagic, 99}.write(out);
        OrderHead{true, QStringLiteral("x"), 1}.write(out);
        ProductRecord{QStringLiteral("Game"), 5000, QStringLiteral("extra"), 1}.write(out);
        FileRecord file;
        file.name = QStringLiteral("setup.exe");
        file.size = 5000;
        file.write(out);
    }
    // The head as the 4.6 stream writes it: the magic's UTF-16 length, then text.
    QVERIFY(bytes.startsWith(QByteArray("\x00\x00\x00\x0c\x00O\x00R\x00V\x00" "D", 13)));
    QDataStream in(bytes);
    prepare(in);
    const Head head = Head::read(in);
    QCOMPARE(head.magic, OrderMagic);
    QCOMPARE(head.reserved, qint64(99));
    const OrderHead order = OrderHead::read(in);
    QVERIFY(order.skinEnabled);
    QCOMPARE(order.productCount, quint64(1));
    const ProductRecord product = ProductRecord::read(in);
    QCOMPARE(product.name, QStringLiteral("Game"));
    QCOMPARE(product.size, qint64(5000));
    QCOMPARE(product.fileCount, quint64(1));
    // The file record is still unread here; once it is consumed, the same call must return false.
    QVERIFY(canReadMore(in));
    QCOMPARE(FileRecord::read(in).name, QStringLiteral("setup.exe"));
    QVERIFY(!canReadMore(in));
}

void TestOrderReply::cutReplyStopsTheRecords()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        Head{OrderMagic, 0}.write(out);
        // The cast wraps to 18446744073709551615, while just one product follows.
        OrderHead{false, QString(), quint64(-1)}.write(out); // a count the reply does not hold
        ProductRecord{QStringLiteral("Only"), 1, QString(), 0}.write(out);
    }
    QDataStream in(bytes);
    prepare(in);
    Head::read(in);
    const OrderHead order = OrderHead::read(in);
    QCOMPARE(order.productCount, std::numeric_limits<quint64>::max());
    int read = 0;
    // The check must come before each read, since QDataStream does not throw at the end of data.
    // Here i = 0 reads the product, and at i = 1 the check fails, leaving read at 1.
    for (quint64 i = 0; i < order.productCount && canReadMore(in); ++i) {
        ProductRecord::read(in);
        ++read;
    }
    QCOMPARE(read, 1);
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestOrderReply)
#include "tst_orderreply.moc"
