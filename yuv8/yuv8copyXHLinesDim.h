// yuv8copyXHLinesDim.h -- counted copies of whole rows and of row parts, relative to the region.
#pragma once
#include "yuv8Alloc.h"

extern "C" {

void yuv8CopyRowsDim(int32_t count, const Yuv8Buffer* src, int32_t sy, const Yuv8Buffer* dst,
                     int32_t dy, const Yuv8Region* region);
void yuv8CopyRowPartDim(int32_t count, const Yuv8Buffer* src, int32_t sx, int32_t sy,
                        const Yuv8Buffer* dst, int32_t dx, int32_t dy, const Yuv8Region* region);

}  // extern "C"
