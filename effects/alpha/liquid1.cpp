// liquid1.cpp -- the marbled liquid transition map of wipe_fluid1, 285 x 228 bytes stored raw.
// The values are generated at build time into liquid1.inc; the engine reads the array in place.
#include "plugin_config.h"

#include "alpha.h"

extern "C" const char liquid1Revision[] = "$Id: liquid1.cpp,v 1.2 2001/01/22 15:54:30 jkrause Exp $";

extern "C" const uint8_t alphaMap[alphaMapSize] = {
#include "liquid1.inc"
};
