#include "core/transfer/networkworker.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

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

    // Set once, before startAndWait() returns.
    QNetworkAccessManager *manager = nullptr;
    QObject *owner = nullptr;

    void startAndWait()
    {
        std::future<std::pair<QNetworkAccessManager *, QObject *>> made = ready.get_future();
        start();
        std::tie(manager, owner) = made.get();
    }

protected:
    void run() override
    {
        // Made and ended on this thread, as the framework wants.
        QNetworkAccessManager shared;
        QObject root; // its children go before the manager whose replies they hold
        ready.set_value({&shared, &root});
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
            job(owner, manager);
    }

    std::mutex jobsMutex;
    std::vector<networkworker::Job> jobs;
    std::promise<std::pair<QNetworkAccessManager *, QObject *>> ready;
};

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
    return current()->manager;
}

void post(Job job)
{
    current()->post(std::move(job));
}

void usePlainEventLoops()
{
    // Read by each new thread as it makes its loop; no effect on Windows.
    qputenv("QT_NO_GLIB", "1");
}

} // namespace networkworker
