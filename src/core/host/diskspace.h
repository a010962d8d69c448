// How much room a download needs and how much the drive has.
#pragma once

#include <QDir>
#include <QString>

#include <functional>

// The root of the drive (volume) that holds path, or that will hold it: a
// folder that does not exist yet counts on the volume of the nearest existing
// folder above it. The system drive's root when none is found.
QString driveRoot(const QString &path);

// Bytes available to the user on the drive of path; -1 when the system
// cannot say.
qint64 freeSpace(const QString &path);

// Tests stand in for the drive; an empty function restores the real one.
void setFreeSpaceProbe(std::function<qint64(const QString &)> probe);

// What a file still has to write into folder: nothing when unchecked, its
// size when it is not there yet, else what is missing of its size.
qint64 spaceNeeded(bool checked, const QString &diskName, qint64 size, const QDir &folder);
