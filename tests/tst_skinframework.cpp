// The skin filter judged by the framework's own reading: each sheet is set for
// the whole application as it comes (to show that it would change what the
// window says) and as the filter and the image rewrite leave it (nothing
// beyond the look, and no file outside the cache).
#include "core/skin/skinstylesheet.h"
#include "support/skinoracle.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

class TestSkinFramework : public QObject
{
    Q_OBJECT

private slots:
    void judgedByTheFramework_data();
    void judgedByTheFramework();
    void lookStays();
    void noPictureInPlaceOfWords();
};

void TestSkinFramework::judgedByTheFramework_data()
{
    QTest::addColumn<QString>("sheet");

    const QString bypass = QStringLiteral(
        "QPushButton#quitButton { border: 'x%1; } QPushButton#quitButton { qproperty-text: \"PWNED\"; } "
        "QLabel#downloadFolderLabel { qproperty-text: \"Skin wrote this:\"; } "
        "QLineEdit#downloadFolder { qproperty-text: \"/tmp/elsewhere\"; } Y { z: 'q'; }");
    QTest::newRow("line end in a string") << bypass.arg(QLatin1String("\n"));
    QTest::newRow("carriage return in a string") << bypass.arg(QLatin1String("\r"));
    QTest::newRow("form feed in a string") << bypass.arg(QLatin1String("\f"));
    QTest::newRow("escaped line end")
        << QStringLiteral("QPushButton { border: 'x\\\n'; } QPushButton#quitButton { qproperty-text: \"PWNED\"; }");
    QTest::newRow("comment holding a quote")
        << QStringLiteral("QPushButton#quitButton { color: red; /* ' */ qproperty-text: \"PWNED\"; }");
    QTest::newRow("escaped braces") << QStringLiteral("QPushButton#quitButton \\7b qproperty-text: \"PWNED\" \\7d");
    QTest::newRow("escaped name") << QStringLiteral("QPushButton#quitButton { q\\70roperty-text: \"PWNED\" }");
    QTest::newRow("escaped semicolon")
        << QStringLiteral("QPushButton#quitButton { color: red\\3b qproperty-text: \"PWNED\" }");
    QTest::newRow("a property the widget lacks") << QStringLiteral("QPushButton#quitButton { qproperty-nothingHere: 1 }");
    QTest::newRow("checked state") << QStringLiteral("QCheckBox { qproperty-checked: true; }");
    QTest::newRow("sizes only in numbers") << QStringLiteral("QPushButton { qproperty-text: \"PWNED\"; qproperty-iconSize: 16px }");
}

void TestSkinFramework::judgedByTheFramework()
{
    QFETCH(QString, sheet);
    const QString folder = QStringLiteral("/cache/orvane");
    // Only a sheet that changes something as it comes shows the filter at work.
    QVERIFY(!skinoracle::writtenProperties(sheet).isEmpty());
    QStringList dropped;
    const QString kept = skin::rewriteImages(skin::lookOnly(sheet, [&](const QString &d) { dropped << d; }), folder);
    QVERIFY(!dropped.isEmpty());
    QCOMPARE(skinoracle::writtenProperties(kept), QStringList());
    QCOMPARE(skinoracle::foreignReferences(kept, folder), QStringList());
}

void TestSkinFramework::lookStays()
{
    // What a skin is for still reaches the framework: a colour and an image of the cache.
    const QString folder = QStringLiteral("/cache/orvane");
    const QString kept = skin::rewriteImages(
        skin::lookOnly(QStringLiteral("QStatusBar#statusBar { background-color: #123456; image: @IMG@logo.png@ } "
                                      "QStatusBar { background-image: @IMG@../../../../home/someone/x.png@ }")),
        folder);
    QCOMPARE(kept, QStringLiteral("QStatusBar#statusBar { background-color: #123456; image: url(\"/cache/orvane/logo.png\") } "
                                  "QStatusBar {}"));
    QCOMPARE(skinoracle::foreignReferences(kept, folder), QStringList());
    QStatusBar bar;
    bar.setObjectName(QStringLiteral("statusBar"));
    bar.ensurePolished();
    qApp->setStyleSheet(kept);
    bar.ensurePolished();
    QImage shot = bar.grab().toImage();
    QCOMPARE(shot.pixelColor(1, 1), QColor(0x12, 0x34, 0x56));
    qApp->setStyleSheet(QString());
}

void TestSkinFramework::noPictureInPlaceOfWords()
{
    // An image of the cache set as a label's pixmap takes its words away.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QImage logo(QSize(16, 16), QImage::Format_RGB32);
    logo.fill(Qt::red);
    QVERIFY(logo.save(folder.filePath(QStringLiteral("logo.png"))));
    const QString sheet = QStringLiteral("QLabel#downloadFolderLabel { qproperty-pixmap: @IMG@logo.png@; color: red }");
    const QStringList asSent = skinoracle::writtenProperties(skin::rewriteImages(sheet, folder.path()));
    QVERIFY(asSent.contains(QStringLiteral("QLabel#downloadFolderLabel.text=/QString")));
    QStringList dropped;
    const QString kept = skin::rewriteImages(skin::lookOnly(sheet, [&](const QString &d) { dropped << d; }), folder.path());
    QCOMPARE(dropped, QStringList{"qproperty-pixmap: @IMG@logo.png@"});
    QCOMPARE(skinoracle::writtenProperties(kept), QStringList());
}

QTEST_MAIN(TestSkinFramework)
#include "tst_skinframework.moc"
