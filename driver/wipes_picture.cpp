// wipes_picture.cpp -- conversions between planar 4:2:2 frames and YUV8 pictures.
//
// With an even width every row holds whole chroma pairs, so pixel pair k of picture row r has
// the linear index p = r * width + 2k, and its U and V bytes sit where yuv8ChromaOffset says.
#include "wipes_picture.h"

#include <string.h>

#include "yuv8Alloc.h"

void pictureFromFrame(const Frame& frame, RowSet rows, Picture& picture)
{
    const int32_t w = frame.width, h = rows.count(frame.height);
    const int32_t n = w * h, half = w / 2;
    picture.width = w;
    picture.height = h;
    picture.bytes.assign(static_cast<size_t>(yuv8ImageSize(w, h)), 0);
    uint8_t* out = picture.bytes.data();
    for (int32_t r = 0; r < h; r++) {
        const int32_t src = rows.first + r * rows.step;
        memcpy(out + r * w, frame.y() + static_cast<size_t>(src) * w, static_cast<size_t>(w));
        const uint8_t* u = frame.u() + static_cast<size_t>(src) * half;
        const uint8_t* v = frame.v() + static_cast<size_t>(src) * half;
        for (int32_t k = 0; k < half; k++) {
            const int32_t at = yuv8ChromaOffset(n, r * w + 2 * k);
            out[at] = u[k];
            out[at + yuv8ChromaVOffset] = v[k];
        }
    }
}

void pictureToFrame(const Picture& picture, RowSet rows, Frame& frame)
{
    const int32_t w = picture.width, h = picture.height;
    const int32_t n = w * h, half = w / 2;
    const uint8_t* in = picture.bytes.data();
    for (int32_t r = 0; r < h; r++) {
        const int32_t dst = rows.first + r * rows.step;
        memcpy(frame.y() + static_cast<size_t>(dst) * w, in + r * w, static_cast<size_t>(w));
        uint8_t* u = frame.u() + static_cast<size_t>(dst) * half;
        uint8_t* v = frame.v() + static_cast<size_t>(dst) * half;
        for (int32_t k = 0; k < half; k++) {
            const int32_t at = yuv8ChromaOffset(n, r * w + 2 * k);
            u[k] = in[at];
            v[k] = in[at + yuv8ChromaVOffset];
        }
    }
}
