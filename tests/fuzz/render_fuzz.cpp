// render_fuzz.cpp -- one plug-in's module main and effect over arbitrary render messages.
//
// Built once per plug-in of plugins.table with that plug-in's plugin_config.h and modules.
// Each input is a short session of actions (open, render, close, unknown codes), ended by a
// close, against a fake host that serves two fields of a chosen size, crop and presence
// from the reference host libraries; the option value, length and position are the input's
// too. Checked after every action, whatever the picture:
//   - a render answers opPutField's result having handed field 0 back once, or -1 having
//     handed nothing back; any other action answers 0 and asks the host for nothing;
//   - every record obtained is given back exactly once (the libraries' ledger);
//   - field 1's picture is left as the host gave it.
// Pictures are at most fuzzMaxWidth x fuzzMaxHeight, so one run stays fast; sanitizers
// catch reads and writes outside the pictures and the work picture.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fxhost.h"
#include "main.h"

namespace {

const int32_t fuzzMaxWidth = 80, fuzzMaxHeight = 60;
const int32_t fuzzMaxActions = 4;
// What the fake host's opPutField answers: a value no refusal can be mistaken for.
const int32_t fuzzPutResult = 7;

struct FuzzClip {
    std::vector<uint8_t> bytes;
    fxhost::Field field;
    bool present = true;
};

// A crop that is usually inside the picture, sometimes anywhere near it.
void fuzzCrop(FuzzedDataProvider& in, fxhost::Field& f)
{
    if (in.ConsumeBool()) {
        f.cropX = in.ConsumeIntegralInRange<int32_t>(0, f.width);
        f.cropY = in.ConsumeIntegralInRange<int32_t>(0, f.height);
        f.cropWidth = in.ConsumeIntegralInRange<int32_t>(0, f.width - f.cropX);
        f.cropHeight = in.ConsumeIntegralInRange<int32_t>(0, f.height - f.cropY);
    } else {
        f.cropX = in.ConsumeIntegralInRange<int32_t>(-4, f.width + 4);
        f.cropY = in.ConsumeIntegralInRange<int32_t>(-4, f.height + 4);
        f.cropWidth = in.ConsumeIntegralInRange<int32_t>(-4, f.width + 4);
        f.cropHeight = in.ConsumeIntegralInRange<int32_t>(-4, f.height + 4);
    }
}

FuzzClip fuzzClip(FuzzedDataProvider& in, int32_t width, int32_t height)
{
    FuzzClip c;
    c.field.width = width;
    c.field.height = height;
    c.field.cropWidth = width;
    c.field.cropHeight = height;
    c.bytes.resize(static_cast<size_t>(yuv8ImageSize(width, height)));
    // Pixels: a run of the input's bytes repeated over the picture.
    std::vector<uint8_t> seed = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 64));
    if (seed.empty())
        seed.push_back(0x80);
    for (size_t i = 0; i < c.bytes.size(); i++)
        c.bytes[i] = static_cast<uint8_t>(seed[i % seed.size()] + i / seed.size());
    c.field.data = c.bytes.data();
    return c;
}

// A number mostly in the range a host uses, sometimes any 32-bit value.
int32_t fuzzNumber(FuzzedDataProvider& in, int32_t low, int32_t high)
{
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(low, high) : in.ConsumeIntegral<int32_t>();
}

OperatorOption* fuzzOption()
{
    for (OperatorTag* t = GetOperatorInfo(); t->tag != opTagEnd; ++t)
        if (t->tag == opTagOption)
            return static_cast<OperatorOption*>(const_cast<void*>(t->value.pointer));
    return nullptr;
}

void fuzzCheck(bool holds)
{
    if (!holds)
        abort();
}

// The puts of the last action, and whether they handed back only the record of field 0.
struct FuzzPuts {
    int count = 0;
    bool onlyField0 = true;
};

FuzzPuts fuzzPuts()
{
    FuzzPuts p;
    const Yuv8Image* field0 = nullptr;
    for (const fxhost::Call& c : fxhost::calls()) {
        if (c.kind == fxhost::Call::get && c.input == 0)
            field0 = c.record;
        if (c.kind == fxhost::Call::put) {
            p.count++;
            p.onlyField0 &= c.record != nullptr && c.record == field0;
        }
    }
    return p;
}

void fuzzRender(FuzzedDataProvider& in)
{
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(1, fuzzMaxWidth);
    const int32_t height = in.ConsumeIntegralInRange<int32_t>(1, fuzzMaxHeight);
    FuzzClip clips[2];
    clips[0] = fuzzClip(in, width, height);
    fuzzCrop(in, clips[0].field);
    const bool sameSize = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    clips[1] = sameSize ? fuzzClip(in, width, height)
                        : fuzzClip(in, in.ConsumeIntegralInRange<int32_t>(1, fuzzMaxWidth),
                                   in.ConsumeIntegralInRange<int32_t>(1, fuzzMaxHeight));
    fuzzCrop(in, clips[1].field);  // never read, so anything will do
    clips[0].present = in.ConsumeIntegralInRange<int>(0, 15) != 0;
    clips[1].present = in.ConsumeIntegralInRange<int>(0, 15) != 0;
    const std::vector<uint8_t> field1Before = clips[1].bytes;

    fxhost::setSource([&clips](int32_t input, int32_t, fxhost::Field& field) {
        if (input < 0 || input > 1 || !clips[input].present)
            return false;
        field = clips[input].field;
        return true;
    });
    fxhost::setSink([](const fxhost::Field&) { return fuzzPutResult; });

    OperatorOption* option = fuzzOption();
    const int actions = in.ConsumeIntegralInRange<int>(1, fuzzMaxActions);
    for (int i = 0; i < actions; i++) {
        static const uint16_t codes[] = {opActionRender, opActionRender, opActionOpen, opActionClose, 0, 4};
        const uint16_t code = codes[in.ConsumeIntegralInRange<size_t>(0, sizeof codes / sizeof codes[0] - 1)];
        if (option != nullptr)
            option->value = fuzzNumber(in, -1, 4);
        OperatorMessage message;
        memset(&message, 0, sizeof message);
        message.action = code;
        message.length = fuzzNumber(in, -1, 200);
        const int32_t last = message.length < 0 ? 0 : message.length > INT32_MAX - 2 ? INT32_MAX - 2 : message.length;
        message.position = fuzzNumber(in, -2, last + 2);

        const int32_t result = mainAction(&message);
        const FuzzPuts puts = fuzzPuts();
        if (code == opActionRender) {
            fuzzCheck(result == -1 || result == fuzzPutResult);
            fuzzCheck(puts.count == (result == fuzzPutResult ? 1 : 0) && puts.onlyField0);
        } else {
            fuzzCheck(result == 0 && fxhost::calls().empty());
        }
        fuzzCheck(fxhost::audit().clean());
        fuzzCheck(clips[1].bytes == field1Before);
    }
    // Each session ends as a host ends one, so no state of the plug-in outlives the input
    // and a finding replays alone.
    OperatorMessage close;
    memset(&close, 0, sizeof close);
    close.action = opActionClose;
    fuzzCheck(mainAction(&close) == 0 && fxhost::calls().empty());
    fxhost::setSource(nullptr);
    fxhost::setSink(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider in(bytes, size);
    fuzzRender(in);
    return 0;
}
