/*
 * Relays HTTP answers from a loopback upstream and damages them on the way. The proxy thread
 * accepts connections and gives each its own link, which collects the request head, takes a fault
 * from the shared queue, forwards the request and passes the answer down through pump(). Links
 * live in that one thread, so the queue needs no lock; the list of struck faults is read from
 * other threads and has a mutex. A link that ends before its fault struck puts the fault back at
 * the front of the queue.
 */
#include "support/faultproxy.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

// Of the stalls only the long ones count: 9999 ms still leaves progress, 10000 ms does not.
bool Fault::mayLeaveNoProgress() const
{
    // An answer cut anywhere may end before its first whole block; a long
    // stall may be one the client gives up on.
    return kind == Unavailable || kind == Silent || kind == Reset || (kind == Stall && ms >= 10000);
}

QString Fault::describe() const
{
    switch (kind) {
    case None: return QStringLiteral("none");
    case Reset: return QStringLiteral("reset at byte %1").arg(offset);
    case Stall: return QStringLiteral("stall of %1 ms at byte %2").arg(ms).arg(offset);
    case TinySegments: return QStringLiteral("first %1 bytes in tiny segments").arg(bytes);
    case Throttle: return QStringLiteral("first %1 bytes at %2 bytes/s").arg(bytes).arg(rate);
    case Unavailable: return QStringLiteral("503");
    case Silent: return QStringLiteral("accepted, never answered");
    }
    return QString();
}

// One client connection and its upstream twin: the request goes up with
// "Connection: close", the answer comes down through the fault.
class ProxyLink : public QObject
{
public:
    ProxyLink(FaultProxy *proxy, QTcpSocket *client, int index, QObject *parent)
        : QObject(parent), m_proxy(proxy), m_client(client), m_index(index)
    {
        // The socket comes from the server as its child; taking it over makes it die with this
        // link.
        client->setParent(this);
        // Without this the system could join the tiny segments into larger ones.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client, &QTcpSocket::disconnected, this, &ProxyLink::finish);
        connect(client, &QTcpSocket::errorOccurred, this, &ProxyLink::finish);
        connect(client, &QTcpSocket::bytesWritten, this, &ProxyLink::pump);
        connect(client, &QTcpSocket::readyRead, this, &ProxyLink::readRequest);
        m_clock.start();
    }

private:
    void note()
    {
        if (m_struck)
            return; // once per connection, however often the pump comes by
        // Also tells finish() that the fault is used up and must not go back to the queue.
        m_struck = true;
        m_proxy->record(QStringLiteral("connection %1: %2").arg(m_index).arg(m_fault.describe()));
    }

