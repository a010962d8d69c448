// Windows: Win32 and COM only, no Qt types, so this file can be cross-built
// and tested on its own.
#include "platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <vector>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace platform {

// Answers the platform questions of platform.h through Win32 and COM: system version, folders,
// file identity and opening, settings storage, taskbar progress and staying awake. Most functions
// stand alone and hand failure back as a value (empty, -1, false or a result code) instead of
// throwing. The version number read from the kernel steers two others: the caller passes it to the
// folder lookup, and the taskbar object asks for it itself. File functions open the name itself,
// not a link's target, and judge it by its open handle. State that outlives a call is the shared
// taskbar interface and the thread's execution state.
const unsigned char *tagWindow()
{
    // The DOS stub is mapped with the image; the tag overwrites its start.
    return reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr)) + 64;
}

namespace {

// GetVersionEx answers 6.2 to programs without a manifest on newer systems.
bool kernelVersion(OSVERSIONINFOEXW &info)
{
    using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOEXW *);
    // The size field has to be filled in before the call, since the kernel reads it to learn which
    // layout of the structure it was given.
    info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    // ntdll is already loaded in every Windows process, so the module is only looked up; no
    // reference is taken and none has to be released.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                     reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
                               : nullptr;
    // RtlGetVersion returns an NTSTATUS, where 0 is success. When false comes back, info holds
    // nothing usable, so callers must test the result first.
    return rtlGetVersion && rtlGetVersion(&info) == 0;
}

} // namespace

// A failed query gives the default build 0 and server false, the same answer as off Windows.
WindowsBuild windowsBuild()
{
    OSVERSIONINFOEXW info;
    if (!kernelVersion(info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return {};
    // Anything that is not a workstation counts as a server, which takes in domain controllers as
    // well as plain servers.
    return {info.dwBuildNumber, info.wProductType != VER_NT_WORKSTATION};
}

// Turns the kernel's major and minor numbers into one value that grows with newer systems, so
// callers can compare with less-than: 6.1 gives 0x90, 6.3 gives 0xb0. An unknown version gives 0,
// which sorts below everything and so leads callers onto their path for old systems.
int windowsVersion()
{
    OSVERSIONINFOEXW info;
    if (!kernelVersion(info))
        return 0;
    const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    if (major == 4)
        return 0x10;
    // The last value of each chain takes every remaining minor number: 5.2 gives 0x40, and 6.3
    // below gives 0xb0.
    if (major == 5)
        return minor == 0 ? 0x20 : minor == 1 ? 0x30 : 0x40;
    if (major == 6)
        return minor == 0 ? 0x80 : minor == 1 ? 0x90 : minor == 2 ? 0xa0 : 0xb0;
    // Windows 11 also reports major version 10 and lands here too; windowsBuild tells the two
    // apart.
    if (major >= 10)
        return 0xc0;
    return 0;
}

// Asks the processor, not the process, so a 32-bit build on a 64-bit processor also answers true.
// Both branches do the same work with the intrinsics of their compiler.
bool cpuHasLongMode()
{
#if defined(_MSC_VER)
    int regs[4] = {0, 0, 0, 0};
    // Leaf 0x80000000 returns the highest extended leaf in EAX, which is regs[0]. The feature leaf
    // 0x80000001 may only be read when that number reaches it: 0x80000008 passes, while a
    // processor without extended leaves stops here.
    __cpuid(regs, static_cast<int>(0x80000000u));
    if (static_cast<unsigned int>(regs[0]) < 0x80000001u)
        return false;
    __cpuid(regs, static_cast<int>(0x80000001u));
    // regs holds EAX, EBX, ECX and EDX in that order; bit 29 of EDX is the long mode flag.
    return (static_cast<unsigned int>(regs[3]) >> 29) & 1u;
#else
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // This helper returns 0 where the processor has no such leaf, so that case also ends in false.
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000001u)
        return false;
    __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx);
    return (edx >> 29) & 1u;
#endif
}

