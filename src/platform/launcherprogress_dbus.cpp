// Taskbar progress off Windows: the launcher entry signal that docks and
// panels (Unity, KDE Plasma, Dash to Dock, Plank) draw on the program's icon.
#include "platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QString>
#include <QVariantMap>

#include <algorithm>

namespace platform {

namespace {

// The desktop file the launcher knows the program by: the one a
// QGuiApplication names, else the one named after the executable.
QString desktopEntry()
{
    QString name;
    if (const QCoreApplication *app = QCoreApplication::instance())
        name = app->property("desktopFileName").toString();
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (!name.endsWith(QLatin1String(".desktop")))
        name += QLatin1String(".desktop");
    return name;
}

bool sendUpdate(const QVariantMap &properties)
{
    const QString uri = QStringLiteral("application://") + desktopEntry();
    // Listeners go by the URI; the path only has to be a valid, stable one.
    QDBusMessage message = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(qHash(uri, 0)),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    message << uri << properties;
    return QDBusConnection::sessionBus().send(message);
}

} // namespace

TaskbarProgress::TaskbarProgress(std::uintptr_t window)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    m_window = window;
    m_usable = true;
}

void TaskbarProgress::setValue(std::uint64_t completed, std::uint64_t total)
{
    if (!m_usable)
        return;
    const double progress =
        total == 0 ? 0.0 : std::min(1.0, static_cast<double>(completed) / static_cast<double>(total));
    sendUpdate({{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), true}});
}

bool TaskbarProgress::setState(int state)
{
    if (!m_usable)
        return false;
    // The launcher has no paused or busy look; an error asks for attention,
    // any other state takes that request back.
    switch (state) {
    case Error:
        return sendUpdate({{QStringLiteral("urgent"), true}});
    case NoProgress:
        return sendUpdate({{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), false}});
    case Indeterminate:
    case Normal:
    case Paused:
        return sendUpdate({{QStringLiteral("urgent"), false}});
    default:
        return false;
    }
}

} // namespace platform
