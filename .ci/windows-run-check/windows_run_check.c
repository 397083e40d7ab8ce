/* The Windows job's run of the program, as a learner runs it: started in
   its own folder, its window waited for and photographed, then asked to
   close as its close button asks. It must end with 0, having printed the
   OpenGL version line alone, with the triangle drawn (the window's centre
   is not the background of its corner). Started again in a folder without
   the shaders, it must print the file line, draw the background alone and
   still end with 0 on the close.

   The same source is built by Microsoft's compiler on the job's runners and
   by MinGW-w64 for the Wine checks, which run it against the zip's program.

   Usage: windows_run_check PROGRAM_DIR OUT_DIR
   OUT_DIR gets run-windows.txt (what was checked, and the verdict), what
   each run printed and a screenshot of each run's window (.bmp). */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static FILE* logFile;

static void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
    if (logFile) {
        va_start(args, format);
        vfprintf(logFile, format, args);
        va_end(args);
        fprintf(logFile, "\n");
        fflush(logFile);
    }
}

static int fail(const char* what)
{
    say("FAILED: %s", what);
    return 1;
}

static wchar_t* joined(const wchar_t* folder, const wchar_t* name)
{
    size_t size = wcslen(folder) + wcslen(name) + 2;
    wchar_t* path = malloc(size * sizeof(wchar_t));
    if (!path)
        exit(fail("out of memory"));
    swprintf(path, size, L"%ls\\%ls", folder, name);
    return path;
}

static wchar_t* fullPath(const wchar_t* path)
{
    DWORD size = GetFullPathNameW(path, 0, NULL, NULL);
    wchar_t* full = malloc((size + 1) * sizeof(wchar_t));
    if (!full || !GetFullPathNameW(path, size + 1, full, NULL))
        exit(fail("cannot make a full path"));
    return full;
}

/* The whole of a small file, as bytes with a 0 after them. */
static char* readAll(const wchar_t* path)
{
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return NULL;
    size_t size = 0, capacity = 4096;
    char* text = malloc(capacity);
    size_t got;
    while (text && (got = fread(text + size, 1, capacity - size - 1, file)) > 0) {
        size += got;
        if (size + 1 == capacity)
            text = realloc(text, capacity *= 2);
    }
    fclose(file);
    if (text)
        text[size] = '\0';
    return text;
}

struct Search {
    DWORD process;
    HWND window;
};

static BOOL CALLBACK findWindow(HWND window, LPARAM param)
{
    struct Search* search = (struct Search*)param;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && IsWindowVisible(window)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

/* The window's client area, 32-bit pixels from the top down, and how it
   was taken. */
struct Shot {
    int width, height;
    unsigned char* pixels;
    HBITMAP bitmap;
    const char* how;
};

/* Asks for the window's full content, DirectX and GL drawing too (Windows
   8.1 and later); older headers lack the name. */
#ifndef PW_RENDERFULLCONTENT
#define PW_RENDERFULLCONTENT 0x00000002
#endif

/* The points the check reads: the centre, and just inside the bottom left
   corner, which is background. */
static POINT centreOf(const struct Shot* shot)
{
    POINT p = {shot->width / 2, shot->height / 2};
    return p;
}

static POINT cornerOf(const struct Shot* shot)
{
    POINT p = {2, shot->height - 3};
    return p;
}

/* Whether nothing at all was drawn into the shot: Wine may give a GL
   window's own capture as black. The program always clears to a colour. */
static int blank(const struct Shot* shot)
{
    const unsigned char* p = shot->pixels;
    for (size_t i = 0; i < (size_t)shot->width * shot->height * 4; ++i)
        if (p[i] && i % 4 != 3)
            return 0;
    return 1;
}

/* Whether the window is the one on top at a point of its client area, so
   that the screen shows it there and not a window over it. */
static int onTopAt(HWND window, POINT origin, POINT at)
{
    POINT screen = {origin.x + at.x, origin.y + at.y};
    HWND there = WindowFromPoint(screen);
    return there && GetAncestor(there, GA_ROOT) == GetAncestor(window, GA_ROOT);
}

/* The window's own picture (PrintWindow), which sees it whatever lies on
   top of it, as a runner's console may; where that gives nothing, the
   screen's, once the window is found on top at each point the check
   reads. 0 where neither can be had; `covered` says so of the second. */
static int takeShot(HWND window, struct Shot* shot, int* covered)
{
    RECT client;
    POINT origin = {0, 0};
    *covered = 0;
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return 0;
    shot->width = client.right;
    shot->height = client.bottom;
    if (shot->width <= 0 || shot->height <= 0)
        return 0;
    BITMAPINFO info = {0};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot->width;
    info.bmiHeader.biHeight = -shot->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = NULL;
    shot->bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    shot->pixels = bits;
    int ok = shot->bitmap != NULL;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, shot->bitmap);
        ok = PrintWindow(window, memory, PW_CLIENTONLY | PW_RENDERFULLCONTENT);
        GdiFlush();
        shot->how = "the window's own picture (PrintWindow)";
        if (!ok || blank(shot)) {
            ok = BitBlt(memory, 0, 0, shot->width, shot->height, screen, origin.x, origin.y,
                        SRCCOPY | CAPTUREBLT);
            GdiFlush();
            shot->how = "the screen, the window on top at the points read (PrintWindow gave "
                        "nothing)";
            if (ok && !(onTopAt(window, origin, centreOf(shot)) &&
                        onTopAt(window, origin, cornerOf(shot)))) {
                *covered = 1;
                ok = 0;
            }
        }
        SelectObject(memory, old);
    }
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return ok;
}

