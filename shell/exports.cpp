// exports.cpp -- the plug-in's two exports, over the shell and the plug-in's embedded object.
#include "binding.h"
#include "shell.h"

// The image, generated from the plug-in's converted effect object.
extern "C" const uint8_t EffectObject[];
extern "C" const uint32_t EffectObjectSize;

OperatorTag* GetOperatorInfo(void)
{
    const ShellObject object = {EffectObject, EffectObjectSize, bindingImports, bindingImportCount,
                                OperatorAction};
    return shellGetOperatorInfo(&object);
}

int32_t OperatorAction(OperatorMessage* message)
{
    return shellOperatorAction(message);
}
