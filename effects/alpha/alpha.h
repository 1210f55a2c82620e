// alpha.h -- the map-driven transition engine and the transition maps.
#pragma once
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

// Globe maps: inflate the packed map on the open action, release it on the close action.
uint8_t* sphereUnpack(void);
void sphereFree(void);

}  // extern "C"
