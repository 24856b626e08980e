/* Runs a command in this console, set to code page 850 as in a Western European cmd.exe, and
 * writes what the console then shows (UTF-8, one line a row) to a file: the text a user reads.
 * Usage: console_probe OUT "COMMAND LINE"   (run inside wineconsole) */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    SetConsoleOutputCP(850);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) return 3;
    WaitForSingleObject(pi.hProcess, INFINITE);
    HANDLE con = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con, &info)) return 4;
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 5;
    const SHORT width = info.dwSize.X;
    wchar_t* row = (wchar_t*)malloc(sizeof(wchar_t) * width);
    char* bytes = (char*)malloc(4 * width + 1);
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        COORD at = {0, y};
        ReadConsoleOutputCharacterW(con, row, width, at, &read);
        while (read > 0 && row[read - 1] == L' ') --read;
        const int n = WideCharToMultiByte(CP_UTF8, 0, row, (int)read, bytes, 4 * width, NULL, NULL);
        fwrite(bytes, 1, n, out);
        fputc('\n', out);
    }
    fclose(out);
    return 0;
}
