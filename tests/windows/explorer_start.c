/* Starts a batch file as Explorer's double click starts one, with the
   command line `cmd.exe /c ""FULL PATH" "` through CreateProcessW, and ends
   with its status. Wine's own quoting of the arguments it is given cannot
   pass that form on, so the tests hand this the path alone.
   Usage: explorer_start FILE */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"Usage: explorer_start FILE\n");
        return 2;
    }
    wchar_t path[MAX_PATH];
    if (!GetFullPathNameW(argv[1], MAX_PATH, path, NULL))
        return 2;
    wchar_t commandLine[MAX_PATH + 32];
    swprintf(commandLine, MAX_PATH + 32, L"cmd.exe /c \"\"%ls\" \"", path);
    STARTUPINFOW startup = {0};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fwprintf(stderr, L"explorer_start: CreateProcess failed with %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
