// frei0r_convert.cpp -- RGBA to YUV8 and back, limited range, BT.601 or BT.709.
#include "frei0r_convert.h"

#include <string.h>

#include "yuv8Alloc.h"

namespace {

// Fixed point: coefficients carry convertShift fraction bits; convertHalf rounds.
const int32_t convertShift = 16;
const int32_t convertHalf = 1 << (convertShift - 1);

// Per matrix, from its luma weights Kr and Kb (Kg = 1 - Kr - Kb):
//   Y  = 16  + 219/255 (Kr R + Kg G + Kb B)
//   Cb = 128 + 224/255 (B - Y') / (2 (1 - Kb)),  Cr = 128 + 224/255 (R - Y') / (2 (1 - Kr))
// and its inverse, with y = (Y - 16) 255/219, cb = (Cb - 128) 255/224, cr likewise:
//   R = y + 2 (1 - Kr) cr,  B = y + 2 (1 - Kb) cb,
//   G = y - 2 Kb (1 - Kb) / Kg cb - 2 Kr (1 - Kr) / Kg cr,
// each coefficient times 2^16, rounded.
struct Coefficients {
    int32_t yr, yg, yb;          // RGB to Y
    int32_t ur, ug, ub;          // RGB to Cb
    int32_t vr, vg, vb;          // RGB to Cr
    int32_t ry, rv, gu, gv, bu;  // Y'CbCr to RGB
};

constexpr int32_t fix(double x)
{
    return static_cast<int32_t>(x * (1 << convertShift) + (x < 0 ? -0.5 : 0.5));
}

constexpr Coefficients coefficients(double kr, double kb)
{
    const double kg = 1 - kr - kb, ys = 219.0 / 255, cs = 224.0 / 255;
    const double ru = 2 * (1 - kb), rv = 2 * (1 - kr);
    return {fix(ys * kr), fix(ys * kg), fix(ys * kb),
            fix(-cs * kr / ru), fix(-cs * kg / ru), fix(cs * (1 - kb) / ru),
            fix(cs * (1 - kr) / rv), fix(-cs * kg / rv), fix(-cs * kb / rv),
            fix(255.0 / 219), fix(255.0 / 224 * rv), fix(-255.0 / 224 * 2 * kb * (1 - kb) / kg),
            fix(-255.0 / 224 * 2 * kr * (1 - kr) / kg), fix(255.0 / 224 * ru)};
}

constexpr Coefficients convertBt601 = coefficients(0.299, 0.114);
constexpr Coefficients convertBt709 = coefficients(0.2126, 0.0722);

const Coefficients& convertCoefficients(ConvertMatrix m)
{
    return m == ConvertMatrix::bt709 ? convertBt709 : convertBt601;
}

inline uint8_t convertClamp(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fixed point to the nearest integer, for sums that may be negative (the shift is arithmetic).
inline int32_t convertRound(int32_t v)
{
    return (v + convertHalf) >> convertShift;
}

// One row of RGBA into luma row y of the picture (padded pixels wide) and its pairs' chroma; the
// odd pixel of a padded last pair repeats the frame's last pixel.
void convertRowIn(const Coefficients& k, const uint8_t* row, int32_t width, int32_t padded, int32_t y,
                  int32_t lumaSize, uint8_t* yuv8)
{
    uint8_t* luma = yuv8 + y * padded;
    for (int32_t x = 0; x < padded; x += 2) {
        const uint8_t* p0 = row + 4 * x;
        const uint8_t* p1 = x + 1 < width ? p0 + 4 : p0;
        luma[x] = static_cast<uint8_t>(16 + convertRound(k.yr * p0[0] + k.yg * p0[1] + k.yb * p0[2]));
        luma[x + 1] = static_cast<uint8_t>(16 + convertRound(k.yr * p1[0] + k.yg * p1[1] + k.yb * p1[2]));
        int32_t c = yuv8ChromaOffset(lumaSize, y * padded + x);
        yuv8[c] = static_cast<uint8_t>(128 + convertRound(k.ur * p0[0] + k.ug * p0[1] + k.ub * p0[2]));
        yuv8[c + yuv8ChromaVOffset] = static_cast<uint8_t>(128 + convertRound(k.vr * p0[0] + k.vg * p0[1] + k.vb * p0[2]));
    }
}

inline void convertPixelOut(const Coefficients& k, int32_t luma, int32_t u, int32_t v, uint8_t* out)
{
    int32_t yy = k.ry * (luma - 16) + convertHalf;
    out[0] = convertClamp((yy + k.rv * v) >> convertShift);
    out[1] = convertClamp((yy + k.gu * u + k.gv * v) >> convertShift);
    out[2] = convertClamp((yy + k.bu * u) >> convertShift);
}

void convertRowOut(const Coefficients& k, const uint8_t* yuv8, int32_t width, int32_t padded, int32_t y,
                   int32_t lumaSize, const uint8_t* alphaRow, uint8_t* row)
{
    const uint8_t* luma = yuv8 + y * padded;
    int32_t c = yuv8ChromaOffset(lumaSize, y * padded);
    for (int32_t x = 0; x < padded; x += 2) {
        int32_t u = yuv8[c] - 128, v = yuv8[c + yuv8ChromaVOffset] - 128;
        int32_t next = x + 2 < padded ? yuv8ChromaOffset(lumaSize, y * padded + x + 2) : c;
        int32_t u1 = (u + yuv8[next] - 128 + 1) >> 1, v1 = (v + yuv8[next + yuv8ChromaVOffset] - 128 + 1) >> 1;
        uint8_t* p = row + 4 * x;
        convertPixelOut(k, luma[x], u, v, p);
        p[3] = alphaRow[4 * x + 3];
        if (x + 1 < width) {
            convertPixelOut(k, luma[x + 1], u1, v1, p + 4);
            p[7] = alphaRow[4 * x + 7];
        }
        c = next;
    }
}

// The fast paths for even widths, where picture and frame hold the same pixels in the same
// linear order: one chroma group (16 pixels, 8 pairs) at a time, as two lanes of eight pixels
// in 32-bit words (GCC's vector extension: AVX2 where the processor has it, SSE2 otherwise).
// An RGBA pixel read as a little-endian word holds R in bits 0-7, G in 8-15, B in 16-23 and A in
// 24-31. A run of groups covers the pixels 0 .. n - 1, n a multiple of 16. The arithmetic is the
// row paths' exactly. Words: a group is 16 pixels sharing one 16-byte chroma block; a lane is
// eight 32-bit words, one per pixel or pair. Bytes move in and out of lanes by shuffles and
// per-word shifts, never one at a time: at 1920 x 1080 that took both frames in from about 7 ms
// to about 3 ms and the result out from about 5 ms to about 2.5 ms (wipes-frei0r-bench, "to YUV"
// and "to RGBA"), near the memory they move: some six copies of an RGBA frame.
const int32_t convertGroup = 16;
const int32_t convertLane = 8;
typedef int32_t Lane __attribute__((vector_size(4 * convertLane)));
typedef uint8_t LaneBytes __attribute__((vector_size(convertLane)));
typedef uint8_t LaneWords __attribute__((vector_size(4 * convertLane)));  // a Lane's bytes
static_assert(yuv8ChromaVOffset == convertLane, "a group's V bytes follow its eight U bytes");

__attribute__((always_inline)) inline Lane laneLoad(const uint8_t* rgba)
{
    Lane w;
    memcpy(&w, rgba, sizeof w);
    return w;
}

// Eight bytes widened into a lane's words: the two 32-bit halves of the eight, each shifted by
// its byte's place (a per-word shift, which the widening conversion would do byte by byte).
__attribute__((always_inline)) inline Lane laneBytes(const uint8_t* bytes)
{
    uint32_t half[2];
    memcpy(half, bytes, sizeof half);
    const Lane words = {static_cast<int32_t>(half[0]), static_cast<int32_t>(half[0]), static_cast<int32_t>(half[0]),
                        static_cast<int32_t>(half[0]), static_cast<int32_t>(half[1]), static_cast<int32_t>(half[1]),
                        static_cast<int32_t>(half[1]), static_cast<int32_t>(half[1])};
    typedef uint32_t Unsigned __attribute__((vector_size(4 * convertLane)));
    const Unsigned place = {0, 8, 16, 24, 0, 8, 16, 24};
    return reinterpret_cast<Lane>((reinterpret_cast<Unsigned>(words) >> place) & 255);
}

// The low bytes of the words of two lanes, a's then b's: sixteen bytes, by one byte shuffle
// (converting each lane to bytes would move them one at a time).
__attribute__((always_inline)) inline void laneStoreLowBytes(Lane a, Lane b, uint8_t* to)
{
    const LaneWords low = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
                           0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};
    const LaneWords bytes = __builtin_shuffle(reinterpret_cast<LaneWords&>(a), reinterpret_cast<LaneWords&>(b), low);
    memcpy(to, &bytes, 2 * convertLane);
}

__attribute__((always_inline)) inline Lane laneClamp(Lane v)
{
    v = v < 0 ? 0 : v;
    return v > 255 ? 255 : v;
}

__attribute__((target_clones("avx2", "default")))
void convertGroupsIn(const Coefficients& coefficients, const uint8_t* rgba, int32_t n, int32_t lumaSize, uint8_t* yuv8)
{
    const Coefficients k = coefficients;  // a copy the byte stores cannot alias
    const Lane even = {0, 2, 4, 6, 8, 10, 12, 14};
    for (int32_t p = 0; p < n; p += convertGroup) {
        const Lane w0 = laneLoad(rgba + 4 * p), w1 = laneLoad(rgba + 4 * (p + convertLane));
        Lane y[2];
        for (int32_t h = 0; h < 2; h++) {
            const Lane w = h == 0 ? w0 : w1;
            const Lane r = w & 255, g = (w >> 8) & 255, b = (w >> 16) & 255;
            y[h] = 16 + ((k.yr * r + k.yg * g + k.yb * b + convertHalf) >> convertShift);
        }
        // The chroma of the group's even pixels, one per pair.
        const Lane e = __builtin_shuffle(w0, w1, even);
        const Lane r = e & 255, g = (e >> 8) & 255, b = (e >> 16) & 255;
        const Lane u = 128 + ((k.ur * r + k.ug * g + k.ub * b + convertHalf) >> convertShift);
        const Lane v = 128 + ((k.vr * r + k.vg * g + k.vb * b + convertHalf) >> convertShift);
        laneStoreLowBytes(y[0], y[1], yuv8 + p);
        laneStoreLowBytes(u, v, yuv8 + lumaSize + p);  // U then V (yuv8ChromaVOffset = 8)
    }
}

// The odd pixel of pair j takes the mean of pair j's and pair j + 1's chroma; the group's last
// pair looks into the next group, the run's last pair takes its own.
__attribute__((target_clones("avx2", "default")))
void convertGroupsOut(const Coefficients& coefficients, const uint8_t* yuv8, int32_t n, int32_t lumaSize,
                      const uint8_t* alpha, uint8_t* rgba)
{
    const Coefficients k = coefficients;
    const Lane successors = {1, 2, 3, 4, 5, 6, 7, 8};
    const Lane pixels[2] = {{0, 8, 1, 9, 2, 10, 3, 11}, {4, 12, 5, 13, 6, 14, 7, 15}};
    for (int32_t p = 0; p < n; p += convertGroup) {
        // The eight pairs' chroma (even pixels) and the means with each pair's successor (odd
        // pixels): the next group's first pair after the last, the last pair itself at the end.
        const uint8_t* c = yuv8 + lumaSize + p;
        const Lane cu = laneBytes(c) - 128, cv = laneBytes(c + yuv8ChromaVOffset) - 128;
        Lane nu = Lane{} + cu[convertLane - 1], nv = Lane{} + cv[convertLane - 1];
        if (p + convertGroup < n)
            nu = Lane{} + (c[convertGroup] - 128), nv = Lane{} + (c[convertGroup + yuv8ChromaVOffset] - 128);
        const Lane ou = (cu + __builtin_shuffle(cu, nu, successors) + 1) >> 1;
        const Lane ov = (cv + __builtin_shuffle(cv, nv, successors) + 1) >> 1;
        for (int32_t h = 0; h < 2; h++) {
            const Lane u = __builtin_shuffle(cu, ou, pixels[h]), v = __builtin_shuffle(cv, ov, pixels[h]);
            const int32_t at = p + h * convertLane;
            const Lane yy = k.ry * (laneBytes(yuv8 + at) - 16) + convertHalf;
            const Lane r = laneClamp((yy + k.rv * v) >> convertShift);
            const Lane g = laneClamp((yy + k.gu * u + k.gv * v) >> convertShift);
            const Lane b = laneClamp((yy + k.bu * u) >> convertShift);
            const Lane a = laneLoad(alpha + 4 * at) & static_cast<int32_t>(0xFF000000u);
            const Lane w = r | (g << 8) | (b << 16) | a;
            memcpy(rgba + 4 * at, &w, sizeof w);
        }
    }
}

// The last (odd) pixel of row y, which takes its own pair's chroma.
void convertRowEnd(const Coefficients& k, const uint8_t* yuv8, int32_t width, int32_t y, int32_t lumaSize,
                   const uint8_t* alphaRow, uint8_t* row)
{
    const int32_t x = width - 1;
    const int32_t c = yuv8ChromaOffset(lumaSize, y * width + x);
    convertPixelOut(k, yuv8[y * width + x], yuv8[c] - 128, yuv8[c + yuv8ChromaVOffset] - 128, row + 4 * x);
    row[4 * x + 3] = alphaRow[4 * x + 3];
}

}  // namespace

