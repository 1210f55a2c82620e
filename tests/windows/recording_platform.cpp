// recording_platform.cpp -- fake_platform.h's counting and refusing over the kernel's own services.
//
// Every block is real memory from VirtualAlloc; "live" means the kernel still reports it as
// committed, so decommitting shows up the way Windows itself sees it.
#include "recording_platform.h"

#include <algorithm>

#include "iat_hook.h"

namespace {

using Alloc = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);
using Protect = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD, PDWORD);
using Lock = BOOL(WINAPI*)(LPVOID, SIZE_T);
using Free = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD);
using Flush = BOOL(WINAPI*)(HANDLE, LPCVOID, SIZE_T);

// Entry points looked up by name in kernel32 instead of called through this program's imports. The
// hooks sit in those imports, so a record function calling VirtualAlloc directly would come back
// to itself.
struct Kernel {
    Alloc alloc;
    Protect protect;
    Lock lock;
    Free free;
    Flush flush;
};

const Kernel& kernel()
{
    static const Kernel k = [] {
        HMODULE k32 = GetModuleHandleA("kernel32.dll");
        auto get = [k32](const char* name) { return reinterpret_cast<void*>(GetProcAddress(k32, name)); };
        return Kernel{reinterpret_cast<Alloc>(get("VirtualAlloc")), reinterpret_cast<Protect>(get("VirtualProtect")),
                      reinterpret_cast<Lock>(get("VirtualLock")), reinterpret_cast<Free>(get("VirtualFree")),
                      reinterpret_cast<Flush>(get("FlushInstructionCache"))};
    }();
    return k;
}

struct State {
    std::vector<fake::Call> calls;
    std::vector<recording::Detail> details;
    std::vector<const void*> blocks;  // every block handed out, committed or not
    int failing = 0;
    int allocations = 0;
    bool installedHere = false;
};

// A function-local static is built on first use, so installedAtStart and hooked calls made before
// main find it ready whatever the initialisation order.
State& state()
{
    static State s;
    return s;
}

// Pushes to both vectors together, which keeps index i of calls and details on the same call. The
// size is cut to 32 bits.
void log(const char* what, const void* block, SIZE_T size, DWORD flags, recording::Detail detail)
{
    state().calls.push_back(fake::Call{what, block, (uint32_t)size, flags});
    state().details.push_back(detail);
}

LPVOID WINAPI recordAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection)
{
    LPVOID p = nullptr;
    // Counts down to a single refusal: with failing = 3 two allocations pass, the third returns
    // null without reaching the kernel, and the counter rests at 0, which refuses nothing.
    if (!(state().failing > 0 && --state().failing == 0))
        p = kernel().alloc(address, size, type, protection);
    if (p != nullptr) {
        state().allocations++;
        std::vector<const void*>& blocks = state().blocks;
        // VirtualAlloc can return an address seen before, for instance after a release; listing it
        // twice would make liveBlocks count one block twice.
        if (std::find(blocks.begin(), blocks.end(), p) == blocks.end())
            blocks.push_back(p);
    }
    // Refused and failed allocations are logged too, with a null block and a false result, but do
    // not count in allocations.
    log("alloc", p, size, protection, {type, nullptr, false, 0, p != nullptr});
    return p;
}

BOOL WINAPI recordProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD old)
{
    BOOL ok = kernel().protect(address, size, protection, old);
    // The old protection is read only when the kernel succeeded and the caller passed a variable;
    // otherwise 0 is logged.
    log("protect", address, size, protection, {0, nullptr, old != nullptr, ok && old ? *old : 0, ok});
    return ok;
}

BOOL WINAPI recordLock(LPVOID address, SIZE_T size)
{
    BOOL ok = kernel().lock(address, size);
    log("lock", address, size, 0, {0, nullptr, false, 0, ok});
    return ok;
}

BOOL WINAPI recordFree(LPVOID address, SIZE_T size, DWORD type)
{
    BOOL ok = kernel().free(address, size, type);
    // The flags slot carries the free type here (MEM_DECOMMIT or MEM_RELEASE), where alloc and
    // protect put the protection.
    log("free", address, size, type, {0, nullptr, false, 0, ok});
    return ok;
}

BOOL WINAPI recordFlush(HANDLE process, LPCVOID address, SIZE_T size)
{
    BOOL ok = kernel().flush(process, address, size);
    log("flush", address, size, 0, {0, process, false, 0, ok});
    return ok;
}

// This program's own shell (tests/shell/shell_test.cpp) runs over the hooks from the start.
const bool installedAtStart = [] {
    // A null name gives the handle of the running program. The outcome is kept in the state
    // because the initialiser itself yields true either way.
    state().installedHere = recording::install(GetModuleHandleA(nullptr));
    return true;
}();

}  // namespace

namespace recording {

const std::vector<Detail>& details() { return state().details; }

bool install(HMODULE module)
{
    bool all = true;
    // &= does not short-circuit, so the remaining services are still hooked when one is not found.
    all &= iatReplace(module, "kernel32.dll", "VirtualAlloc", reinterpret_cast<void*>(recordAlloc)) != nullptr;
    all &= iatReplace(module, "kernel32.dll", "VirtualProtect", reinterpret_cast<void*>(recordProtect)) != nullptr;
    all &= iatReplace(module, "kernel32.dll", "VirtualLock", reinterpret_cast<void*>(recordLock)) != nullptr;
    all &= iatReplace(module, "kernel32.dll", "VirtualFree", reinterpret_cast<void*>(recordFree)) != nullptr;
    all &= iatReplace(module, "kernel32.dll", "FlushInstructionCache", reinterpret_cast<void*>(recordFlush)) !=
           nullptr;
    return all;
}

bool installedHere() { return installedAtStart && state().installedHere; }

}  // namespace recording

namespace fake {

// The block list survives a reset, so liveBlocks still counts blocks from before it; tests compare
// against a count taken earlier.
void reset(int failing)
{
    state().calls.clear();
    state().details.clear();
    state().failing = failing;
    state().allocations = 0;
}

const std::vector<Call>& calls() { return state().calls; }

int liveBlocks()
{
    int live = 0;
    for (const void* b : state().blocks) {
        MEMORY_BASIC_INFORMATION info;
        // Only the page at the block's start is queried. A decommitted block reports MEM_RESERVE
        // and a released one MEM_FREE, so neither counts.
        if (VirtualQuery(b, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT)
            live++;
    }
    return live;
}

int allocations() { return state().allocations; }

}  // namespace fake
