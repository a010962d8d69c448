// The Win32 half of the platform layer on a Win32 system (Wine in our runs):
// what only such a system can answer. One line per check.
//
//   platformtest.exe --tag PROCESS ID CODE SERVER --version HEX [--system]
//
// --tag gives the fields the tag writer put into this copy (empty strings for
// an untagged copy), --version the value the system should report for the
// version it pretends to be, --system adds the folder, disk and processor
// checks that do not depend on the copy. Every copy also checks that the
// program's resource script (icon and version) is in it next to the tag.
#include "core/order/ordertagwindow.h"
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int passedChecks = 0;
int failedChecks = 0;

void check(bool ok, const std::string &what, const std::string &detail)
{
    ++(ok ? passedChecks : failedChecks);
    std::printf("%s %s: %s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.c_str());
    std::fflush(stdout);
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string quoted(const std::wstring &text)
{
    return "\"" + utf8(text) + "\"";
}

std::string hex(unsigned long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%lx", value);
    return buffer;
}

// Positions in the KnownFolder table that the program asks for.
constexpr int Downloads = 3;
constexpr int InternetCache = 5;
constexpr int FolderCount = 23;
constexpr int XpVersion = 0x30;

void checkTag(const std::string &process, const std::string &id, const std::string &code,
              const std::string &server)
{
    const auto *image = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
    std::uint32_t peOffset = 0;
    std::memcpy(&peOffset, image + 0x3c, sizeof(peOffset));
    const bool header = image[0] == 'M' && image[1] == 'Z' && std::memcmp(image + peOffset, "PE\0\0", 4) == 0;
    check(header, "DOS and PE headers in the image", "MZ at the image base, PE header at " + hex(peOffset));

    const OrderTagFields tag = parseOrderTagWindow(platform::tagWindow(), platform::TagWindowSize);
    const std::string read = tag.process + "|" + tag.id + "|" + tag.code + "|" + tag.server;
    const std::string expected = process + "|" + id + "|" + code + "|" + server;
    check(read == expected, "tag window at image base + 64",
          "read " + read + (read == expected ? "" : ", expected " + expected));
}

// What Explorer shows from the program's resource script, read back from
// this copy: a tag written into the DOS stub must leave it readable.
void checkResources()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = length ? GetFileVersionInfoSizeW(path, &ignored) : 0;
    std::string product, version;
    if (size) {
        std::string block(size, '\0');
        void *value = nullptr;
        UINT valueLength = 0;
        if (GetFileVersionInfoW(path, 0, size, &block[0])) {
            if (VerQueryValueW(&block[0], L"\\StringFileInfo\\040904b0\\ProductName", &value, &valueLength))
                product = utf8(static_cast<const wchar_t *>(value));
            if (VerQueryValueW(&block[0], L"\\StringFileInfo\\040904b0\\FileVersion", &value, &valueLength))
                version = utf8(static_cast<const wchar_t *>(value));
        }
    }
    check(product == "Orvane Download Manager" && version == ORVANE_RC_VERSION, "version resource",
          "product \"" + product + "\", version \"" + version + "\", expected " ORVANE_RC_VERSION);

    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    check(icon != nullptr, "program icon", icon ? "icon 1 loads" : "icon 1 is missing");
}

void checkVersion(int expected)
{
    const int version = platform::windowsVersion();
    check(version == expected, "windowsVersion", hex(static_cast<unsigned long>(version)) + ", expected "
                                                     + hex(static_cast<unsigned long>(expected)));
}

// The build the kernel reports, inside [low, high). Whether it is a server is
// only shown: Wine's Windows 7 says it is one.
void checkBuild(unsigned long low, unsigned long high)
{
    const platform::WindowsBuild build = platform::windowsBuild();
    check(build.build >= low && build.build < high, "windowsBuild",
          "build " + std::to_string(build.build) + (build.server ? " (server)" : " (client)") + ", expected "
              + std::to_string(low) + " to below " + std::to_string(high));
}

std::wstring shellKnownFolder(const KNOWNFOLDERID &id)
{
    PWSTR buffer = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &buffer)) && buffer)
        path = buffer;
    CoTaskMemFree(buffer);
    return path;
}

std::wstring shellFolder(int csidl)
{
    wchar_t buffer[MAX_PATH] = {0};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return std::wstring();
    return buffer;
}

