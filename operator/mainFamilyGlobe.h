// mainFamilyGlobe.h -- module main's family of the globe plug-ins: the first-revision alpha
// engine over a packed map, inflated on the open action and released on the close action.
// Included by main.cpp alone, after the option record.
#pragma once
#include "alpha.h"
#include "main.h"
#include "yuv8fastcopyfulllinedim.h"

// A render without an installed map unpacks it first; only a failed unpacking refuses it.
static int32_t mainGlobeReady(void)
{
    return alphaMap != nullptr || sphereUnpack() != nullptr ? 0 : 1;
}
// The first-revision engine writes only the pixels the transition has reached: the work
// picture starts as field 0, or is field 0 itself (the engine reads a pixel before writing it).
static const MainVariant mainVariant = {yuv8CopyRegion, WIPE_EFFECTS, nullptr, 0, nullptr, mainGlobeReady, true};
static void mainOpen(void) { sphereUnpack(); }
static void mainClose(void) { sphereFree(); alphaFreeCache(); }
