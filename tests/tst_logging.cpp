/*
 * Checks how a log line is composed and how lines reach two places: log.txt in a temporary
 * directory and the in-memory text returned by logText(). The first tests use LogLine alone;
 * sinks() then opens one logging session that later tests keep adding to, until closing() ends it.
 * The order of the slots therefore matters, and later tests look at the tail of the log or compare
 * with a copy taken before. fileLines() waits for the writer's thread before reading, so a test
 * may log and read back straight away.
 */
#include "core/log/logging.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <vector>

// Expected lines spell out this class, its method names and "tst", the unit name derived from the
// file's own name. Renaming the class, the file, sinks() or the flood test changes what is logged
// and must be matched in those strings.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void lineComposition();
    void functionAndUnitNames_data();
    void functionAndUnitNames();
    void sinks();
    void debugOutputSwitchedOff();
    void frameworkMessagesEscaped_data();
    void frameworkMessagesEscaped();
    void concurrentWriters();
    // Has to run before the flood: it expects the earlier text to be still there in full as a
    // prefix, which no longer holds once lines have been left out.
    void longRunKeepsEveryLine();
    void floodKeepsFirstAndNewestLines();
    void secretHiddenInBothSinks();
    void closing();

private:
    QStringList fileLines() const;
    // Shared by the slots, so that log.txt outlives the test that opened it and goes away with the
    // test object.
    QTemporaryDir m_dir;
};

void TestLogging::lineComposition()
{
    // What LogLine makes of the four arguments passed in the loop below: level, function name
    // without result or parameters, file name without directory and suffix, then the line number.
    const QString head = QStringLiteral("DEBUG : main (): main : line 106 : ");
    struct Case {
        const char *what;
        std::function<void(LogLine &)> items;
        QString expected;
    };
    // Each item is followed by one space, which is why a literal ending in a space gives two
    // before the next item and why the expected texts end in one. String values are put in quotes,
    // literals are not.
    const std::vector<Case> cases = {
        {"literal then string value", [](LogLine &l) { l << "Detected language " << QStringLiteral("fr_FR"); },
         head + QStringLiteral("Detected language  \"fr_FR\" ")},
        {"quotes and backslashes stay", [](LogLine &l) { l << QStringLiteral("a\"b\\c"); },
         head + QStringLiteral("\"a\"b\\c\" ")},
        // A name from the server never splits or turns a line of the log.
        {"line breaks and controls escaped", [](LogLine &l) {
             l << QStringLiteral("a\nb\r\nc\td\x01z\u2028f\u202Eg\u00A0h") << QByteArray("x\ny");
         },
         head + QStringLiteral("\"a\\nb\\r\\nc\\td\\u0001z\\u2028f\\u202eg\u00A0h\" \"x\\ny\" ")},
        {"byte array quoted", [](LogLine &l) { l << QByteArray("raw"); }, head + QStringLiteral("\"raw\" ")},
        {"integers in decimal", [](LogLine &l) { l << "size" << qint64(-5368709120) << quint64(7) << 0; },
         head + QStringLiteral("size -5368709120 7 0 ")},
        {"booleans", [](LogLine &l) { l << "CPU Supports 64bits:" << true << false; },
         head + QStringLiteral("CPU Supports 64bits: true false ")},
        {"web address", [](LogLine &l) { l << "Caching image" << QUrl(QStringLiteral("http://h:81/css/a b.png")); },
         head + QStringLiteral("Caching image  QUrl( \"http://h:81/css/a b.png\" ) ")},
        {"empty string value", [](LogLine &l) { l << QString(); }, head + QStringLiteral("\"\" ")},
        // A server's answer: a glimpse, escaped, with its length when cut.
        {"short answer body", [](LogLine &l) { l << ": " << AnswerHead(QByteArray("OK")); }, head + QStringLiteral(":  \"OK\" ")},
        {"empty answer body", [](LogLine &l) { l << AnswerHead(QByteArray()); }, head + QStringLiteral("\"\" ")},
        {"answer body of exactly the head", [](LogLine &l) { l << AnswerHead(QByteArray(AnswerHead::Shown, 'k')); },
         head + QStringLiteral("\"%1\" ").arg(QString(AnswerHead::Shown, QLatin1Char('k')))},
        {"long answer body", [](LogLine &l) { l << AnswerHead(QByteArray("a\r\nb\x01") + QByteArray(1 << 20, 'z')); },
         head + QStringLiteral("\"a\\r\\nb\\u0001%1\" (first 256 of 1048581 bytes) ").arg(QString(251, QLatin1Char('z')))},
        {"long answer read from its reply", [](LogLine &l) {
             // Here the body comes through a device instead of a byte array. The line must still
             // report the whole 300000 bytes although it shows only the first 256.
             QByteArray body(300000, 'r');
             QBuffer reply(&body);
             reply.open(QIODevice::ReadOnly);
             l << AnswerHead(&reply);
         },
         head + QStringLiteral("\"%1\" (first 256 of 300000 bytes) ").arg(QString(256, QLatin1Char('r')))},
        {"no items", [](LogLine &) {}, head},
    };
    for (const Case &c : cases) {
        // A fresh line for each case, since items add up in the line they are streamed into.
        LogLine line("DEBUG :", "int main(int, char**)", "/x/src/main.cpp", 106);
        c.items(line);
        QVERIFY2(line.text() == c.expected, qPrintable(QStringLiteral("%1: got [%2]").arg(QLatin1String(c.what), line.text())));
    }

    // A line made without a level or a place has no head at all: the session markers are written
    // this way, and still get the space after their item.
    LogLine bare;
    bare << "----------------- Starting logging session";
    QCOMPARE(bare.text(), QStringLiteral("----------------- Starting logging session "));
}

