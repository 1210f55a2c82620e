// testplugin.cpp -- small plug-ins for the wipes program's tests: one that keeps the host
// contract, and broken ones that each break one point of it. TESTPLUGIN_FAULT picks which:
//   good              a wipe from the left (option entry 1001: from the right)
//   keeps_record      never gives field 1 back
//   not_redirected    its description list points at an inner action function, not the export
//   null_info         GetOperatorInfo returns null
//   one_export        exports GetOperatorInfo alone
//   fails_at_3        the render at position 3 gives both fields back and answers -1
//   fetch_on_unknown  fetches (and returns) a field on action 4
//   unstable          every render differs from the last
//   writes_outside    writes a pixel of field 0 outside its crop rectangle
//   crash             dereferences null in every render
//   crash_rows_of_16  dereferences null in renders of pictures whose width is a multiple of 16
//   overflow_stack    recurses without end in every render
//   trap              executes a breakpoint (int3) in every render
//   hangs             never returns from a render (built for the frei0r bridge's timeout)
//   prints            writes a line to its standard output at every action (built for the
//                     frei0r worker, whose requests and replies must not mix with it)
// The option has a label no host knows (999, kind 0, entries 1000 and 1001), so that hosts show
// its numbers.
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "operator.h"

#define FAULT(name) (TESTPLUGIN_FAULT_##name + 0)

#if FAULT(one_export)
#define TESTPLUGIN_EXPORT_ACTION 0
#else
#define TESTPLUGIN_EXPORT_ACTION 1
#endif

extern "C" {
OperatorTag* GetOperatorInfo(void);
#if TESTPLUGIN_EXPORT_ACTION
int32_t OperatorAction(OperatorMessage* message);
#endif
}

static const char testRevision[] = "$Id: testplugin.cpp,v 1.1 2024/01/01 00:00:00 tester Exp $";
static const int32_t testEntries[] = {1000, 1001, 0};
static OperatorOption testOption = {0, 999, 0, testEntries, 0};
static int32_t testAction(OperatorMessage* message);

[[maybe_unused]] static OperatorTag testList[] = {
    {opTagHost00, {.number = 0}},
    {opTagHost01, {.number = 0}},
    {opTagOption, {.pointer = &testOption}},
#if FAULT(not_redirected) || !TESTPLUGIN_EXPORT_ACTION
    {opTagAction, {.action = testAction}},
#else
    {opTagAction, {.action = OperatorAction}},
#endif
    {opTagRevision, {.pointer = testRevision}},
    {opTagHost0D, {.number = 1}},
    {opTagEnd, {.number = 0}},
};

OperatorTag* GetOperatorInfo(void)
{
#if FAULT(null_info)
    return nullptr;
#else
    return testList;
#endif
}

#if TESTPLUGIN_EXPORT_ACTION
int32_t OperatorAction(OperatorMessage* message)
{
    return testAction(message);
}
#endif

// Copies the pixel pair at x, x + 1 of row y from one picture to another of the same size.
static void testCopyPair(const Yuv8Image* from, Yuv8Image* to, int32_t x, int32_t y)
{
    const int32_t w = to->width, n = w * to->height, p = y * w + x;
    to->data[p] = from->data[p];
    if (x + 1 < w)
        to->data[p + 1] = from->data[p + 1];
    const int32_t c = yuv8ChromaOffset(n, p);
    to->data[c] = from->data[c];
    to->data[c + yuv8ChromaVOffset] = from->data[c + yuv8ChromaVOffset];
}

// Field 1 replaces field 0 in the pairs left of a boundary that crosses the crop rectangle
// from its left edge (position 0) to its right edge (the length); entry 1001 mirrors it.
static void testWipe(Yuv8Image* out, const Yuv8Image* in, int32_t length, int32_t position)
{
    const int32_t x0 = out->cropX, x1 = out->cropX + out->cropWidth;
    const int32_t edge = out->cropWidth * position / length;
    for (int32_t y = out->cropY; y < out->cropY + out->cropHeight; y++)
        for (int32_t x = x0; x < x1; x += 2) {
            int32_t from = testOption.value == 0 ? x - x0 : x1 - 2 - x;
            if (from < edge)
                testCopyPair(in, out, x, y);
        }
}

#if FAULT(unstable)
static int32_t testRenders = 0;
#endif

#if FAULT(overflow_stack)
// Each call keeps a block on the stack that the optimiser cannot drop; the stack ends long
// before the depth that would end the recursion.
static int32_t testRecurse(int32_t depth)
{
    volatile uint8_t block[4096];
    block[depth % sizeof block] = static_cast<uint8_t>(depth);
    if (depth > (1 << 30))
        return 0;
    return testRecurse(depth + 1) + block[0];
}
#endif

static int32_t testRender(OperatorMessage* m)
{
    Yuv8Image* field0 = opGetField(0, m->position);
    if (field0 == nullptr)
        return -1;
    Yuv8Image* field1 = opGetField(1, m->position);
    if (field1 == nullptr) {
        opFreeImage(field0);
        return -1;
    }
    bool refused = m->length <= 0 || field1->width != field0->width || field1->height != field0->height;
#if FAULT(fails_at_3)
    refused = refused || m->position == 3;
#endif
    if (refused) {
        opFreeImage(field1);
        opFreeImage(field0);
        return -1;
    }
#if FAULT(crash)
    volatile uint8_t* nowhere = nullptr;
    *nowhere = 1;
#endif
#if FAULT(crash_rows_of_16)
    if (field0->width % 16 == 0) {
        volatile uint8_t* nowhere = nullptr;
        *nowhere = 1;
    }
#endif
#if FAULT(overflow_stack)
    if (testRecurse(0) == 0)
        return -1;
#endif
#if FAULT(trap)
    __asm__ volatile("int3");
#endif
#if FAULT(hangs)
    for (;;)
        sleep(60);  // sleep, not pause, which Windows' runtime lacks
#endif
    testWipe(field0, field1, m->length, m->position);
#if FAULT(unstable)
    field0->data[field0->cropY * field0->width + field0->cropX] = static_cast<uint8_t>(16 + testRenders++ % 200);
#endif
#if FAULT(writes_outside)
    field0->data[0] ^= 0xFF;
#endif
#if !FAULT(keeps_record)
    opFreeImage(field1);
#endif
    return opPutField(field0);
}

static int32_t testAction(OperatorMessage* message)
{
#if FAULT(prints)
    static const char line[] = "testplugin: a line on standard output\n";
    if (write(STDOUT_FILENO, line, sizeof line - 1) < 0)
        return -1;
#endif
    switch (message->action) {
    case opActionRender:
        return testRender(message);
#if FAULT(fetch_on_unknown)
    case 4: {
        Yuv8Image* field = opGetField(0, message->position);
        if (field)
            opFreeImage(field);
        return 0;
    }
#endif
    default:
        return 0;
    }
}
