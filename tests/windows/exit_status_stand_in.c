/* Stands in for the program behind the launcher: ends at once with the
   status that BRIMVALE_STAND_IN_STATUS names, as a program that crashed ends
   with 0xC0000005, so the launcher's word on it can be tested. When the file
   that BRIMVALE_STAND_IN_NEEDS names is not in its working directory, it
   ends with 3 instead: it was not started in its own folder. */
#include <stdlib.h>
#include <windows.h>

int main(void)
{
    const char* needs = getenv("BRIMVALE_STAND_IN_NEEDS");
    if (needs && GetFileAttributesA(needs) == INVALID_FILE_ATTRIBUTES)
        ExitProcess(3);
    const char* status = getenv("BRIMVALE_STAND_IN_STATUS");
    ExitProcess(status ? (UINT)strtoul(status, NULL, 0) : 0);
}
