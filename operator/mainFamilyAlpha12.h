// mainFamilyAlpha12.h -- module main's family of the raw-map plug-ins on the second-revision
// alpha engine, whose option value (normal or reversed order) reaches the engine. Included by
// main.cpp alone, after the option record.
#pragma once
#include "alpha.h"
#include "main.h"

// The second-revision engine writes every pixel of the rectangle, in field 0 itself where it can
// (it reads a pixel before writing it).
static const MainVariant mainVariant = {nullptr, WIPE_EFFECTS, nullptr, 0, MAIN_OPTION, nullptr, true};
static void mainOpen(void) {}
static void mainClose(void) { alphaFreeCache(); }