namespace {

// One folder under both naming schemes: id serves the known-folder manager of Vista and later,
// csidl the older shell call. A row's position is the folder number callers pass, so rows may not
// be reordered or left out.
struct KnownFolderEntry {
    const KNOWNFOLDERID *id;
    int csidl;
};

// In the order of the KnownFolder enumeration.
const KnownFolderEntry knownFolders[] = {
    {&FOLDERID_Cookies, CSIDL_COOKIES},
    {&FOLDERID_Desktop, CSIDL_DESKTOP},
    {&FOLDERID_Documents, CSIDL_PERSONAL},
    {&FOLDERID_Downloads, CSIDL_PERSONAL},
    {&FOLDERID_Fonts, CSIDL_FONTS},
    {&FOLDERID_InternetCache, CSIDL_INTERNET_CACHE},
    {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
    {&FOLDERID_LocalAppDataLow, CSIDL_LOCAL_APPDATA},
    {&FOLDERID_Music, CSIDL_MYMUSIC},
    {&FOLDERID_Pictures, CSIDL_MYPICTURES},
    {&FOLDERID_Playlists, CSIDL_MYMUSIC},
    {&FOLDERID_Profile, CSIDL_PROFILE},
    {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA},
    {&FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES},
    {&FOLDERID_ProgramFilesCommon, CSIDL_PROGRAM_FILES_COMMON},
    {&FOLDERID_Public, CSIDL_COMMON_DOCUMENTS},
    {&FOLDERID_QuickLaunch, CSIDL_STARTMENU},
    {&FOLDERID_RecycleBinFolder, CSIDL_BITBUCKET},
    {&FOLDERID_RoamingAppData, CSIDL_APPDATA},
    {&FOLDERID_StartMenu, CSIDL_STARTMENU},
    {&FOLDERID_System, CSIDL_SYSTEM},
    {&FOLDERID_Videos, CSIDL_MYVIDEO},
    {&FOLDERID_Windows, CSIDL_WINDOWS},
};
// The row of Downloads in the table above, counted from 0. The CSIDL scheme has no entry for it,
// so its row names the documents folder and the old branch appends the subfolder. Must move along
// with the table.
constexpr int DownloadsFolder = 3;
// The value windowsVersion gives for NT 6.0, the first system with the known-folder manager.
constexpr int VistaVersion = 0x80;

// COM on the calling thread for as long as the object lives, where the thread
// has none yet: a thread without a window (the core's, a test's) has not
// initialised it, and the known-folder manager cannot be made without. A
// thread already in COM keeps its own.
class ComScope
{
public:
    // The result is kept because it decides whether the destructor has something to undo.
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        // S_FALSE, meaning COM was already set up the same way on this thread, counts as success
        // and needs its own CoUninitialize. If the thread runs COM in the other threading mode the
        // call fails, nothing was added, and an uninitialise here would take away somebody else's.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    // A copy would uninitialise COM a second time for one initialisation.
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT m_result;
};

} // namespace

// Takes one of two ways by version: below Vista the shell's CSIDL call, otherwise the known-folder
// manager, made and released within the call.
std::wstring knownFolderPath(int folder, int version)
{
    // The table has 23 rows, so 0 to 22 are valid; any other number gives an empty path instead of
    // a read outside the table.
    if (folder < 0 || folder >= static_cast<int>(sizeof(knownFolders) / sizeof(knownFolders[0])))
        return std::wstring();
    const KnownFolderEntry &entry = knownFolders[folder];

    if (version < VistaVersion) {
        wchar_t buffer[MAX_PATH] = {0};
        std::wstring path;
        if (SUCCEEDED(SHGetFolderPathW(nullptr, entry.csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
            path = buffer;
        if (folder == DownloadsFolder)
            path += L"\\Downloads";
        return path;
    }

    // Made for each call: an object kept would belong to the first caller's
    // COM, which may have ended since.
    const ComScope com;
    // Both interface pointers are released by hand before the function returns; com was declared
    // earlier and is destroyed after that, so COM is still up when they go.
    IKnownFolderManager *manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IKnownFolderManager, reinterpret_cast<void **>(&manager)))
        || !manager)
        return std::wstring();
    IKnownFolder *knownFolder = nullptr;
    const HRESULT found = manager->GetFolder(*entry.id, &knownFolder);
    // The folder object holds its own reference, so the manager can go before the result is looked
    // at, which covers the failure path too.
    manager->Release();
    if (FAILED(found) || !knownFolder)
        return std::wstring();
    std::wstring path;
    PWSTR buffer = nullptr;
    if (SUCCEEDED(knownFolder->GetPath(0, &buffer)) && buffer)
        path = buffer;
    // The path was allocated by the shell for the caller to free. Null is accepted, so this also
    // runs when GetPath failed.
    CoTaskMemFree(buffer);
    knownFolder->Release();
    return path;
}

std::int64_t freeSpace(const std::wstring &path)
{
    // The system call takes local 8-bit text.
    const int size = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return -1;
    // The length passed was -1, so size counts the terminating null as well and the buffer needs
    // no extra room.
    std::string local(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, &local[0], size, nullptr, nullptr);
    ULARGE_INTEGER available;
    // The first output is the space available to the calling user, which a disk quota can make
    // smaller than the free space of the volume.
    if (!GetDiskFreeSpaceExA(local.c_str(), &available, nullptr, nullptr))
        return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

// Joins the volume serial number and the file index, since an index is unique only within its
// volume. Backup semantics are needed for folders, which CreateFileW does not open otherwise.
std::string fileIdentity(const std::wstring &path)
{
    // Only the attributes are read; every sharing mode, so a transfer's own
    // open handle does not stand in the way.
    // The reparse point itself, not where it leads.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known)
        return {};
    // The index comes in two 32-bit halves: high 1 and low 2 make 4294967298. The cast before the
    // shift matters, as shifting a 32-bit value by 32 is undefined.
    const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return std::to_string(static_cast<unsigned long>(info.dwVolumeSerialNumber)) + ':' + std::to_string(index);
}

std::int64_t fileChangeTimeMs(const std::wstring &path)
{
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    // The change time is only in this structure; the older by-handle information has creation,
    // access and write times.
    FILE_BASIC_INFO info;
    const bool known = GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof(info)) != 0;
    CloseHandle(handle);
    if (!known)
        return -1;
    // 100 ns ticks since 1601.
    constexpr std::int64_t ticksTo1970 = 116444736000000000LL;
    // 10000 ticks make a millisecond, so a change time 10000000 ticks past the 1970 mark gives
    // 1000.
    return (info.ChangeTime.QuadPart - ticksTo1970) / 10000;
}

namespace {

// Gives the system's text for an error code, or "error 5" style words when it has none, so the
// result is never empty.
std::string systemWords(DWORD error)
{
    char *text = nullptr;
    // With ALLOCATE_BUFFER the function stores the address of a buffer of its own in text, hence
    // the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // since no arguments are passed for them.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string words = length && text ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a line break, which would break up a log line or a dialog.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words;
}

// Sorts an error code into Missing or Failed. Take the code from GetLastError right after the
// failing call; any later call may overwrite it.
DownloadTarget failedTarget(DWORD error)
{
    DownloadTarget target;
    target.result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? DownloadTarget::Missing
                                                                                 : DownloadTarget::Failed;
    target.reason = systemWords(error);
    return target;
}

DownloadTarget refusedTarget(DownloadTarget::Result result, const std::wstring &path)
{
    DownloadTarget target;
    target.result = result;
    target.refused = path;
    return target;
}

// Adds a separator only where folder does not already end in one: "C:\" and "a" give "C:\a". An
// empty folder gives the bare name.
std::wstring joined(const std::wstring &folder, const std::wstring &name)
{
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/')
        return folder + name;
    return folder + L'\\' + name;
}

} // namespace

DownloadTarget openDownloadTarget(const std::wstring &folder, int linkFreeFolders, const std::wstring &name,
                                  TargetAccess access)
{
    // The folders below the download folder are held open while the file is
    // opened, each as itself (a reparse point is not followed) and without
    // leave to delete or rename it, so none can be swapped for a junction
    // in between.
    std::vector<std::wstring> folders;
    std::wstring above = folder;
    // Trailing separators would make the loop below cut off an empty last part instead of a folder
    // name.
    while (!above.empty() && (above.back() == L'\\' || above.back() == L'/'))
        above.pop_back();
    // Collects full paths from the innermost folder outwards, each put in front, so the list ends
    // up outermost first. For "C:\dl\a\b" with 2 it holds "C:\dl\a" and "C:\dl\a\b", and "C:\dl"
    // remains as the part that may be a link.
    for (int i = 0; i < linkFreeFolders; ++i) {
        const std::size_t slash = above.find_last_of(L"\\/");
        // Stops when there is no separator left or the next one belongs to a root, as in "C:\".
        if (slash == std::wstring::npos || slash == 0 || above[slash - 1] == L':')
            break;
        folders.insert(folders.begin(), above);
        above.erase(slash);
    }
    std::vector<HANDLE> held;
    // Every way out from here on has to call this exactly once: the list is not emptied, so a
    // second call would close the same handles again.
    const auto release = [&held]() {
        for (HANDLE handle : held)
            CloseHandle(handle);
    };
    // Outermost first: each folder is pinned before the path of the next, which leads through it,
    // is resolved. Leaving out FILE_SHARE_DELETE is what does the pinning.
    for (const std::wstring &path : folders) {
        const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Saved before release, whose CloseHandle calls may change the last error.
            const DWORD error = GetLastError();
            release();
            return failedTarget(error);
        }
        // Listed before it is examined, so release also closes this handle when the checks below
        // refuse the folder.
        held.push_back(handle);
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info)) {
            const DWORD error = GetLastError();
            release();
            return failedTarget(error);
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            release();
            return refusedTarget(DownloadTarget::Link, path);
        }
    }

    const std::wstring path = joined(folder, name);
    const DWORD rights = access == TargetAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Opened as itself: a reparse point is looked at, not followed.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    DownloadTarget target;
    // Unlike the folders, the file itself is shared for deletion too, so others may rename or
    // remove it while it is open.
    HANDLE file = CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    DWORD error = GetLastError();
    // Creation is a second step so that created can tell a new file from one found. CREATE_NEW
    // fails if something has taken the name since the first try. A dangling link does not get
    // here: the first open succeeds on the link itself, which is refused below.
    if (file == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND && access == TargetAccess::ReadWriteCreate) {
        file = CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, flags, nullptr);
        error = GetLastError();
        target.created = file != INVALID_HANDLE_VALUE;
    }
    // Not earlier: the folders must stay pinned until the path has been resolved by the last open.
    // From here the handle stands for the file, whatever happens to its name.
    release();
    if (file == INVALID_HANDLE_VALUE)
        return failedTarget(error);
    // The checks run on the open handle and not on the path, so they describe the very file that
    // would be handed out.
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        return refusedTarget(DownloadTarget::Link, path);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return refusedTarget(DownloadTarget::NotRegular, path);
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both. _O_BINARY
    // keeps the C runtime from translating line ends in the data.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), (access == TargetAccess::Read ? _O_RDONLY : _O_RDWR) | _O_BINARY);
    if (fd < 0) {
        // Without a descriptor the handle is still ours to close. The C runtime reports through
        // errno rather than GetLastError, so a fixed system code supplies the words.
        CloseHandle(file);
        return failedTarget(ERROR_TOO_MANY_OPEN_FILES);
    }
    target.result = DownloadTarget::Opened;
    target.descriptor = fd;
    return target;
}

