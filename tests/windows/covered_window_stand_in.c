/* Stands in for the program with a window that another program's window
   lies on, as a runner's console may lie on the program's. Its own window
   shows the background alone, and gives a black picture of itself to
   PrintWindow, as a GL window does under Wine. A second copy of it, started
   with "cover", puts a window over the whole of that one and keeps it on
   top: dark, with a light block in its centre, as a console's text would
   be, which read from the screen passes for the triangle. The run check
   must say that the window is covered, not pass it.

   Usage: covered_window_stand_in
          covered_window_stand_in cover X Y WIDTH HEIGHT READY PARENT
   (READY, an event the cover sets once its window shows; PARENT, the
   process whose end ends the cover) */
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* Paints the window in one colour, with a block of another in its centre
   where `centre` is not `outside`. */
static void paint(HWND window, COLORREF outside, COLORREF centre)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT all;
    GetClientRect(window, &all);
    HBRUSH brush = CreateSolidBrush(outside);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    RECT block = {all.right / 4, all.bottom / 4, all.right * 3 / 4, all.bottom * 3 / 4};
    brush = CreateSolidBrush(centre);
    FillRect(dc, &block, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
}

static LRESULT CALLBACK coverProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT) {
        paint(window, RGB(12, 12, 12), RGB(204, 204, 204));
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

static LRESULT CALLBACK ownProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_PAINT:
        paint(window, RGB(51, 77, 77), RGB(51, 77, 77));
        return 0;
    case WM_PRINTCLIENT:
    case WM_ERASEBKGND:
        return 1;
    case WM_WINDOWPOSCHANGING:
        /* raised by the check, it stays under the cover */
        ((WINDOWPOS*)l)->flags |= SWP_NOZORDER;
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

static HWND makeWindow(const wchar_t* name, WNDPROC proc, DWORD extra, int x, int y, int width,
                       int height)
{
    WNDCLASSW kind = {0};
    kind.lpfnWndProc = proc;
    kind.hInstance = GetModuleHandleW(NULL);
    kind.lpszClassName = name;
    RegisterClassW(&kind);
    return CreateWindowExW(extra, name, name, WS_POPUP, x, y, width, height, NULL, NULL,
                           kind.hInstance, NULL);
}

static int cover(wchar_t** argv)
{
    HWND window =
        makeWindow(L"console", coverProc, WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                   _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
    HANDLE ready = (HANDLE)(INT_PTR)_wtoi64(argv[6]);
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)_wtoi(argv[7]));
    if (!window || !parent)
        return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    SetEvent(ready);
    /* until the covered program ends, however it ends */
    for (;;) {
        if (MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
            return 0;
        MSG message;
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 8 && wcscmp(argv[1], L"cover") == 0)
        return cover(argv);

    /* the cover first, so that the check never sees this window bare */
    HWND own = makeWindow(L"Brimvale_Shaders", ownProc, 0, 0, 0, 800, 600);
    if (!own)
        return 1;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE ready = CreateEventW(&inherit, TRUE, FALSE, NULL);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    RECT client;
    POINT origin = {0, 0};
    GetClientRect(own, &client);
    ClientToScreen(own, &origin);
    wchar_t line[2 * MAX_PATH];
    swprintf(line, 2 * MAX_PATH, L"\"%ls\" cover %ld %ld %ld %ld %lld %lu", self, origin.x,
             origin.y, client.right, client.bottom, (long long)(INT_PTR)ready,
             GetCurrentProcessId());
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process;
    if (!ready ||
        !CreateProcessW(self, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process) ||
        WaitForSingleObject(ready, 60000) != WAIT_OBJECT_0)
        return 1;
    ShowWindow(own, SW_SHOWNOACTIVATE);
    UpdateWindow(own);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
