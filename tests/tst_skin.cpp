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
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The test program carries no order tag, so its server field is empty.
const QByteArray sheetPath = "/css/.css";

QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251 + seed * 17) & 0xff);
    return bytes;
}

// An image longer than one block of the chain, and a small one.
const QByteArray logo = pattern(150000, 1);
const QByteArray background = pattern(300, 2);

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

private:
    Script answer(const HttpRequest &request);
    QList<QByteArray> paths() const;
    QString home() const { return m_home->path(); }
    static QString cache() { return skin::imageFolder(); }
    static QString cached(const QString &name) { return cache() + QLatin1Char('/') + name; }
    static QByteArray onDisk(const QString &path);
    // The skin's log lines since from, as "function text".
    static QStringList skinLog(qsizetype from);
    static QList<QFile *> openFiles(DownloadManager &window) { return window.findChildren<QFile *>(); }

    QTemporaryDir m_logDir;
    std::unique_ptr<QTemporaryDir> m_home;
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
    QVERIFY(cache().startsWith(home()));

    m_files.clear();
    m_stalled.clear();
    m_flooded.clear();
    m_server = std::make_unique<ScriptedServer>([this](const HttpRequest &r) { return answer(r); });
    setServerHosts(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QStringLiteral("127.0.0.1:1"));
}

void TestSkin::cleanup()
{
    qApp->setStyleSheet(QString());
    m_server.reset();
}

Script TestSkin::answer(const HttpRequest &request)
{
    if (m_stalled.contains(request.path))
        return {ScriptStep::stall()};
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList TestSkin::skinLog(qsizetype from)
{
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
    m_files.insert(sheetPath, sheet + QByteArray("\0QWidget { color: red; }", 24));
    DownloadManager window;
    window.updateCss();

    QTRY_COMPARE(qApp->styleSheet(), QString::fromLatin1(sheet));
    QCOMPARE(paths(), QList<QByteArray>{"GET " + sheetPath});
}

void TestSkin::lookButNeverWords()
{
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
    const QString quit = windowtest::find<QPushButton>(&window, "quitButton")->text();
    auto *folder = windowtest::find<QLineEdit>(&window, "downloadFolder");
    const QString folderText = folder->text();
    const qsizetype logStart = logText().size();
    window.updateCss();

    const QString applied = QStringLiteral("QPushButton#quitButton { color: #123456; }\n"
                                           "QLineEdit#downloadFolder {}\n"
                                           "QStatusBar { background-color: #ff00ff; }\n"
                                           "QLabel { qproperty-pixmap: @IMG@logo.png@; qproperty-iconSize: 16px 16px; }");
    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(applied, cache()));
    window.show();
    QCoreApplication::processEvents();
    QCOMPARE(windowtest::find<QPushButton>(&window, "quitButton")->text(), quit);
    QCOMPARE(folder->text(), folderText);
    QCOMPARE(logText().mid(logStart).count(QStringLiteral("WARNING : DownloadManager::parseCssStyle (): downloadmanager : line ")),
             4);
    QVERIFY(logText().mid(logStart).contains(QStringLiteral("Skin declaration dropped: \"qproperty-text: \"Update now\"\"")));
}

void TestSkin::imagesOnceInOrder()
{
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
    QVERIFY(openFiles(window).isEmpty());

    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port());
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
    for (const QByteArray path : {"/css/img/a.png", "/css/..\\escape.png", "/css/.", "/css/CON"})
        m_files.insert(path, background);
    DownloadManager window;
    window.updateCss();

    // A declaration with a refused name goes as a whole: no reference leads
    // out of the cache, nor to a file that is not an image of this skin.
    QTRY_COMPARE(qApp->styleSheet(),
                 QStringLiteral("A { image: url(\"%1/logo.png\"); } B { } C { } D { } E { }").arg(cache()));
    QCOMPARE(paths(), (QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png"}));
    QCOMPARE(QDir(cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"logo.png"});
}

void TestSkin::fileCannotBeOpened_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QList<QByteArray>>("requested");
    // A folder of the image's name stands where its file would go.
    QTest::newRow("first image") << "logo.png" << QList<QByteArray>{"GET " + sheetPath};
    QTest::newRow("later image") << "bg.png" << QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png"};
}

