// What every test of the whole window sets up: no desktop session bus, the
// program's identity and log, and a home folder of its own per test so the
// user's folders and settings are never touched.
#pragma once

#include "core/host/appidentity.h"
#include "core/log/logging.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace windowtest {

// Once per test program, before any window.
inline bool setUpProcess(const QTemporaryDir &logDir)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
    setApplicationIdentity();
    return logDir.isValid() && logging::open(logDir.path());
}

// A fresh home (HOME and the XDG folders below it) with the data folder made,
// as main makes it before the window.
inline std::unique_ptr<QTemporaryDir> freshHome()
{
    auto home = std::make_unique<QTemporaryDir>();
    const QString path = home->path();
    qputenv("HOME", QFile::encodeName(path));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(path + QStringLiteral("/.cache")));
    QDir().mkpath(dataFolderPath());
    return home;
}

// A child the form must have, by its object name; the test stops without it.
template<typename T>
T *find(QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return child;
}

} // namespace windowtest