// In these rows the name is the last word before the first opening parenthesis. That drops result
// type, calling convention and parameters, and for a lambda leaves the function around it. The
// msvc row has a space inside its parameter list, so searching for the last space of the whole
// signature would go wrong.
void TestLogging::functionAndUnitNames_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("function");
    QTest::newRow("free function") << "int main(int, char**)" << "main";
    QTest::newRow("method") << "void DownloadManager::queryServers()" << "DownloadManager::queryServers";
    QTest::newRow("constructor") << "DownloadManager::DownloadManager(QWidget*)" << "DownloadManager::DownloadManager";
    QTest::newRow("lambda inside") << "DownloadManager::DownloadManager(QWidget*)::<lambda()>" << "DownloadManager::DownloadManager";
    QTest::newRow("pointer result") << "QString* Product::name() const" << "Product::name";
    QTest::newRow("msvc") << "void __cdecl ProductFile::blockFinished(unsigned __int64)" << "ProductFile::blockFinished";
}

void TestLogging::functionAndUnitNames()
{
    QFETCH(QString, signature);
    QFETCH(QString, function);
    QCOMPARE(LogLine::functionName(signature.toLatin1().constData()), function);

    // The unit is the file name up to its first underscore or dot, with either kind of slash
    // before it. A class split over several files, such as downloadmanager_query.cpp, is thus
    // logged under one name, and this test file is logged as "tst".
    QCOMPARE(LogLine::sourceUnit("/w/src/productfile.cpp"), QStringLiteral("productfile"));
    QCOMPARE(LogLine::sourceUnit("C:\\w\\src\\downloadmanager_query.cpp"), QStringLiteral("downloadmanager"));
    QCOMPARE(LogLine::sourceUnit("main.cpp"), QStringLiteral("main"));
}

