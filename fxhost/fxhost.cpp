// fxhost.cpp -- opGetField and opPutField: fields from the host program's source, results
// to its sink, every record entered in the ledger of fxhostcommon.
#include "fxhost.h"

namespace fxhost {
namespace {

FieldSource& source()
{
    static FieldSource instance;
    return instance;
}

FieldSink& sink()
{
    static FieldSink instance;
    return instance;
}

}  // namespace

void setSource(FieldSource s) { source() = std::move(s); }
void setSink(FieldSink s) { sink() = std::move(s); }

}  // namespace fxhost

extern "C" FXHOST_EXPORT Yuv8Image* opGetField(int32_t input, int32_t position)
{
    fxhost::Field field;
    if (!fxhost::source() || !fxhost::source()(input, position, field)) {
        fxhost::ledgerMiss(input, position);
        return nullptr;
    }
    return fxhost::ledgerIssue(field, input, position);
}

// The result is the sink's; a record that is foreign or already back is refused with -1.
extern "C" FXHOST_EXPORT int32_t opPutField(Yuv8Image* image)
{
    fxhost::Field field;
    if (!fxhost::ledgerReturn(image, fxhost::Call::put, &field))
        return -1;
    return fxhost::sink() ? fxhost::sink()(field) : 0;
}
