/* Stands in for the program behind the launcher: ends at once with the
   status that BRIMVALE_STAND_IN_STATUS names, as a program that crashed ends
   with 0xC0000005, so the launcher's word on it can be tested. */
#include <stdlib.h>
#include <windows.h>

int main(void)
{
    const char* status = getenv("BRIMVALE_STAND_IN_STATUS");
    ExitProcess(status ? (UINT)strtoul(status, NULL, 0) : 0);
}
