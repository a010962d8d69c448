// The run's log in memory and on disk stays within its bound however much is
// logged: the first lines of the run, one line saying what was left out, and
// the newest lines, whole and in order.
#include "core/log/logfilewriter.h"
#include "core/log/logtext.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestLogBounds : public QObject
{
    Q_OBJECT

private slots:
    void inMemory_data();
    void inMemory();
    void cutKeepsWholeCharacters();
    void within_data();
    void within();
    void onDisk_data();
    void onDisk();
    void onDiskEveryBatch();
};

namespace {

using Lines = QList<QByteArray>;

Lines numbered(int count, int width, const QByteArray &tag = "line")
{
    Lines lines;
    for (int i = 0; i < count; ++i) {
        QByteArray line = tag + ' ' + QByteArray::number(i) + ' ';
        line += QByteArray(qMax<qsizetype>(width - line.size(), 0), char('a' + i % 26));
        lines << line;
    }
    return lines;
}

// text is the first lines of logged, then (when some went) the left-out line
// naming how many went, then every later line of logged up to the last one.
// A kept line may be cut; a cut one still begins as logged. Returns what is
// wrong, or nothing.
QString judge(const QByteArray &text, const Lines &logged, qint64 bound, bool leftOutExpected)
{
    if (text.size() > bound)
        return QStringLiteral("%1 bytes, over the bound of %2").arg(text.size()).arg(bound);
    if (!logged.isEmpty() && !text.endsWith('\n'))
        return QStringLiteral("the last line is not whole");
    Lines kept = text.split('\n');
    kept.removeLast();
    static const QRegularExpression leftOutForm(QStringLiteral("^----------------- (\\d+) lines \\((\\d+) bytes\\) left out here$"));
    const auto same = [](const QByteArray &got, const QByteArray &wanted) {
        if (got == wanted)
            return true;
        const QRegularExpressionMatch cut = QRegularExpression(QStringLiteral("^(.*)\\.\\.\\. \\((\\d+) more bytes left out\\)$"),
                                                               QRegularExpression::DotMatchesEverythingOption)
                                                .match(QString::fromUtf8(got));
        return cut.hasMatch() && wanted.startsWith(cut.captured(1).toUtf8())
               && cut.captured(1).toUtf8().size() + cut.captured(2).toLongLong() == wanted.size();
    };
    qsizetype at = 0;
    qsizetype from = 0;
    bool leftOutSeen = false;
    for (; at < kept.size(); ++at) {
        const QRegularExpressionMatch leftOut = leftOutForm.match(QString::fromUtf8(kept.at(at)));
        if (leftOut.hasMatch()) {
            if (leftOutSeen)
                return QStringLiteral("two left-out lines");
            leftOutSeen = true;
            from += leftOut.captured(1).toLongLong();
            continue;
        }
        if (from >= logged.size())
            return QStringLiteral("line %1 was never logged").arg(at);
        if (!same(kept.at(at), logged.at(from)))
            return QStringLiteral("line %1 is [%2], logged as line %3 [%4]")
                .arg(at)
                .arg(QString::fromUtf8(kept.at(at).left(80)))
                .arg(from)
                .arg(QString::fromUtf8(logged.at(from).left(80)));
        ++from;
    }
    if (from != logged.size())
        return QStringLiteral("%1 lines accounted for, %2 logged").arg(from).arg(logged.size());
    if (leftOutSeen != leftOutExpected)
        return leftOutSeen ? QStringLiteral("lines left out under the bound") : QStringLiteral("no left-out line");
    return {};
}

} // namespace

void TestLogBounds::inMemory_data()
{
    QTest::addColumn<Lines>("logged");
    QTest::addColumn<bool>("leftOut");
    // Bound 64 KiB, first lines 4 KiB, pieces 8 KiB.
    QTest::newRow("nothing") << Lines{} << false;
    QTest::newRow("under the bound") << numbered(500, 100) << false;
    QTest::newRow("flood") << numbered(20000, 100) << true;
    QTest::newRow("long lines") << numbered(300, 3000) << true;
    Lines oneHuge = numbered(200, 100);
    oneHuge.insert(150, QByteArray(200 * 1024, 'h'));
    // Cut to half of the room for the newest: the lines around it all stay.
    QTest::newRow("one line longer than the whole bound") << oneHuge << false;
    // Every line goes to the newest: none is short enough for the first ones.
    QTest::newRow("first line over the head") << numbered(100, 5000) << true;
    QTest::newRow("empty lines") << Lines(100000, QByteArray()) << true;
}

void TestLogBounds::inMemory()
{
    QFETCH(Lines, logged);
    QFETCH(bool, leftOut);
    constexpr qsizetype Bound = 64 * 1024, Head = 4 * 1024, Piece = 8 * 1024;
    LogText text(Bound, Head, Piece);
    qint64 biggest = 0;
    for (qsizetype i = 0; i < logged.size(); ++i) {
        text.append(logged.at(i));
        if (i % 97 == 0)
            biggest = qMax<qint64>(biggest, text.text().size());
    }
    QVERIFY2(biggest <= Bound, qPrintable(QString::number(biggest)));
    const QString wrong = judge(text.text(), logged, Bound, leftOut);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // What was left out is about the bound's worth, never much more: the
    // newest lines fill most of it.
    if (leftOut && logged.first().size() < 1000)
        QVERIFY2(text.text().size() > Bound - Head - 2 * Piece, qPrintable(QString::number(text.text().size())));
}