std::string writeStamp(int descriptor)
{
    // The handle still belongs to the descriptor and must not be closed here.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))
        || !GetFileSizeEx(handle, &size))
        return {};
    // Times stay in raw 100 ns ticks: stamps are only meant to be compared for equality, and
    // rounding would hide quick successive writes.
    return std::to_string(static_cast<long long>(basic.ChangeTime.QuadPart)) + ':'
        + std::to_string(static_cast<long long>(basic.LastWriteTime.QuadPart)) + ':'
        + std::to_string(static_cast<long long>(size.QuadPart));
}

namespace {

// The value windowsVersion gives for NT 6.1.
constexpr int Windows7Version = 0x90;

// setState hands its value to the shell as it is.
static_assert(TaskbarProgress::Error == static_cast<int>(TBPF_ERROR)
                  && TaskbarProgress::Paused == static_cast<int>(TBPF_PAUSED),
              "TaskbarProgress states are the shell's TBPFLAG values");

// Shared by every window of the process and never released: the process exit
// takes it away.
ITaskbarList3 *taskbarList = nullptr;

} // namespace

// Leaves the object unusable on older systems or when the shell object cannot be had. After a
// failure the shared pointer stays null, so the next object made tries again. COM must already be
// initialised on the calling thread; nothing here does it.
TaskbarProgress::TaskbarProgress(std::uintptr_t window)
{
    // The interface only exists from Windows 7 on; larger values are newer systems.
    if (windowsVersion() < Windows7Version)
        return;
    m_window = window;
    if (!taskbarList) {
        ITaskbarList3 *list = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       reinterpret_cast<void **>(&list)))
            && list) {
            // The shell wants HrInit before any other call on the object.
            if (SUCCEEDED(list->HrInit()))
                taskbarList = list;
            else
                list->Release();
        }
    }
    // The other methods test only this flag, so it may be true only while the shared interface
    // exists.
    m_usable = taskbarList != nullptr;
}

