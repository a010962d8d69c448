// Where a download's bytes go, and the one way to open it: never through a
// symbolic link (or a reparse point on Windows), neither at the file nor at a
// folder between the download folder and the file. Another program of the
// user, or another user of a shared folder, could otherwise point the file
// at anything the user may write, and the download would resize and
// overwrite it. What is refused is left exactly as it is.
#pragma once

#include <QDir>
#include <QString>

class QFile;

struct TargetFile {
    QString folder;          // the product's folder
    QString name;            // the file's name in it
    int linkFreeFolders = 0; // components of folder below the download folder

    // downloadFolder empty: only the file itself must not be a link.
    static TargetFile inFolder(const QDir &folder, const QString &name, const QString &downloadFolder = QString());

    QString path() const { return QDir(folder).filePath(name); }

    enum class Access { Read, ReadWrite, ReadWriteCreate };
    struct Opened {
        enum Result { Done, Missing, Link, NotRegular, Failed };
        Result result = Failed;
        bool created = false;
        QString refused; // the link, or the file that is no regular one
        QString reason;  // the system's words when it failed
    };
    // Opens file (unbuffered) on the target; file keeps its name.
    Opened open(QFile &file, Access access) const;
};
