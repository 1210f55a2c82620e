// liquid2.cpp -- the rippling liquid transition map of wipe_fluid2, 285 x 228 bytes stored raw.
// The values are generated at build time into liquid2.inc; the engine reads the array in place.
#include "plugin_config.h"

#include "alpha.h"

extern "C" const char liquid2Revision[] = "$Id: liquid2.cpp,v 1.2 2001/01/22 15:54:31 jkrause Exp $";

extern "C" const uint8_t alphaMap[alphaMapSize] = {
#include "liquid2.inc"
};
