// mapgenMaps.h -- the builders of the individual map families, called through mapgenBuild.
#pragma once
#include <cstdint>

void mapgenLiquid1(uint8_t* out);
void mapgenLiquid2(uint8_t* out);
void mapgenKaro(uint8_t* out);
void mapgenRadar(uint8_t* out);
void mapgenSphere1(uint8_t* out);
void mapgenSphere2(uint8_t* out);