    void readRequest()
    {
        // A link that has forwarded or answered its request drops whatever else the client sends.
        if (m_upstream || m_answered)
            return (void)m_client->readAll(); // one request per connection
        // The head may arrive in pieces, so it is gathered until the blank line shows up.
        m_head += m_client->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // A request for file bytes takes any fault; the probe before it
        // (HEAD) only silence or a 503: its answer is too short for the others.
        const bool probeFault = !m_proxy->m_faults.isEmpty()
            && (m_proxy->m_faults.first().kind == Fault::Silent || m_proxy->m_faults.first().kind == Fault::Unavailable);
        // A HEAD that meets, say, a queued Reset passes with no fault, and the Reset stays first
        // for the next GET.
        if (m_head.startsWith("GET ") || (m_head.startsWith("HEAD ") && probeFault))
            m_fault = m_proxy->m_faults.isEmpty() ? Fault() : m_proxy->m_faults.takeFirst();
        if (m_fault.kind == Fault::Silent) {
            note();
            m_answered = true; // the request is read, and that is all
            return;
        }
        if (m_fault.kind == Fault::Unavailable) {
            note();
            m_answered = true;
            m_client->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_client->disconnectFromHost();
            return;
        }
        // The client's own Connection header is replaced, so that the upstream closes after one
        // answer. That close is how pump() learns that the answer is complete.
        QByteArray head;
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        for (const QByteArray &line : lines) {
            if (!line.trimmed().toLower().startsWith("connection:"))
                head += line.trimmed() + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QTcpSocket::readyRead, this, [this]() {
            m_pending += m_upstream->readAll();
            pump();
        });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this]() {
            m_upstreamDone = true;
            pump();
        });
        m_upstream->connectToHost(QHostAddress::LocalHost, m_proxy->m_upstreamPort);
        // The socket buffers this until the connection stands.
        m_upstream->write(head);
    }

    // Sends what the fault lets through now; called again by timers and by
    // the client's progress.
    void pump()
    {
        // While a timer runs, new upstream data and the client's progress also call in here;
        // m_waiting keeps them from cutting the pause short.
        if (!m_client || m_waiting || m_client->state() != QAbstractSocket::ConnectedState)
            return;
        // At most about 256 KiB plus one send waits in the client socket; bytesWritten brings the
        // pump back for the rest.
        while (!m_pending.isEmpty() && m_client->bytesToWrite() < 256 * 1024) {
            qint64 allowed = m_pending.size();
            if ((m_fault.kind == Fault::Reset || m_fault.kind == Fault::Stall) && m_fault.offset < 0 && !placeFault())
                return; // more of the head comes with the next read
            switch (m_fault.kind) {
            case Fault::Reset:
                // With offset 1000, 900 bytes sent and 300 pending, 1200 reaches past 1000: 100
                // more bytes go out, then the connection is reset.
                if (m_sent + allowed >= m_fault.offset) {
                    send(m_fault.offset - m_sent);
                    note();
                    reset();
                    return;
                }
                break;
            case Fault::Stall:
                // m_stalled lets the transfer go on after the pause; otherwise the same offset
                // would stall it again.
                if (!m_stalled && m_sent + allowed >= m_fault.offset) {
                    send(m_fault.offset - m_sent);
                    m_stalled = true;
                    note();
                    later(m_fault.ms);
                    return;
                }
                break;
            case Fault::TinySegments:
                if (m_sent < m_fault.bytes) {
                    if (m_sent == 0)
                        note();
                    // Segments of 1 to 16 bytes, each flushed and followed by a 1 ms pause so that
                    // they leave separately.
                    send(qMin<qint64>(allowed, 1 + QRandomGenerator::global()->bounded(16)));
                    m_client->flush();
                    later(1);
                    return;
                }
                break;
            case Fault::Throttle:
                if (m_sent < m_fault.bytes) {
                    if (m_sent == 0)
                        note();
                    // What the rate permits since the connection opened, less what went out: at
                    // 524288 bytes/s after 100 ms that is 52428, so with 40000 sent another 12428
                    // may go. With nothing due, it looks again in 20 ms.
                    const qint64 due = m_clock.elapsed() * m_fault.rate / 1000 - m_sent;
                    if (due <= 0) {
                        later(20);
                        return;
                    }
                    allowed = qMin(allowed, due);
                }
                break;
            default:
                break;
            }
            send(allowed);
        }
        // The answer is over only when the upstream has closed and nothing is pending.
        // disconnectFromHost() still delivers what the socket has buffered.
        if (m_pending.isEmpty() && m_upstreamDone && !m_answered) {
            m_answered = true;
            m_client->disconnectFromHost();
        }
    }

    // Turns the fault's share into a byte of this answer: its head and that
    // share of its body. False while the head is incomplete.
    bool placeFault()
    {
        // Nothing is sent before the fault is placed, so m_pending still begins with the first
        // byte of the answer and positions in it are offsets in the whole answer.
        const qsizetype headEnd = m_pending.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (!m_upstreamDone)
                return false;
            m_fault.offset = m_pending.size(); // no head ever came: strike at the end
            return true;
        }
        qint64 length = 0;
        for (const QByteArray &line : m_pending.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // A blank line at 196, a body of 1000 and a share of 0.25 give 196 + 4 + 250 = 450.
        // Without a Content-Length the length stays 0 and the fault strikes right behind the head.
        m_fault.offset = headEnd + 4 + qint64(m_fault.share * double(length));
        return true;
    }

    void send(qint64 count)
    {
        // The count is held to what is pending; m_sent counts the head too, on the same scale as
        // the fault's offset.
        count = qBound<qint64>(0, count, m_pending.size());
        m_client->write(m_pending.constData(), count);
        m_pending.remove(0, count);
        m_sent += count;
    }

    void later(int ms)
    {
        m_waiting = true;
        // With the link as context, the timer is dropped if the link is deleted first.
        QTimer::singleShot(ms, this, [this]() {
            m_waiting = false;
            pump();
        });
    }

    // A reset, not an orderly close: no linger, so the peer sees RST.
    void reset()
    {
        // abort() throws away what the socket still buffers, so the bytes before the offset are
        // handed to the system first.
        m_client->flush();
        const struct linger noLinger = {1, 0};
        ::setsockopt(int(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        m_client->abort();
        finish();
    }

    // Disconnect, error and reset() can all lead here for one connection; only the first call may
    // requeue the fault and schedule the deletion.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        // A fault that found no byte to strike at waits for the next request.
        if (m_fault.kind != Fault::None && !m_struck)
            m_proxy->m_faults.prepend(m_fault);
        if (m_upstream)
            m_upstream->abort();
        deleteLater();
    }

    FaultProxy *m_proxy;
    QPointer<QTcpSocket> m_client;
    // Set once the request is forwarded, which also marks the request as taken.
    QTcpSocket *m_upstream = nullptr;
    const int m_index;
    Fault m_fault;
    QByteArray m_head;
    // Bytes of the answer received from the upstream and not yet passed to the client.
    QByteArray m_pending;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
    bool m_upstreamDone = false;
    // The link has given its whole answer, or has settled on giving none.
    bool m_answered = false;
    bool m_stalled = false;
    bool m_waiting = false;
    bool m_finished = false;
    bool m_struck = false;
};

