// Preloaded behind apitrace's GLX wrapper, which answers a dlopen of
// libGL.so.1 with itself but knows nothing of libGLX.so.0, the library that
// GLFW 3.4 and the distributions' GLFW builds load. That load is turned into
// one of libGL.so.1 asked of the wrapper, so the trace sees every call.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

typedef void* (*DlopenFn)(const char*, int);

static DlopenFn dlopenOf(void* handle)
{
    DlopenFn fn;
    void* symbol = dlsym(handle, "dlopen");
    memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

// whether two addresses lie in the same loaded file
static int sameFile(const void* a, const void* b)
{
    Dl_info infoA;
    Dl_info infoB;
    return dladdr(a, &infoA) && dladdr(b, &infoB) && strcmp(infoA.dli_fname, infoB.dli_fname) == 0;
}

static int marker;

void* dlopen(const char* file, int mode)
{
    DlopenFn next = dlopenOf(RTLD_NEXT);
    if (file == NULL || strcmp(file, "libGLX.so.0") != 0)
        return next(file, mode);
    // the process's first dlopen is the wrapper's when it is preloaded ahead
    // of this one (a name here would bind to that first one too)
    DlopenFn first = dlopenOf(RTLD_DEFAULT);
    void* firstAddress;
    memcpy(&firstAddress, &first, sizeof first);
    return sameFile(firstAddress, &marker) ? next("libGL.so.1", mode) : first("libGL.so.1", mode);
}
