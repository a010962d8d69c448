/*
 * Turns the ways a request can fail into one kind, on which both the retry rules and the sentence
 * shown to the user depend. fromReply() looks at the HTTP status first, then at refused redirects,
 * then at the network error. The kind then tells isTransient() whether time alone may help, and
 * sentence() which text to translate and what to fill in. retryAfter() and isPageType() read
 * single header values and keep no state.
 */
#include "core/transfer/transferproblem.h"

#include "core/transfer/addressrules.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkReply>

namespace {

const char *const Context = "TransferProblem";

// Indexed by kind, so the order must be that of the enum; a new kind needs its sentence at the
// same place.
const char *const Sentences[] = {
    "",
    QT_TRANSLATE_NOOP("TransferProblem", "The server did not answer."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server stopped sending."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server sent too slowly."),
    QT_TRANSLATE_NOOP("TransferProblem", "The connection ended before the whole answer arrived."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server refused the connection."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server's name could not be found."),
    QT_TRANSLATE_NOOP("TransferProblem", "The network could not reach the server."),
    QT_TRANSLATE_NOOP("TransferProblem", "The secure connection to the server failed."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server reported an error (HTTP %1)."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server does not offer the file (HTTP %1)."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server did not send the file (HTTP %1)."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server sent a page or other data instead of the file."),
    QT_TRANSLATE_NOOP("TransferProblem", "The server redirected to an address that is not allowed."),
    QT_TRANSLATE_NOOP("TransferProblem", "The file could not be written: %1"),
};
// Compares the number of entries, not their order, and relies on Disk being the last kind.
static_assert(sizeof(Sentences) / sizeof(Sentences[0]) == TransferProblem::Disk + 1, "a sentence per kind");

// Rejected without a status: an answer we could not use.
const char *const UnusableAnswer = QT_TRANSLATE_NOOP("TransferProblem", "The server's answer could not be used.");

// A server may ask for a pause; past this the file would sit idle on one
// server's word, so it asks again after this at the latest.
constexpr int LongestRetryAfterMs = 5 * 60 * 1000;

} // namespace

TransferProblem TransferProblem::fromReply(int status, int networkError, const QString &detail, bool answerBegan)
{
    TransferProblem problem;
    problem.status = status;
    problem.detail = detail;
    // An HTTP error status outranks the network error, which would tell less: 503, 429 and 408 may
    // pass, 404 means the file is gone, and another such as 416 is Rejected.
    if (status >= 400) {
        if (status >= 500 || status == 429 || status == 408)
            problem.kind = ServerError;
        else if (status == 403 || status == 404 || status == 410)
            problem.kind = Gone;
        else
            problem.kind = Rejected;
        return problem;
    }
    // Asked before the switch, which has no case for redirects and would sort their errors under
    // other kinds.
    if (addressrules::isRefusedRedirect(QNetworkReply::NetworkError(networkError))) {
        problem.kind = Redirect;
        return problem;
    }
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        problem.kind = Refused;
        break;
    case QNetworkReply::RemoteHostClosedError:
        // The same error means two things: before any answer the server turned the request away,
        // afterwards it broke off a transfer under way.
        problem.kind = answerBegan ? Cut : Refused;
        break;
    case QNetworkReply::HostNotFoundError:
        problem.kind = UnknownHost;
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the framework's silence rule ends a request so
        problem.kind = answerBegan ? Silent : NoAnswer;
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        problem.kind = Network;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        problem.kind = Tls;
        break;
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        problem.kind = ServerError;
        break;
    // Errors not named above count as Rejected; without a status they get the sentence about an
    // unusable answer.
    default:
        problem.kind = Rejected;
        break;
    }
    return problem;
}

// The header holds either seconds or an HTTP date. The result is in milliseconds, or -1 for an
// empty or unreadable value, which leaves RetryPolicy::delayMs() to its own pace. "120" gives
// 120000, while "3600" is lowered to 300000.
int TransferProblem::retryAfter(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    qint64 ms = -1;
    if (ok && seconds >= 0) {
        ms = seconds * 1000;
    } else {
        // The C locale, because the header's day and month names are English whatever the user's
        // language.
        QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (!at.isValid())
            return -1;
        // GMT is matched as plain text, so the parsed time counts as local until it is marked as
        // UTC; the wait would be off by the zone's offset.
        at.setTimeSpec(Qt::UTC);
        // A date already past means no wait asked, not a negative one.
        ms = qMax<qint64>(0, now.msecsTo(at));
    }
    return int(qMin<qint64>(ms, LongestRetryAfterMs));
}

bool TransferProblem::isPageType(const QByteArray &contentType)
{
    // Parameters and case are dropped first: "Text/HTML; charset=utf-8" compares as "text/html".
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "text/html" || type == "application/xhtml+xml";
}

bool TransferProblem::isTransient() const
{
    // RetryPolicy::failed() asks this after isPermanent(): a kind that is neither, falling to the
    // default here, counts toward MaxFailures.
    switch (kind) {
    case NoAnswer:
    case Silent:
    case TooSlow:
    case Cut:
    case Refused:
    case UnknownHost:
    case Network:
    case ServerError:
        return true;
    default:
        return false;
    }
}

QString TransferProblem::sentence() const
{
    // Status 0 means no HTTP answer was read, and "HTTP 0" would tell the user nothing.
    if (kind == Rejected && status == 0)
        return QCoreApplication::translate(Context, UnusableAnswer);
    const QString text = QCoreApplication::translate(Context, Sentences[kind]);
    switch (kind) {
    case ServerError:
    case Gone:
    case Rejected:
        // These sentences carry a %1 for the status; text without a placeholder must not reach
        // arg(), which would log a warning.
        return text.arg(status);
    case Disk:
        return text.arg(detail);
    default:
        return text;
    }
}