FaultProxy::FaultProxy(quint16 upstreamPort, QList<Fault> schedule)
    : m_upstreamPort(upstreamPort), m_schedule(std::move(schedule))
{
}

// The thread uses the members, so it must have ended before they are destroyed.
FaultProxy::~FaultProxy()
{
    quit();
    wait();
}

// Blocks until run() has tried to listen, so port() and url() are valid once this returns true;
// false means that no port could be had.
bool FaultProxy::start()
{
    QThread::start();
    m_listening.acquire();
    return m_port != 0;
}

QString FaultProxy::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QStringList FaultProxy::applied() const
{
    const QMutexLocker locker(&m_mutex);
    return m_applied;
}

void FaultProxy::record(const QString &line)
{
    const QMutexLocker locker(&m_mutex);
    m_applied << line;
}

void FaultProxy::run()
{
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost))
        m_port = server.serverPort();
    // Released on failure too, or start() would wait forever.
    m_listening.release();
    if (!m_port)
        return;
    m_faults = m_schedule;
    int connections = 0;
    // The server is the context because it lives in this thread; the FaultProxy object belongs to
    // the thread that created it, and the links must not be made there.
    connect(&server, &QTcpServer::newConnection, &server, [&]() {
        while (QTcpSocket *client = server.nextPendingConnection())
            new ProxyLink(this, client, connections++, &server);
    });
    exec(); // links still open go with the server, their parent
}

// The same seed and count give the same list, so a failing run can be repeated.
QList<Fault> FaultProxy::schedule(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    // The upper bound is excluded: between(1000, 15001) yields 1000 to 15000.
    const auto between = [&random](qint64 low, qint64 high) { return low + qint64(random.bounded(double(high - low))); };
    QList<Fault> faults;
    int withoutProgress = 0;
    while (faults.size() < count) {
        Fault fault;
        // Resets are the most common fault of a real network, then stalls.
        static const Fault::Kind kinds[] = {Fault::Reset, Fault::Reset, Fault::Reset, Fault::Stall, Fault::Stall,
                                            Fault::TinySegments, Fault::Throttle, Fault::Unavailable, Fault::Silent};
        fault.kind = kinds[random.bounded(9)];
        switch (fault.kind) {
        case Fault::Reset:
            fault.share = random.generateDouble();
            break;
        case Fault::Stall:
            fault.share = random.generateDouble();
            fault.ms = int(between(1000, 15001));
            break;
        case Fault::TinySegments:
            fault.bytes = between(1024, 16384);
            break;
        case Fault::Throttle:
            // 256 KiB to 2 MiB at 256 KiB/s to 1 MiB/s, so the shaped part takes about 8 s at the
            // longest.
            fault.bytes = between(256 << 10, 2 << 20);
            fault.rate = int(between(256 << 10, 1 << 20));
            break;
        default:
            break;
        }
        // A third such fault in a row is thrown away and drawn anew: after Reset and Silent
        // another Reset is skipped, while a Stall of 3000 ms is kept and sets the count back to 0.
        if (fault.mayLeaveNoProgress() && withoutProgress == 2)
            continue;
        withoutProgress = fault.mayLeaveNoProgress() ? withoutProgress + 1 : 0;
        faults << fault;
    }
    return faults;
}
