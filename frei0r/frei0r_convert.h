// frei0r_convert.h -- the frei0r module's picture conversions: the editor's RGBA frames to
// the plug-ins' YUV8 pictures and back.
//
// Y'CbCr is limited range (luma 16 .. 235, chroma 16 .. 240) with the BT.601 matrix for frames
// narrower than 1280 pixels and BT.709 from 1280 on, as video of those sizes is coded.
//
// Chroma is co-sited with the even pixel of each pair, as 4:2:2 video (BT.601, BT.709, and so
// the clips the wipes program reads) sites it: on the way in, a pair's chroma is the even
// pixel's own; on the way out the even pixel takes its pair's chroma as it is and the odd pixel
// the mean of its pair's and the next pair's (the last pair's own at the right edge). A picture
// that came from YUV therefore goes through RGBA and back with every sample within 1 of where
// it started (the RGBA bytes round each channel by at most half a step; Convert.RoundTripWithinOne
// in the tests) where its colours lie inside the RGB cube; only colours outside it are clipped.
//
// RGBA8888 is frei0r's byte order: R, G, B, A at increasing addresses.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum class ConvertMatrix { bt601, bt709 };

// Frames of this width and wider are taken as BT.709.
enum { convertBt709Width = 1280 };

// The matrix for frames of width.
ConvertMatrix convertMatrixFor(int32_t width);

// The width of the YUV8 picture for a frame of width pixels: even, as the plug-ins need whole
// pixel pairs; an odd width gets one more column repeating its last.
int32_t convertPaddedWidth(int32_t width);

// The vector paths of the conversions, one per instruction set (isa.h), each compiled for its
// group; every path writes the same bytes. convertPathRuns says whether this processor and its
// operating system offer a path's whole group.
enum class ConvertPath { sse2, avx2, avx512 };
bool convertPathRuns(ConvertPath path);
// The widest path this processor runs.
ConvertPath convertFastestPath();

// Writes the frame rgba (width x height, tightly packed) into yuv8, a YUV8 picture of
// convertPaddedWidth(width) x height, and, when alpha is not null, the frame's alpha into
// alpha, one byte per pixel (width x height), in the same pass.
void convertRgbaToYuv8(const uint8_t* rgba, int32_t width, int32_t height, ConvertMatrix m, uint8_t* yuv8,
                       uint8_t* alpha = nullptr, ConvertPath path = convertFastestPath());

// Writes the YUV8 picture yuv8 (convertPaddedWidth(width) x height) into rgba, width x height,
// dropping a padding column; each pixel's alpha is the one of the same pixel in alpha (one byte
// per pixel, width x height, as convertRgbaToYuv8 writes it), so that the output keeps clip A's
// alpha.
void convertYuv8ToRgba(const uint8_t* yuv8, int32_t width, int32_t height, ConvertMatrix m, const uint8_t* alpha,
                       uint8_t* rgba, ConvertPath path = convertFastestPath());
