#include "gui/configdialog.h"

#include "core/log/logging.h"
#include "core/settings/connectionsperfile.h"
#include "core/settings/speedlimit.h"
#include "ui_configdialog.h"

#include <QScrollBar>
#include <QTimer>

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
    // Only while shown: each refresh builds the whole log for the label, tens
    // of milliseconds on the window's thread once a long download has logged
    // its blocks. A hidden view catches up when it is shown.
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
    // logText() copies under the log's lock; the label is set outside it, so a
    // framework warning raised while laying out cannot wait on that lock.
    ui->logs_label->setText(logText());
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
