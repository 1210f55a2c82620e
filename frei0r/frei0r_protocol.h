// frei0r_protocol.h -- what the 64-bit frei0r module and the 32-bit worker exchange.
//
// The module starts the worker with these descriptors in place:
//   frei0rChannelFd  one end of a stream socket pair, a two-way pipe: the worker reads
//                    Frei0rRequest records from it and writes its Frei0rReply records to it; the
//                    module writes to it without SIGPIPE (MSG_NOSIGNAL) when the worker has gone;
//   frei0rFramesFd   a shared memory object holding the two fields of one render:
//                      bytes 0 .. S-1   field 0: clip A's picture in the YUV8 layout, which
//                                       the plug-in renders the result into (in place, as
//                                       it renders field 0 in any host);
//                      bytes S .. 2S-1  field 1: clip B's picture,
//                    S = yuv8BlockSize(width * height) for the size of the open request;
//   0, 1 and 2       /dev/null, the module's standard error and the module's standard error:
//                    the channel is none of the standard descriptors, so that whatever the
//                    plug-in or a library reads or prints there never mixes with the records.
// Every request is answered by exactly one reply of the same kind. An open request on an open
// plug-in closes it first (the module reopens when the length or option change). The worker
// ends after the reply to a close request or to a failed open, or when the module's end of the
// channel closes (the module is gone).
//
// Both records consist of 32-bit integers and bytes only, so they have one layout in the i386
// and in the x86-64 build (checked below); both sides are little-endian x86.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum : int32_t {
    frei0rChannelFd = 3,
    frei0rFramesFd = 4,
};

// What a request asks.
enum : uint32_t {
    frei0rOpen = 0x4e45504fu,    // "OPEN": load the plug-in, set the option, send the open action
    frei0rRender = 0x444e4552u,  // "REND": render position into the fields in shared memory
    frei0rClose = 0x534f4c43u,   // "CLOS": send the close action and end
};

// A reply's status: done, or the request failed and message says why.
enum : int32_t {
    frei0rDone = 0,
    frei0rFailed = 1,
};

// The largest width or height of a field: the plug-ins' field records hold sizes in 16 bits.
// Within it a field's pixel count and its yuv8BlockSize fit in 32 bits.
enum : int32_t { frei0rMaxSide = 32767 };

enum : uint32_t {
    frei0rPathBytes = 256,     // the plug-in's path, NUL-terminated
    frei0rOptionBytes = 64,    // the option's name as wipes takes it, NUL-terminated; empty: the first
    frei0rMessageBytes = 240,  // a failure's explanation, NUL-terminated
};

struct Frei0rRequest {
    uint32_t kind;       // frei0rOpen, frei0rRender or frei0rClose
    int32_t width;       // open: the fields' width (even) and height in pixels, 1 .. frei0rMaxSide
    int32_t height;
    int32_t length;      // open: the transition's length told to the plug-in
    int32_t position;    // render: the position, 0 .. length
    char path[frei0rPathBytes];
    char option[frei0rOptionBytes];
};

struct Frei0rReply {
    uint32_t kind;          // the request's kind
    int32_t status;         // frei0rDone or frei0rFailed
    uint32_t microseconds;  // the time the plug-in took for the request (render: the render action)
    char message[frei0rMessageBytes];
};

static_assert(sizeof(Frei0rRequest) == 20 + frei0rPathBytes + frei0rOptionBytes, "request layout");
static_assert(offsetof(Frei0rRequest, kind) == 0 && offsetof(Frei0rRequest, width) == 4 &&
                  offsetof(Frei0rRequest, height) == 8 && offsetof(Frei0rRequest, length) == 12 &&
                  offsetof(Frei0rRequest, position) == 16 && offsetof(Frei0rRequest, path) == 20 &&
                  offsetof(Frei0rRequest, option) == 20 + frei0rPathBytes,
              "request field offsets");
static_assert(sizeof(Frei0rReply) == 12 + frei0rMessageBytes && offsetof(Frei0rReply, status) == 4 &&
                  offsetof(Frei0rReply, microseconds) == 8 && offsetof(Frei0rReply, message) == 12,
              "reply layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "both sides read the records as little-endian");
