// An HTTP proxy on a free loopback port, in front of one upstream server,
// that spoils connections by a seeded schedule: resets at a byte offset,
// stalls, bodies in tiny segments, a throttled stream, a 503, a connection
// accepted and never answered. One request per connection; each request for
// file bytes takes the next fault, which strikes at a share of that answer's
// length, so every fault handed out strikes (one that still found nothing to
// strike at waits for the next request). Runs in a thread of its own, as a
// server would.
#pragma once

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

struct Fault {
    enum Kind { None, Reset, Stall, TinySegments, Throttle, Unavailable, Silent };
    Kind kind = None;
    double share = 0;  // Reset, Stall: where in the answer it strikes, 0 to 1
    qint64 offset = -1; // Reset, Stall: that byte, once the answer's length is known
    int ms = 0;        // Stall: how long nothing is sent
    qint64 bytes = 0;  // TinySegments, Throttle: how much of the answer is shaped
    int rate = 0;      // Throttle: bytes per second

    // Whether a transfer may get no verified block out of the request: these
    // must not follow each other too often, or the back-off grows long.
    bool mayLeaveNoProgress() const;
    QString describe() const;
};

class FaultProxy : public QThread
{
    Q_OBJECT

public:
    // The faults in the order they strike; once they are used up, requests
    // pass untouched.
    FaultProxy(quint16 upstreamPort, QList<Fault> schedule);
    ~FaultProxy() override;

    bool start();
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    // The faults that struck, in order.
    QStringList applied() const;

    // count faults drawn from seed; never more than two in a row that may
    // leave no progress, stalls of 1 to 15 s.
    static QList<Fault> schedule(quint32 seed, int count);

protected:
    void run() override;

private:
    friend class ProxyLink;
    void record(const QString &line);

    const quint16 m_upstreamPort;
    const QList<Fault> m_schedule;
    QList<Fault> m_faults; // those still to strike; the proxy thread's own
    quint16 m_port = 0;
    QSemaphore m_listening;
    mutable QMutex m_mutex;
    QStringList m_applied;
};