void TestLogBounds::cutKeepsWholeCharacters()
{
    // Three-byte characters: a cut at any byte count ends on a whole one.
    const QByteArray wide = QString(1000, QChar(0x4e2d)).toUtf8();
    for (qsizetype bytes = 100; bytes < 110; ++bytes) {
        const QByteArray cut = LogText::cut(wide, bytes);
        QVERIFY(cut.size() <= bytes);
        QVERIFY(cut.endsWith("more bytes left out)"));
        const QString decoded = QString::fromUtf8(cut);
        QCOMPARE(decoded.toUtf8(), cut);
        QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
    }
    QCOMPARE(LogText::cut("short", 100), QByteArray("short"));
}

void TestLogBounds::within_data()
{
    QTest::addColumn<Lines>("logged");
    QTest::addColumn<int>("within");
    QTest::addColumn<bool>("leftOut");
    // Bound 64 KiB, first lines 4 KiB, pieces 8 KiB; the view asks for less.
    QTest::newRow("all fits") << numbered(300, 100) << 40000 << false;
    QTest::newRow("exactly all") << numbered(300, 100) << -1 << false;
    QTest::newRow("newest pieces") << numbered(300, 100) << 20000 << true;
    QTest::newRow("inside a piece") << numbered(300, 100) << 12345 << true;
    QTest::newRow("first lines only") << numbered(300, 100) << 4096 + 128 << true;
    QTest::newRow("after a flood") << numbered(20000, 100) << 30000 << true;
    QTest::newRow("long lines") << numbered(300, 3000) << 20000 << true;
    QTest::newRow("nothing") << Lines{} << 10000 << false;
}

void TestLogBounds::within()
{
    QFETCH(Lines, logged);
    QFETCH(int, within);
    QFETCH(bool, leftOut);
    LogText text(64 * 1024, 4 * 1024, 8 * 1024);
    for (const QByteArray &line : logged)
        text.append(line);
    const qsizetype bytes = within < 0 ? text.text().size() : within;
    const QByteArray shown = text.text(bytes);
    const QString wrong = judge(shown, logged, bytes, leftOut);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    if (within < 0)
        QCOMPARE(shown, text.text());
    // Room left for more than a line is filled: newest lines are not left out for nothing.
    if (leftOut && !logged.isEmpty())
        QVERIFY2(shown.size() > bytes - 128 - logged.first().size() - 1, qPrintable(QString::number(shown.size())));
}

void TestLogBounds::onDisk_data()
{
    QTest::addColumn<Lines>("logged");
    QTest::addColumn<int>("batch"); // lines handed over before waiting for the disk
    QTest::addColumn<bool>("leftOut");
    // Bound 64 KiB, first lines 4 KiB.
    QTest::newRow("under the bound") << numbered(500, 100) << 50 << false;
    QTest::newRow("many shrinks") << numbered(20000, 100) << 50 << true;
    QTest::newRow("one batch") << numbered(5000, 100) << 5000 << true;
    Lines oneHuge = numbered(200, 100);
    oneHuge.insert(190, QByteArray(100 * 1024, 'h'));
    QTest::newRow("one line past the whole bound") << oneHuge << 1 << true;
    Lines hugeLast = numbered(200, 100);
    hugeLast << QByteArray(100 * 1024, 'h');
    QTest::newRow("last line past the whole bound") << hugeLast << 1 << true;
    QTest::newRow("first line over the head") << numbered(100, 5000) << 3 << true;
}

void TestLogBounds::onDisk()
{
    QFETCH(Lines, logged);
    QFETCH(int, batch);
    QFETCH(bool, leftOut);
    constexpr qint64 Bound = 64 * 1024, Head = 4 * 1024;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    LogFileWriter writer;
    QVERIFY(writer.open(path, Bound, Head));
    qint64 biggest = 0;
    for (qsizetype i = 0; i < logged.size(); ++i) {
        writer.write(QString::fromUtf8(logged.at(i)));
        if ((i + 1) % batch == 0) {
            writer.waitUntilWritten();
            biggest = qMax(biggest, QFileInfo(path).size());
        }
    }
    writer.close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray text = file.readAll();
    // Once a batch is written the file is within its bound again.
    QVERIFY2(biggest <= Bound, qPrintable(QString::number(biggest)));
    QVERIFY2(QFileInfo(path).size() <= Bound, qPrintable(QString::number(QFileInfo(path).size())));
    const QString wrong = judge(text, logged, Bound, leftOut);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestLogBounds::onDiskEveryBatch()
{
    // Line after line, each its own batch: the file is within its bound
    // after each, and the count of lines left out adds up over many shrinks.
    constexpr qint64 Bound = 16 * 1024, Head = 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    LogFileWriter writer;
    QVERIFY(writer.open(path, Bound, Head));
    const Lines logged = numbered(3000, 60, "entry");
    for (const QByteArray &line : logged) {
        writer.write(QString::fromUtf8(line));
        writer.waitUntilWritten();
        QVERIFY(QFileInfo(path).size() <= Bound);
    }
    // Still open: what is on disk is already whole.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString wrong = judge(file.readAll(), logged, Bound, true);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

QTEST_GUILESS_MAIN(TestLogBounds)
#include "tst_logbounds.moc"
