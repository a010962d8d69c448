/*
 * Hands the program's names to the framework and keeps the two server base addresses in one
 * process-wide struct. The struct starts with the build's addresses; the setters replace both at
 * once, and the getters read it on each call, so a change reaches later callers but not strings
 * already handed out.
 */
#include "core/host/appidentity.h"

#include "buildsettings.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

struct ServerBases {
    QString order = QStringLiteral(ORVANE_ORDER_SERVER_URL);
    QString stats = QStringLiteral(ORVANE_STATS_SERVER_URL);
};

ServerBases &serverBases()
{
    static ServerBases bases;
    return bases;
}

// Addresses are composed as base + "/path".
QString withoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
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
    // The framework builds this path from the organisation and application names, hence the need
    // for setApplicationIdentity() to run first.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString orderServerBase()
{
    return serverBases().order;
}

QString statsServerBase()
{
    return serverBases().stats;
}

void setServerBases(const QString &orderBase, const QString &statsBase)
{
    serverBases().order = withoutTrailingSlash(orderBase);
    serverBases().stats = withoutTrailingSlash(statsBase);
}

void setServerHosts(const QString &orderHost, const QString &statsHost)
{
    setServerBases(QStringLiteral("http://") + orderHost, QStringLiteral("http://") + statsHost);
}
