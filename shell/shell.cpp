// shell.cpp -- loader state and the binding of the effect object on the first GetOperatorInfo.
#include "shell.h"

#include <string.h>

#include "platform.h"

typedef OperatorTag* (*ObjectEntry)(void);

// Empty at load; set by the first call that finds the entry, cleared at unload.
static uint8_t* objectText;                // the code block
static uint8_t* objectData;                // the data block
static ObjectEntry objectEntry;            // the object's GetOperatorInfo
static OperatorActionFunction objectAction;  // the object's action function, from its list

int32_t shellZeroStub(void)
{
    return 0;
}

static uint32_t shellAddress(const void* p)
{
    return (uint32_t)(uintptr_t)p;
}

// Takes both blocks and copies the segments in. When the data block cannot be had the code
// block goes back at once, so a later call starts from nothing.
static bool shellTakeBlocks(const LoaderImage* parts)
{
    objectText = (uint8_t*)VirtualAlloc(nullptr, parts->textSize, MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    if (objectText == nullptr)
        return false;
    memcpy(objectText, parts->text, parts->textSize);
    objectData = (uint8_t*)VirtualAlloc(nullptr, parts->dataSize, MEM_COMMIT, PAGE_READWRITE);
    if (objectData == nullptr) {
        shellUnload();
        return false;
    }
    memcpy(objectData, parts->data, parts->dataSize);
    return true;
}

// The list is the object's static data: the redirected entry stays for every later call.
static void shellRedirectAction(OperatorTag* list, OperatorActionFunction action)
{
    for (OperatorTag* t = list; t->tag != opTagEnd; t++) {
        if (t->tag == opTagAction) {
            objectAction = t->value.action;
            t->value.action = action;
        }
    }
}

OperatorTag* shellGetOperatorInfo(const ShellObject* object)
{
    if (objectEntry != nullptr)
        return objectEntry();

    LoaderImage parts;
    if (loaderCheck(object->image, object->size, &parts) != loaderOk)
        return nullptr;
    if (!shellTakeBlocks(&parts))
        return nullptr;

    LoaderPlacement placement = {shellAddress(objectText), shellAddress(objectData), object->imports,
                                 object->importCount, shellAddress((const void*)shellZeroStub)};
    loaderRelocateText(&parts, &placement, objectText);
    DWORD oldProtection;
    VirtualProtect(objectText, parts.textSize, PAGE_EXECUTE, &oldProtection);
    loaderRelocateData(&parts, &placement, objectData);
    uint32_t entry = 0;
    int found = loaderFindEntry(&parts, &entry);
    VirtualLock(objectText, parts.textSize);
    VirtualLock(objectData, parts.dataSize);
    FlushInstructionCache(GetCurrentProcess(), objectText, parts.textSize);
    if (!found) {
        shellUnload();  // give both blocks back, so a retry leaks nothing
        return nullptr;
    }

    objectEntry = (ObjectEntry)(objectText + entry);
    OperatorTag* list = objectEntry();
    if (list != nullptr)
        shellRedirectAction(list, object->action);
    return list;
}

int32_t shellOperatorAction(OperatorMessage* message)
{
    return objectAction != nullptr ? objectAction(message) : -1;
}

void shellUnload(void)
{
    if (objectText != nullptr) {
        VirtualFree(objectText, 0, MEM_DECOMMIT);
        objectText = nullptr;
    }
    if (objectData != nullptr) {
        VirtualFree(objectData, 0, MEM_DECOMMIT);
        objectData = nullptr;
    }
    objectEntry = nullptr;
    objectAction = nullptr;
}
