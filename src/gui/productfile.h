// One file of a product: its record from the order, its row in the list, and
// its transfer (allocation, range requests per run of missing blocks, a digest
// check of every block, the background check of a file already on disk).
#pragma once

#include "core/transfer/blockruns.h"
#include "core/order/filerecord.h"
#include "core/transfer/retrypolicy.h"

#include <QBitArray>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

class QDataStream;
class QDownloader;
class QTreeWidgetItem;

class ProductFile : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Checking, Downloading, Paused, Finished, Error };

    // Reads one file record from the order reply and fills the row.
    ProductFile(QDataStream &in, QTreeWidgetItem *item, QObject *parent);
    ~ProductFile() override;

    // Starts or resumes the transfer into dir. False when already started,
    // when the record cannot be downloaded, or when the file cannot be opened.
    // Throws DownloadManager::NOT_ENOUGH_SPACE_ON_DEVICE when the file cannot
    // be allocated, after telling the user.
    bool startDownload(const QDir &dir);
    void pauseDownload();
    void launchDownload();
    void buildQueue();

    const QString &fileName() const { return name; }
    const QString &fileDescription() const { return description; }
    qint64 fileSize() const { return size; }
    qint64 id() const { return fileId; }
    int blocks() const { return blockCount; }
    qint64 bytesPerBlock() const { return blockSize; }
    int doneBlocks() const { return int(blockStatus.count(true)); }
    // Every block verified; a file without blocks once it has been made.
    bool isComplete() const
    {
        return doneBlocks() == blockCount && (blockCount > 0 || m_state == State::Finished);
    }
    int currentSpeed() const { return speed; }
    bool isChecked() const;
    void setChecked(bool checked);
    // Whether the user may change the selection (not while a run goes on).
    void setSelectable(bool selectable);
    const QTreeWidgetItem *row() const { return item; }
    bool isStarted() const { return started; }
    State state() const { return m_state; }
    // Why the file stopped with an error, in one sentence; empty otherwise.
    QString errorText() const { return m_errorText; }
    // Where the file goes (after the last start).
    QString targetPath() const;
    // The name the file gets on disk.
    QString diskName() const;

signals:
    void downloadProgress(int blocks_done);
    void finished(bool success);
    void checksumProgress(int);
    void downloadStarted();
    void stateChanged();

public slots:
    void downloadFinished(QNetworkReply *reply);
    void currentProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadSpeed();
    void blockFinished(quint64 block_id, QByteArray data);
    void checksumFinished();
    void setChecksumProgress(int progress);
    void fileChecked(int state);
    void statsFinished(QNetworkReply *reply);

private:
    void setState(State state);
    void startCheck();
    void probeFinished(QNetworkReply *probe);
    void requestRun(const QString &url);
    void requestFailed(QNetworkReply *reply);
    void scheduleRetry(int httpStatus, const QString &reason);
    void fail(const QString &reason);
    void stopTransfer();
    void sendStats(const char *event, const char *logText);
    void failAllocation();
    void putRunBack();

    // The record and its digest list.
    QString name;
    QString description;
    qint64 size = 0;
    qint64 fileId = 0;
    QString checksums;
    qint64 blockSize = 0;
    int blockCount = 0;
    QBitArray blockStatus;
    QList<QByteArray> blockDigests;
    QStringList urls;
    QMap<QString, QString> properties;
    QString recordError; // why this record cannot be downloaded

    // The row.
    QTreeWidgetItem *item = nullptr;
    QPointer<QProgressBar> progressBar;
    QPointer<QCheckBox> checkBox;

    // The transfer.
    QPointer<QDownloader> blockDownloader;
    QPointer<QFile> file;
    QList<BlockRun> queue;
    BlockRun currentRun{-1, -1};
    QDir directory;
    QTimer speedTimer;
    qint64 lastBytesReceived = 0;
    qint64 bytesSinceTick = 0;
    float speedInterval = 2000.0f;
    int speed = 0;
    bool started = false;
    QDownloader *statsDownloader = nullptr;

    QPointer<QNetworkAccessManager> probeManager;
    QPointer<QNetworkReply> probeReply;
    QTimer retryTimer;
    RetryPolicy retries;
    QHash<int, int> blockAttempts;

    // The background check.
    QFuture<QBitArray> checksumFuture;
    QFutureWatcher<QBitArray> checksumWatcher;
    bool checkPaused = false;          // paused by the user while it ran
    bool checkEndedWhilePaused = false;

    State m_state = State::Idle;
    QString m_errorText;
};
