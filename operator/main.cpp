// main.cpp -- the operator of one plug-in: description list, option, dispatch, render cycle.
//
// Compiled once per plug-in; plugin_config.h (generated from plugins.table) says which
// effect it calls and what its option offers, and names the header of the plug-in's family
// (mainFamily*.h), which holds the family's render variant and its open and close actions.
#include "plugin_config.h"

#include "main.h"

#include <stdlib.h>

extern "C" const char WIPE_REVISION[];

// ---------------------------------------------------------------------------------------
// Description list and option record: static data read by the host. Only the option's
// value changes, and only the host writes it.

#if WIPE_HAS_OPTION
static const int32_t mainOptionEntries[] = {WIPE_OPTION_ENTRIES, 0};
static OperatorOption mainOption = {0, WIPE_OPTION_LABEL, WIPE_OPTION_KIND, mainOptionEntries, 0};
#define MAIN_OPTION (&mainOption)
#else
#define MAIN_OPTION nullptr
#endif

static OperatorTag mainDescription[] = {
    {opTagHost00, {.number = 0}},
    {opTagHost01, {.number = 0}},
#if WIPE_HAS_OPTION
    {opTagOption, {.pointer = &mainOption}},
#endif
    {opTagAction, {.action = mainAction}},
    {opTagRevision, {.pointer = WIPE_REVISION}},
    {opTagHost0D, {.number = 1}},
    {opTagEnd, {.number = 0}},
};

OperatorTag* GetOperatorInfo(void)
{
    return mainDescription;
}

// ---------------------------------------------------------------------------------------
// The family's variant of the render cycle and of the open and close actions: mainVariant,
// mainOpen and mainClose.

#include WIPE_FAMILY_HEADER

// Only the 16-bit code at the start of the message decides; nothing else is read first.
int32_t mainAction(OperatorMessage* message)
{
    switch (message->action) {
    case opActionOpen:
        mainOpen();
        return 0;
    case opActionClose:
        mainClose();
        return 0;
    case opActionRender:
        return mainRender(message);
    default:
        return 0;
    }
}

int32_t mainRender(OperatorMessage* message)
{
    return mainRenderWith(&mainVariant, message);
}

// ---------------------------------------------------------------------------------------
// The render cycle shared by every family.

// A field the effects can address: positive size, crop rectangle inside the picture.
static bool mainFieldUsable(const Yuv8Image* field)
{
    return field->width > 0 && field->height > 0 && field->cropX >= 0 && field->cropY >= 0 &&
           field->cropWidth >= 0 && field->cropHeight >= 0 &&
           field->cropX + field->cropWidth <= field->width &&
           field->cropY + field->cropHeight <= field->height;
}

// Whether the render can go ahead at all; refusals happen before anything is written.
static bool mainRenderAccepted(const MainVariant* variant, const OperatorMessage* message,
                               int32_t option, const Yuv8Image* field0, const Yuv8Image* field1)
{
    if (message->length <= 0)  // the effects divide by the length
        return false;
    if (!mainFieldUsable(field0) || field1->width <= 0 || field1->height <= 0)
        return false;
    if (field1->width != field0->width || field1->height != field0->height)
        return false;  // the effects address both pictures with the same indices
    if (variant->byOption && (option < 0 || option >= variant->byOptionCount))
        return false;  // no entry would run, leaving the rectangle undefined
    return variant->prepare == nullptr || variant->prepare() == 0;
}

// Runs the effect; false when it reports failure.
static bool mainRunEffect(const MainVariant* variant, const OperatorMessage* message,
                          int32_t option, const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                          const Yuv8Buffer* work, const Yuv8Region* region)
{
    if (variant->byOption) {
        variant->byOption[option](0, message->length, message->position, incoming, outgoing, work,
                                  region, option);
        return true;
    }
    return variant->effect(0, message->length, message->position, incoming, outgoing, work,
                           region, option) == 0;
}

// Whether the copy back into field 0 carries every chroma pair holding a pixel of its crop.
// It carries the pairs of the pixels cropX, cropX + 2, ... of each row, which miss the pair of
// a row's last pixel exactly where the row's first pixel has an odd linear index and the crop
// width is even; with an even picture width every row starts as cropX does.
static bool mainCopyBackCarriesEveryPair(const Yuv8Image* field)
{
    return field->cropWidth % 2 != 0 || (field->cropX % 2 == 0 && field->width % 2 == 0);
}

int32_t mainRenderWith(const MainVariant* variant, const OperatorMessage* message)
{
    Yuv8Image* field0 = opGetField(0, message->position);
    if (field0 == nullptr)
        return -1;
    Yuv8Image* field1 = opGetField(1, message->position);
    if (field1 == nullptr) {
        opFreeImage(field0);
        return -1;
    }
    // The option is read once per render and used for both the check and the call.
    int32_t option = variant->option ? variant->option->value : 0;
    bool accepted = mainRenderAccepted(variant, message, option, field0, field1);
    Yuv8Buffer incoming, outgoing, work;
    Yuv8Region region;
    yuv8BufferFromImage(&incoming, field1);
    yuv8BufferFromImage(&outgoing, field0);
    yuv8BufferFromImage(&work, field0);
    yuv8RegionFromImage(&region, field0);
    // In field 0 itself the render leaves the same bytes as through a work picture: the fill
    // and the copy back carry the same pixels and pairs, and the effect changes only those.
    bool inField0 = accepted && variant->inField0 && mainCopyBackCarriesEveryPair(field0) &&
                    (variant->inField0For == nullptr ||
                     variant->inField0For(option, message, &incoming, &outgoing, &region));
    uint8_t* picture = nullptr;
    if (accepted && !inField0)
        picture = yuv8AllocImage(field0->width, field0->height);
    if (!accepted || (!inField0 && picture == nullptr)) {
        opFreeImage(field1);
        opFreeImage(field0);
        return -1;
    }

    if (!inField0) {
        work.data = picture;
        if (variant->fillWork)
            variant->fillWork(&outgoing, &work, &region);
    }
    bool rendered = mainRunEffect(variant, message, option, &incoming, &outgoing, &work, &region);
    // A failed effect may leave the work picture unwritten: field 0 keeps the host's pixels.
    // An effect that works in field 0 writes nothing when it fails.
    if (!inField0) {
        if (rendered)
            yuv8CopyRegionToImage(&work, field0);
        free(picture);
    }

    opFreeImage(field1);
    if (!rendered) {
        opFreeImage(field0);
        return -1;
    }
    return opPutField(field0);
}
