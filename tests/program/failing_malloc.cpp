// failing_malloc.cpp -- a failing allocator for the wipes program, preloaded (LD_PRELOAD) into
// it by the tests: malloc, calloc and realloc are counted from the program's first act in
// main (its mallopt calls) on, and the n-th of them fails.
//   WIPES_TEST_FAIL_ALLOC=n   the call that fails (1 = the first); none when unset
//   WIPES_TEST_ALLOC_LOG=path at a normal exit, the number of calls counted is written there
// Both variables and LD_PRELOAD itself are taken out of the environment at start, so that the
// program's children (ffmpeg) run as they always do. Everything else passes through to glibc.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {

bool failArmed = false;
long failCalls = 0;
long failAt = 0;
char failLog[4096];

// Whether this call is the one to fail; counts it.
bool failNow()
{
    if (!failArmed)
        return false;
    // The program's reading and writing threads allocate too: each call takes a count of its own.
    if (__atomic_add_fetch(&failCalls, 1, __ATOMIC_RELAXED) != failAt)
        return false;
    errno = ENOMEM;
    return true;
}

__attribute__((constructor)) void failStart()
{
    if (const char* at = getenv("WIPES_TEST_FAIL_ALLOC"))
        failAt = atol(at);
    if (const char* log = getenv("WIPES_TEST_ALLOC_LOG"))
        strncpy(failLog, log, sizeof failLog - 1);
    unsetenv("WIPES_TEST_FAIL_ALLOC");
    unsetenv("WIPES_TEST_ALLOC_LOG");
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) void failReport()
{
    failArmed = false;
    if (failLog[0] == 0)
        return;
    if (FILE* out = fopen(failLog, "w")) {
        fprintf(out, "%ld\n", failCalls);
        fclose(out);
    }
}

}  // namespace

extern "C" void* malloc(size_t size)
{
    return failNow() ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    return failNow() ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size)
{
    return failNow() ? nullptr : __libc_realloc(block, size);
}

extern "C" int mallopt(int parameter, int value)
{
    typedef int (*Mallopt)(int, int);
    static Mallopt next = reinterpret_cast<Mallopt>(dlsym(RTLD_NEXT, "mallopt"));
    failArmed = true;
    return next ? next(parameter, value) : 0;
}
