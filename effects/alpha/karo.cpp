// karo.cpp -- the diamond transition map of wipe_diamond, 285 x 228 bytes stored raw.
// The values are generated at build time into karo.inc; the engine reads the array in place.
#include "plugin_config.h"

#include "alpha.h"

extern "C" const char karoRevision[] = "$Id: karo.cpp,v 1.2 2001/01/22 15:54:29 jkrause Exp $";

extern "C" const uint8_t alphaMap[alphaMapSize] = {
#include "karo.inc"
};
