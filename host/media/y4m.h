// y4m.h -- YUV4MPEG2 (Y4M) streams: the header read into a ClipFormat (wipes_frames.h),
// frames of 8-bit 4:2:2 read into planar frames, and written.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "wipes_frames.h"
#include "wipes_picture.h"

// Reads one Y4M stream. name appears in every message.
class Y4mReader {
public:
    // Takes over stream (a file or a pipe) and closes it. head: bytes already taken from the
    // stream to tell its format, read before the stream's own.
    Y4mReader(FILE* stream, std::string name, std::string head = "");
    ~Y4mReader();
    Y4mReader(const Y4mReader&) = delete;
    Y4mReader& operator=(const Y4mReader&) = delete;

    // Reads and checks the header; throws WipesError when it is truncated or malformed.
    const ClipFormat& readHeader();
    const ClipFormat& format() const { return format_; }
    // Reads the next frame (native streams only); false at the end of the stream, after the
    // last whole frame. A truncated or malformed frame throws.
    bool readFrame(Frame& frame);
    // Steps over the next frame as readFrame would read it; false at the end of the stream.
    bool skipFrame();
    int32_t framesRead() const { return framesRead_; }

private:
    enum class Line { whole, ended, tooLong };
    Line readLine(std::string& line, size_t limit, bool& atEnd);
    bool readFrameLine();
    int nextByte();
    size_t readBytes(uint8_t* into, size_t size);
    size_t readPlanes(Frame& frame);

    FILE* stream_;
    std::string name_;
    std::string head_;
    size_t headAt_ = 0;
    ClipFormat format_;
    int32_t framesRead_ = 0;
};

// Parses the parameter part of a header line (after "YUV4MPEG2"); throws WipesError(name, ...).
ClipFormat y4mParseHeader(const std::string& line, const std::string& name);
// The header line for format, with its newline; the chroma written is always 4:2:2.
std::string y4mHeaderLine(const ClipFormat& format);

// Writes one Y4M stream to a stream the caller owns; errors throw WipesError(name, ...).
class Y4mWriter {
public:
    Y4mWriter(FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}
    void writeHeader(const ClipFormat& format);
    void writeFrame(const Frame& frame);

private:
    void write(const void* data, size_t size);

    FILE* stream_;
    std::string name_;
};
