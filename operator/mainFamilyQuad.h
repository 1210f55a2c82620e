// mainFamilyQuad.h -- module main's family of the geometric plug-ins with four effect entries,
// one per direction, chosen by the option value; their results are not checked. Included by
// main.cpp alone, after the option record.
#pragma once
#include "geometric.h"
#include "main.h"

static const EffectProcedure mainEntries[] = {WIPE_EFFECTS};
static const MainVariant mainVariant = {nullptr, nullptr, mainEntries, WIPE_EFFECT_COUNT, MAIN_OPTION,
                                        nullptr};
static void mainOpen(void) {}
static void mainClose(void) {}