ConvertMatrix convertMatrixFor(int32_t width)
{
    return width < convertBt709Width ? ConvertMatrix::bt601 : ConvertMatrix::bt709;
}

int32_t convertPaddedWidth(int32_t width)
{
    return width + (width & 1);
}

void convertRgbaToYuv8(const uint8_t* rgba, int32_t width, int32_t height, ConvertMatrix m, uint8_t* yuv8)
{
    const Coefficients& k = convertCoefficients(m);
    const int32_t padded = convertPaddedWidth(width), lumaSize = padded * height;
    int32_t y = 0;
    if (padded == width) {
        // Whole groups of whole rows go the fast way; the rows after the last group the row way.
        const int32_t n = lumaSize / convertGroup * convertGroup;
        convertGroupsIn(k, rgba, n, lumaSize, yuv8);
        y = n / width;
        // A row the groups ended inside is done again whole, which writes the same bytes.
    }
    for (; y < height; y++)
        convertRowIn(k, rgba + static_cast<size_t>(y) * width * 4, width, padded, y, lumaSize, yuv8);
}

void convertYuv8ToRgba(const uint8_t* yuv8, int32_t width, int32_t height, ConvertMatrix m,
                       const uint8_t* alphaFrom, uint8_t* rgba)
{
    const Coefficients& k = convertCoefficients(m);
    const int32_t padded = convertPaddedWidth(width), lumaSize = padded * height;
    if (padded == width) {
        // The groups run across row ends, where the odd pixel must not look into the next row:
        // the last pixel of every row is done again with its own pair's chroma.
        const int32_t n = lumaSize / convertGroup * convertGroup;
        convertGroupsOut(k, yuv8, n, lumaSize, alphaFrom, rgba);
        for (int32_t y = 0; y < height; y++) {
            size_t at = static_cast<size_t>(y) * width * 4;
            if ((y + 1) * width <= n)
                convertRowEnd(k, yuv8, width, y, lumaSize, alphaFrom + at, rgba + at);
            else
                convertRowOut(k, yuv8, width, padded, y, lumaSize, alphaFrom + at, rgba + at);
        }
        return;
    }
    for (int32_t y = 0; y < height; y++) {
        size_t at = static_cast<size_t>(y) * width * 4;
        convertRowOut(k, yuv8, width, padded, y, lumaSize, alphaFrom + at, rgba + at);
    }
}
