// alpha_test_heap.h -- a counting heap that can fail on demand, for the alpha tests.
//
// The test programs link with -Wl,--wrap=malloc,--wrap=free, so every malloc and free of the
// modules under test (and of a statically linked zlib) comes through here. While a
// HeapWatch exists, calls are counted, new blocks are filled with a pattern (nothing may
// rely on zeroed memory) and remembered until freed; outside a watch the calls pass through.
#pragma once
#include <stddef.h>

enum { heapSizesKept = 8 };

struct HeapWatch {
    HeapWatch();
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // Makes the k-th malloc from now on fail (1 = the next one); 0 fails none.
    void failAt(int k);
    int mallocs() const;  // malloc calls during the watch, failed ones included
    int frees() const;    // free calls with a non-null block during the watch
    // Size asked for by the k-th malloc of the watch (1 = first, up to heapSizesKept), else 0.
    size_t size(int k) const;
};

// Blocks taken during any watch and not freed yet.
int heapLiveBlocks();
