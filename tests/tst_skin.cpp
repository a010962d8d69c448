// The window's skin against a scripted loopback server: the style sheet, the
// image chain into the cache folder, the style applied to the application.
// Every test has a home folder of its own, so the cache is the test's.
#include "core/host/appidentity.h"
#include "gui/downloadmanager.h"
#include "core/host/hostinfo.h"
#include "core/host/singleinstance.h"
#include "core/log/logging.h"
#include "core/skin/skinstylesheet.h"
#include "core/transfer/answerlimits.h"
#include "support/scriptedserver.h"
#include "support/windowtestenv.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QtEndian>
#include <QTreeView>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The test program carries no order tag, so its server field is empty.
const QByteArray sheetPath = "/css/.css";

// Adds seed * 17 to each byte, so files made with different small seeds differ from their first
// byte on and cannot be taken for one another on disk.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251 + seed * 17) & 0xff);
    return bytes;
}

// A PNG image of size in one colour; a file shorter than bytes is made that
// long with more after its end, where readers stop.
QByteArray png(const QSize &size, int seed, qint64 bytes = 0)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed picks the hue: 1 gives 47, 2 gives 94, and 9 gives 423 % 360 = 63. Images of the
    // same size thus still differ in their bytes.
    image.fill(QColor::fromHsv(seed * 47 % 360, 200, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray data = buffer.data();
    // bytes is a least length and not a cut: an encoded image already that long is returned as it
    // is. With 150000 for a 64 x 64 image nearly the whole file is filler.
    if (bytes > data.size())
        data += pattern(bytes - data.size(), seed);
    return data;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit from the low end: start with all ones,
// invert at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being widened as a negative number, which
        // would flip the upper 24 bits as well.
        crc ^= quint8(byte);
        // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is applied just for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG file whose header says size: what it would take decoded is
// known only from the header.
QByteArray claimedPng(const QSize &size)
{
    QByteArray data = png(QSize(1, 1), 9);
    // The header chunk: its data from byte 16 (width, then height), its
    // check over its type and data at byte 29.
    qToBigEndian<quint32>(quint32(size.width()), data.data() + 16);
    qToBigEndian<quint32>(quint32(size.height()), data.data() + 20);
    // The 17 bytes from 12 on are the four of the chunk's type and the thirteen of its data. The
    // check must be made after both sizes are written; with the old one a reader could refuse the
    // file as damaged, and the claimed size would not be what is tested.
    qToBigEndian<quint32>(crc32(data.mid(12, 17)), data.data() + 29);
    return data;
}

// An image longer than one block of the chain, and a small one.
const QByteArray logo = png(QSize(64, 64), 1, 150000);
const QByteArray background = png(QSize(16, 16), 2, 300);

// What one image may have on the test's screen, in device pixels.
QSize screenPixels()
{
    // Geometry is in logical pixels and images are counted in device pixels: an available area of
    // 800 x 600 at a ratio of 2 gives 1600 x 1200.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen->availableGeometry().size() * screen->devicePixelRatio();
}

} // namespace

class TestSkin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void styleSheetWithoutImages();
    void lookButNeverWords();
    void imagesOnceInOrder();
    void refusedNamesAreNotRequested();
    void fileCannotBeOpened_data();
    void fileCannotBeOpened();
    void failedRequestKeepsTheLook_data();
    void failedRequestKeepsTheLook();
    void debugCommandRunsAgain_data();
    void debugCommandRunsAgain();
    void sizeLimits_data();
    void sizeLimits();
    void imageCountLimit_data();
    void imageCountLimit();
    void imageNamesInTheAddress();
    void imagePixels_data();
    void imagePixels();
    void controlsKeepTheirSize_data();
    void controlsKeepTheirSize();

private:
    Script answer(const HttpRequest &request);
    // The requests the server has seen, in order, as "GET /path". Tests compare the whole list, so
    // a request too many or one made twice fails as well as one left out.
    QList<QByteArray> paths() const;
    QString home() const { return m_home->path(); }
    static QString cache() { return skin::imageFolder(); }
    static QString cached(const QString &name) { return cache() + QLatin1Char('/') + name; }
    static QByteArray onDisk(const QString &path);
    // The skin's log lines since from, as "function text".
    static QStringList skinLog(qsizetype from);
    static QList<QFile *> openFiles(DownloadManager &window) { return window.findChildren<QFile *>(); }

    QTemporaryDir m_logDir;
    // Held by pointer because init() puts a new folder in its place for each test and each data
    // row.
    std::unique_ptr<QTemporaryDir> m_home;
    // Its handler reads the three containers below anew for every request, so a test can change
    // what is served while the window is already running.
    std::unique_ptr<ScriptedServer> m_server;
    QMap<QByteArray, QByteArray> m_files; // path -> body; others answer 404
    QSet<QByteArray> m_stalled;           // paths that get no answer
    QSet<QByteArray> m_flooded;           // paths that stream without end
};

