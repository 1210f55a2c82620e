// yuv8fastcopyfullline.h -- copies over the whole picture: the image, full columns, full rows.
#pragma once
#include "yuv8Alloc.h"

extern "C" {

void yuv8CopyImage(const Yuv8Buffer* src, const Yuv8Buffer* dst);
void yuv8CopyFullColumn(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sx, int32_t dx);
void yuv8CopyFullRow(const Yuv8Buffer* src, const Yuv8Buffer* dst, int32_t sy, int32_t dy);

}  // extern "C"
