// Linux and other Unix-like systems.
#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

const unsigned char *tagWindow()
{
    return reservedTagWindow();
}

int windowsVersion()
{
    return 0;
}

WindowsBuild windowsBuild()
{
    return {};
}

bool cpuHasLongMode()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000001u)
        return false;
    __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx);
    return (edx >> 29) & 1u;
#else
    return sizeof(void *) == 8;
#endif
}

// Positions in the KnownFolder table; only those with a meaning here.
enum Folder {
    Desktop = 1, Documents = 2, Downloads = 3, Fonts = 4, InternetCache = 5,
    LocalAppData = 6, Music = 8, Pictures = 9, Profile = 11, RoamingAppData = 18,
    Videos = 21,
};

std::wstring knownFolderPath(int folder, int /*windowsVersion*/)
{
    QString path;
    switch (folder) {
    case Desktop: path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); break;
    case Documents: path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
    case Downloads: path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); break;
    case Fonts: path = QStandardPaths::writableLocation(QStandardPaths::FontsLocation); break;
    case InternetCache: path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation); break;
    case LocalAppData: path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); break;
    case Music: path = QStandardPaths::writableLocation(QStandardPaths::MusicLocation); break;
    case Pictures: path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); break;
    case Profile: path = QStandardPaths::writableLocation(QStandardPaths::HomeLocation); break;
    case RoamingAppData: path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); break;
    case Videos: path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation); break;
    default: break;
    }
    return path.toStdWString();
}

