// The taskbar wrapper where nothing can show the progress.
#include "gui/qwin7taskbar.h"

#include <QtTest>

class TestQWin7Taskbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutSessionBusNothingIsShown();
};

void TestQWin7Taskbar::initTestCase()
{
    // An address nobody listens on: this process has no session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
}

void TestQWin7Taskbar::withoutSessionBusNothingIsShown()
{
    QWin7Taskbar taskbar(WId(0x2a));
    QVERIFY(!taskbar.isUsable());
    QVERIFY(!taskbar.parent());
    taskbar.setProgressValue(3, 4);
    taskbar.setProgressValue(0, 0);
    QVERIFY(!taskbar.setProgressState(QWin7Taskbar::TBPF_PAUSED));
    QVERIFY(!taskbar.setProgressState(QWin7Taskbar::TBPF_ERROR));

    // A later wrapper of the same process is no better off.
    QWin7Taskbar later(WId(0));
    QVERIFY(!later.isUsable());
    QVERIFY(!later.setProgressState(QWin7Taskbar::TBPF_ERROR));
}

QTEST_GUILESS_MAIN(TestQWin7Taskbar)
#include "tst_qwin7taskbar.moc"