QStringList TestLogging::fileLines() const
{
    // The file is written in batches on another thread; without this wait the newest lines could
    // still be missing from the read.
    logging::waitUntilWritten();
    QFile file(m_dir.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The file is in the local 8-bit encoding, not UTF-8. Skipping empty parts removes the piece
    // after the last line break, so last() is the newest entry.
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestLogging::sinks()
{
    QVERIFY(m_dir.isValid());
    {
        // Leaves an old log in place, so that the check below can tell whether opening a session
        // replaces it or adds to it.
        QFile old(m_dir.filePath(QStringLiteral("log.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a line of the previous run\n");
    }
    QVERIFY(logging::open(m_dir.path()));
    QVERIFY(logging::isActive());

    // The expected line numbers are counted from here: the first message is on the next line and
    // the FATAL one three lines further down. Nothing, not even a comment, may be put between them
    // without changing these offsets.
    const int line = __LINE__ + 1;
    LOG_DEBUG << "Detected language " << QStringLiteral("fr_FR");
    qWarning("framework warning %d", 42);
    qCritical("framework critical");
    LOG_FATAL << "Checksum error !";
    LOG_WARNING << "still running";

    const QStringList lines = fileLines();
    // The session marker and the five messages above. Checking the count first keeps the at()
    // calls below within range.
    QVERIFY(lines.size() >= 6);
    QCOMPARE(lines.at(0), QStringLiteral("----------------- Starting logging session "));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("previous run")));
    QCOMPARE(lines.at(1), QStringLiteral("DEBUG : TestLogging::sinks (): tst : line %1 : Detected language  \"fr_FR\" ").arg(line));
    // Messages from the framework get a level word but no function, unit or line number.
    QCOMPARE(lines.at(2), QStringLiteral("WARNING : framework warning 42"));
    QCOMPARE(lines.at(3), QStringLiteral("CRITICAL : framework critical"));
    // Our own FATAL lines are debug messages: no second level word, nothing stops.
    QCOMPARE(lines.at(4), QStringLiteral("FATAL : TestLogging::sinks (): tst : line %1 : Checksum error ! ").arg(line + 3));
    QVERIFY(lines.at(5).startsWith(QStringLiteral("WARNING : TestLogging::sinks (): tst : line ")));

    // The in-memory log has our lines only, not the framework's.
    const QString text = logText();
    QVERIFY(text.startsWith(QStringLiteral("----------------- Starting logging session \n")));
    QVERIFY(text.contains(QStringLiteral("Detected language  \"fr_FR\" \n")));
    QVERIFY(text.contains(QStringLiteral("Checksum error ! \n")));
    QVERIFY(!text.contains(QStringLiteral("framework")));
}

// LOG_DEBUG must reach both sinks without passing through the category filter that silences
// qDebug.
void TestLogging::debugOutputSwitchedOff()
{
    // A system's logging rules (qtlogging.ini, QT_LOGGING_RULES) may silence
    // every debug message; the run's log must stay whole.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    LOG_DEBUG << "kept under silencing rules";
    qDebug("framework debug under silencing rules");
    // Rules hold for the whole process. Left in place, they would swallow the debug message that a
    // row of the next test expects to find.
    QLoggingCategory::setFilterRules(QString());

    // Our line being the last one also shows that the qDebug after it added nothing to the file.
    QVERIFY(fileLines().last().endsWith(QStringLiteral(" : kept under silencing rules ")));
    QVERIFY(logText().endsWith(QStringLiteral(" : kept under silencing rules \n")));
    // The framework's own messages still follow its rules.
    QVERIFY(!logText().contains(QStringLiteral("framework debug")));
    QVERIFY(!fileLines().join(QLatin1Char('\n')).contains(QStringLiteral("framework debug")));
}

void TestLogging::frameworkMessagesEscaped_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("written");
    // A style sheet warning quotes the skin: a line break must not forge an entry.
    QTest::newRow("line break") << int(QtWarningMsg) << QStringLiteral("Could not parse x\nDEBUG : forged entry")
                                << QStringLiteral("WARNING : Could not parse x\\nDEBUG : forged entry");
    QTest::newRow("carriage return") << int(QtCriticalMsg) << QStringLiteral("a\rDEBUG : b")
                                     << QStringLiteral("CRITICAL : a\\rDEBUG : b");
    // A framework debug message is written without a level word, unlike the warning and critical
    // rows above.
    QTest::newRow("line separator and bidi override")
        << int(QtDebugMsg) << QStringLiteral("a\u2028b\u202ec") << QStringLiteral("a\\u2028b\\u202ec");
}

void TestLogging::frameworkMessagesEscaped()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, written);
    // The count before is needed to catch a forged entry: an unescaped line break would add two
    // lines instead of one.
    const qsizetype before = fileLines().size();
    QMessageLogger logger;
    // The message goes in as an argument of "%s", so that a percent sign in it would not be read
    // as a format.
    if (type == QtWarningMsg)
        logger.warning("%s", qUtf8Printable(message));
    else if (type == QtCriticalMsg)
        logger.critical("%s", qUtf8Printable(message));
    else
        logger.debug("%s", qUtf8Printable(message));
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), before + 1);
    QCOMPARE(lines.last(), written);
}

