// geometric.h -- the four geometric transitions' effect entries.
#pragma once
#include "operator.h"

extern "C" {

int32_t fluppEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                    const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                    int32_t option);

int32_t meltEffect(int32_t start, int32_t end, int32_t t, const Yuv8Buffer* incoming,
                   const Yuv8Buffer* outgoing, const Yuv8Buffer* work, const Yuv8Region* region,
                   int32_t option);
int32_t meltWaveOffset(int32_t i, int32_t r, int32_t W, int32_t H, int32_t t);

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
