// sphere2.cpp -- the globe transition map of wipe_globe2: a radial ramp, inverted in
// a checkerboard, carried as a zlib stream and unpacked on the open action.
// The stream is generated at build time into sphere2_packed.inc; the code is in sphere.h.
#include "plugin_config.h"

#include "alpha.h"

extern "C" const char sphere2Revision[] = "$Id: sphere2.cpp,v 1.2 2001/01/22 15:54:40 jkrause Exp $";

extern "C" const uint8_t spherePacked[] = {
#include "sphere2_packed.inc"
};

extern "C" const uint32_t spherePackedSize = sizeof spherePacked;

#include "sphere.h"
