/*
 * Plays an HTTP server whose answers are lists of steps. A new connection gets a buffer in
 * m_pending; arriving bytes collect there until the blank line that ends a request head. The
 * parsed request is then recorded, announced and given to the handler, and runScript carries out
 * the steps the handler returns. Pauses run on timers, so a script goes on after one only while
 * the event loop runs. The static helpers build the scripts for ordinary and ranged answers.
 */
#include "scriptedserver.h"

#include <QPointer>
#include <QSslServer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

ScriptedServer::ScriptedServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
    // Port 0 lets the system choose a free port. It is kept in m_port because a closed server no
    // longer knows it and setListening must reopen the same one.
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
}

ScriptedServer::ScriptedServer(Handler handler, const QSslConfiguration &tls, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // Offered once the handshake is done.
    connect(server.get(), &QSslServer::pendingConnectionAvailable, this, &ScriptedServer::onConnection);
    m_server = std::move(server);
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
}

ScriptedServer::~ScriptedServer() = default;

bool ScriptedServer::setListening(bool listening)
{
    // Closing only stops new connections; accepted ones go on. Reopening takes the old port, so
    // URLs already handed out stay valid, and fails if another program holds it by then.
    if (!listening) {
        m_server->close();
        return true;
    }
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_port);
}

QString ScriptedServer::url(const QString &path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()).arg(path);
}

void ScriptedServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // As a child of m_server the socket would die after m_pending, and the destroyed handler
        // below would touch a map that is gone. As a child of this object it is deleted when its
        // connections to this object are already cut.
        socket->setParent(this);
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { m_bytesSent += bytes; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        // Deleted later, not at once: the signal can come while runScript is still using the
        // socket.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket]() { m_pending.remove(socket); });
    }
}

void ScriptedServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    const qsizetype end = pending.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = pending.left(end).split('\n');
    pending.remove(0, end + 4);
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // Recorded before the handler runs, so the handler finds the current request last in
    // requests().
    m_requests.append(request);
    emit requestReceived();
    runScript(socket, m_handler(request));
}

void ScriptedServer::runScript(QTcpSocket *socket, Script script)
{
    QPointer<QTcpSocket> guard(socket);
    while (!script.isEmpty() && guard) {
        const ScriptStep step = script.takeFirst();
        switch (step.kind) {
        case ScriptStep::Send:
            socket->write(step.bytes);
            socket->flush();
            break;
        case ScriptStep::Wait:
            // The copy of script holds only the steps after this one. The client may leave during
            // the pause, hence the guard.
            QTimer::singleShot(step.ms, this, [this, guard, script]() {
                if (guard)
                    runScript(guard, script);
            });
            return;
        case ScriptStep::Close:
            socket->disconnectFromHost();
            return;
        case ScriptStep::Reset:
            socket->abort();
            return;
        case ScriptStep::Stall:
            return;
        case ScriptStep::Stream:
            stream(socket, step.total);
            return;
        }
    }
}

void ScriptedServer::stream(QTcpSocket *socket, qint64 total)
{
    // Never more than a piece waits in the socket: what the server counts as
    // sent is what the client could have read (plus the system's buffers).
    static constexpr qint64 Piece = 64 * 1024;
    // Shared because the connected copy of topUp outlives this call. A total of 150000 goes out as
    // 65536, 65536 and 18928 bytes.
    auto left = std::make_shared<qint64>(total);
    const auto topUp = [socket, left]() {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (*left > 0 && socket->bytesToWrite() < Piece) {
            const qint64 n = qMin(*left, Piece);
            socket->write(QByteArray(n, 'x'));
            *left -= n;
        }
        if (*left == 0 && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

Script ScriptedServer::response(int status, const QByteArray &body, const QList<QByteArray> &headers, int chunk)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    bool hasLength = false;
    for (const QByteArray &h : headers) {
        head += h + "\r\n";
        // A length given by the caller wins, even when it does not match the body.
        hasLength = hasLength || h.toLower().startsWith("content-length:");
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    Script script{ScriptStep::send(head)};
    if (chunk <= 0) {
        script << ScriptStep::send(body);
    } else {
        // Ten bytes with chunk 4 go out as 4, 4 and 2, each followed by a 5 ms pause so that they
        // tend to arrive apart.
        for (qsizetype pos = 0; pos < body.size(); pos += chunk)
            script << ScriptStep::send(body.mid(pos, chunk)) << ScriptStep::wait(5);
    }
    script << ScriptStep::close();
    return script;
}

QList<QByteArray> ScriptedServer::fileRanges(const QByteArray &method) const
{
    QList<QByteArray> seen;
    for (const HttpRequest &r : m_requests)
        if (r.method == method && !r.path.startsWith("/pakto.ws.php/"))
            seen << (r.header("Range").isEmpty() ? QByteArray("whole") : r.header("Range"));
    return seen;
}

bool ScriptedServer::requestedRange(const HttpRequest &request, qint64 *from, qint64 *to)
{
    // Suffix ranges ("bytes=-500") and lists of ranges do not match; serve then answers with the
    // whole content.
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(request.header("Range")));
    if (!match.hasMatch())
        return false;
    *from = match.captured(1).toLongLong();
    *to = match.captured(2).isEmpty() ? -1 : match.captured(2).toLongLong();
    return true;
}

Script ScriptedServer::serve(const QByteArray &content, const HttpRequest &request, int chunk)
{
    qint64 from = 0, to = -1;
    const bool ranged = requestedRange(request, &from, &to);
    // For 1000 bytes, "bytes=900-" and "bytes=900-4999" both end at 999, giving 100 bytes and
    // "bytes 900-999/1000".
    const qint64 last = (to < 0 || to >= content.size()) ? content.size() - 1 : to;
    const QByteArray body = ranged ? content.mid(from, last - from + 1) : content;
    QList<QByteArray> headers;
    if (ranged)
        headers << "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(last) + '/'
                       + QByteArray::number(content.size());
    if (request.method == "HEAD") {
        // Stated here because response would count the empty body as 0.
        headers << "Content-Length: " + QByteArray::number(body.size());
        return response(ranged ? 206 : 200, QByteArray(), headers);
    }
    return response(ranged ? 206 : 200, body, headers, chunk);
}
