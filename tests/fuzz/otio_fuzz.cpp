// otio_fuzz.cpp -- OpenTimelineIO edit lists over arbitrary text, and the edit they plan over
// arbitrary rates and media lengths.
//
// The input: a rate (two 16-bit words), a flags byte (bit 0: hold), the frames of up to
// otioFuzzMedia clips' media (16-bit words, by turns), then the .otio file's text. Only
// WipesError leaves the reader and the planner (a JSON library's own exceptions would mean a
// value read without its type checked). A plan that is made has a span per clip and gap and a
// cut between each two, keeps every clip's frames inside its media (or held), and lasts as long
// as its items do.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "edit/edit_otio.h"
#include "wipes_error.h"

namespace {

enum { otioFuzzMedia = 8 };

uint16_t fuzzWord(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void fuzzCheck(const OtioTimeline& tl, const std::vector<OtioMedia>& media, const EditTimeline& t,
               const std::vector<int32_t>& cutItems, int32_t num, int32_t den, bool hold)
{
    size_t pieces = 0, clips = 0;
    int64_t length = 0;
    for (const OtioItem& it : tl.items) {
        if (it.kind == OtioItem::transition)
            continue;
        const size_t k = pieces++;
        if (k >= t.spans.size())
            abort();
        const EditSpan& s = t.spans[k];
        if (s.first < 0 || s.count < 1)
            abort();
        if (it.kind == OtioItem::clip) {
            const OtioMedia& m = media[clips++];
            if (s.first >= m.frames || (!hold && static_cast<int64_t>(s.first) + s.count > m.frames))
                abort();
            length += it.duration ? otioFrames(*it.duration, num, den) : m.frames;
        } else {
            length += otioFrames(*it.duration, num, den);
        }
    }
    if (pieces != t.spans.size() || t.cuts.size() + 1 != t.spans.size() || cutItems.size() != t.cuts.size())
        abort();
    for (size_t k = 0; k < cutItems.size(); k++)
        if (cutItems[k] >= 0 && (static_cast<size_t>(cutItems[k]) >= tl.items.size() ||
                                 tl.items[static_cast<size_t>(cutItems[k])].kind != OtioItem::transition))
            abort();
    if (t.total() != length)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const size_t fixed = 5 + 2 * otioFuzzMedia;
    if (size < fixed)
        return 0;
    const int32_t num = fuzzWord(bytes), den = fuzzWord(bytes + 2);
    const bool hold = bytes[4] & 1;
    const std::string text(reinterpret_cast<const char*>(bytes + fixed), size - fixed);
    try {
        const OtioTimeline tl = otioRead(text, "f.otio");
        std::vector<OtioMedia> media;
        for (const OtioItem& it : tl.items)
            if (it.kind == OtioItem::clip)
                media.push_back({it.target, fuzzWord(bytes + 5 + 2 * (media.size() % otioFuzzMedia)), std::nullopt});
        std::vector<int32_t> cutItems;
        const EditTimeline t = otioPlan(tl, media, num, den, hold, "f.otio", cutItems);
        fuzzCheck(tl, media, t, cutItems, num > 0 && den > 0 ? num : 25, num > 0 && den > 0 ? den : 1, hold);
        for (const OtioItem& it : tl.items)
            if (it.kind == OtioItem::clip)
                otioMediaPath(it.target, "f.otio");
    } catch (const WipesError&) {
    }
    return 0;
}
