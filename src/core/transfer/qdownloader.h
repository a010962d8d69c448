// The program's one HTTP client: one GET at a time with a fixed User-Agent,
// optionally for a byte range, optionally written in place into a file and
// cut into blocks as it arrives.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QDownloader : public QObject
{
    Q_OBJECT

public:
    explicit QDownloader(QObject *parent = nullptr);
    ~QDownloader() override;

    // The target of the body and its block length (0: not cut). The body is
    // never written at or past limit (-1: no limit), whatever the server sends.
    void setFile(QFile *file, qint64 blockSize, qint64 limit = -1);

    void get(const QString &url);                       // the whole resource
    void get(const QString &url, qint64 from);          // "bytes=from-"
    void get(const QString &url, qint64 from, qint64 to); // "bytes=from-to", to included

    // Aborts the current request, if any; no signal follows for it.
    void abort();

    bool hasStarted() const { return requestActive; }
    bool isRunning() const { return reply && !reply->isFinished(); }
    QNetworkReply *currentReply() const { return reply; }

    // A request without any data or progress for this long is aborted.
    void setStallTimeout(int ms) { stallTimer.setInterval(ms); }

    static const QByteArray userAgent;

signals:
    // The request ended well; reply stays readable until control returns.
    void finished(QNetworkReply *reply);
    // The request ended in an error; reply tells the status and the reason.
    void failed(QNetworkReply *reply);
    void error(QNetworkReply::NetworkError code);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // A whole block was written at its offset (blocks only with a file and a
    // block length); data is exactly that block.
    void blockFinished(quint64 block_id, QByteArray data);
    // The file could not be written; the request was stopped.
    void writeFailed(const QString &reason);

private slots:
    void replyFinished(QNetworkReply *reply);
    void readyRead();
    void slotError(QNetworkReply::NetworkError code);
    void getDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void timeout();

private:
    void start(const QString &url, const QByteArray &range, qint64 from, qint64 to);
    // Whether the body of the current reply is the bytes at rangeStart;
    // decides how many leading bytes to drop.
    bool acceptBody();
    void processAvailable();
    bool writeAt(qint64 offset, const char *data, qint64 size);
    void stopWithError(const QString &reason, QNetworkReply::NetworkError code);
    void consume(const char *data, qint64 size);
    // Takes the current reply out of service: no signal of it reaches us any
    // more and it stops transferring. Returns it for a last look.
    QNetworkReply *detachReply();
    static void discard(QNetworkReply *old);

    qint64 rangeStart = 0;
    qint64 blockSize = 0;
    QPointer<QFile> file;
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    QByteArray buffer;
    bool requestActive = false;
    bool progressSeen = false;

    QTimer stallTimer;
    qint64 fileLimit = -1;     // from setFile
    qint64 requestFrom = 0;    // what the current request asked for
    qint64 writeLimit = -1;    // end of the wanted bytes of the current request
    bool rangeRequested = false;
    bool bodyChecked = false;
    qint64 bytesToSkip = 0;    // leading bytes of a reply that ignored the range
    bool wantedAll = false;    // everything wanted has arrived; the rest is dropped
    bool bodyRejected = false; // an answer that carries no file bytes
    bool stopped = false;      // we ended the request ourselves
};
