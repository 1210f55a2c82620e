// mainFamilySingle.h -- module main's family of the geometric plug-ins with one effect entry,
// which takes the option value and whose result is checked. Included by main.cpp alone,
// after the option record.
#pragma once
#include "geometric.h"
#include "main.h"

// The effect's own answer (<entry>InField0 in geometric.h) to whether it draws this field in
// field 0 itself.
#define MAIN_IN_FIELD0_OF(entry) MAIN_IN_FIELD0_PASTE(entry, InField0)
#define MAIN_IN_FIELD0_PASTE(entry, suffix) entry##suffix
static bool mainSingleInField0(int32_t option, const OperatorMessage* message,
                               const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                               const Yuv8Region* region)
{
    return MAIN_IN_FIELD0_OF(WIPE_EFFECTS)(0, message->length, message->position, incoming, outgoing,
                                           region, option) != 0;
}

static const MainVariant mainVariant = {nullptr, WIPE_EFFECTS, nullptr, 0, MAIN_OPTION, nullptr,
                                        true, mainSingleInField0};
static void mainOpen(void) {}
static void mainClose(void) {}
