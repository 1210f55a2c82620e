// geometricIsa.h -- the instruction set the geometric transitions' fast paths take (isa.h):
// SSE2, or AVX-512 where the processor and the operating system offer it (they have no AVX2
// path); forced by the tests so that each path is checked on every machine that has it.
#pragma once
#include <stdint.h>

#include "isa.h"

// What the tests set to force the SSE2 path (isaSse2), or isaFind. One variable for all
// modules of a program.
inline int32_t geometricIsaForced = isaFind;

// The path to take, isaSse2 or isaAvx512: SSE2 where forced, else the widest offered.
static inline int32_t geometricIsa()
{
    if (geometricIsaForced == isaSse2)
        return isaSse2;
    return isaBest(isaAvx512) == isaAvx512 ? isaAvx512 : isaSse2;
}
