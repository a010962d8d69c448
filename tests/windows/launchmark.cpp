// Stands in for a product's installer in the end-to-end test under Wine: when
// the program launches it, it leaves "launched.txt" beside itself.
#include <windows.h>

#include <string>

int main()
{
    wchar_t buffer[MAX_PATH] = {0};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    std::wstring path(buffer, length);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"launched.txt";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, "launched\n", 9, &written, nullptr);
    CloseHandle(file);
    return 0;
}
