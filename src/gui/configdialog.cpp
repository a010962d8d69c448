#include "gui/configdialog.h"

#include "core/log/logging.h"
#include "core/settings/connectionsperfile.h"
#include "core/settings/speedlimit.h"
#include "ui_configdialog.h"

#include <QScrollBar>
#include <QTimer>

namespace {

// The label lays out all of its text again whenever the log has grown, on
// the window's thread: about 0.2 s for 256 KiB of log lines on a busy
// machine, and it grows with the text. The view shows the run's first lines
// and the newest that fit; log.txt has the rest.
constexpr qsizetype ViewBytes = 256 * 1024;

} // namespace

ConfigDialog::ConfigDialog()
    : QDialog(nullptr), ui(std::make_unique<Ui::ConfigDialog>())
{
    ui->setupUi(this);
    ui->logs_label->clear();
    ui->connectionsPerFile->setRange(ConnectionsPerFile::Minimum, ConnectionsPerFile::Maximum);
    ui->connectionsPerFile->setValue(ConnectionsPerFile::Default);
    ui->speedLimit->setRange(0, SpeedLimit::Maximum);
    ui->speedLimit->setValue(SpeedLimit::Default);

    logRefreshTimer = new QTimer(this);
    // Only while shown: each refresh copies the log and lays the view's text
    // out again on the window's thread. A hidden view catches up when it is
    // shown.
    connect(logRefreshTimer, &QTimer::timeout, this, [this]() {
        if (isVisible())
            refreshLogs();
    });
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ConfigDialog::verticalLogRangeChanged);
    logRefreshTimer->setInterval(1000);
    logRefreshTimer->start();
}

ConfigDialog::~ConfigDialog()
{
    logRefreshTimer->stop();
    delete logRefreshTimer;
}

int ConfigDialog::connectionsPerFile() const
{
    return ui->connectionsPerFile->value();
}

void ConfigDialog::setConnectionsPerFile(int connections)
{
    ui->connectionsPerFile->setValue(connections);
}

int ConfigDialog::speedLimitKiB() const
{
    return ui->speedLimit->value();
}

void ConfigDialog::setSpeedLimitKiB(int kib)
{
    ui->speedLimit->setValue(kib);
}

void ConfigDialog::refreshLogs()
{
    lastLogMaximum = ui->scrollArea->verticalScrollBar()->maximum();
    // The copy is taken under the log's lock; the label is set outside it, so
    // a framework warning raised while laying out cannot wait on that lock.
    ui->logs_label->setText(logTextWithin(ViewBytes));
}

void ConfigDialog::verticalLogRangeChanged(int, int max)
{
    QScrollBar *bar = ui->scrollArea->verticalScrollBar();
    if (bar->value() != lastLogMaximum)
        return;
    bar->setValue(max);
    // One refresh can change the range twice (a first long line brings the
    // horizontal scroll bar); the view is still at the end for the second.
    lastLogMaximum = max;
}

void ConfigDialog::showEvent(QShowEvent *event)
{
    refreshLogs();
    QDialog::showEvent(event);
}

void ConfigDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