std::int64_t freeSpace(const std::wstring &path)
{
    // The folder may not exist yet; its volume is that of the nearest parent
    // that does.
    QFileInfo info(QString::fromStdWString(path));
    QString existing = info.absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    struct statvfs fs;
    if (statvfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return -1;
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

std::string fileIdentity(const std::wstring &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(QString::fromStdWString(path)).constData(), &info) != 0)
        return {};
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ':'
        + std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::int64_t fileChangeTimeMs(const std::wstring &path)
{
    struct stat info;
    // A link is not followed, as for the identity.
    if (::lstat(QFile::encodeName(QString::fromStdWString(path)).constData(), &info) != 0)
        return -1;
    return std::int64_t(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000;
}

namespace {

DownloadTarget failedTarget(DownloadTarget::Result result, int error)
{
    DownloadTarget target;
    target.result = result;
    target.reason = std::strerror(error);
    return target;
}

DownloadTarget refusedTarget(DownloadTarget::Result result, const QString &path)
{
    DownloadTarget target;
    target.result = result;
    target.refused = path.toStdWString();
    return target;
}

// Whether name in folder is a link, without following it.
bool isLinkAt(int folder, const QByteArray &name)
{
    struct stat info;
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

DownloadTarget openDownloadTarget(const std::wstring &folderPath, int linkFreeFolders, const std::wstring &fileName,
                                  TargetAccess access)
{
    // The folders that must hold no link are walked one by one from the
    // part above them, each opened without following a link, and the file
    // is opened in the last: a link put anywhere on that way is met, not
    // followed, whenever it appears.
    const QString folder = QDir::cleanPath(QString::fromStdWString(folderPath));
    QStringList below;
    QString above = folder;
    for (int i = 0; i < linkFreeFolders; ++i) {
        const int slash = above.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || above == QLatin1String("/"))
            break;
        below.prepend(above.mid(slash + 1));
        above = slash == 0 ? QStringLiteral("/") : above.left(slash);
    }
    int dir = ::open(QFile::encodeName(above).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failedTarget(errno == ENOENT ? DownloadTarget::Missing : DownloadTarget::Failed, errno);
    QString walked = above;
    for (const QString &part : std::as_const(below)) {
        walked = QDir(walked).filePath(part);
        const QByteArray encoded = QFile::encodeName(part);
        const int next = ::openat(dir, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        const bool link = next < 0 && isLinkAt(dir, encoded);
        ::close(dir);
        if (link)
            return refusedTarget(DownloadTarget::Link, walked);
        if (next < 0)
            return failedTarget(error == ENOENT ? DownloadTarget::Missing : DownloadTarget::Failed, error);
        dir = next;
    }

    const QByteArray name = QFile::encodeName(QString::fromStdWString(fileName));
    const QString path = QDir(folder).filePath(QString::fromStdWString(fileName));
    // Non-blocking, so a FIFO put there does not hold the open up; cleared
    // once the file is known to be a regular one.
    const int flags = (access == TargetAccess::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    DownloadTarget target;
    int fd = ::openat(dir, name.constData(), flags);
    if (fd < 0 && errno == ENOENT && access == TargetAccess::ReadWriteCreate) {
        // Made only where nothing is, not even a dangling link.
        fd = ::openat(dir, name.constData(), flags | O_CREAT | O_EXCL, 0666);
        target.created = fd >= 0;
    }
    const int error = errno;
    if (fd < 0) {
        const bool link = isLinkAt(dir, name);
        ::close(dir);
        if (link)
            return refusedTarget(DownloadTarget::Link, path);
        return failedTarget(error == ENOENT ? DownloadTarget::Missing : DownloadTarget::Failed, error);
    }
    ::close(dir);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refusedTarget(DownloadTarget::NotRegular, path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    target.result = DownloadTarget::Opened;
    target.descriptor = fd;
    return target;
}

std::string writeStamp(int descriptor)
{
    struct stat info;
    if (::fstat(descriptor, &info) != 0)
        return {};
    return std::to_string(static_cast<long long>(info.st_ctim.tv_sec)) + '.'
        + std::to_string(static_cast<long long>(info.st_ctim.tv_nsec)) + ':'
        + std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + '.'
        + std::to_string(static_cast<long long>(info.st_mtim.tv_nsec)) + ':'
        + std::to_string(static_cast<long long>(info.st_size));
}

bool makePrivate(const std::wstring &path)
{
    const QByteArray name = QFile::encodeName(QString::fromStdWString(path));
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return false;
    return ::chmod(name.constData(), S_ISDIR(info.st_mode) ? 0700 : 0600) == 0;
}

bool isPrivateFolder(const std::wstring &path)
{
    const QByteArray name = QFile::encodeName(QString::fromStdWString(path));
    struct stat info;
    // lstat: a link could point into another user's folder.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

SettingsFileRead readSettingsFile(const std::wstring &path, std::uint64_t maxBytes, std::string &bytes)
{
    bytes.clear();
    const QByteArray name = QFile::encodeName(QString::fromStdWString(path));
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer (and
    // is then refused by its type); O_NOFOLLOW: a link fails with ELOOP.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return SettingsFileRead::Missing;
        return errno == ELOOP || errno == ENXIO ? SettingsFileRead::NotAFile : SettingsFileRead::Failed;
    }
    struct stat info;
    SettingsFileRead result = SettingsFileRead::Read;
    if (::fstat(fd, &info) != 0)
        result = SettingsFileRead::Failed;
    else if (!S_ISREG(info.st_mode))
        result = SettingsFileRead::NotAFile;
    else if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        result = SettingsFileRead::TooLarge;
    if (result == SettingsFileRead::Read) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = SettingsFileRead::Failed;
                break;
            }
            if (got == 0)
                break;
            // It may have grown since fstat.
            if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
                result = SettingsFileRead::TooLarge;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        if (result != SettingsFileRead::Read)
            bytes.clear();
    }
    ::close(fd);
    return result;
}

bool replaceSettingsFile(const std::wstring &path, const std::string &bytes)
{
    const QByteArray name = QFile::encodeName(QString::fromStdWString(path));
    QByteArray temporary = name + ".XXXXXX";
    // mkostemp makes the file 0600 and never opens an existing name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        if (ok)
            done += static_cast<std::size_t>(put);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // rename replaces the name, a link's target is never reached.
    ok = ok && ::rename(temporary.constData(), name.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

bool setSettingsFileAside(const std::wstring &path, const std::wstring &asidePath)
{
    return ::rename(QFile::encodeName(QString::fromStdWString(path)).constData(),
                    QFile::encodeName(QString::fromStdWString(asidePath)).constData())
        == 0;
}

bool trayTextIsMarkup()
{
    return true;
}

namespace {

int terminationPipe[2] = {-1, -1};

void signalHandler(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

} // namespace

void returnLargeBlocksAtOnce()
{
#if defined(__GLIBC__)
    // glibc raises the size from which it maps a block to the largest block
    // freed so far (up to 32 MiB), and then carves such blocks out of the
    // thread's heap, where they leave holes that later ones do not fit: the
    // peak memory of a download rose by 17-28 MiB instead of 6 in one run in
    // five. Fixed at its default, 128 KiB, it stays at 3.5 MiB. The price:
    // mapping each read buffer makes a 1 GiB download on loopback about 20%
    // slower (4 MiB kept that speed but not the memory every time).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void onTerminationRequest(void (*handler)())
{
    if (terminationPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0)
        return;
    ::fcntl(terminationPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler]() {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(terminationPipe[0], &byte, 1);
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace platform
