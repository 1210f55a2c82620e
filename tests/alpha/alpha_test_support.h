// alpha_test_support.h -- pictures, regions, the two engine builds and a plain reference of
// the engine's algorithm for the alpha tests.
//
// The test program links alpha.cpp twice, once per revision, both with the pointer form of
// alphaMap; the test builds' plugin_config.h renames the exported names (alpha11Transition,
// alpha12Map, ...) so that both revisions live in one program, each with its own cache.
#pragma once
#include <stdint.h>

#include <vector>

#include "alpha.h"

extern "C" {
int32_t alpha11Transition(int32_t start, int32_t end, int32_t position, const Yuv8Buffer* incoming,
                          const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                          const Yuv8Region* region, int32_t option);
void alpha11FreeCache(void);
void alpha11ScaleMap(const uint8_t* map, uint8_t* scaled, int32_t width, int32_t height);
extern uint8_t* alpha11Map;
extern int32_t alpha11IsaForced;
int32_t alpha11Isa(void);
int32_t alpha12Transition(int32_t start, int32_t end, int32_t position, const Yuv8Buffer* incoming,
                          const Yuv8Buffer* outgoing, const Yuv8Buffer* work,
                          const Yuv8Region* region, int32_t option);
void alpha12FreeCache(void);
void alpha12ScaleMap(const uint8_t* map, uint8_t* scaled, int32_t width, int32_t height);
extern uint8_t* alpha12Map;
extern int32_t alpha12IsaForced;
int32_t alpha12Isa(void);
}

struct Engine {
    const char* name;
    int revision;  // 11 or 12
    decltype(&alpha12Transition) transition;
    void (*freeCache)(void);
    decltype(&alpha12ScaleMap) scaleMap;
    uint8_t** map;
    int32_t* isaForced;     // alphaIsaForced of this build
    int32_t (*isa)(void);   // the path its runs take
};

extern const Engine engine11;
extern const Engine engine12;

// A YUV8 picture of its own memory.
struct Picture {
    int32_t width, height;
    std::vector<uint8_t> bytes;

    Picture(int32_t w, int32_t h);
    Yuv8Buffer buffer() { return {bytes.data(), width, height}; }
    int32_t lumaSize() const { return width * height; }
    uint8_t& luma(int32_t i) { return bytes[i]; }
    uint8_t& u(int32_t i) { return bytes[yuv8ChromaOffset(lumaSize(), i)]; }
    uint8_t& v(int32_t i) { return bytes[yuv8ChromaOffset(lumaSize(), i) + yuv8ChromaVOffset]; }
    // Every luma byte y, every chroma pair (u, v).
    void fill(uint8_t y, uint8_t u, uint8_t v);
    // Bytes from a fixed-seed generator.
    void randomize(uint32_t seed);
};

// The rectangle x0 .. x0 + w - 1, y0 .. y0 + h - 1 of a width x height picture, all fields.
Yuv8Region makeRegion(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t width, int32_t height);

// A map of 64980 bytes, all value, and one from a fixed-seed generator.
std::vector<uint8_t> flatMap(uint8_t value);
std::vector<uint8_t> randomMap(uint32_t seed);

// The scaled map of a width x height picture as the algorithm defines it, in 64-bit arithmetic,
// edge values repeated beyond column 284 and row 227.
std::vector<uint8_t> referenceScaledMap(const uint8_t* map, int32_t width, int32_t height);

// One render of the algorithm, pixel by pixel, with 64-bit threshold arithmetic.
void referenceTransition(int revision, const std::vector<uint8_t>& scaled, int32_t start,
                         int32_t end, int32_t position, Picture& incoming, Picture& outgoing,
                         Picture& work, const Yuv8Region& region, int32_t option);
