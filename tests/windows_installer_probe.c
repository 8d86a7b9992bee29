/* Two small helpers for the installer's test under Wine, built by it with MinGW-w64.
 * As is: prints every visible top-level window and the texts of its controls, in UTF-8,
 * so the test reads what a box says and what its buttons say.
 * With -DRECORD_COMMAND: stands in for icacls.exe in the test's own prefix and appends
 * its command line to C:\icacls.log, so the test sees which rights the installer asks for
 * (Wine's own icacls does nothing). */
#include <windows.h>

#ifdef RECORD_COMMAND
int main(void)
{
    HANDLE log = CreateFileW(L"C:\\icacls.log", FILE_APPEND_DATA, FILE_SHARE_READ, NULL,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log == INVALID_HANDLE_VALUE)
        return 1;
    const wchar_t *line = GetCommandLineW();
    char bytes[8192];
    int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof bytes - 2, NULL, NULL);
    DWORD written;
    if (length > 0) {
        bytes[length - 1] = '\n';
        WriteFile(log, bytes, (DWORD)length, &written, NULL);
    }
    CloseHandle(log);
    return 0;
}
#else
static void put(const wchar_t *text)
{
    char bytes[8192];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    DWORD written;
    if (length > 1)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, (DWORD)(length - 1), &written, NULL);
}

static BOOL CALLBACK child(HWND window, LPARAM unused)
{
    (void)unused;
    wchar_t name[256], text[4096];
    if (!IsWindowVisible(window))
        return TRUE;
    GetClassNameW(window, name, 256);
    GetWindowTextW(window, text, 4096);
    put(L"  ");
    put(name);
    put(L": ");
    put(text);
    put(L"\n");
    return TRUE;
}

static BOOL CALLBACK top(HWND window, LPARAM unused)
{
    (void)unused;
    wchar_t text[4096];
    if (!IsWindowVisible(window))
        return TRUE;
    GetWindowTextW(window, text, 4096);
    put(L"window: ");
    put(text);
    put(L"\n");
    EnumChildWindows(window, child, 0);
    return TRUE;
}

int main(void)
{
    EnumWindows(top, 0);
    return 0;
}
#endif