static void freeShot(struct Shot* shot)
{
    if (shot->bitmap)
        DeleteObject(shot->bitmap);
    shot->bitmap = NULL;
}

/* A pixel as 0xRRGGBB. */
static unsigned long pixel(const struct Shot* shot, int x, int y)
{
    const unsigned char* p = shot->pixels + ((size_t)y * shot->width + x) * 4;
    return ((unsigned long)p[2] << 16) | ((unsigned long)p[1] << 8) | p[0];
}

static int saveShot(const struct Shot* shot, const wchar_t* path)
{
    FILE* file = _wfopen(path, L"wb");
    if (!file)
        return 0;
    DWORD size = (DWORD)shot->width * shot->height * 4;
    BITMAPFILEHEADER head = {0};
    BITMAPINFOHEADER info = {0};
    head.bfType = 0x4D42; /* "BM" */
    head.bfOffBits = sizeof(head) + sizeof(info);
    head.bfSize = head.bfOffBits + size;
    info.biSize = sizeof(info);
    info.biWidth = shot->width;
    info.biHeight = -shot->height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    int ok = fwrite(&head, sizeof(head), 1, file) == 1 && fwrite(&info, sizeof(info), 1, file) == 1 &&
             fwrite(shot->pixels, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

enum Picture { TRIANGLE, BACKGROUND_ALONE };

/* Whether the shot shows that picture: the centre's colour against the
   colour just inside the bottom left corner, which is background. */
static int shows(const struct Shot* shot, enum Picture picture)
{
    POINT cornerAt = cornerOf(shot), centreAt = centreOf(shot);
    unsigned long corner = pixel(shot, cornerAt.x, cornerAt.y);
    unsigned long centre = pixel(shot, centreAt.x, centreAt.y);
    return picture == TRIANGLE ? centre != corner : centre == corner;
}

struct Run {
    DWORD status;
    char* printed;
};

/* Starts the program in `folder`, what it prints going to OUT_DIR\NAME.txt
   and NAME-errors.txt; photographs its window once it shows `picture` (or,
   for the background alone, once it has drawn for a while), then asks the
   window to close. Returns 0 and says why when any step fails. */
static int runOnce(const wchar_t* program, const wchar_t* folder, const wchar_t* outDir,
                   const wchar_t* name, enum Picture picture, struct Run* run)
{
    wchar_t file[64];
    swprintf(file, 64, L"%ls.txt", name);
    wchar_t* outPath = joined(outDir, file);
    swprintf(file, 64, L"%ls-errors.txt", name);
    wchar_t* errPath = joined(outDir, file);
    SECURITY_ATTRIBUTES inherit = {0};
    inherit.nLength = sizeof(inherit);
    inherit.bInheritHandle = TRUE;
    HANDLE out = CreateFileW(outPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    HANDLE err = CreateFileW(errPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, NULL);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE)
        return !fail("cannot make the files for what the program prints");

    STARTUPINFOW startup = {0};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process;
    size_t size = wcslen(program) + 3;
    wchar_t* commandLine = malloc(size * sizeof(wchar_t));
    if (!commandLine)
        return !fail("out of memory");
    swprintf(commandLine, size, L"\"%ls\"", program);
    DWORD started = GetTickCount();
    BOOL ok = CreateProcessW(program, commandLine, NULL, NULL, TRUE, 0, NULL, folder, &startup,
                             &process);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!ok) {
        say("CreateProcess failed with error %lu", GetLastError());
        return !fail("the program could not be started");
    }

    /* the window: a start that hangs is given two minutes */
    struct Search search = {process.dwProcessId, NULL};
    while (!search.window && GetTickCount() - started < 120000) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &run->status);
            say("it ended by itself with %lu (0x%08lX) before a window showed", run->status,
                run->status);
            return !fail("no window");
        }
        EnumWindows(findWindow, (LPARAM)&search);
    }
    if (!search.window) {
        TerminateProcess(process.hProcess, 1);
        return !fail("no window within 120 s");
    }
    DWORD startTime = GetTickCount() - started;
    say("its window showed after %lu ms", startTime);

    /* what it draws: the triangle as soon as it shows, the background alone
       after as long again as the start took, and never less than a second */
    SetForegroundWindow(search.window);
    DWORD settle = startTime > 1000 ? startTime : 1000;
    DWORD drawing = GetTickCount();
    struct Shot shot = {0};
    int seen = 0;
    for (;;) {
        freeShot(&shot);
        int covered;
        if (!takeShot(search.window, &shot, &covered)) {
            TerminateProcess(process.hProcess, 1);
            return !fail(covered ? "another window lies on its window, and its own picture "
                                   "could not be had"
                                 : "no screenshot of its window could be taken");
        }
        seen = shows(&shot, picture);
        DWORD waited = GetTickCount() - drawing;
        if (picture == TRIANGLE ? seen || waited > settle + 10000 : !seen || waited > settle)
            break;
        Sleep(100);
    }
    swprintf(file, 64, L"%ls.bmp", name);
    wchar_t* shotPath = joined(outDir, file);
    if (!saveShot(&shot, shotPath))
        say("the screenshot could not be saved");
    POINT centreAt = centreOf(&shot), cornerAt = cornerOf(&shot);
    say("its window, from %s: %d x %d, centre 0x%06lX, bottom left corner 0x%06lX", shot.how,
        shot.width, shot.height, pixel(&shot, centreAt.x, centreAt.y),
        pixel(&shot, cornerAt.x, cornerAt.y));
    freeShot(&shot);
    if (!seen) {
        TerminateProcess(process.hProcess, 1);
        return !fail(picture == TRIANGLE ? "the window does not show the triangle"
                                         : "the window shows more than the background");
    }

    /* closed as the close button closes it; a program that has not ended
       after 10 s, or twenty times its start where that is longer, has not
       seen the request */
    PostMessageW(search.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD bound = startTime * 20 > 10000 ? startTime * 20 : 10000;
    if (WaitForSingleObject(process.hProcess, bound) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        say("still running %lu ms after its window was asked to close", bound);
        return !fail("the close was not heard");
    }
    GetExitCodeProcess(process.hProcess, &run->status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    run->printed = readAll(outPath);
    char* errors = readAll(errPath);
    say("exit status after the close: %lu", run->status);
    say("it printed:\n%s", run->printed ? run->printed : "");
    if (errors && *errors)
        say("on standard error:\n%s", errors);
    free(errors);
    if (!run->printed)
        return !fail("what it printed could not be read");
    return 1;
}

/* The length of a first line that is the OpenGL version ("4.5 (Core
   Profile) Mesa 26.2.5", "3.3.0 NVIDIA ..."), with its line end; 0 when the
   first line is not one. */
static size_t versionLineLength(const char* text)
{
    const char* p = text;
    if (*p < '0' || *p > '9')
        return 0;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p != '.' || p[1] < '0' || p[1] > '9')
        return 0;
    const char* end = strchr(p, '\n');
    return end ? (size_t)(end - text) + 1 : 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fprintf(stderr, "Usage: windows_run_check PROGRAM_DIR OUT_DIR\n");
        return 2;
    }
    wchar_t* programDir = fullPath(argv[1]);
    CreateDirectoryW(argv[2], NULL);
    wchar_t* outDir = fullPath(argv[2]);
    wchar_t* logPath = joined(outDir, L"run-windows.txt");
    logFile = _wfopen(logPath, L"w");
    wchar_t* program = joined(programDir, L"Brimvale_Shaders.exe");
    say("%ls", program);
    if (GetFileAttributesW(program) == INVALID_FILE_ATTRIBUTES)
        return fail("no Brimvale_Shaders.exe there");

    say("run 1: started in its own folder");
    struct Run run = {0};
    if (!runOnce(program, programDir, outDir, L"run", TRIANGLE, &run))
        return 1;
    if (run.status != 0)
        return fail("the exit status after the close is not 0");
    size_t version = versionLineLength(run.printed);
    if (!version)
        return fail("the first line is not the OpenGL version");
    if (run.printed[version] != '\0')
        return fail("it printed more than the version line");

    say("run 2: started in a folder without the shaders");
    wchar_t* empty = joined(outDir, L"no shaders here");
    CreateDirectoryW(empty, NULL);
    struct Run bare = {0};
    if (!runOnce(program, empty, outDir, L"run-without-shaders", BACKGROUND_ALONE, &bare))
        return 1;
    if (bare.status != 0)
        return fail("the exit status after the close is not 0");
    version = versionLineLength(bare.printed);
    const char* fileLine = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
    if (!version || strncmp(bare.printed + version, fileLine, strlen(fileLine)) != 0)
        return fail("the version line is not followed by the file line");

    say("passed: ran, showed the triangle, closed with 0, the version line alone; "
        "without the shaders the file line, the background alone and 0");
    return 0;
}
