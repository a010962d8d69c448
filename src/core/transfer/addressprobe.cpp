/*
 * Sends a HEAD request and reports its outcome through ended, while a table shared by the whole
 * process keeps known answers behind a mutex. The two halves are separate: begin neither looks in
 * the table nor fills it, so callers use answerOf and keepAnswer themselves. A non-null reply
 * marks a request under way.
 */
#include "core/transfer/addressprobe.h"

#include "core/transfer/addressrules.h"
#include "core/transfer/qdownloader.h"
#include "core/transfer/threadhandoff.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

struct Answers {
    QMutex mutex;
    QHash<QUrl, QUrl> targets;
};

Answers &answers()
{
    static Answers kept;
    return kept;
}

} // namespace

std::optional<QUrl> AddressProbe::answerOf(const QUrl &address)
{
    Answers &kept = answers();
    const QMutexLocker locker(&kept.mutex);
    const auto it = kept.targets.constFind(address);
    // No value means nothing is kept for this address; an empty QUrl is a kept answer.
    if (it == kept.targets.constEnd())
        return std::nullopt;
    // The copy is made before locker releases the mutex, so a later insert cannot disturb it.
    return *it;
}

void AddressProbe::keepAnswer(const QUrl &address, const QUrl &target)
{
    Answers &kept = answers();
    const QMutexLocker locker(&kept.mutex);
    kept.targets.insert(address, target);
}

AddressProbe::AddressProbe(const QUrl &address, int timeout, QNetworkAccessManager *shared)
    : url(address), timeoutMs(timeout), manager(shared)
{
}

AddressProbe::~AddressProbe()
{
    takeOver(this); // from the thread that asked for its end
    if (QNetworkReply *current = reply) {
        reply = nullptr;
        // Disconnect comes before abort, because abort emits finished at once and would run
        // replyEnded during destruction.
        current->disconnect(this);
        current->abort();
        current->deleteLater();
    }
}

void AddressProbe::begin()
{
    takeOver(this);
    // The QPointer turns null once the manager is destroyed.
    if (!manager) {
        emit ended(url, QUrl(), QNetworkReply::OperationCanceledError, QStringLiteral("the network is shut down"));
        return;
    }
    QNetworkRequest request{url};
    request.setRawHeader("User-Agent", QDownloader::userAgent);
    // The probe follows nothing itself: its target is checked first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(addressrules::MaxRedirects);
    // A probe that never answers must not hold the file up.
    request.setTransferTimeout(timeoutMs);
    reply = manager->head(request);
    connect(reply, &QNetworkReply::finished, this, &AddressProbe::replyEnded);
}

void AddressProbe::replyEnded()
{
    QNetworkReply *current = reply;
    if (!current)
        return;
    // Cleared before the signal, so a destructor run later finds nothing to abort.
    reply = nullptr;
    // The target may be relative, as the server sent it.
    const QUrl target = current->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const bool failed = current->error() != QNetworkReply::NoError;
    emit ended(current->url(), target, int(current->error()), failed ? current->errorString() : QString());
    current->deleteLater();
}
