// platform_linux.cpp -- the Windows memory services the shell uses, over mmap, mprotect, mlock
// and munmap, and the unload handler that gives the object's blocks back.
//
// Only what the shell relies on is provided: whole blocks taken with MEM_COMMIT at an address
// of the system's choosing and given back whole with MEM_DECOMMIT (or MEM_RELEASE). A block is
// remembered with its size, since munmap needs the size that VirtualFree is not given.
#include <sys/mman.h>
#include <unistd.h>

#include "platform.h"
#include "shell.h"

namespace {

struct Block {
    void* base;
    size_t size;     // rounded up to whole pages
    DWORD protection;
};

// The shell holds two blocks at a time; the rest is headroom.
enum { platformMaxBlocks = 16 };
Block platformBlocks[platformMaxBlocks];

size_t pageRound(size_t size)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (size + page - 1) / page * page;
}

// -1 for protections the shell never asks for.
int protectionBits(DWORD protection)
{
    switch (protection) {
    case PAGE_NOACCESS:
        return PROT_NONE;
    case PAGE_READONLY:
        return PROT_READ;
    case PAGE_READWRITE:
        return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE:  // x86 cannot execute what it cannot read; the object reads its constants
    case PAGE_EXECUTE_READ:
        return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
        return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
        return -1;
    }
}

Block* blockAt(const void* base)
{
    for (Block& b : platformBlocks)
        if (b.base != nullptr && b.base == base)
            return &b;
    return nullptr;
}

Block* freeSlot()
{
    for (Block& b : platformBlocks)
        if (b.base == nullptr)
            return &b;
    return nullptr;
}

// The block that holds [address, address + size).
Block* blockHolding(const void* address, size_t size)
{
    uintptr_t a = (uintptr_t)address;
    for (Block& b : platformBlocks) {
        uintptr_t base = (uintptr_t)b.base;
        if (b.base != nullptr && a >= base && size <= b.size && a - base <= b.size - size)
            return &b;
    }
    return nullptr;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protection)
{
    int prot = protectionBits(protection);
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 || prot < 0)
        return nullptr;
    Block* slot = freeSlot();
    if (slot == nullptr)
        return nullptr;
    size_t rounded = pageRound(size);
    void* p = mmap(nullptr, rounded, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    *slot = Block{p, rounded, protection};
    return p;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD oldProtection)
{
    int prot = protectionBits(protection);
    Block* b = blockHolding(address, size);
    if (b == nullptr || prot < 0 || oldProtection == nullptr)
        return 0;
    // Whole pages from the one holding the first byte to the one holding the last.
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    uintptr_t first = (uintptr_t)address / page * page;
    uintptr_t end = size == 0 ? first : (uintptr_t)address + size;
    if (mprotect((void*)first, pageRound(end - first), prot) != 0)
        return 0;
    *oldProtection = b->protection;
    b->protection = protection;
    return 1;
}

BOOL VirtualLock(LPVOID address, SIZE_T size)
{
    return blockHolding(address, size) != nullptr && mlock(address, size) == 0;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType)
{
    Block* b = blockAt(address);
    if (b == nullptr || size != 0 || (freeType != MEM_DECOMMIT && freeType != MEM_RELEASE))
        return 0;
    munmap(b->base, b->size);
    *b = Block{nullptr, 0, 0};
    return 1;
}

HANDLE GetCurrentProcess(void)
{
    return (HANDLE)(intptr_t)-1;  // the pseudo handle Windows gives, meaning "this process"
}

BOOL FlushInstructionCache(HANDLE, LPCVOID address, SIZE_T size)
{
    // x86 keeps instruction fetch coherent with stores; the builtin states the intent and
    // costs nothing there.
    char* begin = (char*)address;
    __builtin___clear_cache(begin, begin + size);
    return 1;
}

// Runs when the library leaves the process (dlclose or exit), as DLL_PROCESS_DETACH does on
// Windows.
__attribute__((destructor)) static void platformDetach(void)
{
    shellUnload();
}
