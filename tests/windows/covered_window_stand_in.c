/* Stands in for the program with a window that another lies on: its own
   window, 800 x 600, shows a picture the run check takes for the triangle
   (a red centre on another colour) but, as a GL window under Wine does,
   gives an all-black picture of itself to PrintWindow (it paints only on
   WM_PAINT). A second window, of the kind a runner's console is, lies on
   top of the whole of it, drawn in one colour throughout. The run check
   must see that the screen there is not the program's, not pass it. */
#include <windows.h>

static LRESULT CALLBACK ownProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT all;
        GetClientRect(window, &all);
        HBRUSH background = CreateSolidBrush(RGB(51, 77, 77));
        FillRect(dc, &all, background);
        DeleteObject(background);
        RECT centre = {all.right / 4, all.bottom / 4, all.right * 3 / 4, all.bottom * 3 / 4};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &centre, red);
        DeleteObject(red);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_PRINTCLIENT || message == WM_ERASEBKGND)
        return 1;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

static HWND makeWindow(const wchar_t* name, WNDPROC proc, HBRUSH brush, DWORD extra, int x, int y,
                       int width, int height)
{
    WNDCLASSW kind = {0};
    kind.lpfnWndProc = proc;
    kind.hInstance = GetModuleHandleW(NULL);
    kind.lpszClassName = name;
    kind.hbrBackground = brush;
    RegisterClassW(&kind);
    HWND window = CreateWindowExW(extra, name, name, WS_POPUP | WS_VISIBLE, x, y, width, height,
                                  NULL, NULL, kind.hInstance, NULL);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

int main(void)
{
    HWND own = makeWindow(L"Brimvale_Shaders", ownProc, NULL, 0, 0, 0, 800, 600);
    RECT client;
    POINT origin = {0, 0};
    GetClientRect(own, &client);
    ClientToScreen(own, &origin);
    /* over the whole client area, on top of every other window */
    makeWindow(L"console", DefWindowProcW, CreateSolidBrush(RGB(12, 12, 12)), WS_EX_TOPMOST,
               origin.x, origin.y, client.right, client.bottom);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
