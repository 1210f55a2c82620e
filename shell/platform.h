// platform.h -- the memory services the shell takes its two blocks from, by their Windows names.
//
// On Windows they are the kernel's own. Elsewhere platform_<system>.cpp provides the subset
// the shell uses, with the same flags and meaning:
//   VirtualAlloc(nullptr, size, MEM_COMMIT, protection)   a fresh block, or null;
//   VirtualProtect(block, size, protection, &old)          change the block's access;
//   VirtualLock(block, size)                               keep the block resident;
//   VirtualFree(block, 0, MEM_DECOMMIT)                    give the whole block back;
//   FlushInstructionCache(GetCurrentProcess(), block, size).
// Execute access stays readable, as on x86 Windows: the object keeps constants in its code.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef int BOOL;
typedef uint32_t DWORD;
typedef DWORD* PDWORD;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;

enum : DWORD {
    MEM_COMMIT = 0x00001000,
    MEM_RESERVE = 0x00002000,
    MEM_DECOMMIT = 0x00004000,
    MEM_RELEASE = 0x00008000
};

enum : DWORD {
    PAGE_NOACCESS = 0x01,
    PAGE_READONLY = 0x02,
    PAGE_READWRITE = 0x04,
    PAGE_EXECUTE = 0x10,
    PAGE_EXECUTE_READ = 0x20,
    PAGE_EXECUTE_READWRITE = 0x40
};

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protection);
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD oldProtection);
BOOL VirtualLock(LPVOID address, SIZE_T size);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
HANDLE GetCurrentProcess(void);
BOOL FlushInstructionCache(HANDLE process, LPCVOID address, SIZE_T size);

}  // extern "C"
#endif