void TestLogging::concurrentWriters()
{
    // The framework may warn from a worker thread while the GUI thread logs.
    constexpr int threads = 4, perThread = 300;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, because the loop moves on while the thread runs.
        workers.emplace_back(QThread::create([t]() {
            for (int i = 0; i < perThread; ++i) {
                // Odd numbers warn through the framework and even ones use our own macro, so each
                // thread gives 150 of each kind and the four together 600.
                if (i % 2)
                    qWarning("worker %d warning %d", t, i);
                else
                    LOG_DEBUG << "worker" << t << "line" << i;
            }
        }));
        workers.back()->start();
    }
    for (auto &worker : workers)
        QVERIFY(worker->wait(60000));

    const QStringList lines = fileLines();
    int debugLines = 0, warningLines = 0;
    // Both patterns are anchored at start and end: a line torn or mixed with another thread's text
    // matches neither and shows up as a missing count.
    static const QRegularExpression debugForm(QStringLiteral("^DEBUG : .* : worker \\d line \\d+ $"));
    static const QRegularExpression warningForm(QStringLiteral("^WARNING : worker \\d warning \\d+$"));
    for (const QString &l : lines) {
        if (debugForm.match(l).hasMatch())
            ++debugLines;
        else if (warningForm.match(l).hasMatch())
            ++warningLines;
    }
    QCOMPARE(debugLines, threads * perThread / 2);
    QCOMPARE(warningLines, threads * perThread / 2);
    // Only our own 600 lines are expected in memory; the 600 warnings go to the file alone.
    QCOMPARE(logText().count(QStringLiteral(" : worker ")), threads * perThread / 2);
}

void TestLogging::longRunKeepsEveryLine()
{
    // Lines enough for several pieces of the in-memory log, one longer than
    // a piece, and text that is not ASCII: all of it, in order, once.
    const QString before = logText();
    // Each of these characters takes two bytes in UTF-8, so this line comes to 2200000 bytes.
    const QString wide(1100000, QChar(0x00e9));
    QStringList expected;
    // The long line goes in just before number 12345, which makes 30001 lines to find again in the
    // same order.
    for (int i = 0; i < 30000; ++i) {
        if (i == 12345) {
            LOG_DEBUG << wide;
            expected << wide;
        }
        LOG_DEBUG << QStringLiteral("block finished: %1 \u00fc\u4e2d").arg(i);
        expected << QStringLiteral("block finished: %1 \u00fc\u4e2d").arg(i);
    }
    const QString text = logText();
    QVERIFY(text.startsWith(before));
    // Cuts off what earlier tests logged. This works because the old text was just shown to be an
    // unchanged prefix.
    const QStringList lines = text.mid(before.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Tests for containment, since each logged line also carries its head and the quotes
        // around the value.
        if (!lines.at(i).contains(expected.at(i)))
            QFAIL(qPrintable(QStringLiteral("line %1 differs").arg(i)));
    }
    // The file's writer, batching on its own thread, keeps them all in order
    // too, in the local 8-bit encoding: a Windows code page has "?" for what
    // it cannot hold.
    QStringList local;
    // Sends each line through the local encoding and back, so that characters lost in the file are
    // lost in the expected text too.
    for (const QString &line : lines)
        local << QString::fromLocal8Bit(line.toLocal8Bit());
    const QStringList written = fileLines();
    QVERIFY(written.size() >= lines.size());
    // Only the tail is compared: the file also holds older lines, among them framework warnings
    // that the in-memory log leaves out.
    QCOMPARE(written.mid(written.size() - lines.size()), local);
}

