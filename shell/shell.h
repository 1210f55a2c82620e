// shell.h -- the plug-in shell: binds the embedded effect object on first use, releases it at unload.
#pragma once
#include <stdint.h>

#include "loader.h"
#include "operator.h"

#if defined(_WIN32)
#define SHELL_EXPORT  // exported by ordinal through the module definition file
#else
#define SHELL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// What one plug-in carries: its EffectObject, its ImportBinding table, and the exported
// action function that replaces the object's own in the description list.
struct ShellObject {
    const uint8_t* image;
    uint32_t size;
    const ImportBinding* imports;
    uint32_t importCount;
    OperatorActionFunction action;
};

// The plug-in's exports (exports.cpp).
SHELL_EXPORT OperatorTag* GetOperatorInfo(void);
SHELL_EXPORT int32_t OperatorAction(OperatorMessage* message);

// The exported GetOperatorInfo: once bound, the object's entry's result; otherwise loads and
// binds `object` and returns the description list, or null when the image is refused, a
// block cannot be had or the object has no entry. A failed call leaves nothing taken.
OperatorTag* shellGetOperatorInfo(const ShellObject* object);

// The exported OperatorAction: the object's action function's result, -1 while none is bound.
int32_t shellOperatorAction(OperatorMessage* message);

// The unload handler: decommits the code block, then the data block, and forgets the object.
void shellUnload(void);

// What every symbol number outside the ImportBinding table binds to: takes whatever it is
// given and returns 0.
int32_t shellZeroStub(void);

}  // extern "C"