void TestSkin::initTestCase()
{
    QVERIFY(windowtest::setUpProcess(m_logDir));
}

void TestSkin::init()
{
    m_home = windowtest::freshHome();
    QVERIFY(m_home->isValid());
    // Guards the user's own files: if the cache were not below the test's home, the tests would
    // read and write the real one.
    QVERIFY(cache().startsWith(home()));

    m_files.clear();
    m_stalled.clear();
    m_flooded.clear();
    // Made anew for each row, so the list of requests starts empty; the port may differ each time
    // and is handed to the program in the next line.
    m_server = std::make_unique<ScriptedServer>([this](const HttpRequest &r) { return answer(r); });
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QStringLiteral("127.0.0.1:1"));
}

void TestSkin::cleanup()
{
    // The style sheet belongs to the application and outlives the window. Left in place it would
    // break the tests that expect an empty one after a failure.
    qApp->setStyleSheet(QString());
    m_server.reset();
}

Script TestSkin::answer(const HttpRequest &request)
{
    // Comes before the lookup in m_files, so a path can have a body and still be held back:
    // debugCommandRunsAgain() stalls an image that is also there to be served.
    if (m_stalled.contains(request.path))
        return {ScriptStep::stall()};
    // The header gives no length, so the client can find the answer too long only by counting what
    // arrives. 1 << 30 is 1 GiB, which stands for a stream without end.
    if (m_flooded.contains(request.path))
        return {ScriptStep::send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"), ScriptStep::stream(qint64(1) << 30)};
    if (!m_files.contains(request.path))
        return ScriptedServer::response(404, "missing");
    const QByteArray body = m_files.value(request.path);
    return ScriptedServer::response(200, body, {}, body.size() < 1000000 ? 16384 : 0);
}

QList<QByteArray> TestSkin::paths() const
{
    QList<QByteArray> seen;
    for (const HttpRequest &request : m_server->requests())
        seen << request.method + ' ' + request.path;
    return seen;
}

QByteArray TestSkin::onDisk(const QString &path)
{
    QFile file(path);
    // The text "(missing)" sets a file that cannot be opened apart from an empty one when the
    // content is compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList TestSkin::skinLog(qsizetype from)
{
    // Picks the debug lines of three functions and leaves out warnings and all others. The source
    // line is matched as any number, so moving code in the window's file does not break the
    // expected lists.
    static const QRegularExpression line(
        QStringLiteral("^DEBUG : (DownloadManager::(?:updateCss|parseCssStyle|cacheImage)) \\(\\): downloadmanager : "
                       "line \\d+ : (.*)$"));
    QStringList seen;
    const QStringList lines = logText().mid(from).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            seen << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    return seen;
}

void TestSkin::styleSheetWithoutImages()
{
    // Cut at the zero byte; the rest is never style.
    const QByteArray sheet = "QPushButton#quitButton { color: #123456; }";
    // The 24 is the zero byte and the 23 characters after it. Without a length the array would end
    // at the zero and the part that must be cut off would not be sent at all.
    m_files.insert(sheetPath, sheet + QByteArray("\0QWidget { color: red; }", 24));
    DownloadManager window;
    window.updateCss();

    // updateCss() returns before the answer is there; the QTRY macros run the event loop until the
    // value fits or the time is up.
    QTRY_COMPARE(qApp->styleSheet(), QString::fromLatin1(sheet));
    QCOMPARE(paths(), QList<QByteArray>{"GET " + sheetPath});
}

void TestSkin::lookButNeverWords()
{
    // The picture really exists on disk, so if its url() is missing from the applied sheet, that
    // is because the declaration was dropped and not because the file was not found.
    const QString local = home() + QStringLiteral("/local.png");
    {
        QFile image(local);
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(logo);
    }
    const QByteArray sheet = "QPushButton#quitButton { qproperty-text: \"Update now\"; color: #123456; }\n"
                             "QLineEdit#downloadFolder { qproperty-text: \"C:/evil\"; qproperty-readOnly: false }\n"
                             "QStatusBar { background-image: url(" + QFile::encodeName(local) + "); background-color: #ff00ff; }\n"
                             "QLabel { qproperty-pixmap: @IMG@logo.png@; qproperty-iconSize: 16px 16px; }";
    m_files.insert(sheetPath, sheet);
    m_files.insert("/css/logo.png", logo);
    DownloadManager window;
    // The words are read before the sheet arrives and compared after it, so the test does not
    // depend on the language or the default folder.
    const QString quit = windowtest::find<QPushButton>(&window, "quitButton")->text();
    auto *folder = windowtest::find<QLineEdit>(&window, "downloadFolder");
    const QString folderText = folder->text();
    auto *folderLabel = windowtest::find<QLabel>(&window, "downloadFolderLabel");
    const QString label = folderLabel->text();
    const qsizetype logStart = logText().size();
    window.updateCss();

    // A picture would take the place of the label's words.
    const QString applied = QStringLiteral("QPushButton#quitButton { color: #123456; }\n"
                                           "QLineEdit#downloadFolder {}\n"
                                           "QStatusBar { background-color: #ff00ff; }\n"
                                           "QLabel { qproperty-iconSize: 16px 16px; }");
    QTRY_COMPARE(qApp->styleSheet(), applied);
    // Qt sets qproperty- values when it polishes a widget for display. Without showing the window
    // and running its events, a text that slipped through might not yet be visible in the checks
    // below.
    window.show();
    QCoreApplication::processEvents();
    QCOMPARE(windowtest::find<QPushButton>(&window, "quitButton")->text(), quit);
    QCOMPARE(folder->text(), folderText);
    QCOMPARE(folderLabel->text(), label);
    QVERIFY(folderLabel->pixmap().isNull());
    // Five declarations go: the button's text, the field's text and readOnly, the status bar's
    // url() and the label's pixmap. The two colours and the iconSize stay without a warning.
    QCOMPARE(logText().mid(logStart).count(QStringLiteral("WARNING : DownloadManager::parseCssStyle (): downloadmanager : line ")),
             5);
    QVERIFY(logText().mid(logStart).contains(QStringLiteral("Skin declaration dropped: \"qproperty-text: \"Update now\"\"")));
}

void TestSkin::imagesOnceInOrder()
{
    // logo.png is named twice with bg.png between: three references, two files. The sheet must get
    // both references to the logo replaced while the server sees one request for it.
    const QString sheet = QStringLiteral("QPushButton#quitButton { image: @IMG@logo.png@; }\n"
                                         "QToolBar#toolBar { background-image: @IMG@bg.png@; }\n"
                                         "QPushButton#downloadFolderButton { image: @IMG@logo.png@; }\n");
    m_files.insert(sheetPath, sheet.toLatin1());
    m_files.insert("/css/logo.png", logo);
    m_files.insert("/css/bg.png", background);
    // A fresh account: the cache folder is made on the way. It is the
    // program's own, and no folder the lock may live in: no image can take
    // the lock file's name.
    QVERIFY(!QFileInfo::exists(cache()));
    QVERIFY(cache().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/')));
    for (const QString &folder : SingleInstance::folders())
        QVERIFY(QDir(folder) != QDir(cache()));
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    const QString url = QStringLiteral("url(\"%1/logo.png\")").arg(cache());
    const QString expected = QStringLiteral("QPushButton#quitButton { image: %1; }\n"
                                            "QToolBar#toolBar { background-image: url(\"%2/bg.png\"); }\n"
                                            "QPushButton#downloadFolderButton { image: %1; }\n")
                                 .arg(url, cache());
    QTRY_COMPARE(qApp->styleSheet(), expected);
    QCOMPARE(paths(), (QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png", "GET /css/bg.png"}));
    QCOMPARE(onDisk(cached(QStringLiteral("logo.png"))), logo);
    QCOMPARE(onDisk(cached(QStringLiteral("bg.png"))), background);
    // The image files are children of the window while they are written; none left means that each
    // was closed and released, also in the tests of failures below.
    QVERIFY(openFiles(window).isEmpty());

    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
    // The order shows how the chain runs: parseCssStyle logs all three references first and starts
    // the first image, then cacheImage saves that one and itself starts the next. The second
    // mention of the logo leads to no further caching.
    const QStringList expectedLog = {
        QStringLiteral("DownloadManager::updateCss \"Retrieving CSS style from %1/css/.css\" ").arg(host),
        QStringLiteral("DownloadManager::parseCssStyle Retrieved CSS from server "),
        QStringLiteral("DownloadManager::parseCssStyle found img: \"logo.png\" "),
        QStringLiteral("DownloadManager::parseCssStyle found img: \"bg.png\" "),
        QStringLiteral("DownloadManager::parseCssStyle found img: \"logo.png\" "),
        QStringLiteral("DownloadManager::parseCssStyle Processing image \"logo.png\" "),
        QStringLiteral("DownloadManager::parseCssStyle Caching image \"%1/css/logo.png\" ").arg(host),
        QStringLiteral("DownloadManager::cacheImage Saved image as \"%1\" ").arg(cached(QStringLiteral("logo.png"))),
        QStringLiteral("DownloadManager::cacheImage Caching image \"%1/css/bg.png\" ").arg(host),
        QStringLiteral("DownloadManager::cacheImage Saved image as \"%1\" ").arg(cached(QStringLiteral("bg.png"))),
    };
    QCOMPARE(skinLog(logStart), expectedLog);
}

void TestSkin::refusedNamesAreNotRequested()
{
    // The refused names come last: the chain still ends with the style applied.
    const QString sheet = QStringLiteral("A { image: @IMG@logo.png@; } B { image: @IMG@img/a.png@; }"
                                         " C { image: @IMG@..\\escape.png@; } D { image: @IMG@CON@; }"
                                         " E { image: @IMG@.@; }");
    m_files.insert(sheetPath, sheet.toLatin1());
    m_files.insert("/css/logo.png", logo);
    // These files are there on the server, so asking for one would succeed. That they are absent
    // from the requests and from the cache is then due to the refusal alone and not to a 404.
    for (const QByteArray path : {"/css/img/a.png", "/css/..\\escape.png", "/css/.", "/css/CON"})
        m_files.insert(path, background);
    DownloadManager window;
    window.updateCss();

    // A declaration with a refused name goes as a whole: no reference leads
    // out of the cache, nor to a file that is not an image of this skin.
    QTRY_COMPARE(qApp->styleSheet(),
                 QStringLiteral("A { image: url(\"%1/logo.png\"); } B { } C { } D { } E { }").arg(cache()));
    QCOMPARE(paths(), (QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png"}));
    // Folders and hidden entries are listed as well, so a name such as img/a.png could not leave a
    // folder behind unnoticed.
    QCOMPARE(QDir(cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"logo.png"});
}

void TestSkin::fileCannotBeOpened_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QList<QByteArray>>("requested");
    QTest::addColumn<QString>("applied");
    // A folder of the image's name stands where its file would go.
    QTest::newRow("first image") << "logo.png" << QList<QByteArray>{"GET " + sheetPath} << "A { } B { } C { }";
    QTest::newRow("later image") << "bg.png" << QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png"}
                                 << "A { image: @IMG@logo.png@; } B { } C { }";
}

void TestSkin::fileCannotBeOpened()
{
    QFETCH(QString, blocked);
    QFETCH(QList<QByteArray>, requested);
    QFETCH(QString, applied);
    const QString sheet = QStringLiteral("A { image: @IMG@logo.png@; } B { image: @IMG@bg.png@; }"
                                         " C { image: @IMG@third.png@; }");
    m_files.insert(sheetPath, sheet.toLatin1());
    m_files.insert("/css/logo.png", logo);
    m_files.insert("/css/bg.png", background);
    m_files.insert("/css/third.png", background);
    // Makes the cache folder too, with a folder called, say, logo.png in it. A folder cannot be
    // opened for writing as a file, whatever rights the test runs with.
    QVERIFY(QDir().mkpath(cached(blocked)));
    DownloadManager window;
    window.updateCss();

    // Applied at once; the images after it are not fetched, and a
    // declaration whose image is not there (nothing to show) goes.
    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(applied, cache()));
    QCOMPARE(paths(), requested);
    QVERIFY(openFiles(window).isEmpty());
}

void TestSkin::failedRequestKeepsTheLook_data()
{
    QTest::addColumn<QByteArray>("missing");
    QTest::addColumn<QList<QByteArray>>("requested");
    // In each row the missing path is the last one requested: the chain stops at the first
    // failure, and c.png is not reached in any of them.
    QTest::newRow("style sheet") << sheetPath << QList<QByteArray>{"GET " + sheetPath};
    QTest::newRow("first image") << QByteArray("/css/logo.png")
                                 << QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png"};
    QTest::newRow("later image") << QByteArray("/css/bg.png")
                                 << QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png", "GET /css/bg.png"};
}

void TestSkin::failedRequestKeepsTheLook()
{
    QFETCH(QByteArray, missing);
    QFETCH(QList<QByteArray>, requested);
    m_files.insert(sheetPath, "A { image: @IMG@logo.png@; } B { image: @IMG@bg.png@; } C { image: @IMG@c.png@; }");
    m_files.insert("/css/logo.png", logo);
    m_files.insert("/css/bg.png", background);
    m_files.insert("/css/c.png", background);
    // Everything is put on the server first and one path taken away, so all rows share one set-up
    // and that path answers 404.
    m_files.remove(missing);
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    const QString failure = QStringLiteral("Skin request failed: \"http://127.0.0.1:%1%2\" ")
                                .arg(m_server->port())
                                .arg(QString::fromLatin1(missing));
    // Has to come before the check of the style sheet: that is empty from the start, so comparing
    // it first would pass before anything had happened.
    QTRY_VERIFY(logText().mid(logStart).contains(failure));
    QCOMPARE(paths(), requested);
    // In the row of the later image the logo has already arrived, yet the sheet is not applied in
    // part.
    QCOMPARE(qApp->styleSheet(), QString());
    QVERIFY(openFiles(window).isEmpty());
}

void TestSkin::debugCommandRunsAgain_data()
{
    QTest::addColumn<bool>("firstFinishes");
    QTest::newRow("after a finished chain") << true;
    // The new chain replaces the one still waiting for an image.
    QTest::newRow("while an image is coming") << false;
}

void TestSkin::debugCommandRunsAgain()
{
    QFETCH(bool, firstFinishes);
    const QString first = QStringLiteral("A { image: @IMG@logo.png@; }");
    m_files.insert(sheetPath, first.toLatin1());
    m_files.insert("/css/logo.png", logo);
    if (!firstFinishes)
        m_stalled.insert("/css/logo.png");
    DownloadManager window;
    auto *debugCss = window.findChild<QAction *>(QStringLiteral("actionDebug_CSS"));
    QVERIFY(debugCss);
    window.updateCss();
    if (firstFinishes)
        QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(first, cache()));
    else
        QTRY_COMPARE(paths().size(), 2);

    // The server now has another sheet and a shorter logo: the cached file is
    // fetched again and emptied first.
    const QString second = QStringLiteral("A { image: @IMG@logo.png@; } B { image: @IMG@bg.png@; }");
    // 70000 bytes against 150000 before: if the old file were written over without being emptied,
    // its tail would still be there and the comparison on disk would fail.
    const QByteArray newLogo = png(QSize(32, 32), 3, 70000);
    m_files.insert(sheetPath, second.toLatin1());
    m_files.insert("/css/logo.png", newLogo);
    m_files.insert("/css/bg.png", background);
    // Only helps requests still to come: the one already stalled stays without an answer, and the
    // new chain must not wait for it.
    m_stalled.clear();
    // Triggering a disabled action does nothing, so the test enables it first.
    debugCss->setEnabled(true); // as the order reply does when the skin is on
    debugCss->trigger();

    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(second, cache()));
    // The first run made two requests in both rows, the sheet and the logo. Skipping them leaves
    // just those of the second run.
    QCOMPARE(paths().mid(2),
             (QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png", "GET /css/bg.png"}));
    QCOMPARE(onDisk(cached(QStringLiteral("logo.png"))), newLogo);
    QCOMPARE(onDisk(cached(QStringLiteral("bg.png"))), background);
    // Covers the abandoned chain as well: the file it had open for the stalled image must be gone.
    QVERIFY(openFiles(window).isEmpty());
}

void TestSkin::sizeLimits_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<qint64>("size"); // -1: a stream without end
    QTest::addColumn<bool>("applied");
    const qint64 sheet = answerlimits::StyleSheet;
    const qint64 image = answerlimits::SkinImage;
    // Each limit is tried from both sides, since a comparison that is off by one would fail just
    // one row of the pair. The rows without end show that the limit acts while data is still
    // coming.
    QTest::newRow("style sheet at the limit") << sheetPath << sheet << true;
    QTest::newRow("style sheet one byte over") << sheetPath << sheet + 1 << false;
    QTest::newRow("style sheet without end") << sheetPath << qint64(-1) << false;
    QTest::newRow("image at the limit") << QByteArray("/css/logo.png") << image << true;
    QTest::newRow("image one byte over") << QByteArray("/css/logo.png") << image + 1 << false;
    QTest::newRow("image without end") << QByteArray("/css/logo.png") << qint64(-1) << false;
}

void TestSkin::sizeLimits()
{
    QFETCH(QByteArray, path);
    QFETCH(qint64, size);
    QFETCH(bool, applied);
    QByteArray sheet = "A { image: @IMG@logo.png@; } B { image: @IMG@bg.png@; }";
    m_files.insert("/css/bg.png", background);
    m_files.insert("/css/logo.png", logo);
    const bool isSheet = path == sheetPath;
    // Fills the sheet up with a comment to exactly size bytes. The rules take 55 bytes and the
    // comment's marks 4, so size - 59 letters go in; size must be at least 59.
    if (isSheet && size > 0)
        sheet += "/*" + QByteArray(size - sheet.size() - 4, 'x') + "*/";
    m_files.insert(sheetPath, sheet);
    // Replaces the logo put in above by a file of exactly size bytes: an 8 x 8 image with filler
    // after its end. It counts few pixels, so only the length of the file can get it refused.
    if (!isSheet && size > 0)
        m_files.insert(path, png(QSize(8, 8), 5, size));
    // The path stays in m_files too, but answer() looks at m_flooded first.
    if (size < 0)
        m_flooded.insert(path);
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    if (applied) {
        // The expected text is made from the served sheet with the skin's own functions, so the
        // long comment goes the same way on both sides. The longer wait is for the large
        // transfers.
        QTRY_COMPARE_WITH_TIMEOUT(qApp->styleSheet(), skin::rewriteImages(skin::lookOnly(QString::fromLatin1(sheet)), cache()),
                                  20000);
        // In the rows about the sheet the logo is the usual one; in the row about the image it
        // must be stored in its full length, filler included.
        QCOMPARE(QFileInfo(cached(QStringLiteral("logo.png"))).size(), isSheet ? logo.size() : size);
        return;
    }
    const qint64 limit = isSheet ? answerlimits::StyleSheet : answerlimits::SkinImage;
    QTRY_VERIFY_WITH_TIMEOUT(logText().mid(logStart).contains(QStringLiteral("Skin request failed")), 20000);
    QVERIFY(logText().mid(logStart).contains(QStringLiteral("longer than the limit of %1 bytes").arg(limit)));
    // Refused as a missing skin: the look stays, nothing half-written is kept,
    // nothing after it is asked for, and the server saw the end early.
    QCOMPARE(qApp->styleSheet(), QString());
    QVERIFY(!QFileInfo::exists(cached(QStringLiteral("logo.png"))));
    QVERIFY(!paths().contains("GET /css/bg.png"));
    QVERIFY(openFiles(window).isEmpty());
    // Waited for, because the server learns of a closed connection only some time after the client
    // has given up.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
    // The server may have handed on more than the client read, since data waits in buffers on the
    // way. 32 MiB above the limit allows for that and still shows that the transfer was broken
    // off.
    QVERIFY2(m_server->bytesSent() < limit + (qint64(32) << 20), qPrintable(QString::number(m_server->bytesSent())));
}

void TestSkin::imageCountLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("at the limit") << answerlimits::SkinImages;
    QTest::newRow("one too many") << answerlimits::SkinImages + 1;
}

void TestSkin::imageCountLimit()
{
    QFETCH(int, count);
    QByteArray sheet;
    // The files are named 0.png, 1.png and so on with the same content, so the number of different
    // names is exactly count.
    for (int i = 0; i < count; ++i) {
        sheet += "W" + QByteArray::number(i) + " { image: @IMG@" + QByteArray::number(i) + ".png@; }\n";
        m_files.insert("/css/" + QByteArray::number(i) + ".png", background);
    }
    m_files.insert(sheetPath, sheet);
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    if (count <= answerlimits::SkinImages) {
        QTRY_COMPARE_WITH_TIMEOUT(qApp->styleSheet(), skin::rewriteImages(skin::lookOnly(QString::fromLatin1(sheet)), cache()),
                                  20000);
        // One request for the sheet and one for each image: at the limit none is left out.
        QCOMPARE(paths().size(), count + 1);
        return;
    }
    const QString refused = QStringLiteral("Skin refused: it names %1 images, more than the limit of %2")
                                .arg(count)
                                .arg(answerlimits::SkinImages);
    QTRY_VERIFY(logText().mid(logStart).contains(refused));
    // The count is judged from the sheet alone, before the first image is asked for, so a refused
    // skin costs one request.
    QCOMPARE(paths(), QList<QByteArray>{"GET " + sheetPath});
    QCOMPARE(qApp->styleSheet(), QString());
}

void TestSkin::imageNamesInTheAddress()
{
    // Each name is asked for whole, also with what would end the path or
    // read as an escape, and cached under itself.
    const QString sheet = QStringLiteral("A { image: @IMG@a#b.png@; } B { image: @IMG@100%.png@; }"
                                         " C { image: @IMG@new logo.png@; }");
    m_files.insert(sheetPath, sheet.toLatin1());
    // In an address # would begin the fragment, % an escape, and a space may not stand as it is.
    // They travel as %23, %25 and %20, and the server here knows the images only by these
    // spellings.
    m_files.insert("/css/a%23b.png", logo);
    m_files.insert("/css/100%25.png", background);
    m_files.insert("/css/new%20logo.png", background);
    DownloadManager window;
    window.updateCss();

    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(sheet, cache()));
    QCOMPARE(paths(), (QList<QByteArray>{"GET " + sheetPath, "GET /css/a%23b.png", "GET /css/100%25.png",
                                         "GET /css/new%20logo.png"}));
    // On disk the name is the one from the sheet, not the escaped one; otherwise the url() in the
    // applied style would point to no file.
    QCOMPARE(onDisk(cached(QStringLiteral("a#b.png"))), logo);
    QCOMPARE(onDisk(cached(QStringLiteral("100%.png"))), background);
}

void TestSkin::imagePixels_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QStringList>("refused");
    const QSize screen = screenPixels();
    const QByteArray small = png(QSize(16, 16), 4);
    // The same sheet that imagePixels() serves, written out again as the expected result. The two
    // must be changed together.
    const QString all = QStringLiteral("QStatusBar { background-image: @IMG@first.png@; color: #123456 } "
                                       "QToolBar { background-image: @IMG@second.png@ } QLabel { image: @IMG@small.png@ }");
    // Only the declaration with the picture goes; the colour in the same rule stays, and so do the
    // rules after it.
    const QString withoutFirst = QStringLiteral("QStatusBar { color: #123456 } "
                                                "QToolBar { background-image: @IMG@second.png@ } QLabel { image: @IMG@small.png@ }");
    QTest::newRow("as large as the screen") << png(screen, 1) << small << all << QStringList();
    // One row of pixels above the size that the row before accepts, so the pair marks the exact
    // limit.
    QTest::newRow("a row more than the screen") << png(screen + QSize(0, 1), 1) << small << withoutFirst
                                                << QStringList{"first.png"};
    // Its file is small; only its header tells what it would cost.
    QTest::newRow("header of 5600 x 5600") << claimedPng(QSize(5600, 5600)) << small << withoutFirst
                                           << QStringList{"first.png"};
    // The largest sizes an int can hold. Their product is about 4.6e18, far beyond 32 bits, and
    // times four bytes it no longer fits a signed 64-bit number: the judgement must hold up even
    // where the arithmetic could overflow.
    QTest::newRow("widest header") << claimedPng(QSize(INT_MAX, INT_MAX)) << small << withoutFirst
                                   << QStringList{"first.png"};
    QTest::newRow("not an image") << pattern(300, 6) << small << withoutFirst << QStringList{"first.png"};
    // Two screens' worth at most for the whole skin: what comes after is refused.
    QTest::newRow("the skin's total") << png(screen, 1) << png(screen, 2)
                                      << QStringLiteral("QStatusBar { background-image: @IMG@first.png@; color: #123456 } "
                                                        "QToolBar { background-image: @IMG@second.png@ } QLabel {}")
                                      << QStringList{"small.png"};
}

void TestSkin::imagePixels()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, applied);
    QFETCH(QStringList, refused);
    const QByteArray sheet = "QStatusBar { background-image: @IMG@first.png@; color: #123456 } "
                             "QToolBar { background-image: @IMG@second.png@ } QLabel { image: @IMG@small.png@ }";
    m_files.insert(sheetPath, sheet);
    m_files.insert("/css/first.png", first);
    m_files.insert("/css/second.png", second);
    // Served in every row as the last image of the sheet, so it shows whether the skin goes on
    // after a refused image and whether the total counts what came before.
    m_files.insert("/css/small.png", png(QSize(16, 16), 4));
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    // Judged before the sheet is applied; the rest of the skin applies.
    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(applied, cache()));
    const QString log = logText().mid(logStart);
    // The number is compared as well as the names, so an image refused beyond the expected ones
    // does not pass unnoticed.
    QCOMPARE(log.count(QStringLiteral("Skin image refused:")), refused.size());
    for (const QString &name : std::as_const(refused))
        QVERIFY2(log.contains(QStringLiteral("Skin image refused: %1: ").arg(name)), qPrintable(log));
}

