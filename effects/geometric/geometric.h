// geometric.h -- the four geometric transitions' effect entries.
#pragma once
#include "operator.h"

// Every entry draws one field of a transition over the fields start .. end into the region of
// the work picture, from the incoming and outgoing pictures (all in the YUV8 layout; none
// owned, the two inputs only read). t is the field's position on the same scale as start and
// end; positions before the start or past the end show the first or the last field. A length
// end - start that is not positive or exceeds 32 bits draws nothing, and so does an empty
// region. The row-ordered paths are taken only where they give the copies' bytes.

extern "C" {

// The flap: option 0 .. 3 is the edge (top, right, bottom, left) the outgoing picture is
// pulled off through; any other option shows the incoming picture alone. 1 when there is no
// length to divide by (nothing drawn), else 0.
int32_t fluppEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                    const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                    int32_t option);

// The thaw: option 0 slides the incoming picture in, any other melts the outgoing one away.
// 1 when there is no length to divide by (nothing drawn), else 0.
int32_t meltEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                   const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                   int32_t option);

// Whether the entry may be given the outgoing picture itself as its work picture for this
// field (non-zero), as the render cycle then does; the arguments are the entry's own. The flap
// draws in the outgoing picture wherever its row-ordered paths can and every sample of its band
// lies on one side of its place; the thaw's slide-in wherever its row-ordered paths can, the
// outgoing picture being its background, which it then leaves as it is.
int32_t fluppEffectInField0(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                            const Yuv8Buffer* outgoing, const Yuv8Region* region, int32_t option);
int32_t meltEffectInField0(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                           const Yuv8Buffer* outgoing, const Yuv8Region* region, int32_t option);
// The thaw's wave at column i of a region W x H at position t, in rows, for the amplitude
// argument r (the rows slid in, or H minus the rows sunk); 0 when W or H is not positive.
int32_t meltWaveOffset(int32_t i, int32_t r, int32_t W, int32_t H, int32_t t);

// The page (turnover) and the pull (stretch), one entry per edge the incoming picture enters
// from; the option has already chosen the entry and is not read.
#define WIPES_GEOMETRIC_ENTRY(name)                                                        \
    void name(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,           \
              const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region, \
              int32_t option)
WIPES_GEOMETRIC_ENTRY(turnoverFromBottom);
WIPES_GEOMETRIC_ENTRY(turnoverFromLeft);
WIPES_GEOMETRIC_ENTRY(turnoverFromTop);
WIPES_GEOMETRIC_ENTRY(turnoverFromRight);
WIPES_GEOMETRIC_ENTRY(stretchFromBottom);
WIPES_GEOMETRIC_ENTRY(stretchFromLeft);
WIPES_GEOMETRIC_ENTRY(stretchFromTop);
WIPES_GEOMETRIC_ENTRY(stretchFromRight);
#undef WIPES_GEOMETRIC_ENTRY

}  // extern "C"
