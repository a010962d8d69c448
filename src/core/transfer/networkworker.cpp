#include "core/transfer/networkworker.h"

#include "core/transfer/ratelimiter.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <array>

#include <future>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace {

class NetworkThread : public QThread
{
public:
    NetworkThread() { setObjectName(QStringLiteral("network")); }

    // The job goes by a queue of our own rather than inside the framework's
    // event: what the job holds is then handed over under a lock that
    // ThreadSanitizer sees.
    void post(networkworker::Job job)
    {
        {
            const std::lock_guard lock(jobsMutex);
            jobs.push_back(std::move(job));
        }
        QMetaObject::invokeMethod(owner, [] { static_cast<NetworkThread *>(QThread::currentThread())->runJobs(); });
    }

    static constexpr int ManagerCount =
        (networkworker::MostPerHost + networkworker::ConnectionsPerManager - 1) / networkworker::ConnectionsPerManager;
    using Managers = std::array<QNetworkAccessManager *, ManagerCount>;

    // Set once, before startAndWait() returns.
    Managers managers{};
    QObject *owner = nullptr;

    void startAndWait()
    {
        std::future<std::pair<Managers, QObject *>> made = ready.get_future();
        // This thread runs the plain event loop instead of GLib's: every piece
        // the framework's HTTP threads hand over wakes it, and GLib's loop
        // pays a system call for each where the plain one pays only when the
        // thread sleeps (a fifth of a download's CPU on loopback). The thread
        // reads the variable as it makes its loop, before run(); the HTTP
        // threads made later keep GLib's, under which the framework reuses
        // its connections (with the plain loop it opened one per small file).
        // No effect on Windows.
        const bool had = qEnvironmentVariableIsSet("QT_NO_GLIB");
        const QByteArray before = qgetenv("QT_NO_GLIB");
        qputenv("QT_NO_GLIB", "1");
        start();
        std::tie(managers, owner) = made.get();
        if (had)
            qputenv("QT_NO_GLIB", before);
        else
            qunsetenv("QT_NO_GLIB");
    }

protected:
    void run() override
    {
        // Made and ended on this thread, as the framework wants.
        std::array<QNetworkAccessManager, ManagerCount> shared;
        Managers pointers;
        for (int i = 0; i < ManagerCount; ++i)
            pointers[i] = &shared[i];
        QObject root; // its children go before the managers whose replies they hold
        ready.set_value({pointers, &root});
        exec();
        // The downloaders and probes left for deletion go before the manager
        // whose replies they still hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    void runJobs()
    {
        std::vector<networkworker::Job> taken;
        {
            const std::lock_guard lock(jobsMutex);
            taken.swap(jobs);
        }
        for (const networkworker::Job &job : taken)
            job(owner, managers[0]);
    }

    std::mutex jobsMutex;
    std::vector<networkworker::Job> jobs;
    std::promise<std::pair<Managers, QObject *>> ready;
};

// Requests per host and manager, and what hosts refused; any thread.
struct HostCounts {
    std::mutex mutex;
    QHash<QString, std::array<int, NetworkThread::ManagerCount>> running;
    QHash<QString, int> limits;

    int total(const QString &host) const
    {
        int sum = 0;
        for (int count : running.value(host))
            sum += count;
        return sum;
    }
};

HostCounts &hostCounts()
{
    static HostCounts counts;
    return counts;
}

std::mutex mutex;
NetworkThread *worker = nullptr;

void endWorker()
{
    NetworkThread *ending = nullptr;
    {
        const std::lock_guard lock(mutex);
        std::swap(ending, worker);
    }
    if (!ending)
        return;
    ending->quit();
    ending->wait();
    delete ending;
}

NetworkThread *current()
{
    const std::lock_guard lock(mutex);
    if (!worker) {
        // Its threads read into large buffers for as long as the process runs.
        platform::returnLargeBlocksAtOnce();
        worker = new NetworkThread;
        worker->startAndWait();
        // Before the application's own end, while its objects still exist.
        qAddPostRoutine(endWorker);
    }
    return worker;
}

} // namespace

namespace networkworker {

QThread *thread()
{
    return current();
}

QNetworkAccessManager *manager()
{
    return current()->managers[0];
}

RateLimiter *pace()
{
    // Read from on the worker's thread only; its limit is set from anywhere.
    static RateLimiter limiter;
    return &limiter;
}

void setSpeedLimit(qint64 bytesPerSecond)
{
    pace()->setLimit(bytesPerSecond);
}

QString hostOf(const QString &url)
{
    const QUrl parsed(url);
    return parsed.scheme() + QLatin1String("://") + parsed.authority();
}

QNetworkAccessManager *claim(const QString &host, bool even)
{
    const NetworkThread::Managers &managers = current()->managers;
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    const int limit = counts.limits.value(host, MostPerHost);
    if (!even && counts.total(host) >= limit)
        return nullptr;
    auto &perManager = counts.running[host];
    int chosen = -1;
    for (int i = 0; i < NetworkThread::ManagerCount; ++i) {
        if (perManager[i] < ConnectionsPerManager) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        if (!even)
            return nullptr;
        chosen = int(std::min_element(perManager.begin(), perManager.end()) - perManager.begin());
    }
    ++perManager[chosen];
    return managers[chosen];
}

QNetworkAccessManager *leastBusy(const QString &host)
{
    const NetworkThread::Managers &managers = current()->managers;
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    const auto perManager = counts.running.value(host);
    return managers[std::min_element(perManager.begin(), perManager.end()) - perManager.begin()];
}

void release(const QString &host, QNetworkAccessManager *manager)
{
    const NetworkThread::Managers &managers = current()->managers;
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    const auto found = counts.running.find(host);
    if (found == counts.running.end())
        return;
    for (int i = 0; i < NetworkThread::ManagerCount; ++i) {
        if (managers[i] == manager && (*found)[i] > 0)
            --(*found)[i];
    }
    if (counts.total(host) == 0)
        counts.running.erase(found);
}

int requestsTo(const QString &host)
{
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    return counts.total(host);
}

int hostLimit(const QString &host)
{
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    return counts.limits.value(host, MostPerHost);
}

bool hostRefused(const QString &host, int ahead)
{
    if (ahead <= 0)
        return false;
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    counts.limits.insert(host, qMin(counts.limits.value(host, MostPerHost), ahead));
    return true;
}

void forgetHostLimits()
{
    HostCounts &counts = hostCounts();
    const std::lock_guard lock(counts.mutex);
    counts.limits.clear();
}

void post(Job job)
{
    current()->post(std::move(job));
}


} // namespace networkworker
