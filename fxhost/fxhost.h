// fxhost.h -- the reference host's libraries: the three host calls a plug-in imports
// (opGetField and opPutField in fxhost, opFreeImage in fxhostcommon) and the C++ side
// through which a host program supplies fields and checks that every record came back.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "operator.h"

#if defined(_WIN32)
#define FXHOST_EXPORT __declspec(dllexport)
#else
#define FXHOST_EXPORT __attribute__((visibility("default")))
#endif

namespace fxhost {

// One field as the host program holds it: picture memory in the YUV8 layout and the
// rectangle the plug-in is to process. The libraries wrap it in a Yuv8Image record.
struct Field {
    uint8_t* data = nullptr;
    int32_t width = 0, height = 0;
    int32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
};

// Supplies the field of clip `input` (0 outgoing, 1 incoming) at `position`; false when the
// clip has none, which opGetField reports to the plug-in as null.
using FieldSource = std::function<bool(int32_t input, int32_t position, Field& field)>;
// Receives the field a plug-in hands back with opPutField; the result is opPutField's.
using FieldSink = std::function<int32_t(const Field& field)>;

FXHOST_EXPORT void setSource(FieldSource source);
FXHOST_EXPORT void setSink(FieldSink sink);

// One host call as the libraries saw it, in call order.
struct Call {
    enum Kind { get, put, free } kind;
    int32_t input;        // get: the input index asked for
    int32_t position;     // get: the position asked for
    const Yuv8Image* record;  // handed out (get; null when the host had no field) or given back
};

// What went wrong with the records since the last audit, one readable line each.
struct Audit {
    int32_t handedOut = 0;     // records given to the plug-in
    int32_t neverReturned = 0; // records not given back
    int32_t returnedTwice = 0; // records given back more than once
    int32_t foreign = 0;       // records given back that the libraries never handed out
    std::vector<std::string> problems;
    bool clean() const { return neverReturned == 0 && returnedTwice == 0 && foreign == 0; }
};

// The calls since the last audit.
FXHOST_EXPORT const std::vector<Call>& calls();
// Ends an accounting period: reports every record not given back exactly once, releases
// all records of the period and clears the call log.
FXHOST_EXPORT Audit audit();

// --- used by the two libraries between themselves -------------------------------------
FXHOST_EXPORT Yuv8Image* ledgerIssue(const Field& field, int32_t input, int32_t position);
// Records a request the host program had no field for.
FXHOST_EXPORT void ledgerMiss(int32_t input, int32_t position);
// Records the return of a record; false when it is foreign or already back.
FXHOST_EXPORT bool ledgerReturn(Yuv8Image* record, Call::Kind how, Field* field);

}  // namespace fxhost
