// fake_platform.cpp -- counting, logging, failure-injecting memory services for the shell's tests.
#include "fake_platform.h"

#include <sys/mman.h>

#include <map>

#include "platform.h"

namespace fake {
namespace {

// Implements the memory services over mmap and keeps one shared record of what was asked and what
// is still held. Each allocation, protection, lock, flush and free is logged before it is carried
// out, so refused requests show up too. A successful allocation enters the block map, which
// VirtualFree consults and empties. reset() starts a new log and arms the failure countdown, so it
// belongs before the calls a test wants to examine.
struct State {
    std::vector<Call> calls;
    std::map<const void*, size_t> blocks;
    int failing = 0;
    int allocations = 0;
};

State& state()
{
    static State s;
    return s;
}

int prot(DWORD protection)
{
    switch (protection) {
    case PAGE_READWRITE:
        return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE:
        return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
        return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
        return PROT_NONE;
    }
}

}  // namespace

void reset(int failing)
{
    // The block map is left alone, so liveBlocks() still counts blocks taken before the reset.
    state().calls.clear();
    state().failing = failing;
    state().allocations = 0;
}

const std::vector<Call>& calls() { return state().calls; }
int liveBlocks() { return (int)state().blocks.size(); }
int allocations() { return state().allocations; }

}  // namespace fake

using fake::state;

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection)
{
    state().calls.push_back({"alloc", nullptr, (uint32_t)size, protection});
    if (address != nullptr || type != MEM_COMMIT || size == 0)
        return nullptr;
    // With failing at 2, the first valid request lowers it to 1 and succeeds, the second reaches 0
    // and is refused, and later ones succeed again. Requests rejected above do not count.
    if (state().failing > 0 && --state().failing == 0)
        return nullptr;
    void* p = mmap(nullptr, size, fake::prot(protection), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    state().blocks[p] = size;
    state().allocations++;
    state().calls.back().block = p;
    return p;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD old)
{
    state().calls.push_back({"protect", address, (uint32_t)size, protection});
    *old = PAGE_EXECUTE_READWRITE;
    return mprotect(address, size, fake::prot(protection)) == 0;
}

BOOL VirtualLock(LPVOID address, SIZE_T size)
{
    state().calls.push_back({"lock", address, (uint32_t)size, 0});
    return 1;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type)
{
    state().calls.push_back({"free", address, (uint32_t)size, type});
    auto b = state().blocks.find(address);
    if (b == state().blocks.end())
        return 0;
    // munmap needs the real length, which comes from the map because the caller may pass a size of
    // 0.
    munmap(address, b->second);
    state().blocks.erase(b);
    return 1;
}

HANDLE GetCurrentProcess(void)
{
    return (HANDLE)(intptr_t)-1;
}

BOOL FlushInstructionCache(HANDLE, LPCVOID address, SIZE_T size)
{
    state().calls.push_back({"flush", address, (uint32_t)size, 0});
    return 1;
}