// Logs about one and a half times the file's bound. The length of a line is taken with a
// seven-digit number, so no real line is longer and the estimates in lines err on the careful
// side. The expected text names the line of the LOG_DEBUG call, counted from the start of the
// test, so nothing may be inserted between the two without changing that offset.
void TestLogging::floodKeepsFirstAndNewestLines()
{
    // A run that logs without end (a server answering each notice with a
    // flood) keeps memory, the settings dialog's view and log.txt within
    // their bounds: the first lines of the run, a line saying what went, and
    // the newest lines.
    const int floodLine = __LINE__ + 7;
    const auto flooded = [&](qint64 i) {
        return QStringLiteral("DEBUG : TestLogging::floodKeepsFirstAndNewestLines (): tst : line %1 : flood line %2 ").arg(floodLine).arg(i);
    };
    const qint64 lineBytes = flooded(1000000).size() + 1; // no line is longer
    const int count = int(logging::FileBound * 3 / 2 / lineBytes);
    for (int i = 0; i < count; ++i)
        LOG_DEBUG << "flood line" << i;
    const QString last = QStringLiteral(" : flood line %1 ").arg(count - 1);

    // The bound is in bytes, so the text is measured as UTF-8 and not in characters.
    const QByteArray text = logText().toUtf8();
    QVERIFY2(text.size() <= logging::TextBound, qPrintable(QString::number(text.size())));
    QVERIFY(text.startsWith("----------------- Starting logging session \n"));
    QVERIFY(text.endsWith(last.toUtf8() + '\n'));
    static const QRegularExpression leftOut(QStringLiteral("\n----------------- (\\d+) lines \\(\\d+ bytes\\) left out here\n"));
    QVERIFY(leftOut.match(QString::fromUtf8(text)).hasMatch());
    // The newest lines fill most of the bound.
    QVERIFY(text.contains((flooded(count - logging::TextBound / 2 / lineBytes) + QLatin1Char('\n')).toUtf8()));

    const QStringList lines = fileLines();
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("log.txt"))).size() <= logging::FileBound);
    QCOMPARE(lines.first(), QStringLiteral("----------------- Starting logging session "));
    QVERIFY(lines.last().endsWith(last));
    // The file may be shrunk several times during the flood; the gaps must end up in one line and
    // not leave a marker for each.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^----------------- \\d+ lines \\(\\d+ bytes\\) left out here$"))).size(), 1);
    // A line a third of the bound back from the end must still be there, so shrinking may not
    // throw away nearly everything but the newest few.
    QVERIFY(lines.contains(flooded(count - logging::FileBound / 3 / lineBytes)));
}

void TestLogging::secretHiddenInBothSinks()
{
    // A code that percent-encoding changes, as an address carries it.
    const QString code = QStringLiteral("AB1/C+D");
    // From here on the code is replaced by seven asterisks as lines are written, in plain and
    // percent-encoded form and whatever the case of its letters.
    logging::hideSecret(code);
    LOG_DEBUG << "Querying url" << QStringLiteral("https://orders.test/pakto.php/ORV/1/AB1/C+D/0001");
    LOG_WARNING << "No answer within" << 10000 << "ms, aborting"
                << QUrl(QStringLiteral("https://orders.test/pakto.php/ORV/1/%1/0001").arg(QString::fromLatin1(QUrl::toPercentEncoding(code))));
    // The doubled percent signs come out as single ones, so the second form logged is ab1%2fc%2bd:
    // encoded and in lower case.
    qWarning("framework: code AB1/C+D and ab1%%2fc%%2bd");
    // An empty secret ends the hiding, which lets the next line show the code as it is.
    logging::hideSecret(QString());
    LOG_DEBUG << "after the code was forgotten: AB1/C+D";

    // The four messages above are the last four lines of the file, as nothing else logs meanwhile.
    const QStringList lines = fileLines().mid(fileLines().size() - 4);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("\"https://orders.test/pakto.php/ORV/1/*******/0001\" ")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("/pakto.php/ORV/1/*******/0001")), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("WARNING : framework: code ******* and *******"));
    QVERIFY(lines.at(3).endsWith(QStringLiteral(": after the code was forgotten: AB1/C+D ")));
    const QString text = logText();
    QVERIFY(text.contains(QStringLiteral("/pakto.php/ORV/1/*******/0001\" \n")));
    // The single hit is the line logged after the code was forgotten; those before it must not
    // show the code.
    QCOMPARE(text.count(code), 1);
    QCOMPARE(logging::masked(QStringLiteral("x AB1/C+D y"), QString()), QStringLiteral("x AB1/C+D y"));
}

// Must stay the last slot, as it ends the session the others log to. Both sinks are read after
// closing, so the wait in fileLines() and logText() have to work without an open session.
void TestLogging::closing()
{
    logging::close();
    QVERIFY(!logging::isActive());
    // If this still reached the file, the closing marker would no longer be its last line.
    qDebug("after closing");
    const QStringList lines = fileLines();
    QCOMPARE(lines.last(), QStringLiteral("----------------- Closing logging session "));
    QVERIFY(!logText().contains(QStringLiteral("after closing")));
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
