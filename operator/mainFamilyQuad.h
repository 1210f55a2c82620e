// mainFamilyQuad.h -- module main's family of the geometric plug-ins with four effect entries,
// one per direction, chosen by the option value; their results are not checked. Included by
// main.cpp alone, after the option record.
#pragma once
#include "geometric.h"
#include "geometricRows.h"
#include "main.h"

// The entries draw in field 0 itself wherever their row-ordered paths can (geometricInPlace),
// which saves the work picture and the copy back of every field; any other field goes through
// a work picture.
static bool mainQuadInField0(int32_t, const OperatorMessage*, const Yuv8Buffer* incoming,
                             const Yuv8Buffer* outgoing, const Yuv8Region* region)
{
    return geometricInPlace(incoming, outgoing, region);
}

static const EffectProcedure mainEntries[] = {WIPE_EFFECTS};
static const MainVariant mainVariant = {nullptr, nullptr, mainEntries, WIPE_EFFECT_COUNT, MAIN_OPTION,
                                        nullptr, true, mainQuadInField0};
static void mainOpen(void) {}
static void mainClose(void) {}
