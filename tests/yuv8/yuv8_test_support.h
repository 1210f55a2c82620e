// yuv8_test_support.h -- small YUV8 pictures for the library tests: labelled and patterned
// contents, an independent statement of the layout, reference pixel copies and a diff that
// names the sample that went wrong.
#pragma once

#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include "yuv8Alloc.h"

namespace yuv8test {

// The layout written out again here, so that the tests do not lean on the library's helper.
inline int32_t lumaSize(const Yuv8Buffer& b) { return b.width * b.height; }
inline int32_t blockSize(int32_t w, int32_t h)
{
    int32_t n = w * h;
    return n + ((n + 15) & ~15);
}
inline int32_t uOffset(const Yuv8Buffer& b, int32_t p)
{
    return lumaSize(b) + (p & ~15) + ((p >> 1) & 7);
}
inline int32_t vOffset(const Yuv8Buffer& b, int32_t p) { return uOffset(b, p) + 8; }

// One picture in its own memory, with a few guard bytes behind the block so that a write past
// its end shows up in a comparison. Copies get their own memory and a view onto it.
struct Picture {
    enum { guard = 16 };
    std::vector<uint8_t> bytes;
    Yuv8Buffer view;

    Picture(int32_t w, int32_t h, uint8_t fill = 0xEE)
        : bytes(static_cast<size_t>(blockSize(w, h)) + guard, fill), view{nullptr, w, h}
    {
        view.data = bytes.data();
    }
    Picture(const Picture& o) : bytes(o.bytes), view(o.view) { view.data = bytes.data(); }
    Picture& operator=(const Picture& o)
    {
        bytes = o.bytes;
        view = o.view;
        view.data = bytes.data();
        return *this;
    }

    int32_t width() const { return view.width; }
    int32_t height() const { return view.height; }
    int32_t index(int32_t x, int32_t y) const { return y * view.width + x; }
    uint8_t& luma(int32_t x, int32_t y) { return bytes[static_cast<size_t>(index(x, y))]; }
    uint8_t& u(int32_t p) { return bytes[static_cast<size_t>(uOffset(view, p))]; }
    uint8_t& v(int32_t p) { return bytes[static_cast<size_t>(vOffset(view, p))]; }
    uint8_t& u(int32_t x, int32_t y) { return u(index(x, y)); }
    uint8_t& v(int32_t x, int32_t y) { return v(index(x, y)); }
};

// Luma of (x, y) = x + 16 * y (mod 256); U of pixel pair m (pixels 2m, 2m + 1 by linear index)
// = m mod 128, V = 128 + that. For pictures of up to 256 pixels every pair is told apart.
inline void label(Picture& pic)
{
    for (int32_t y = 0; y < pic.height(); ++y)
        for (int32_t x = 0; x < pic.width(); ++x)
            pic.luma(x, y) = static_cast<uint8_t>(x + 16 * y);
    for (int32_t p = 0; p < lumaSize(pic.view); p += 2) {
        pic.u(p) = static_cast<uint8_t>((p / 2) & 0x7F);
        pic.v(p) = static_cast<uint8_t>(0x80 | ((p / 2) & 0x7F));
    }
}

// Every byte of the memory (guard included) from a small multiplicative hash of its offset.
inline void pattern(std::vector<uint8_t>& bytes, uint32_t seed)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(((static_cast<uint32_t>(i) + seed) * 2654435761u) >> 24);
}
inline void pattern(Picture& pic, uint32_t seed) { pattern(pic.bytes, seed); }

// yuv8CopyPixel restated: luma, U, V, each index in its own picture.
inline void refCopyPixel(const Yuv8Buffer* s, int32_t sp, const Yuv8Buffer* d, int32_t dp)
{
    d->data[dp] = s->data[sp];
    d->data[uOffset(*d, dp)] = s->data[uOffset(*s, sp)];
    d->data[vOffset(*d, dp)] = s->data[vOffset(*s, sp)];
}

// Names a byte of a picture's memory: luma (x, y), U or V of pair m, chroma padding, or guard.
inline std::string byteName(const Yuv8Buffer& b, int32_t offset)
{
    std::ostringstream o;
    int32_t n = lumaSize(b);
    if (offset < n) {
        o << "luma(" << offset % b.width << "," << offset / b.width << ")";
    } else if (offset < blockSize(b.width, b.height)) {
        int32_t c = offset - n, group = c / 16, k = c % 16;
        int32_t pair = group * 8 + (k & 7);
        if (2 * pair >= n)
            o << "chroma padding byte " << c;
        else
            o << (k < 8 ? "U" : "V") << " of pair " << pair << " (pixels " << 2 * pair << ","
              << 2 * pair + 1 << ")";
    } else {
        o << "guard byte " << offset - blockSize(b.width, b.height);
    }
    return o.str();
}

// "" when equal, else up to four differing bytes, each named in the layout of `view`.
inline std::string diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                        const Yuv8Buffer& view)
{
    std::ostringstream o;
    if (got.size() != want.size())
        return "sizes differ";
    int shown = 0;
    for (size_t i = 0; i < got.size() && shown < 4; ++i) {
        if (got[i] == want[i])
            continue;
        o << byteName(view, static_cast<int32_t>(i)) << ": got " << int(got[i]) << " want "
          << int(want[i]) << "; ";
        ++shown;
    }
    return o.str();
}
inline std::string diff(const Picture& got, const Picture& want)
{
    return diff(got.bytes, want.bytes, want.view);
}

// The region of a W x H picture with origin (x0, y0) and extent w x h, every field filled.
inline Yuv8Region regionIn(int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    Yuv8Region r;
    r.x0 = x0;
    r.y0 = y0;
    r.w = w;
    r.h = h;
    r.x1 = x0 + w;
    r.y1 = y0 + h;
    r.leftMargin = x0;
    r.rightMargin = W - (x0 + w);
    r.topMargin = y0;
    r.bottomMargin = H - (y0 + h);
    r.marginWidth = W - w;
    r.marginHeight = H - h;
    return r;
}

}  // namespace yuv8test
