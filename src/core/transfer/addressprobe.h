// One HEAD request that tells where an address leads, run on the network
// worker so it shares the transfers' connections. Made on the owner's thread,
// moved to the worker, begun there; its owner deletes it (deleteLater), which
// aborts a request still under way without a word.
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

class AddressProbe : public QObject
{
    Q_OBJECT

public:
    AddressProbe(const QUrl &url, int timeoutMs, QNetworkAccessManager *manager);
    ~AddressProbe() override;

    Q_INVOKABLE void begin();

    // What an address answered to its probe, kept for the program's run: a
    // file's later requests and retries reuse it instead of asking again.
    // Only an answer is kept (a failed or unanswered probe asks again next
    // time); the target is empty when the address redirects nowhere.
    static std::optional<QUrl> answerOf(const QUrl &address);
    static void keepAnswer(const QUrl &address, const QUrl &target);

signals:
    // Once: the address asked, the redirection target it answered with
    // (empty: none), and the failure (NoError and an empty reason: none).
    void ended(const QUrl &asked, const QUrl &target, int networkError, const QString &reason);

private:
    void replyEnded();

    QUrl url;
    int timeoutMs;
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
};