void checkKnownFolders(int version)
{
    // The manager route must land on the folders the shell names for these ids.
    const std::wstring downloads = platform::knownFolderPath(Downloads, version);
    const std::wstring shellDownloads = shellKnownFolder(FOLDERID_Downloads);
    check(!downloads.empty() && downloads == shellDownloads, "knownFolderPath(Downloads) through the manager",
          quoted(downloads) + (downloads == shellDownloads ? "" : ", the shell says " + quoted(shellDownloads)));

    const std::wstring cache = platform::knownFolderPath(InternetCache, version);
    const std::wstring shellCache = shellKnownFolder(FOLDERID_InternetCache);
    check(!cache.empty() && cache == shellCache, "knownFolderPath(InternetCache) through the manager",
          quoted(cache) + (cache == shellCache ? "" : ", the shell says " + quoted(shellCache)));

    // Before Vista: the documents folder (CSIDL_PERSONAL, 0x05) with "\Downloads"
    // behind it, and the temporary internet files (CSIDL_INTERNET_CACHE, 0x20).
    const std::wstring documents = shellFolder(0x05);
    const std::wstring oldDownloads = platform::knownFolderPath(Downloads, XpVersion);
    check(!documents.empty() && oldDownloads == documents + L"\\Downloads",
          "knownFolderPath(Downloads) before Vista (SHGetFolderPathW)",
          quoted(oldDownloads) + ", documents folder " + quoted(documents));

    const std::wstring oldCache = platform::knownFolderPath(InternetCache, XpVersion);
    const std::wstring csidlCache = shellFolder(0x20);
    check(!oldCache.empty() && oldCache == csidlCache, "knownFolderPath(InternetCache) before Vista (SHGetFolderPathW)",
          quoted(oldCache) + (oldCache == csidlCache ? "" : ", the shell says " + quoted(csidlCache)));

    const bool outside = platform::knownFolderPath(FolderCount, version).empty()
        && platform::knownFolderPath(-1, XpVersion).empty();
    check(outside, "knownFolderPath outside the table", outside ? "empty" : "not empty");
}

void checkFreeSpace()
{
    // The program asks for the root of the drive in the form C:/.
    wchar_t drive[8] = L"C:";
    GetEnvironmentVariableW(L"SystemDrive", drive, 8);
    const std::wstring root = std::wstring(drive) + L"/";
    const std::int64_t free = platform::freeSpace(root);
    ULARGE_INTEGER available = {}, total = {}, totalFree = {};
    const bool asked = GetDiskFreeSpaceExW(root.c_str(), &available, &total, &totalFree);
    // Another build may write meanwhile: near the caller's share, not the drive's size.
    const std::int64_t expected = static_cast<std::int64_t>(available.QuadPart);
    const std::int64_t slack = 256ll << 20;
    const bool ok = asked && free > 0 && free > expected - slack && free < expected + slack;
    check(ok, "freeSpace of the system drive " + quoted(root),
          std::to_string(free) + " bytes" + (asked ? ", the system says " + std::to_string(expected) : ""));

    const DWORD drives = GetLogicalDrives();
    wchar_t letter = L'Q';
    while (letter <= L'Y' && (drives & (1u << (letter - L'A'))))
        ++letter;
    const std::wstring missing = std::wstring(1, letter) + L":/";
    const std::int64_t none = platform::freeSpace(missing);
    check(none == -1, "freeSpace of a drive that does not exist " + quoted(missing), std::to_string(none));
}

void checkProcessor()
{
    // This is a 64-bit process: the processor has long mode.
    check(platform::cpuHasLongMode(), "cpuHasLongMode (CPUID 0x80000001, EDX bit 29)", "true");
}

// The thread's execution state, as the next call reports it (the call puts
// back what it read).
EXECUTION_STATE threadState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state);
    return state;
}

void checkSleepInhibitor()
{
    SetThreadExecutionState(ES_CONTINUOUS);
    const EXECUTION_STATE asked = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
    EXECUTION_STATE held = 0;
    std::string by;
    {
        platform::SleepInhibitor inhibitor("platformtest", "checking");
        by = inhibitor.heldBy();
        held = threadState() & asked;
    }
    const EXECUTION_STATE after = threadState() & asked;
    check(by == "SetThreadExecutionState" && held == asked && after == ES_CONTINUOUS,
          "SleepInhibitor: ES_CONTINUOUS | ES_SYSTEM_REQUIRED while held, ES_CONTINUOUS after",
          "held by " + (by.empty() ? std::string("nothing") : by) + ", " + hex(held) + " then " + hex(after));
}

