// yuv8copylinedim.h -- resampling copies of one column or row segment onto another of any
// length (nearest-lower sampling), coordinates relative to the region, end points inclusive.
#pragma once
#include "yuv8Alloc.h"

extern "C" {

void yuv8CopyColumnDim(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                       int32_t sx, int32_t sy0, int32_t sy1, int32_t dx, int32_t dy0, int32_t dy1);
void yuv8CopyLineDim(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                     int32_t sx0, int32_t sy, int32_t sx1, int32_t dx0, int32_t dy, int32_t dx1);

}  // extern "C"
