/*
 * Tells whether the system reports no network at all, and whether a URL's host is this machine or
 * a local network, judged from its text without a name lookup. An override answers the first
 * question if set; otherwise Qt's backend does, loaded when first needed.
 */
#include "core/transfer/reachability.h"

#include "core/log/logging.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QUrl>

#include <atomic>

namespace {
// -1: ask the system; 0, 1: the test's word.
std::atomic<int> forced{-1};
}

namespace reachability {

QNetworkInformation *information()
{
    // Runs once, even with several threads calling; a failed load is kept as null and not tried
    // again.
    static QNetworkInformation *const info = []() -> QNetworkInformation * {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            LOG_DEBUG << "No network reachability backend; failed requests are retried on their clock only";
            return nullptr;
        }
        QNetworkInformation *loaded = QNetworkInformation::instance();
        LOG_DEBUG << "Network reachability from" << loaded->backendName();
        return loaded;
    }();
    return info;
}

bool systemOffline()
{
    if (const int word = forced.load(); word >= 0)
        return word == 1;
    const QNetworkInformation *info = information();
    // Only Disconnected counts as offline; an unknown state or no backend counts as online.
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

bool isNearby(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    QHostAddress address;
    if (address.setAddress(host)) {
        if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
            return true;
        bool mapped = false;
        const QHostAddress v4(address.toIPv4Address(&mapped));
        const QHostAddress &plain = mapped ? v4 : address;
        if (plain.isLoopback() || plain.isLinkLocal())
            return true;
        static const QList<QPair<QHostAddress, int>> privateNets = {
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")), // behind the provider's own address translation
        };
        for (const auto &net : privateNets) {
            if (plain.isInSubnet(net))
                return true;
        }
        // Must end here: 2001:db8::1 has no dot and would pass the name test below.
        return false;
    }
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host.endsWith(QLatin1String(".local")) || !host.contains(QLatin1Char('.'));
}

void overrideOffline(std::optional<bool> offline)
{
    // No value stores -1, which hands the question back to the system.
    forced = offline ? int(*offline) : -1;
}

} // namespace reachability
