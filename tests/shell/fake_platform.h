// fake_platform.h -- a stand-in for the system's memory services that counts blocks, logs every
// call and refuses the n-th allocation on request. Blocks are real memory (mmap), so an
// object loaded into them runs.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace fake {

struct Call {
    std::string what;  // "alloc", "protect", "lock", "flush", "free"
    const void* block;
    uint32_t size;
    uint32_t flags;    // allocation or new protection, free type
};

// Forgets the log, and refuses the allocation numbered `failing` (1 = the next one; 0: none).
void reset(int failing = 0);
const std::vector<Call>& calls();
int liveBlocks();
int allocations();  // taken since the last reset

}  // namespace fake