HWND makeWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvanePlatformTest";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"Orvane platform test", WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr, windowClass.hInstance,
                           nullptr);
}

void checkTaskbar(int version)
{
    // The shell's documented ids, written out: the layer takes them from headers.
    const CLSID documentedClass = {0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
    const IID documentedInterface = {0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};
    check(IsEqualGUID(CLSID_TaskbarList, documentedClass) && IsEqualGUID(IID_ITaskbarList3, documentedInterface),
          "taskbar list ids", "CLSID_TaskbarList {56FDF344-FD6D-11D0-958A-006097C9A090}, "
                              "IID_ITaskbarList3 {EA1AFB91-9E28-4B86-90E9-9E9F8A5EEFAF}");

    const HWND window = makeWindow();
    check(window != nullptr, "a plain Win32 window", window ? "created" : "CreateWindowExW failed");
    if (!window)
        return;

    // What the system offers, asked the way the layer should ask; its answers
    // to the same calls are what the layer must pass on.
    ITaskbarList3 *list = nullptr;
    const HRESULT created = CoCreateInstance(documentedClass, nullptr, CLSCTX_INPROC_SERVER, documentedInterface,
                                             reinterpret_cast<void **>(&list));
    const bool offered = SUCCEEDED(created) && list && SUCCEEDED(list->HrInit());
    const bool windows7 = version >= 0x90;
    std::printf("     the system's taskbar list: CoCreateInstance %s, %s\n",
                hex(static_cast<unsigned long>(created)).c_str(), offered ? "usable" : "not usable");

    platform::TaskbarProgress progress(reinterpret_cast<std::uintptr_t>(window));
    check(progress.usable() == (windows7 && offered), "TaskbarProgress usable",
          std::string(progress.usable() ? "yes" : "no") + (windows7 ? " (Windows 7 or later" : " (before Windows 7")
              + (offered ? ", list offered)" : ", no list offered)"));

    progress.setValue(3, 10);
    progress.setValue(0xffffffffull, 0xffffffffull);
    const bool paused = progress.setState(platform::TaskbarProgress::Paused);
    const bool error = progress.setState(platform::TaskbarProgress::Error);
    bool expectPaused = false, expectError = false;
    if (progress.usable()) {
        expectPaused = SUCCEEDED(list->SetProgressState(window, TBPF_PAUSED));
        expectError = SUCCEEDED(list->SetProgressState(window, TBPF_ERROR));
    }
    check(paused == expectPaused && error == expectError, "TaskbarProgress setValue, setState(TBPF_PAUSED), setState(TBPF_ERROR)",
          std::string("values set; paused ") + (paused ? "true" : "false") + ", error " + (error ? "true" : "false")
              + (progress.usable() ? ", as the system answers" : ", as an unusable object answers"));

    if (list)
        list->Release();
    DestroyWindow(window);
}

int usage()
{
    std::fputs("usage: platformtest.exe --tag PROCESS ID CODE SERVER --version HEX [--builds LOW HIGH] [--system]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const char *tag[4] = {nullptr, nullptr, nullptr, nullptr};
    long version = -1;
    unsigned long buildLow = 0, buildHigh = 0;
    bool system = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tag") == 0 && i + 4 < argc) {
            for (int field = 0; field < 4; ++field)
                tag[field] = argv[++i];
        } else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
            version = std::strtol(argv[++i], nullptr, 0);
        } else if (std::strcmp(argv[i], "--builds") == 0 && i + 2 < argc) {
            buildLow = std::strtoul(argv[++i], nullptr, 0);
            buildHigh = std::strtoul(argv[++i], nullptr, 0);
        } else if (std::strcmp(argv[i], "--system") == 0) {
            system = true;
        } else {
            return usage();
        }
    }
    if (!tag[0] || version < 0)
        return usage();

    // The GUI thread of the program runs in a single-threaded apartment.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::puts("FAIL COM: CoInitializeEx failed");
        return 1;
    }

    checkTag(tag[0], tag[1], tag[2], tag[3]);
    checkResources();
    checkVersion(static_cast<int>(version));
    if (buildHigh > 0)
        checkBuild(buildLow, buildHigh);
    if (system) {
        checkProcessor();
        checkKnownFolders(static_cast<int>(version));
        checkFreeSpace();
        checkSleepInhibitor();
    }
    checkTaskbar(static_cast<int>(version));

    CoUninitialize();
    std::printf("platformtest: %d checks, %d failed\n", passedChecks + failedChecks, failedChecks);
    return failedChecks == 0 ? 0 : 1;
}
