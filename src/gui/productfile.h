// One file of a product as the list shows it: its row (check box, size,
// state, progress, speed, time left) and the message box of a failed
// allocation. The transfer itself, and every decision about it, is the
// core's FileTransfer; this class forwards to it and shows what it reports.
#pragma once

#include "core/transfer/filetransfer.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QDataStream;
class QProgressBar;
class QTreeWidgetItem;

class ProductFile : public QObject
{
    Q_OBJECT

public:
    using State = FileTransfer::State;

    // Reads one file record from the order reply and fills the row.
    ProductFile(QDataStream &in, QTreeWidgetItem *item, QObject *parent);
    ProductFile(const FileRecord &record, QTreeWidgetItem *item, QObject *parent);
    ~ProductFile() override;

    // Puts the row's check box into the list; the row may have been built
    // before it was in one (done by the constructor when it already was).
    void placeWidgets();

    // Starts or resumes the transfer into dir. False when already started,
    // when the record cannot be downloaded, or when the file cannot be opened.
    // Throws DownloadManager::NOT_ENOUGH_SPACE_ON_DEVICE when the file cannot
    // be allocated, after telling the user.
    bool startDownload(const QDir &dir);
    void pauseDownload();

    const QString &fileName() const { return name; }
    const QString &fileDescription() const { return description; }
    qint64 fileSize() const { return transfer.size(); }
    qint64 id() const { return fileId; }
    int blocks() const { return transfer.blockCount(); }
    qint64 bytesPerBlock() const { return transfer.blockSize(); }
    int doneBlocks() const { return transfer.doneBlocks(); }
    // Every block verified; a file without blocks once it has been made.
    bool isComplete() const { return transfer.isComplete(); }
    bool isUnchangedOnDisk() const { return transfer.isUnchangedOnDisk(); }
    void forgetVerified() { transfer.forgetVerified(); }
    int currentSpeed() const { return int(transfer.speed()); }
    bool isChecked() const;
    void setChecked(bool checked);
    // Whether the user may change the selection (not while a run goes on).
    void setSelectable(bool selectable);
    const QTreeWidgetItem *row() const { return item; }
    bool isStarted() const { return transfer.isRunning(); }
    // Brings the row's countdown of a waiting retry up to date.
    void refreshWait() { if (transfer.isWaiting()) showWait(); }
    State state() const { return transfer.state(); }
    // Stopped with an error, or its last start failed.
    bool hasFailed() const { return state() == State::Error; }
    // Why the file failed, in one sentence; empty otherwise.
    QString errorText() const;
    // Where the file goes (after the last start).
    QString targetPath() const { return transfer.targetPath(); }
    // The name the file gets on disk: its own made safe, unless the order
    // gave it another one to keep it apart from a file of the same name.
    const QString &diskName() const { return m_diskName; }
    void setDiskName(const QString &diskName) { m_diskName = diskName; }
    void setConnectionsPerFile(int connections);
    int connectionsPerFile() const { return transfer.connectionsPerFile(); }

signals:
    void downloadProgress(int blocks_done);
    void finished(bool success);
    void checksumProgress(int);
    void downloadStarted();
    void stateChanged();

public slots:
    void fileChecked(int state);

private:
    void showState(State state);
    void showProgress(int blocks);
    void showHeldProgress();
    void displayProgress(int blocks);
    void showSpeed();
    // The wait for the next try, counting down; called again each second
    // while it lasts.
    void showWait();
    void showProgressBar();
    void failAllocation();

    QString name;
    QString m_diskName;
    QString description;
    qint64 fileId = 0;
    FileTransfer transfer;
    // Why the target could not be opened at the last start.

    // The row.
    QTreeWidgetItem *item = nullptr;
    QPointer<QProgressBar> progressBar;
    QPointer<QCheckBox> checkBox;
    // The verified count is shown about ten times a second while blocks
    // arrive; a count that came in meanwhile waits for the next tick.
    QTimer progressTick;
    bool progressHeld = false;
};
