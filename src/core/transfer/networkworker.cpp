#include "core/transfer/networkworker.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

#include <future>
#include <mutex>

namespace {

class NetworkThread : public QThread
{
public:
    NetworkThread() { setObjectName(QStringLiteral("network")); }

    QNetworkAccessManager *manager = nullptr; // set once, before startAndWait() returns

    void startAndWait()
    {
        std::future<QNetworkAccessManager *> made = ready.get_future();
        start();
        manager = made.get();
    }

protected:
    void run() override
    {
        // Made and ended on this thread, as the framework wants.
        QNetworkAccessManager shared;
        ready.set_value(&shared);
        exec();
        // The downloaders and probes left for deletion go before the manager
        // whose replies they still hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::promise<QNetworkAccessManager *> ready;
};

std::mutex mutex;
NetworkThread *worker = nullptr;

NetworkThread *current()
{
    const std::lock_guard lock(mutex);
    if (!worker) {
        worker = new NetworkThread;
        worker->startAndWait();
        // Before the application's own end, while its objects still exist.
        qAddPostRoutine(networkworker::shutdown);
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

void shutdown()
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

} // namespace networkworker
