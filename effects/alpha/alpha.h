// alpha.h -- the map-driven transition engine and the transition maps.
#pragma once
#include "isa.h"
#include "operator.h"

extern "C" {

enum { alphaMapWidth = 285, alphaMapHeight = 228, alphaMapSize = alphaMapWidth * alphaMapHeight };

// The transition map read by the engine, 285 x 228 bytes row by row. A constant array in
// the plug-ins that carry their map raw; a pointer set on the open action in the globe plug-ins.
#if ALPHA_MAP_UNPACKED
extern uint8_t* alphaMap;
#else
extern const uint8_t alphaMap[alphaMapSize];
#endif

int32_t alphaTransition(int32_t start, int32_t end, int32_t position, const Yuv8Buffer* incoming,
                        const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                        const Yuv8Region* region, int32_t option);
void alphaFreeCache(void);

// The instruction set of the engine's runs (isa.h): SSE2, or AVX2 where the processor and the
// operating system offer it. The tests set alphaIsaForced to isaSse2 to check that path on any
// machine; isaFind (the default) takes the widest offered.
extern int32_t alphaIsaForced;
// The path the runs take now: isaSse2 or isaAvx2.
int32_t alphaIsa(void);

// Stretches the map over a width x height picture into scaled (width * height bytes, row by
// row), bilinearly; the values are those the engine compares with its threshold. Nothing is
// written for an empty size. It takes column tables from malloc and releases them before it
// returns; without them it computes the same bytes pixel by pixel.
void alphaScaleMap(const uint8_t* map, uint8_t* scaled, int32_t width, int32_t height);

// Globe maps: inflate the packed map on the open action, release it on the close action.
uint8_t* sphereUnpack(void);
void sphereFree(void);

}  // extern "C"
