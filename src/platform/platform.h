// The only place that knows which operating system it runs on. Everything here
// is plain C++ (no Qt types) so the Windows side can be cross-built and tested
// on its own; hostinfo and friends turn the results into Qt values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Size of the order tag window and, on systems without a DOS stub, of the
// marker that precedes the reserved window inside the executable.
constexpr std::size_t TagWindowSize = 75;
constexpr std::size_t TagMarkerSize = 16;
// The marker bytes, in place in this binary's reserved tag area. There is
// exactly one copy of them per binary, so a tag writer finds one place.
const unsigned char *tagMarker();

// The 75 bytes of the running executable's tag window, in place in the image.
const unsigned char *tagWindow();

// The window reserved behind the marker in this binary (the tag window where
// the executable has no DOS stub to carry it).
const unsigned char *reservedTagWindow();

// Windows version in the framework's old numbering (0x80 Vista, 0x90 Windows 7,
// larger for newer); 0 off Windows.
int windowsVersion();

// What the version value cannot tell apart: the build number (Windows 11 is
// NT 10.0 from build 22000) and whether the system is a server edition. Read
// from the kernel, which no compatibility setting changes; zero off Windows.
struct WindowsBuild {
    unsigned long build = 0;
    bool server = false;
};
WindowsBuild windowsBuild();

// Whether the processor can run 64-bit code (long mode).
bool cpuHasLongMode();

// A known folder by its position in the KnownFolder table; the version value
// selects the pre-Vista branch on Windows. Empty when the system cannot say.
std::wstring knownFolderPath(int folder, int windowsVersion);

// Bytes available to the user on the volume holding path; -1 when unknown.
std::int64_t freeSpace(const std::wstring &path);

// Progress on the taskbar button of one window: the shell's taskbar list on
// Windows 7 and later, the desktop launcher entry over the session D-Bus
// elsewhere. An unusable object (older Windows, no such interface, no session
// bus) does nothing.
class TaskbarProgress
{
public:
    // The shell's progress flags (TBPFLAG), by value.
    enum State { NoProgress = 0x0, Indeterminate = 0x1, Normal = 0x2, Error = 0x4, Paused = 0x8 };

    // window is the native handle of the window whose button shows the progress.
    explicit TaskbarProgress(std::uintptr_t window);
    TaskbarProgress(const TaskbarProgress &) = delete;
    TaskbarProgress &operator=(const TaskbarProgress &) = delete;

    bool usable() const { return m_usable; }
    void setValue(std::uint64_t completed, std::uint64_t total);
    // False when unusable or when the system refused the state.
    bool setState(int state);

private:
    bool m_usable = false;
    std::uintptr_t m_window = 0;
};

// Asks the system not to sleep for idleness while the object lives, and lets
// it sleep again when it goes: SetThreadExecutionState(ES_CONTINUOUS |
// ES_SYSTEM_REQUIRED) on Windows (made and ended on the same thread, as the
// state is the thread's); over D-Bus elsewhere, the session's power
// management, GNOME's session manager or the login manager, the first that
// takes it. Where there is none, nothing happens.
class SleepInhibitor
{
public:
    // who: the program's name; why: the reason the system may show.
    SleepInhibitor(const std::string &who, const std::string &why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    // Which service took the request (for the log); empty when none did.
    const std::string &heldBy() const { return m_heldBy; }

private:
    struct Hold;
    std::unique_ptr<Hold> m_hold;
    std::string m_heldBy;
};

// What tells this file apart from any other on the machine, as long as it
// exists (device and inode; volume serial and file index on Windows). A file
// removed and made again under the same name has another identity. A link
// (a reparse point on Windows) is not followed: its identity is its own, so
// a link put in place of a file is another file. Empty when there is no such
// file or the system cannot say.
std::string fileIdentity(const std::wstring &path);

// When the file's entry last changed (data, size, name or attributes), in
// milliseconds since 1970; no user can set it back. The inode's change time
// on POSIX, the NTFS change time on Windows (not the creation time, which is
// what the framework answers there). -1 when there is no such file.
std::int64_t fileChangeTimeMs(const std::wstring &path);

// Opens the file of a download without following a link. name lives in
// folder; neither name nor the last linkFreeFolders components of folder may
// be a symbolic link (a reparse point on Windows): such a link is refused as
// it is, never opened, resized or written through. The part of folder above
// them (the download folder itself) may be a link. What is opened must be a
// regular file; a FIFO or a device is refused without waiting on it.
enum class TargetAccess { Read, ReadWrite, ReadWriteCreate };
struct DownloadTarget {
    enum Result { Opened, Missing, Link, NotRegular, Failed };
    Result result = Failed;
    int descriptor = -1;   // a C runtime descriptor, the caller's to close
    bool created = false;  // made by this call (ReadWriteCreate only)
    std::wstring refused;  // the link or the odd file, for Link and NotRegular
    std::string reason;    // the system's words for Failed and Missing
};
DownloadTarget openDownloadTarget(const std::wstring &folder, int linkFreeFolders, const std::wstring &name,
                                  TargetAccess access);

// What changes when anybody writes into or cuts the open file descriptor
// (its change and write times, its size); empty when the system cannot say.
// Another stamp after a write of ours than the one taken right after it
// means somebody else wrote.
std::string writeStamp(int descriptor);

// Makes a file readable and writable, or a folder usable, by its owner only
// (0600, 0700). Windows keeps these in the user's profile, whose rights already
// say so: nothing to do there. False when the system refused.
bool makePrivate(const std::wstring &path);

// Whether path is a real folder (no link) that belongs to the user running
// the process and that nobody else may write into. Always true on Windows,
// where the folders asked about live in the user's profile.
bool isPrivateFolder(const std::wstring &path);

// The settings file is only ever a regular file of the program's own: what
// else stands at its place (a link, a folder, a FIFO, a device) is neither
// read, nor written through, nor waited for.
enum class SettingsFileRead { Read, Missing, Failed, NotAFile, TooLarge };

// Reads the whole settings file at path into bytes when it is a regular file
// of at most maxBytes. Opened without following a link at path and without
// waiting for a writer; anything but a regular file gives NotAFile, a larger
// one TooLarge (bytes empty then). Failed: it is there but cannot be read.
SettingsFileRead readSettingsFile(const std::wstring &path, std::uint64_t maxBytes, std::string &bytes);

// Writes bytes as a new file beside path, readable by its owner only, which
// then takes path's place in one step: whatever stood there, a link included,
// is replaced, never written through. False (and nothing changed) when that
// fails, among others where a folder stands at path.
bool replaceSettingsFile(const std::wstring &path, const std::string &bytes);

// Renames what stands at path (a link itself, never what it points to) to
// asidePath, replacing a file there.
bool setSettingsFileAside(const std::wstring &path, const std::wstring &asidePath);

// Whether the tray's tool tip and balloon texts may be read as markup (Linux:
// desktop notifications and the tray's tool tip window); Windows shows them
// as plain text.
bool trayTextIsMarkup();

// Calls handler on the event loop's thread when the system asks the process to
// end (SIGTERM or SIGINT on Unix, so a session logout still saves settings).
// Windows closes the windows itself and needs nothing here.
void onTerminationRequest(void (*handler)());

// Large blocks (a transfer's read buffers) go back to the system as soon as
// they are freed, whichever thread made them: the network threads live as
// long as the process, and a heap of theirs would only grow. Nothing where
// the allocator does so by itself.
void returnLargeBlocksAtOnce();

} // namespace platform