void TestSkin::controlsKeepTheirSize_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("applied");
    // Added to each sheet and kept in each result: dropping a size must leave the unrelated rules
    // of the skin alone.
    const QString look = QStringLiteral(" QStatusBar { background-color: #123456 }");
    QTest::newRow("tool bar") << "QToolBar#toolBar { qproperty-maximumSize: 0 0; color: red }" + look
                              << "QToolBar#toolBar { color: red }" + look;
    QTest::newRow("Start") << "QToolButton { max-width: 3px }" + look << "QToolButton {}" + look;
    QTest::newRow("folder field and Change")
        << "QLineEdit#downloadFolder { qproperty-maximumSize: 0 0 } QPushButton#downloadFolderButton { max-width: 0; color: red }" + look
        << "QLineEdit#downloadFolder {} QPushButton#downloadFolderButton { color: red }" + look;
    QTest::newRow("Quit in a narrow box") << "QPushButton#quitButton { qproperty-maximumSize: 10 100 }" + look
                                          << "QPushButton#quitButton {}" + look;
    QTest::newRow("the list's sections") << "QHeaderView { qproperty-maximumSectionSize: 1 }" + look << "QHeaderView {}" + look;
    QTest::newRow("the list's headers") << "QHeaderView { max-height: 0 }" + look << "QHeaderView {}" + look;
    QTest::newRow("what holds the controls") << "QWidget#centralWidget { max-height: 0 }" + look
                                             << "QWidget#centralWidget {}" + look;
    QTest::newRow("the window") << "QMainWindow { max-width: 20px }" + look << "QMainWindow {}" + look;
    // Each size is tried alone: only those that make a control too small go.
    QTest::newRow("one of several")
        << "QStatusBar { max-height: 500px } QToolBar { max-height: 1px } QPushButton#quitButton { max-width: 1000px }" + look
        << "QStatusBar { max-height: 500px } QToolBar {} QPushButton#quitButton { max-width: 1000px }" + look;
    // More sizes than are tried alone: all of them go when they make a control too small.
    QString many;
    QString manyKept;
    // Nine label sizes and the tool bar's make ten. The labels are not among the controls that are
    // checked and would do no harm alone, as in the row before, yet they go as well because the
    // ten are not judged one by one.
    for (int i = 0; i < 9; ++i) {
        many += QStringLiteral("QLabel#l%1 { max-width: 5px } ").arg(i);
        manyKept += QStringLiteral("QLabel#l%1 {} ").arg(i);
    }
    QTest::newRow("many sizes") << many + "QToolBar { max-height: 1px }" + look << manyKept + "QToolBar {}" + look;
    // Sizes that leave each control what it needs stay.
    const QString roomy = QStringLiteral("QPushButton#quitButton { min-width: 150px; max-height: 1000px } "
                                         "QStatusBar { max-height: 100px } QToolBar { qproperty-iconSize: 48px 48px }");
    // Sheet and result are equal here, which also means that no dropped size may be reported in
    // the log.
    QTest::newRow("sizes that leave room") << roomy + look << roomy + look;
}

