// edit_otio_test.cpp -- OpenTimelineIO edit lists on their own, in this process: what is read
// of a timeline and what is refused by name, the edit a timeline plans (its transitions reaching
// into the clips' handles without changing its length, gaps, source ranges counted from the
// media's start), and the files media references name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "edit/edit_otio.h"
#include "wipes_error.h"

namespace {

using Json = nlohmann::json;

// Small builder functions put together timelines as JSON values, which the tests alter where
// needed, dump to text and hand to otioRead. Its OtioTimeline is either checked directly or passed
// on to otioPlan along with the media's lengths and start timecodes, giving spans, cuts and the
// track item behind each cut. Refusals arrive as WipesError, which refusal turns into a string
// that is searched for the expected words. Most tables carry __LINE__ in their rows, so that a
// failure names the row and not just the shared loop.
Json rt(double value, double rate = 25)
{
    return {{"OTIO_SCHEMA", "RationalTime.1"}, {"value", value}, {"rate", rate}};
}

// Start and duration share one rate. Tests that need another rate than 25 pass it here, as
// range(6, 10, 50) does for 6 and 10 counted at 50 per second.
Json range(double start, double duration, double rate = 25)
{
    return {{"OTIO_SCHEMA", "TimeRange.1"}, {"start_time", rt(start, rate)}, {"duration", rt(duration, rate)}};
}

// Builds the newer clip form, where media references sit in a map and a key names the active one.
// Tests reach into media_references under DEFAULT_MEDIA to swap the reference or add an
// available_range, so that key must stay the same in both places. Start and duration count at 25
// per second.
Json clip(const std::string& name, const std::string& url, double start, double duration)
{
    return {{"OTIO_SCHEMA", "Clip.2"},
            {"name", name},
            {"source_range", range(start, duration)},
            {"media_references", {{"DEFAULT_MEDIA", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", url}}}}},
            {"active_media_reference_key", "DEFAULT_MEDIA"}};
}

Json gap(double duration)
{
    return {{"OTIO_SCHEMA", "Gap.1"}, {"source_range", range(0, duration)}};
}

// The wipes metadata is written only when a plug-in is given; an option without a plug-in is
// dropped. Without metadata the name is all that can tell which wipe is meant, as with
// "flap:left".
Json transition(const std::string& name, double in, double out, const std::string& plugin = "",
                const std::string& option = "")
{
    Json t = {{"OTIO_SCHEMA", "Transition.1"},
              {"name", name},
              {"transition_type", "SMPTE_Dissolve"},
              {"in_offset", rt(in)},
              {"out_offset", rt(out)}};
    if (!plugin.empty())
        t["metadata"] = {{"wipes", {{"plugin", plugin}, {"option", option}}}};
    return t;
}

// children: the video track's items; one item alone stands for a list of it.
Json timeline(const Json& items)
{
    // Braces around a single JSON value may yield that value itself instead of a list holding it,
    // so both forms are brought to an array here.
    const Json children = items.is_array() ? items : Json::array({items});
    // An empty audio track comes first, so a reader that took the first track whatever its kind
    // would find no items. The video track is therefore child 1 of the stack, the index
    // WhatIsNotReadIsRefusedByName erases.
    return {{"OTIO_SCHEMA", "Timeline.1"},
            {"name", "test"},
            {"tracks",
             {{"OTIO_SCHEMA", "Stack.1"},
              {"children",
               {{{"OTIO_SCHEMA", "Track.1"}, {"kind", "Audio"}, {"children", Json::array()}},
                {{"OTIO_SCHEMA", "Track.1"}, {"kind", "Video"}, {"children", children}}}}}}};
}

// The words of the WipesError that f throws, or "" when it throws none.
template <typename F>
std::string refusal(F f)
{
    // Only WipesError is caught. An exception of another type leaves this function and fails the
    // test, so a stray library error cannot pass for a refusal.
    try {
        f();
    } catch (const WipesError& e) {
        return e.what();
    }
    return "";
}

TEST(EditOtioTest, ATimelinesFirstVideoTrackIsRead)
{
    // The older clip form has a single media_reference in place of the map. Its source range runs
    // at 50 while its available range runs at 25, so the checks below show that each time keeps
    // its own rate and that the available range's start becomes mediaStart.
    Json old = {{"OTIO_SCHEMA", "Clip.1"},
                {"name", "b"},
                {"source_range", range(1, 2, 50)},
                {"media_reference",
                 {{"OTIO_SCHEMA", "ExternalReference.1"},
                  {"target_url", "file:///m/b.mov"},
                  {"available_range", range(90000, 500)}}}};
    Json off = clip("c", "c.mov", 0, 7);
    off["enabled"] = false;
    Json t = timeline({clip("a", "a.mov", 10, 50), transition("Diamond", 12, 6, "diamond", "reversed"), old, gap(25),
                       off, transition("flap:left", 5, 10)});
    t["global_start_time"] = rt(90000);
    const OtioTimeline tl = otioRead(t.dump(), "e.otio");
    EXPECT_EQ(tl.name, "test");
    ASSERT_TRUE(tl.globalStart);
    EXPECT_EQ(tl.globalStart->value, 90000);
    // Fatal, because the checks below index items 0 to 5. The count also shows that the disabled
    // clip keeps its place in the list instead of being left out.
    ASSERT_EQ(tl.items.size(), 6u);
    EXPECT_EQ(tl.items[0].kind, OtioItem::clip);
    EXPECT_EQ(tl.items[0].target, "a.mov");
    EXPECT_EQ(tl.items[0].start->value, 10);
    EXPECT_EQ(tl.items[0].duration->value, 50);
    // The clip builder writes no available_range, so there is no media start to read.
    EXPECT_FALSE(tl.items[0].mediaStart);
    EXPECT_EQ(tl.items[1].kind, OtioItem::transition);
    EXPECT_EQ(tl.items[1].plugin, "diamond");
    EXPECT_EQ(tl.items[1].option, "reversed");
    EXPECT_EQ(tl.items[1].inOffset.value, 12);
    EXPECT_EQ(tl.items[1].outOffset.value, 6);
    EXPECT_EQ(tl.items[1].transitionType, "SMPTE_Dissolve");
    EXPECT_EQ(tl.items[2].target, "file:///m/b.mov");
    EXPECT_EQ(tl.items[2].start->rate, 50);
    ASSERT_TRUE(tl.items[2].mediaStart);
    EXPECT_EQ(tl.items[2].mediaStart->value, 90000);
    EXPECT_EQ(tl.items[3].kind, OtioItem::gap);
    EXPECT_EQ(tl.items[3].duration->value, 25);
    EXPECT_EQ(tl.items[4].kind, OtioItem::gap) << "a disabled clip is a gap";
    // With no wipes metadata the plug-in stays empty at this stage, and the name is passed on
    // unaltered.
    EXPECT_EQ(tl.items[5].plugin, "");
    EXPECT_EQ(tl.items[5].name, "flap:left");
}

TEST(EditOtioTest, WhatIsNotReadIsRefusedByName)
{
    // Each of these values departs from a readable clip or timeline in one respect, so the refusal
    // can come only from that change.
    Json effect = clip("a", "a.mov", 0, 10);
    effect["effects"] = {{{"OTIO_SCHEMA", "LinearTimeWarp.1"}, {"time_scalar", 2}}};
    Json missing = clip("a", "a.mov", 0, 10);
    missing["media_references"]["DEFAULT_MEDIA"] = {{"OTIO_SCHEMA", "MissingReference.1"}};
    Json sequence = clip("a", "a.mov", 0, 10);
    sequence["media_references"]["DEFAULT_MEDIA"] = {{"OTIO_SCHEMA", "ImageSequenceReference.1"}};
    Json newer = clip("a", "a.mov", 0, 10);
    newer["OTIO_SCHEMA"] = "Clip.3";
    Json badTime = clip("a", "a.mov", 0, 10);
    badTime["source_range"]["duration"]["rate"] = "fast";
    Json noVideo = timeline(Json::array());
    // Takes out the video track and leaves the empty audio track, so the refusal is for the
    // missing kind and not for an empty stack.
    noVideo["tracks"]["children"].erase(1);
    const struct {
        int line;
        std::string text;
        const char* message;
    } cases[] = {
        {__LINE__, "{\"OTIO_SCHEMA\": ", "e.otio: is no JSON: "},
        {__LINE__, "{\"OTIO_SCHEMA\": \"Timeline.1\", \"name\": 1e99999}", "e.otio: is no JSON: number overflow"},
        {__LINE__, Json{{"OTIO_SCHEMA", "SerializableCollection.1"}}.dump(),
         "e.otio: the file is of schema SerializableCollection.1, which this program does not read (it reads "
         "Timeline.1, Stack.1"},
        {__LINE__, Json{{"OTIO_SCHEMA", "Timeline.2"}}.dump(), "is of schema Timeline.2, which this program does not read"},
        {__LINE__, Json{{"name", "x"}}.dump(), "the file names no OTIO_SCHEMA"},
        {__LINE__, timeline({newer}).dump(), "item 1 of the video track ('a') is of schema Clip.3, which this program"},
        {__LINE__, timeline({effect}).dump(), "('a') carries an effect (LinearTimeWarp.1), which would change its frames"},
        {__LINE__, timeline({missing}).dump(), "has no media (its reference is a MissingReference.1)"},
        {__LINE__, timeline({sequence}).dump(), "is of schema ImageSequenceReference.1"},
        {__LINE__, timeline({timeline(Json::array())["tracks"]}).dump(), "is a Stack.1 inside the track; nested"},
        {__LINE__, timeline({badTime}).dump(), "duration needs a number for its value and its rate"},
        {__LINE__, timeline({Json{{"OTIO_SCHEMA", "Gap.1"}}}).dump(), "is a gap without a source_range"},
        {__LINE__, noVideo.dump(), "e.otio: has no video track"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const std::string words = refusal([&] { otioRead(c.text, "e.otio"); });
        // The expected text is a fragment, which leaves room for the rest of the message. When
        // nothing is thrown, words is "" and no fragment is found in it, so a missing refusal
        // fails too.
        EXPECT_NE(words.find(c.message), std::string::npos) << words;
    }
}

// One planned timeline. media has an entry for each clip in track order, holding a name, a length
// in frames and an optional start timecode; gaps have none. cuts[k] is the overlap in frames
// between spans k and k + 1, and cutItems[k] is the index of the transition in the track's items,
// or -1 where two items meet without one.
struct PlanCase {
    int line;
    Json children;
    std::vector<OtioMedia> media;
    std::vector<EditSpan> spans;  // expected
    std::vector<int32_t> cuts;
    std::vector<int32_t> cutItems;
    int64_t total;
};

// Spans as {first, count}; a transition's frames are in + out, its clips' spans reach into
// their handles by them, and the total is the track's length.
TEST(EditOtioTest, TransitionsReachIntoTheHandlesAndKeepTheLength)
{
    // The start timecode as a frame count: 900000 frames at 25 per second are ten hours.
    const Timecode ten{900000, false};
    // In the first case a gains the 6 out frames at its end, 50 + 6 = 56. b starts 12 earlier, 20
    // - 12 = 8, and lasts 40 + 12 = 52. They overlap by 12 + 6 = 18, so the total is 56 + 52 - 18
    // = 90, the 50 + 40 of the track. In the second, the gap grows from 20 to 26, and c starts at
    // 900040 - 900000 - 4 = 36.
    const PlanCase cases[] = {
        {__LINE__,
         {clip("a", "a.mov", 10, 50), transition("t", 12, 6), clip("b", "b.mov", 20, 40)},
         {{"a", 100, {}}, {"b", 100, {}}},
         {{10, 56}, {8, 52}},
         {18},
         {1},
         90},
        {__LINE__,
         {clip("a", "a.mov", 0, 30), clip("b", "b.mov", 5, 10), gap(20), transition("t", 4, 6), clip("c", "c.mov", 900040, 10)},
         {{"a", 30, {}}, {"b", 20, {}}, {"c", 100, ten}},
         {{0, 30}, {5, 10}, {0, 26}, {36, 14}},
         {0, 0, 10},
         {-1, -1, 3},
         70},
        // A transition of no frames is a plain cut.
        {__LINE__,
         {clip("a", "a.mov", 0, 30), transition("t", 0, 0), clip("b", "b.mov", 0, 10)},
         {{"a", 30, {}}, {"b", 10, {}}},
         {{0, 30}, {0, 10}},
         {0},
         {1},
         40},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const OtioTimeline tl = otioRead(timeline(c.children).dump(), "e.otio");
        std::vector<int32_t> cutItems;
        // The 25 and 1 are the clip rate as numerator and denominator, and false turns hold off,
        // so spans must stay within their media. cutItems is filled by the call.
        const EditTimeline t = otioPlan(tl, c.media, 25, 1, false, "e.otio", cutItems);
        // Fatal, since the loop indexes both lists by the same k.
        ASSERT_EQ(t.spans.size(), c.spans.size());
        for (size_t k = 0; k < t.spans.size(); k++) {
            EXPECT_EQ(t.spans[k].first, c.spans[k].first) << "span " << k;
            EXPECT_EQ(t.spans[k].count, c.spans[k].count) << "span " << k;
        }
        // The zero-length transition gives a cut of 0 like a plain one, but its cutItems entry is
        // still its own index, 1, and not -1.
        EXPECT_EQ(t.cuts, c.cuts);
        EXPECT_EQ(cutItems, c.cutItems);
        EXPECT_EQ(t.total(), c.total);
    }
}

// A source range counts from the media's available range, else from its start timecode when it
// starts at or after it, else from frame 0; ranges at another rate are converted.
TEST(EditOtioTest, SourceRangesCountFromTheMediasStart)
{
    // The media also has a start timecode of 900000, so this row shows that the available range
    // goes first: 90010 - 90000 = 10.
    Json available = clip("a", "a.mov", 90010, 20);
    available["media_references"]["DEFAULT_MEDIA"]["available_range"] = range(90000, 100);
    // The zero range is only a placeholder, replaced on the next line by one at 50 per second: 6
    // becomes frame 3 and 10 becomes 5 frames.
    Json halfRate = clip("a", "a.mov", 0, 0);
    halfRate["source_range"] = range(6, 10, 50);
    const Timecode ten{900000, false};
    // The second and third rows share a timecode. 900012 lies past it and gives 900012 - 900000 =
    // 12; 12 lies before it and so is taken as a count from frame 0.
    const struct {
        int line;
        Json item;
        std::optional<Timecode> timecode;
        int32_t first, count;
    } cases[] = {
        {__LINE__, available, ten, 10, 20},
        {__LINE__, clip("a", "a.mov", 900012, 20), ten, 12, 20},
        {__LINE__, clip("a", "a.mov", 12, 20), ten, 12, 20},
        {__LINE__, clip("a", "a.mov", 12, 20), std::nullopt, 12, 20},
        {__LINE__, halfRate, std::nullopt, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        std::vector<int32_t> cutItems;
        const EditTimeline t =
            otioPlan(otioRead(timeline({c.item}).dump(), "e.otio"), {{"a", 100, c.timecode}}, 25, 1, false, "e.otio",
                     cutItems);
        ASSERT_EQ(t.spans.size(), 1u);
        EXPECT_EQ(t.spans[0].first, c.first);
        EXPECT_EQ(t.spans[0].count, c.count);
    }
}

// Times convert to the clip's rate, except that a rate within 0.2 % of it is taken as it: the
// 1001 rates are often written as their whole ones.
TEST(EditOtioTest, TimesCountTheClipsFrames)
{
    // 7 at 50 is 3.5 frames at 25 and rounds to 4. The row of 86400 is the one that proves the
    // near-rate rule: true conversion from 24 to 24000/1001 would give about 86314, whereas 10
    // rounds to 10 either way. Huge values are held to 1000000000000 in either direction, so the
    // double is not converted out of the integer's range.
    const struct {
        double value, rate;
        int32_t num, den;
        int64_t frames;
    } cases[] = {
        {10, 25, 25, 1, 10},        {6, 50, 25, 1, 3},       {7, 50, 25, 1, 4},
        {10, 24, 24000, 1001, 10},  {86400, 24, 24000, 1001, 86400},
        {10, 23.976023976, 24, 1, 10}, {90, 30, 25, 1, 75},  {1e300, 25, 25, 1, 1000000000000},
        {-1e300, 25, 25, 1, -1000000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(otioFrames({c.value, c.rate}, c.num, c.den), c.frames) << c.value << " at " << c.rate;
}

TEST(EditOtioTest, EditsThatCannotBeRenderedAreRefusedNamingTheItem)
{
    // Media of 20 frames has frames 0 to 19. For the out-point row, a starts at 5 and needs 10 + 8
    // = 18 frames, so its last is 22. For the row that gives 11 frames, a has 10 + 1, while the
    // overlap is 12 + 1 = 13 and would be longer than the span itself.
    const struct {
        int line;
        Json children;
        std::vector<OtioMedia> media;
        bool hold;
        const char* message;
    } cases[] = {
        {__LINE__, {transition("t", 2, 2), clip("a", "a.mov", 0, 10)}, {{"a", 20, {}}}, false,
         "e.otio: transition 't' lies at the track's start"},
        {__LINE__, {clip("a", "a.mov", 0, 10), transition("t", 2, 2)}, {{"a", 20, {}}}, false,
         "transition 't' lies at the track's end"},
        {__LINE__, {clip("a", "a.mov", 0, 10), transition("t", 2, 2), transition("u", 1, 1), clip("b", "b.mov", 5, 5)},
         {{"a", 20, {}}, {"b", 20, {}}}, false, "transition 't' is followed by another transition"},
        {__LINE__, {clip("a", "a.mov", 0, 10), transition("t", 6, 2), clip("b", "b.mov", 5, 5)},
         {{"a", 20, {}}, {"b", 20, {}}}, false,
         "the transition before clip 'b' (b.mov) reaches 6 frames before its in-point, frame 5"},
        {__LINE__, {clip("a", "a.mov", 0, 10), transition("t", 12, 1), clip("b", "b.mov", 15, 5)},
         {{"a", 20, {}}, {"b", 20, {}}}, false, "gives 11 frames, and the transition at its end needs 13"},
        {__LINE__, {clip("a", "a.mov", 5, 10), transition("t", 2, 8), clip("b", "b.mov", 5, 10)},
         {{"a", 20, {}}, {"b", 20, {}}}, false,
         "clip 'a' (a.mov) and the transition after it need frames to 22, and its media ends at frame 19"},
        {__LINE__, {clip("a", "a.mov", 25, 10)}, {{"a", 20, {}}}, false,
         "clip 'a' (a.mov) starts at frame 25 of its media, which has 20 frames"},
        {__LINE__, {clip("a", "a.mov", 0, 10), transition("t", -2, 2), clip("b", "b.mov", 5, 5)},
         {{"a", 20, {}}, {"b", 20, {}}}, false, "transition 't' has a negative in_offset or out_offset"},
        {__LINE__, {gap(10)}, {}, false, "e.otio: has no clips in its video track"},
        {__LINE__, {clip("a", "a.mov", 0, 0)}, {{"a", 20, {}}}, false, "clip 'a' (a.mov) lasts no frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const OtioTimeline tl = otioRead(timeline(c.children).dump(), "e.otio");
        std::vector<int32_t> cutItems;
        // The timeline is read outside the lambda, so a refusal by otioRead would escape and fail
        // the test instead of being taken for one by otioPlan.
        const std::string words = refusal([&] { otioPlan(tl, c.media, 25, 1, c.hold, "e.otio", cutItems); });
        EXPECT_NE(words.find(c.message), std::string::npos) << words;
    }
    // --hold lets a clip's last frame stand in past its end.
    const OtioTimeline tl =
        otioRead(timeline({clip("a", "a.mov", 5, 10), transition("t", 2, 8), clip("b", "b.mov", 5, 10)}).dump(), "e.otio");
    std::vector<int32_t> cutItems;
    // The same edit as the row refused above for needing frame 22. With hold on, the span keeps
    // its full 10 + 8 = 18 frames although the media has only 15 from frame 5 on.
    EXPECT_EQ(otioPlan(tl, {{"a", 20, {}}, {"b", 20, {}}}, 25, 1, true, "e.otio", cutItems).spans[0].count, 18);
}

TEST(EditOtioTest, MediaReferencesNameFilesBesideTheEditList)
{
    // A relative target is joined to the edit list's folder, also when written as a file URL,
    // while an absolute one ignores it. Percent escapes are decoded in file URLs, and a plain path
    // with a space passes as it is. The host may be empty or localhost; another host, another
    // scheme or a URL without a path is refused.
    const struct {
        const char* target;
        const char* file;
        const char* path;  // nullptr: refused
    } cases[] = {
        {"a.mov", "edits/e.otio", "edits/a.mov"},
        {"media/a b.mov", "edits/e.otio", "edits/media/a b.mov"},
        {"a.mov", "e.otio", "a.mov"},
        {"/m/a.mov", "edits/e.otio", "/m/a.mov"},
        {"file:///m/a%20b.mov", "edits/e.otio", "/m/a b.mov"},
        {"file://localhost/m/a.mov", "e.otio", "/m/a.mov"},
        {"file:a.mov", "edits/e.otio", "edits/a.mov"},
        {"file://server/m/a.mov", "e.otio", nullptr},
        {"http://example.com/a.mov", "e.otio", nullptr},
        {"file://", "e.otio", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        if (c.path) {
            EXPECT_EQ(otioMediaPath(c.target, c.file), c.path);
        } else {
            // Any refusal with words will do here; the wording itself is not checked.
            EXPECT_NE(refusal([&] { otioMediaPath(c.target, c.file); }), "");
        }
    }
}

}  // namespace
