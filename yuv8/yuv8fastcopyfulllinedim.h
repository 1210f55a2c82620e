// yuv8fastcopyfulllinedim.h -- copies within the processed region: the region, its columns, its rows.
// Column and row numbers are relative to the region's origin.
#pragma once
#include "yuv8Alloc.h"

extern "C" {

void yuv8CopyRegion(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region);
void yuv8CopyRegionColumn(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                          int32_t sx, int32_t dx);
void yuv8CopyRegionRow(const Yuv8Buffer* src, const Yuv8Buffer* dst, const Yuv8Region* region,
                       int32_t sy, int32_t dy);

}  // extern "C"
