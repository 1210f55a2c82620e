// mainFamilyAlpha11.h -- module main's family of the raw-map plug-ins on the first-revision
// alpha engine, which offer no option. Included by main.cpp alone, after the option record.
#pragma once
#include "alpha.h"
#include "main.h"
#include "yuv8fastcopyfulllinedim.h"

// The first-revision engine writes only the pixels the transition has reached: the work
// picture starts as field 0, or is field 0 itself (the engine reads a pixel before writing it).
static const MainVariant mainVariant = {yuv8CopyRegion, WIPE_EFFECTS, nullptr, 0, nullptr, nullptr, true};
static void mainOpen(void) {}
static void mainClose(void) { alphaFreeCache(); }
