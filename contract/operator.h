// operator.h -- what a plug-in's effect object and its host exchange: the description list,
// the option record, the action message, the host calls and the effect entry.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "yuv8Alloc.h"

extern "C" {

// Description list tags: 'O' 'P' 'E' in the upper three bytes, a small number below. The host
// tags (opTagHost00, opTagHost01, opTagHost0D) carry values that are fixed in every plug-in and
// mean something to the host alone: the plug-ins never read them, and the reference host gives
// them no meaning either.
enum : uint32_t {
    opTagEnd = 0,                // ends the list; nothing after it is read
    opTagHost00 = 0x4F504500,    // a host tag, value 0
    opTagHost01 = 0x4F504501,    // a host tag, value 0
    opTagAction = 0x4F504503,    // the action function
    opTagOption = 0x4F504504,    // the OperatorOption, in plug-ins that offer one
    opTagHost0D = 0x4F50450D,    // a host tag, value 1
    opTagRevision = 0x4F504510   // the effect module's revision string
};

// The upper three bytes, 'O' 'P' 'E', that every tag but the end tag carries, and their mask.
enum : uint32_t { opTagPrefix = 0x4F504500u, opTagPrefixMask = 0xFFFFFF00u };

// Action codes, the 16-bit value at the start of an OperatorMessage.
enum : uint16_t {
    opActionOpen = 1,
    opActionClose = 2,
    opActionRender = 3
};

struct OperatorMessage {
    uint16_t action;      // action code
    uint8_t unread[6];    // never read by a plug-in
    int32_t length;       // length of the transition, in units of position
    int32_t position;     // 0 at the start of the transition, length at its end
};

typedef int32_t (*OperatorActionFunction)(OperatorMessage* message);

// A tag's value is a number or a pointer, as the tag says.
union OperatorValue {
    int32_t number;
    const void* pointer;
    OperatorActionFunction action;
};

struct OperatorTag {
    uint32_t tag;
    OperatorValue value;
};

// The operator's one user option. The host writes value; the plug-in only reads it.
struct OperatorOption {
    int16_t reserved;        // 0
    int16_t label;           // a number for the host; kind-0 entries continue its numbering
    int32_t listKind;        // 1: entries are the codes 1, 3, 5, 7; 0: entry numbers after label
    const int32_t* entries;  // zero-terminated, one per choice
    int32_t value;           // 0-based index of the selected entry
};

// Host calls, bound by the plug-in's loader (library fxhost: get and put; fxhostcommon: free).
// opGetField gives null when the host has no such field. opPutField takes the record over
// and its result becomes the render's result. opFreeImage takes a record back; result ignored.
Yuv8Image* opGetField(int32_t input, int32_t position);
int32_t opPutField(Yuv8Image* image);
int32_t opFreeImage(Yuv8Image* image);

// The effect object's entry: the description list (the same static list on every call).
OperatorTag* GetOperatorInfo(void);

// Effect entry: (start, end, position, incoming, outgoing, work, region, option) -> 0 when the
// field is rendered. The effect writes only the work picture.
typedef int32_t (*EffectEntry)(int32_t start, int32_t end, int32_t position,
                               const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                               const Yuv8Buffer* work, const Yuv8Region* region, int32_t option);

// The entries chosen by option value (turnover, stretch) have the same arguments and no result.
typedef void (*EffectProcedure)(int32_t start, int32_t end, int32_t position,
                                const Yuv8Buffer* incoming, const Yuv8Buffer* outgoing,
                                const Yuv8Buffer* work, const Yuv8Region* region, int32_t option);

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(OperatorTag) == 8, "OperatorTag is two 32-bit words");
static_assert(sizeof(OperatorOption) == 16 && offsetof(OperatorOption, label) == 2 &&
              offsetof(OperatorOption, listKind) == 4 && offsetof(OperatorOption, entries) == 8 &&
              offsetof(OperatorOption, value) == 12,
              "OperatorOption layout read by the host");
#endif
static_assert(offsetof(OperatorMessage, length) == 8 && offsetof(OperatorMessage, position) == 12,
              "OperatorMessage layout");
