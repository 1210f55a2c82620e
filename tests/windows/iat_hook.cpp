// iat_hook.cpp -- import address table patching over the loaded image's import directory.
#include "iat_hook.h"

#include <stdint.h>
#include <string.h>

// The kernel's own VirtualProtect, not the caller's import of it, which may itself be replaced.
static BOOL protect(void* address, SIZE_T size, DWORD protection, DWORD* old)
{
    using Protect = BOOL(WINAPI*)(void*, SIZE_T, DWORD, DWORD*);
    static Protect real = reinterpret_cast<Protect>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "VirtualProtect")));
    return real(address, size, protection, old);
}

void* iatReplace(HMODULE module, const char* library, const char* function, void* replacement)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; d++) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), library) != 0)
            continue;
        // The lookup table keeps the names; the address table at the same index is what calls use.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                           : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            DWORD old;
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            protect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<DWORD>(replacement);
            protect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return previous;
        }
    }
    return nullptr;
}
