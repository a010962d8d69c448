// The dialog behind the Settings command: the connections per file, fixed
// proxy and tray choices, and a live view of the run's log.
#pragma once

#include <QDialog>

#include <memory>

class QTimer;

namespace Ui {
class ConfigDialog;
}

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigDialog();
    ~ConfigDialog() override;

    // The field's value; the window applies it when the dialog is accepted.
    int connectionsPerFile() const;
    void setConnectionsPerFile(int connections);
    // KiB/s for every download together; 0: no limit.
    int speedLimitKiB() const;
    void setSpeedLimitKiB(int kib);

public slots:
    void refreshLogs();
    void verticalLogRangeChanged(int min, int max);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTimer *logRefreshTimer;
    // The scroll bar's maximum just before the log text was last replaced (or
    // the one the view last followed to): a view standing there is at the end
    // and follows it.
    int lastLogMaximum = 0;
    std::unique_ptr<Ui::ConfigDialog> ui;
};