void TestSkin::fileCannotBeOpened()
{
    QFETCH(QString, blocked);
    QFETCH(QList<QByteArray>, requested);
    const QString sheet = QStringLiteral("A { image: @IMG@logo.png@; } B { image: @IMG@bg.png@; }"
                                         " C { image: @IMG@third.png@; }");
    m_files.insert(sheetPath, sheet.toLatin1());
    m_files.insert("/css/logo.png", logo);
    m_files.insert("/css/bg.png", background);
    m_files.insert("/css/third.png", background);
    QVERIFY(QDir().mkpath(cached(blocked)));
    DownloadManager window;
    window.updateCss();

    // Applied at once; the images after it are not fetched.
    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(sheet, cache()));
    QCOMPARE(paths(), requested);
    QVERIFY(openFiles(window).isEmpty());
}

void TestSkin::failedRequestKeepsTheLook_data()
{
    QTest::addColumn<QByteArray>("missing");
    QTest::addColumn<QList<QByteArray>>("requested");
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
    m_files.remove(missing);
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    const QString failure = QStringLiteral("Skin request failed: \"http://127.0.0.1:%1%2\" ")
                                .arg(m_server->port())
                                .arg(QString::fromLatin1(missing));
    QTRY_VERIFY(logText().mid(logStart).contains(failure));
    QCOMPARE(paths(), requested);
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
    const QByteArray newLogo = pattern(70000, 3);
    m_files.insert(sheetPath, second.toLatin1());
    m_files.insert("/css/logo.png", newLogo);
    m_files.insert("/css/bg.png", background);
    m_stalled.clear();
    debugCss->setEnabled(true); // as the order reply does when the skin is on
    debugCss->trigger();

    QTRY_COMPARE(qApp->styleSheet(), skin::rewriteImages(second, cache()));
    QCOMPARE(paths().mid(2),
             (QList<QByteArray>{"GET " + sheetPath, "GET /css/logo.png", "GET /css/bg.png"}));
    QCOMPARE(onDisk(cached(QStringLiteral("logo.png"))), newLogo);
    QCOMPARE(onDisk(cached(QStringLiteral("bg.png"))), background);
    QVERIFY(openFiles(window).isEmpty());
}

void TestSkin::sizeLimits_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<qint64>("size"); // -1: a stream without end
    QTest::addColumn<bool>("applied");
    const qint64 sheet = answerlimits::StyleSheet;
    const qint64 image = answerlimits::SkinImage;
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
    if (isSheet && size > 0)
        sheet += "/*" + QByteArray(size - sheet.size() - 4, 'x') + "*/";
    m_files.insert(sheetPath, sheet);
    if (!isSheet && size > 0)
        m_files.insert(path, pattern(size, 5));
    if (size < 0)
        m_flooded.insert(path);
    const qsizetype logStart = logText().size();
    DownloadManager window;
    window.updateCss();

    if (applied) {
        QTRY_COMPARE_WITH_TIMEOUT(qApp->styleSheet(), skin::rewriteImages(skin::lookOnly(QString::fromLatin1(sheet)), cache()),
                                  20000);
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
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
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
        QCOMPARE(paths().size(), count + 1);
        return;
    }
    const QString refused = QStringLiteral("Skin refused: it names %1 images, more than the limit of %2")
                                .arg(count)
                                .arg(answerlimits::SkinImages);
    QTRY_VERIFY(logText().mid(logStart).contains(refused));
    QCOMPARE(paths(), QList<QByteArray>{"GET " + sheetPath});
    QCOMPARE(qApp->styleSheet(), QString());
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
