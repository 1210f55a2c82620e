// radar.cpp -- the four-beam sweep transition map of wipe_sweep, 285 x 228 bytes stored raw.
// The values are generated at build time into radar.inc; the engine reads the array in place.
#include "plugin_config.h"

#include "alpha.h"

extern "C" const char radarRevision[] = "$Id: radar.cpp,v 1.2 2001/01/22 15:54:37 jkrause Exp $";

extern "C" const uint8_t alphaMap[alphaMapSize] = {
#include "radar.inc"
};