void TaskbarProgress::setValue(std::uint64_t completed, std::uint64_t total)
{
    if (!m_usable)
        return;
    taskbarList->SetProgressValue(reinterpret_cast<HWND>(m_window), static_cast<ULONGLONG>(completed),
                                  static_cast<ULONGLONG>(total));
}

bool TaskbarProgress::setState(int state)
{
    if (!m_usable)
        return false;
    return SUCCEEDED(taskbarList->SetProgressState(reinterpret_cast<HWND>(m_window), static_cast<TBPFLAG>(state)));
}

bool makePrivate(const std::wstring &)
{
    return true;
}

bool isPrivateFolder(const std::wstring &)
{
    return true;
}

// Fills bytes only for the result Read; in every other case they come back empty. The type and
// size are checked on the open handle, then the content is read through that same handle.
SettingsFileRead readSettingsFile(const std::wstring &path, std::uint64_t maxBytes, std::string &bytes)
{
    bytes.clear();
    // The reparse point itself is opened, never what it points to; backup
    // semantics lets a folder open too, so it is told apart by its attributes.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SettingsFileRead::Missing
                                                                              : SettingsFileRead::Failed;
    }
    SettingsFileRead result = SettingsFileRead::Read;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        result = SettingsFileRead::Failed;
    } else if (GetFileType(handle) != FILE_TYPE_DISK
               || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        result = SettingsFileRead::NotAFile;
    } else {
        // Joined from two 32-bit halves, so files of 4 GiB and more are measured properly against
        // the limit.
        const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size > maxBytes)
            result = SettingsFileRead::TooLarge;
        else
            bytes.reserve(static_cast<std::size_t>(size));
    }
    if (result == SettingsFileRead::Read) {
        // Reads until a read returns nothing, not until the size seen before. With a limit of
        // 100000, a first block of 65536 is kept and a second of 40000 would make 105536, so the
        // result becomes TooLarge.
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
                result = SettingsFileRead::Failed;
                break;
            }
            if (got == 0)
                break;
            // It may have grown since its size was read.
            if (bytes.size() + got > maxBytes) {
                result = SettingsFileRead::TooLarge;
                break;
            }
            bytes.append(buffer, got);
        }
        // Drops the blocks gathered before a failure, so a caller never sees half a file.
        if (result != SettingsFileRead::Read)
            bytes.clear();
    }
    CloseHandle(handle);
    return result;
}

