// mainFamilySingle.h -- module main's family of the geometric plug-ins with one effect entry,
// which takes the option value and whose result is checked. Included by main.cpp alone,
// after the option record.
#pragma once
#include "geometric.h"
#include "main.h"

static const MainVariant mainVariant = {nullptr, WIPE_EFFECTS, nullptr, 0, MAIN_OPTION, nullptr};
static void mainOpen(void) {}
static void mainClose(void) {}
