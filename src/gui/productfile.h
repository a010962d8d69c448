// One file of a product: its record, its selection and what its row shows
// (state, progress, speed, time left, tool tip), answered when asked. The
// transfer itself, and every decision about it, is the core's FileTransfer;
// this class forwards to it and keeps what the row needs. No widget here:
// the list is a view over the order.
#pragma once

#include "core/transfer/filetransfer.h"
#include "core/transfer/statsnotices.h"

#include <QDir>
#include <QObject>

class QDataStream;

// Why a file, and so its product, could not start; thrown by value out of
// startDownload() and caught where the run goes on.
enum class StartError {
    NotEnoughSpace = 4097,
    CanceledLaunch = 8192,
};

// What a file takes from the order when it starts.
struct FileStartSettings {
    QString orderId; // carried by the statistics notices
    int connectionsPerFile = 0; // 0: the transfer's own count
    // No folder from here down to the file may be a link (set by the product).
    QString downloadFolder;
};

class ProductFile : public QObject
{
    Q_OBJECT

public:
    using State = FileTransfer::State;

    // Reads one file record from the order reply.
    explicit ProductFile(QDataStream &in, QObject *parent = nullptr);
    explicit ProductFile(const FileRecord &record, QObject *parent = nullptr);
    ~ProductFile() override;

    // Starts or resumes the transfer into dir. False when already started,
    // when the record cannot be downloaded, or when the file cannot be opened.
    // Throws StartError::NotEnoughSpace when the file cannot be allocated,
    // after allocationFailed().
    bool startDownload(const QDir &dir, const FileStartSettings &settings = {});
    void pauseDownload();
    // A file that waits for its next try tries now.
    void retryNow() { transfer.retryNow(); }

    const QString &fileName() const { return name; }
    // The row's label: the description and the name, or the name alone.
    QString label() const;
    qint64 fileSize() const { return transfer.size(); }
    qint64 id() const { return fileId; }
    int blocks() const { return transfer.blockCount(); }
    qint64 bytesPerBlock() const { return transfer.blockSize(); }
    int doneBlocks() const { return transfer.doneBlocks(); }
    // Verified bytes (the last block counts with its own size).
    qint64 doneBytes() const { return bytesOf(doneBlocks()); }
    qint64 bytesOf(int blocks) const { return qMin(qint64(blocks) * transfer.blockSize(), transfer.size()); }
    // Every block verified; a file without blocks once it has been made.
    bool isComplete() const { return transfer.isComplete(); }
    bool isUnchangedOnDisk() const { return transfer.isUnchangedOnDisk(); }
    void forgetVerified() { transfer.forgetVerified(); }
    int currentSpeed() const { return int(transfer.speed()); }
    bool isChecked() const { return checked; }
    // Emits checkedChanged() when it changes.
    void setChecked(bool checked);
    bool isStarted() const { return transfer.isRunning(); }
    State state() const { return transfer.state(); }
    // Stopped with an error, or its last start failed.
    bool hasFailed() const { return state() == State::Error; }
    // Why the file failed, in one sentence; empty otherwise.
    QString errorText() const;
    // The name the file gets on disk: its own made safe, unless the order
    // gave it another one to keep it apart from a file of the same name.
    const QString &diskName() const { return m_diskName; }
    void setDiskName(const QString &diskName) { m_diskName = diskName; }
    void setConnectionsPerFile(int connections);
    int connectionsPerFile() const { return transfer.connectionsPerFile(); }

    // What the row shows.
    // The state in a word ("Checking", "Error"...); empty before any start.
    QString stateText() const;
    // The status cell: the state, or while waiting for a try or after a
    // failure the sentence that says why.
    QString statusText() const;
    // The whole of what the status stands for, for its tool tip.
    QString statusToolTip() const;
    QString speedText() const { return m_speedText; }
    QString timeLeftText() const { return m_timeText; }
    // Whether the row has a progress bar: from the first start on.
    bool progressShown() const { return m_progressShown; }
    // Blocks verified, or read while the file is checked.
    int progressValue() const;
    bool isWaiting() const { return transfer.isWaiting(); }

    // What a failed allocation tells the user.
    struct Message {
        QString title;
        QString text;
        QString informativeText;
    };
    Message allocationMessage() const;

signals:
    // Verified blocks, after every batch that changed them and at the end.
    void downloadProgress(int blocks_done);
    void finished(bool success);
    void checksumProgress(int);
    void downloadStarted();
    void checkedChanged();
    // Something the row shows changed.
    void changed();
    // The file cannot take its size; startDownload() throws next.
    void allocationFailed();

private:
    void stateChanged(State state);
    void speedChanged();

    QString name;
    QString m_diskName;
    QString description;
    qint64 fileId = 0;
    FileTransfer transfer;
    StatsNotices notices;
    bool checked = true;
    bool m_progressShown = false;
    int checkedBlocks = 0; // read so far by a check of the file on disk
    // Measured while blocks arrive; what was measured before a stop or a
    // failure says nothing afterwards.
    QString m_speedText;
    QString m_timeText;
};
