#include "core/host/appidentity.h"

#include "buildsettings.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

struct ServerHosts {
    QString order = QStringLiteral(ORVANE_ORDER_SERVER_HOST);
    QString stats = QStringLiteral(ORVANE_STATS_SERVER_HOST);
};

ServerHosts &serverHosts()
{
    static ServerHosts hosts;
    return hosts;
}

} // namespace

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(ORVANE_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Download Manager"));
}

QString dataFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString orderServerHost()
{
    return serverHosts().order;
}

QString statsServerHost()
{
    return serverHosts().stats;
}

void setServerHosts(const QString &orderHost, const QString &statsHost)
{
    serverHosts().order = orderHost;
    serverHosts().stats = statsHost;
}