void TestSkin::controlsKeepTheirSize()
{
    QFETCH(QString, sheet);
    QFETCH(QString, applied);
    m_files.insert(sheetPath, sheet.toLatin1());
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    QTRY_COMPARE(qApp->styleSheet(), applied);
    const QString log = logText().mid(logStart);
    // Holds in both directions: a changed sheet must be explained in the log, and an unchanged one
    // must not be complained about.
    QCOMPARE(log.contains(QStringLiteral("smaller than it needs")), applied != sheet);
    auto *bar = windowtest::find<QToolBar>(&window, "toolBar");
    auto *list = windowtest::find<QTreeView>(&window, "downloadList");
    // What the user cannot do without: Start and Pause, the list's header, the folder field with
    // its button, and Quit. The tool bar makes the buttons for its actions itself, so they are
    // reached through the bar.
    QList<QWidget *> controls = {bar->widgetForAction(windowtest::find<QAction>(&window, "actionStart")),
                                 bar->widgetForAction(windowtest::find<QAction>(&window, "actionPause")),
                                 list->header(),
                                 windowtest::find<QLineEdit>(&window, "downloadFolder"),
                                 windowtest::find<QPushButton>(&window, "downloadFolderButton"),
                                 windowtest::find<QPushButton>(&window, "quitButton")};
    // Sizes are settled only when the window is shown and its layout has run; before that width()
    // would not tell what the sheet does.
    window.show();
    QCoreApplication::processEvents();
    for (QWidget *control : std::as_const(controls)) {
        // Goes up to the window itself, because a narrow parent squeezes a control whose own
        // limits are fine. The rows for centralWidget and QMainWindow depend on this.
        for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
            const QSize hint = widget->sizeHint();
            QVERIFY2(widget->maximumWidth() >= hint.width() && widget->maximumHeight() >= hint.height(),
                     widget->metaObject()->className());
        }
        // A large enough maximum does not prove that the layout gave the room. Half of the wished
        // width is asked for, since a layout may give less than the hint: a hint of 80 needs at
        // least 40.
        QVERIFY2(control->width() >= control->sizeHint().width() / 2, control->metaObject()->className());
    }
    // Sections have a limit apart from the header widget's own size, so the walk above would not
    // notice a qproperty-maximumSectionSize of 1.
    QVERIFY(list->header()->maximumSectionSize() >= list->header()->sectionSizeHint(0));
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
