// sphere1.cpp -- the globe transition map of wipe_globe1: a radial ramp, inverted in
// horizontal stripes, carried as a zlib stream and unpacked on the open action.
// The stream is generated at build time into sphere1_packed.inc; the code is in sphere.h.
#include "plugin_config.h"

#include "alpha.h"

extern "C" const char sphere1Revision[] = "$Id: sphere1.cpp,v 1.2 2001/01/22 15:54:39 jkrause Exp $";

extern "C" const uint8_t spherePacked[] = {
#include "sphere1_packed.inc"
};

extern "C" const uint32_t spherePackedSize = sizeof spherePacked;

#include "sphere.h"
