// An HTTP server on a free loopback port that answers each request with
// exactly the bytes a test scripts: chunks, pauses, stalls, resets, wrong
// ranges. Every request is recorded.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct ScriptStep {
    enum Kind { Send, Wait, Close, Reset, Stall, Stream };
    Kind kind = Send;
    QByteArray bytes;
    int ms = 0;
    qint64 total = 0;

    static ScriptStep send(const QByteArray &bytes) { return {Send, bytes, 0}; }
    static ScriptStep wait(int ms) { return {Wait, {}, ms}; }
    static ScriptStep close() { return {Close, {}, 0}; }
    static ScriptStep reset() { return {Reset, {}, 0}; }
    static ScriptStep stall() { return {Stall, {}, 0}; }
    // total filler bytes, handed to the connection only as fast as the
    // client takes them, then the connection is closed; stops early when the
    // client goes away.
    static ScriptStep stream(qint64 total) { return {Stream, {}, 0, total}; }
};
using Script = QList<ScriptStep>;

class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<Script(const HttpRequest &)>;

    explicit ScriptedServer(Handler handler, QObject *parent = nullptr);
    // The same over TLS with this server configuration (certificate, key).
    ScriptedServer(Handler handler, const QSslConfiguration &tls, QObject *parent = nullptr);
    ~ScriptedServer() override;

    quint16 port() const { return m_port; }
    // Closes the port (connections to it are refused) or opens it again.
    bool setListening(bool listening);
    QString url(const QString &path) const;
    const QList<HttpRequest> &requests() const { return m_requests; }
    // The Range headers of the requests of one method for files ("whole"
    // for none), leaving out the statistics service's notices.
    QList<QByteArray> fileRanges(const QByteArray &method = "GET") const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Bytes the connections have handed to the system so far, and the
    // connections still open.
    qint64 bytesSent() const { return m_bytesSent; }
    int openConnections() const { return int(m_pending.size()); }

    // A response head and body, the body sent in pieces of chunk bytes (all at
    // once for 0), the connection closed at the end.
    static Script response(int status, const QByteArray &body, const QList<QByteArray> &headers = {},
                           int chunk = 0);
    // What a correct server answers for content: 206 with Content-Range for a
    // Range header, 200 otherwise; HEAD without the body.
    static Script serve(const QByteArray &content, const HttpRequest &request, int chunk = 0);
    // The range a request asked for, inclusive; to = -1 when open-ended;
    // false without a Range header.
    static bool requestedRange(const HttpRequest &request, qint64 *from, qint64 *to);

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void runScript(QTcpSocket *socket, Script script);
    void stream(QTcpSocket *socket, qint64 total);

    Handler m_handler;
    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QList<HttpRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_pending;
    qint64 m_bytesSent = 0;
    quint16 m_port = 0;
};
