// alpha_test_heap.cpp -- the counting, failing heap behind HeapWatch (malloc and free wrapped).
#include "alpha_test_heap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Keeps its state in file statics, which HeapWatch resets, arms and reads. During a watch, malloc
// counts the call, may refuse it, then patterns and records the block. Free drops the record even
// after the watch has ended, so the live count carries over from one watch to the next.
extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* block);

enum { heapMaxLive = 256, heapPattern = 0xA5 };

static bool heapWatching = false;
static int heapMallocs = 0, heapFrees = 0, heapFailAt = 0;
static size_t heapSizes[heapSizesKept];
static void* heapLive[heapMaxLive];
static int heapLiveCount = 0;

static void heapRemember(void* block)
{
    if (heapLiveCount == heapMaxLive) {
        fputs("alpha_test_heap: too many live blocks\n", stderr);
        abort();
    }
    heapLive[heapLiveCount++] = block;
}

static void heapForget(void* block)
{
    for (int k = 0; k < heapLiveCount; ++k) {
        if (heapLive[k] == block) {
            // The last entry fills the gap, so order is not kept. A block that was never recorded
            // matches nothing and changes nothing.
            heapLive[k] = heapLive[--heapLiveCount];
            return;
        }
    }
}

extern "C" void* __wrap_malloc(size_t size)
{
    if (!heapWatching)
        return __real_malloc(size);
    ++heapMallocs;
    // Noted before the failure check, so a refused request's size can be read too.
    if (heapMallocs <= heapSizesKept)
        heapSizes[heapMallocs - 1] = size;
    if (heapFailAt != 0 && heapMallocs == heapFailAt)
        return nullptr;
    void* block = __real_malloc(size);
    if (block != nullptr) {
        memset(block, heapPattern, size);
        heapRemember(block);
    }
    return block;
}

extern "C" void __wrap_free(void* block)
{
    if (block != nullptr) {
        if (heapWatching)
            ++heapFrees;
        heapForget(block);
    }
    __real_free(block);
}

HeapWatch::HeapWatch()
{
    heapWatching = true;
    heapMallocs = heapFrees = heapFailAt = 0;
}

HeapWatch::~HeapWatch()
{
    heapWatching = false;
    heapFailAt = 0;
}

void HeapWatch::failAt(int k)
{
    // Turns k into an absolute call number: after 3 mallocs, failAt(1) stores 4. The count passes
    // it once, so one call fails.
    heapFailAt = k == 0 ? 0 : heapMallocs + k;
}

int HeapWatch::mallocs() const { return heapMallocs; }
int HeapWatch::frees() const { return heapFrees; }
size_t HeapWatch::size(int k) const
{
    // The check against heapMallocs hides sizes left by an earlier watch.
    return k >= 1 && k <= heapMallocs && k <= heapSizesKept ? heapSizes[k - 1] : 0;
}

int heapLiveBlocks() { return heapLiveCount; }
