// yuv8Crop.h -- pixel writes limited to the nominal BT.601 range (luma 16..235, chroma 16..240).
// "Crop" here means limiting values, not cutting a rectangle.
#pragma once
#include "yuv8fastcopyline.h"

extern "C" {

// A limiting table: entry i is the byte value i limited to the table's range.
struct Yuv8CropTable {
    uint8_t entry[256];
    constexpr uint8_t operator[](int32_t i) const { return entry[i]; }
};

extern const Yuv8CropTable yuv8CropLuma;    // i clamped to 16..235
extern const Yuv8CropTable yuv8CropChroma;  // i clamped to 16..240

void yuv8CopyPixelCrop(const Yuv8Buffer* src, int32_t sp, const Yuv8Buffer* dst, int32_t dp);
void yuv8PutPixelCrop(const Yuv8Buffer* picture, int32_t p, const Yuv8Pixel* pixel);
void yuv8PutLumaCrop(const Yuv8Buffer* picture, int32_t p, int32_t value);
void yuv8PutChromaCrop(const Yuv8Buffer* picture, int32_t p, const Yuv8Pixel* pixel);

}  // extern "C"
