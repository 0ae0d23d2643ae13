/* The Windows end-to-end run's payload: a small Windows program standing in
 * for a game's installer. Started, it appends a line to
 * sample-installer-ran.txt beside itself, naming the folder it was started
 * in, and ends. */
#include <windows.h>

static void append_utf8(HANDLE file, const wchar_t* text)
{
    char bytes[4 * MAX_PATH + 64];
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, (int)sizeof bytes, NULL, NULL);
    DWORD written = 0;
    if (size > 1) WriteFile(file, bytes, (DWORD)(size - 1), &written, NULL);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;
    wchar_t marker[MAX_PATH + 32];
    const DWORD length = GetModuleFileNameW(NULL, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    wchar_t* slash = wcsrchr(marker, L'\\');
    if (!slash) return 2;
    lstrcpyW(slash + 1, L"sample-installer-ran.txt");
    wchar_t folder[MAX_PATH + 1];
    if (GetCurrentDirectoryW(MAX_PATH, folder) == 0) return 3;
    HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 4;
    append_utf8(file, L"ran in ");
    append_utf8(file, folder);
    append_utf8(file, L"\r\n");
    CloseHandle(file);
    return 0;
}
