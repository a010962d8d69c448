// Where a request may go: files come only over http and https, and no
// request follows a redirection to another scheme, from https down to http,
// or further than a few hops.
#pragma once

#include <QNetworkReply>
#include <QString>

class QNetworkRequest;
class QUrl;

namespace addressrules {

// Hops a request may follow, the probe's own included. A content network
// needs one or two; a loop is cut here, not after the framework's 50.
constexpr int MaxRedirects = 5;

// Why a file may not be fetched from url (another scheme than http or https,
// or no host); empty when it may.
QString addressProblem(const QUrl &url);

// Why a request for from may not go on to target, which is already resolved
// against from; empty when it may.
QString redirectProblem(const QUrl &from, const QUrl &target);

// Gives request the explicit redirect policy (never to a less safe scheme)
// and the hop limit.
void applyRedirectRules(QNetworkRequest &request);

// Whether a request ended because its redirections lead where we may not go;
// the address is given up at once, as retrying cannot change it.
bool isRefusedRedirect(QNetworkReply::NetworkError error);

} // namespace addressrules
