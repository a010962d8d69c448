#pragma once

#include <QStringList>

#include <string>

// What a finished product's button does, from the names of its checked files:
// run the one installer, show the disc image's folder, or open the folder.
enum class ProductAction { OpenFolder, Launch, Burn };

ProductAction actionFor(const QStringList &checkedFileNames);

// ".exe" anywhere in the name, in any case.
bool isExecutableName(const QString &name);
// ".iso" at the end of the name, in any case.
bool isDiscImageName(const QString &name);

// A file as it was on disk when it was verified: what tells it apart from
// any other file (device and inode, or volume and file index), its size, the
// time it was last written and the time its entry last changed (which no
// user can set back, unlike the first: a file made again may get the same
// inode). Empty (isValid false) for no file.
struct FileStamp {
    std::string identity;
    qint64 size = -1;
    qint64 modifiedMs = -1;
    qint64 changedMs = -1;
    bool isValid() const { return size >= 0; }
};

FileStamp fileStamp(const QString &path);

// Whether the file at path is still the one stamped: one moved over it,
// removed, made again, grown, cut or written since is not. A system that
// cannot tell files apart leaves the size and the time to judge; no stamp
// at all is never unchanged.
bool isUnchanged(const FileStamp &verified, const QString &path);

// How a checked file of a product ended its last run.
struct CheckedFile {
    bool verified = false; // every block matched its digest
    bool failed = false;   // stopped with an error
    bool unchanged = true; // on disk still as it was when verified
};

// Whether a product may be opened or its installer run: only when its last
// run ended with every checked file verified. A complete installer beside a
// data file that failed is not run.
bool mayOpen(const QList<CheckedFile> &checkedFiles);

// What opening a product (Launch, Burn, Open Folder, a double click) does:
// open it when every checked file was verified and is still on disk as it
// was then; check the files again first when one of them changed since (a
// file moved over the installer is never run unchecked); nothing else.
enum class OpenStep { Open, CheckAgain, Refuse };
OpenStep openStep(const QList<CheckedFile> &checkedFiles);
