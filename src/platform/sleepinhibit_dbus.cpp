// Keeping the system awake off Windows: the inhibit calls of the session's
// power management (KDE, Xfce), GNOME's session manager and the login
// manager, over D-Bus, the first that takes it.
#include "platform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

namespace {

// A call that waits for an answer: a service that hangs must not hold the
// window's thread for long.
constexpr int CallTimeoutMs = 1000;

bool hasService(const QDBusConnection &bus, const QString &service)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    return registered.isValid() && registered.value();
}

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // A service that is not running is not started for this.
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

} // namespace

struct SleepInhibitor::Hold {
    std::function<void()> release;
    ~Hold()
    {
        if (release)
            release();
    }
};

SleepInhibitor::SleepInhibitor(const std::string &who, const std::string &why)
{
    const QString application = QString::fromStdString(who);
    const QString reason = QString::fromStdString(why);

    // The session's power management: a cookie, given back to end it.
    const QDBusConnection session = QDBusConnection::sessionBus();
    const QString power = QStringLiteral("org.freedesktop.PowerManagement");
    if (hasService(session, power)) {
        const QString path = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
        const QString interface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
        const QDBusMessage answer = call(session, power, path, interface, QStringLiteral("Inhibit"), {application, reason});
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            const uint cookie = answer.arguments().first().toUInt();
            m_hold = std::make_unique<Hold>();
            m_hold->release = [session, power, path, interface, cookie]() {
                call(session, power, path, interface, QStringLiteral("UnInhibit"), {cookie});
            };
            m_heldBy = power.toStdString();
            return;
        }
    }

    // GNOME's session manager: its automatic suspend heeds a suspend inhibitor.
    const QString gnome = QStringLiteral("org.gnome.SessionManager");
    if (hasService(session, gnome)) {
        const QString path = QStringLiteral("/org/gnome/SessionManager");
        constexpr uint Suspend = 4;
        const QDBusMessage answer =
            call(session, gnome, path, gnome, QStringLiteral("Inhibit"), {application, 0u, reason, Suspend});
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            const uint cookie = answer.arguments().first().toUInt();
            m_hold = std::make_unique<Hold>();
            m_hold->release = [session, gnome, path, cookie]() {
                call(session, gnome, path, gnome, QStringLiteral("Uninhibit"), {cookie});
            };
            m_heldBy = gnome.toStdString();
            return;
        }
    }

    // The login manager: an idle inhibitor lasts as long as its descriptor.
    const QDBusConnection system = QDBusConnection::systemBus();
    const QString login = QStringLiteral("org.freedesktop.login1");
    if (hasService(system, login)) {
        const QDBusMessage answer =
            call(system, login, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                 QStringLiteral("Inhibit"), {QStringLiteral("idle"), application, reason, QStringLiteral("block")});
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(answer.arguments().first());
            if (descriptor.isValid()) {
                // Held by the copy inside the release; closed when it goes.
                m_hold = std::make_unique<Hold>();
                m_hold->release = [held = std::make_shared<QDBusUnixFileDescriptor>(descriptor)]() mutable {
                    held.reset();
                };
                m_heldBy = login.toStdString();
            }
        }
    }
}

SleepInhibitor::~SleepInhibitor() = default;

} // namespace platform
