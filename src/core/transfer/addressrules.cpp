#include "core/transfer/addressrules.h"

#include <QNetworkRequest>
#include <QUrl>

namespace addressrules {

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QString addressProblem(const QUrl &url)
{
    // A local file, a share (file://host/share makes Windows authenticate to
    // that host), a resource or data: nothing a file of an order may be.
    if (!url.isValid() || !isWebScheme(url.scheme()))
        return QStringLiteral("the address uses the scheme \"%1\"; files come only over http and https")
            .arg(url.scheme());
    if (url.host().isEmpty())
        return QStringLiteral("the address names no host");
    return QString();
}

QString redirectProblem(const QUrl &from, const QUrl &target)
{
    if (!target.isValid() || !isWebScheme(target.scheme()))
        return QStringLiteral("a redirection to the scheme \"%1\" was refused; files come only over http and https")
            .arg(target.scheme());
    if (target.host().isEmpty())
        return QStringLiteral("a redirection to an address without a host was refused");
    if (from.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
        return QStringLiteral("a redirection from https down to http was refused");
    return QString();
}

void applyRedirectRules(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
}

bool isRefusedRedirect(QNetworkReply::NetworkError error)
{
    // Requests start only for http and https: an unknown protocol can only
    // come from where a redirection pointed.
    return error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError
        || error == QNetworkReply::ProtocolUnknownError;
}

} // namespace addressrules
