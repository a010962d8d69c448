// The configuration dialog over this process's own log.
#include "gui/configdialog.h"
#include "core/log/logging.h"
#include "markingtranslator.h"
#include "support/windowtestenv.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void generalTab();
    void logViewIsCurrentWhenShown();
    void logViewFollowsTheEndOnlyAtTheBottom();
    void okAndCancelOnlyHide_data();
    void okAndCancelOnlyHide();
    void languageChange();
    // Last: the log is long from here on.
    void longLogShowsItsStartAndNewestLines();

private:
    QTemporaryDir m_logDir;
};

namespace {

using windowtest::find;

void logLines(int count)
{
    for (int i = 0; i < count; ++i)
        LOG_DEBUG << "filler line" << i;
}

} // namespace

void TestConfigDialog::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    QVERIFY(logging::open(m_logDir.path()));
}

void TestConfigDialog::generalTab()
{
    ConfigDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("ConfigDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));
    QVERIFY(!dialog.parent());
    auto *tabs = find<QTabWidget>(&dialog, "tabWidget");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Logging"));
    QCOMPARE(tabs->currentIndex(), 0);

    // The connections per file and the speed limit are the choices the user makes here.
    auto *connections = find<QSpinBox>(&dialog, "connectionsPerFile");
    QVERIFY(connections->isEnabled());
    QCOMPARE(connections->minimum(), 1);
    QCOMPARE(connections->maximum(), 16);
    QCOMPARE(connections->value(), 4);
    QCOMPARE(find<QLabel>(&dialog, "connectionsLabel")->text(), QStringLiteral("Connections per file:"));
    QCOMPARE(find<QLabel>(&dialog, "connectionsLabel")->buddy(), connections);
    dialog.setConnectionsPerFile(11);
    QCOMPARE(connections->value(), 11);
    connections->setValue(2);
    QCOMPARE(dialog.connectionsPerFile(), 2);

    auto *limit = find<QSpinBox>(&dialog, "speedLimit");
    QVERIFY(limit->isEnabled());
    QCOMPARE(limit->minimum(), 0); // no limit
    QVERIFY(limit->maximum() >= 10000000);
    QCOMPARE(limit->value(), 0);
    QCOMPARE(find<QLabel>(&dialog, "speedLimitLabel")->text(), QStringLiteral("Limit download speed to"));
    QCOMPARE(find<QLabel>(&dialog, "speedLimitLabel")->buddy(), limit);
    QCOMPARE(find<QLabel>(&dialog, "speedLimitUnit")->text(), QStringLiteral("KiB/s"));
    dialog.setSpeedLimitKiB(4096);
    QCOMPARE(limit->value(), 4096);
    limit->setValue(300);
    QCOMPARE(dialog.speedLimitKiB(), 300);

    // The rest is shown, never used: greyed out in its fixed state.
    QWidget *general = find<QWidget>(&dialog, "tab_general");
    const auto controls = general->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (control != connections && control->parent() != connections && control != limit
            && control->parent() != limit && !qobject_cast<QLabel *>(control)
            && control->focusPolicy() != Qt::NoFocus)
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    QVERIFY(find<QCheckBox>(&dialog, "checkBox")->isChecked());
    QVERIFY(find<QCheckBox>(&dialog, "checkBox_2")->isChecked());
    QVERIFY(!find<QGroupBox>(&dialog, "groupBox")->isEnabled());
    QVERIFY(find<QRadioButton>(&dialog, "radioButton")->isChecked());
    QCOMPARE(find<QRadioButton>(&dialog, "radioButton")->text(), QStringLiteral("Use windows proxy settings"));
    QVERIFY(!find<QRadioButton>(&dialog, "radioButton_2")->isChecked());
    QVERIFY(!find<QRadioButton>(&dialog, "radioButton_3")->isChecked());
    QVERIFY(find<QLineEdit>(&dialog, "lineEdit")->text().isEmpty());
    auto *port = find<QSpinBox>(&dialog, "spinBox");
    QCOMPARE(port->value(), 3128);
    QCOMPARE(port->minimum(), 1);
    QCOMPARE(port->maximum(), 65535);
    QVERIFY(!find<QPushButton>(&dialog, "button_send_logs")->isEnabled());
}

void TestConfigDialog::logViewIsCurrentWhenShown()
{
    ConfigDialog dialog;
    auto *view = find<QLabel>(&dialog, "logs_label");
    QVERIFY(view->text().isEmpty());
    LOG_DEBUG << "logged while hidden";
    // A hidden view takes no copies of the log: logging stays cheap.
    QTest::qWait(1200);
    QVERIFY(view->text().isEmpty());
    // Shown, it has the whole log at once.
    dialog.show();
    QVERIFY(view->text().startsWith(QLatin1String("----------------- Starting logging session \n")));
    QVERIFY(view->text().contains(QLatin1String("logged while hidden")));
    // And while shown, its timer keeps it current.
    LOG_DEBUG << "logged while shown";
    QTRY_VERIFY(view->text().contains(QLatin1String("logged while shown")));
}

void TestConfigDialog::logViewFollowsTheEndOnlyAtTheBottom()
{
    ConfigDialog dialog;
    dialog.resize(514, 344);
    find<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QScrollBar *bar = find<QScrollArea>(&dialog, "scrollArea")->verticalScrollBar();
    // More log, one refresh, and the time the view needs to take the new size.
    const auto grow = [&](int lines) {
        const int before = bar->maximum();
        logLines(lines);
        dialog.refreshLogs();
        return QTest::qWaitFor([&]() { return bar->maximum() > before; }, 30000);
    };

    // Left at the bottom, the view follows the end. The first line wider than
    // the view also brings the horizontal scroll bar: the range then changes
    // twice after one refresh.
    LOG_DEBUG << QString(300, QLatin1Char('w'));
    QVERIFY(grow(200));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(grow(20));
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up by the user, it stays where it was.
    const int readingAt = bar->maximum() / 2;
    bar->setValue(readingAt);
    QVERIFY(grow(20));
    QCOMPARE(bar->value(), readingAt);
    // Scrolled up by a single step only, it stays too.
    bar->setValue(bar->maximum() - bar->singleStep());
    const int nearEnd = bar->value();
    QVERIFY(grow(20));
    QCOMPARE(bar->value(), nearEnd);

    // Back at the very end, it follows again.
    bar->setValue(bar->maximum());
    QVERIFY(grow(20));
    QCOMPARE(bar->value(), bar->maximum());
}

void TestConfigDialog::okAndCancelOnlyHide_data()
{
    QTest::addColumn<QDialogButtonBox::StandardButton>("button");
    QTest::newRow("Ok") << QDialogButtonBox::Ok;
    QTest::newRow("Cancel") << QDialogButtonBox::Cancel;
}

void TestConfigDialog::okAndCancelOnlyHide()
{
    QFETCH(QDialogButtonBox::StandardButton, button);
    ConfigDialog dialog;
    auto *tabs = find<QTabWidget>(&dialog, "tabWidget");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    tabs->setCurrentIndex(1);

    find<QDialogButtonBox>(&dialog, "buttonBox")->button(button)->click();
    QVERIFY(!dialog.isVisible());

    // Shown again as it was left, and still live.
    dialog.show();
    QCOMPARE(tabs->currentIndex(), 1);
    LOG_DEBUG << "after" << QString::number(button);
    QTRY_VERIFY(find<QLabel>(&dialog, "logs_label")->text().contains(QStringLiteral("after \"%1\"").arg(button)));
}

void TestConfigDialog::languageChange()
{
    ConfigDialog dialog;
    auto *view = find<QLabel>(&dialog, "logs_label");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!view->text().isEmpty());

    MarkingTranslator translator("ConfigDialog");
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Only the language change, before the refresh timer can run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("<Configuration>"));
    QCOMPARE(find<QTabWidget>(&dialog, "tabWidget")->tabText(1), QStringLiteral("<Logging>"));
    QCOMPARE(find<QLabel>(&dialog, "label")->text(), QStringLiteral("<Proxy HTTP : >"));
    QCOMPARE(find<QLabel>(&dialog, "connectionsLabel")->text(), QStringLiteral("<Connections per file:>"));
    QCOMPARE(find<QPushButton>(&dialog, "button_send_logs")->text(), QStringLiteral("<Send logs to support>"));
    // The view empties with the other texts and fills again with the next refresh.
    QVERIFY(view->text().isEmpty());
    QTRY_VERIFY(!view->text().isEmpty());
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    QTRY_COMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));
}

void TestConfigDialog::longLogShowsItsStartAndNewestLines()
{
    // A run that floods its log: the view shows how the run began, a line
    // saying what is left out, and the newest lines, never all of it.
    logLines(2000);
    LOG_DEBUG << QString(60000, QLatin1Char('x'));
    logLines(6000);
    LOG_DEBUG << "the newest line";
    ConfigDialog dialog;
    find<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);
    dialog.show();
    const QString text = find<QLabel>(&dialog, "logs_label")->text();
    QVERIFY(text.startsWith(QLatin1String("----------------- Starting logging session \n")));
    QVERIFY(text.endsWith(QLatin1String(": the newest line \n")));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("\n----------------- \\d+ lines \\(\\d+ bytes\\) left out here\n"))));
    QVERIFY2(text.toUtf8().size() <= 256 * 1024, qPrintable(QString::number(text.toUtf8().size())));
    QVERIFY(text.contains(QLatin1String(": filler line 5000 \n")));
    QVERIFY(!text.contains(QString(60000, QLatin1Char('x'))));
    // The whole log is still there for the file and for whoever asks.
    QVERIFY(logText().contains(QString(60000, QLatin1Char('x'))));
}

QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