// Writes a complete temporary file, then renames it over path, so a failure before the rename
// leaves the old file untouched. The temporary stands beside path to be on the same volume, which
// the rename needs. The process id keeps two running processes from using the same name.
bool replaceSettingsFile(const std::wstring &path, const std::string &bytes)
{
    const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    // A leftover of this process id: the name itself goes, never a target.
    DeleteFileW(temporary.c_str());
    // CREATE_NEW refuses a name that exists, and share mode 0 keeps others from opening the file
    // while it is written.
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 MiB: 2.5
        // MiB takes three writes when each one is complete.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        // A write that succeeds but moves nothing counts as a failure; otherwise the loop would
        // never end.
        ok = WriteFile(handle, bytes.data() + done, chunk, &put, nullptr) && put > 0;
        done += put;
    }
    // The data is flushed before the rename, so the name does not come to stand for content that
    // has not reached the disk.
    ok = ok && FlushFileBuffers(handle);
    // CloseHandle stands first so that it runs even after a failure. The handle has to be closed
    // before the rename or the delete, since it was opened without sharing.
    ok = CloseHandle(handle) && ok;
    // Replaces the name at path; a reparse point there is replaced itself.
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileW(temporary.c_str());
    return ok;
}

bool setSettingsFileAside(const std::wstring &path, const std::wstring &asidePath)
{
    // Copying is not allowed by the flags, so this fails when the two paths lie on different
    // volumes.
    return MoveFileExW(path.c_str(), asidePath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool trayTextIsMarkup()
{
    return false;
}

void onTerminationRequest(void (*)())
{
}

void returnLargeBlocksAtOnce()
{
    // The process heap hands large blocks back to the system by itself.
}

// Nothing to hold here, as the request lives in the thread's state and m_hold stays null. The type
// must still be complete where the destructor is defined, because unique_ptr deletes through it.
struct SleepInhibitor::Hold {
};

// A return of 0 means the call failed; m_heldBy then stays empty, which is also how the destructor
// knows there is nothing to end.
SleepInhibitor::SleepInhibitor(const std::string &, const std::string &)
{
    // The thread's state: the system stays awake as long as it holds.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0)
        m_heldBy = "SetThreadExecutionState";
}

// ES_CONTINUOUS alone clears the earlier request. Requests are not counted, so this ends whatever
// the thread had asked for, not just this object's share.
SleepInhibitor::~SleepInhibitor()
{
    if (!m_heldBy.empty())
        SetThreadExecutionState(ES_CONTINUOUS);
}

} // namespace platform
