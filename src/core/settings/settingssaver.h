// Saves the settings store from the window's thread without waiting there
// for another copy's turn. A save that finds the file locked by a copy still
// at work keeps what was set and is tried again a moment later from the event
// loop, until it gets its turn; only the last save, at exit, waits longer.
// Nothing is ever written without the lock, so the other copy's groups stay.
#pragma once

#include <QObject>
#include <QTimer>

class XmlSettings;

class SettingsSaver : public QObject
{
    Q_OBJECT

public:
    explicit SettingsSaver(XmlSettings &store, int retryMs = 1000, QObject *parent = nullptr);

    // Saves now, or from the event loop once the other copy is done.
    void save();
    // The last save: waits up to waitMs for the lock. False when what was
    // set could not be written.
    bool saveAtExit(int waitMs);
    // A save is due once the lock is free.
    bool pending() const { return retry.isActive(); }

private:
    void attempt(int lockWaitMs);

    XmlSettings &store;
    QTimer retry;
};
