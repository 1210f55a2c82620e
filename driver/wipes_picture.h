// wipes_picture.h -- the two forms a picture takes in the wipes program: the planar 4:2:2 frame
// of Y4M files and the YUV8 layout of the fields handed to the plug-ins, and the conversions
// between them, whole frames or one field (every second row) at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

// A frame as Y4M carries it: 8-bit 4:2:2 planar, the Y plane, then U, then V, each chroma
// plane width / 2 samples wide and height rows high. The width is even.
struct Frame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;

    static size_t byteCount(int32_t width, int32_t height)
    {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
    }
    void resize(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        bytes.resize(byteCount(w, h));
    }
    size_t lumaSize() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    uint8_t* y() { return bytes.data(); }
    uint8_t* u() { return bytes.data() + lumaSize(); }
    uint8_t* v() { return bytes.data() + lumaSize() + lumaSize() / 2; }
    const uint8_t* y() const { return bytes.data(); }
    const uint8_t* u() const { return bytes.data() + lumaSize(); }
    const uint8_t* v() const { return bytes.data() + lumaSize() + lumaSize() / 2; }
};

// A picture in the YUV8 layout, as a field record points to it.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

// Rows of a frame taken as one picture: rows first, first + step, first + 2 step, ...
// (step 1 for the whole frame, 2 for one field).
struct RowSet {
    int32_t first = 0;
    int32_t step = 1;
    int32_t count(int32_t frameHeight) const { return (frameHeight - first + step - 1) / step; }
};

// Fills picture with the rows of frame; the chroma area's padding bytes are 0.
void pictureFromFrame(const Frame& frame, RowSet rows, Picture& picture);
// Writes picture back into the rows of frame; frame has the picture's width and enough rows.
void pictureToFrame(const Picture& picture, RowSet rows, Frame& frame);
