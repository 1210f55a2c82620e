// edit_timeline_test.cpp -- the model of an edit of many clips, in this process: the frames each
// clip gives from its in- and out-point, where clips and cuts land, held clips, the refusals, and
// the two-clip plan as a timeline of one cut.
#include <gtest/gtest.h>

#include "edit/edit_timeline.h"
#include "wipes_error.h"

namespace {

struct JoinCase {
    int line;
    std::vector<EditClipRequest> clips;
    std::vector<int32_t> transitions;
    bool hold;
    std::vector<EditSpan> spans;  // when taken
    std::vector<int64_t> starts;  // output frame of each clip's first frame
    int64_t total;
    const char* refused;  // the message's words, when refused
};

EditClipRequest clip(const char* name, int32_t frames, const char* in = "", const char* out = "")
{
    return {name, frames, in, out, 25, 1, std::nullopt};
}

EditClipRequest clip2997(const char* name, int32_t frames, const char* in = "", const char* out = "")
{
    return {name, frames, in, out, 30000, 1001, std::nullopt};
}

const JoinCase joinCases[] = {
    // Three whole clips: each cut overlaps the last 6 frames of one and the first 6 of the next.
    {__LINE__, {clip("a", 20), clip("b", 16), clip("c", 30)}, {6, 6}, false, {{0, 20}, {0, 16}, {0, 30}},
     {0, 14, 24}, 54, nullptr},
    // Trimmed by frame numbers, seconds and timecode; --out is the first frame not used.
    {__LINE__, {clip("a", 50, "10", "30"), clip("b", 50, "0.4", "1.6"), clip("c", 50, "00:00:01:00")}, {4, 8}, false,
     {{10, 20}, {10, 30}, {25, 25}}, {0, 16, 38}, 63, nullptr},
    // Timecode at 29.97 counts 30 frames a second.
    {__LINE__, {clip2997("a", 90, "00:00:01:00"), clip2997("b", 90)}, {10}, false, {{30, 60}, {0, 90}}, {0, 50}, 140,
     nullptr},
    // A plain cut overlaps nothing.
    {__LINE__, {clip("a", 10), clip("b", 10), clip("c", 10)}, {0, 3}, false, {{0, 10}, {0, 10}, {0, 10}}, {0, 10, 17},
     27, nullptr},
    // A middle clip exactly as long as its two transitions has no frames of its own.
    {__LINE__, {clip("a", 10), clip("b", 9), clip("c", 10)}, {4, 5}, false, {{0, 10}, {0, 9}, {0, 10}}, {0, 6, 10}, 20,
     nullptr},
    // Held: a clip that ends too soon gives its last frame for the frames it lacks.
    {__LINE__, {clip("a", 3), clip("b", 4), clip("c", 2)}, {6, 6}, true, {{0, 6}, {0, 12}, {0, 6}}, {0, 0, 6}, 12,
     nullptr},
    {__LINE__, {clip("a", 20), clip("b", 16, "12")}, {6}, true, {{0, 20}, {12, 6}}, {0, 14}, 20, nullptr},
    {__LINE__, {clip("a", 20), clip("b", 10), clip("c", 30)}, {6, 6}, false, {}, {}, 0,
     "b: gives 10 frames from frame 0, and the transitions at its start and end need 6 + 6 (give --hold"},
    {__LINE__, {clip("a", 5), clip("b", 16)}, {6}, false, {}, {}, 0,
     "a: gives 5 frames from frame 0, and the transition at its end needs 6 (give --hold"},
    {__LINE__, {clip("a", 20), clip("b", 16, "12")}, {6}, false, {}, {}, 0,
     "b: gives 4 frames from frame 12, and the transition at its start needs 6 (give --hold"},
    // Hold stands in for frames past a clip's end, not for frames its out-point leaves out.
    {__LINE__, {clip("a", 20, "", "4"), clip("b", 16)}, {6}, true, {}, {}, 0,
     "a: gives 4 frames from frame 0, and the transition at its end needs 6 (give a later --out"},
    {__LINE__, {clip("a", 20, "20"), clip("b", 16)}, {6}, false, {}, {}, 0,
     "a: --in 20 lies past its end (it has 20 frames, the last is frame 19)"},
    {__LINE__, {clip("a", 20), clip("b", 16, "", "17")}, {6}, false, {}, {}, 0,
     "b: --out 17 lies past its end (it has 16 frames; --out names the first frame not used)"},
    {__LINE__, {clip("a", 20, "8", "8"), clip("b", 16)}, {6}, false, {}, {}, 0, "a: --out 8 is not after --in 8"},
    {__LINE__, {clip("a", 20, "0.2", "00:00:00:04"), clip("b", 16)}, {6}, false, {}, {}, 0,
     "a: --out 4 is not after --in 5"},
    {__LINE__, {clip("a", 0), clip("b", 16)}, {6}, false, {}, {}, 0, "a: has no frames"},
};

TEST(EditTimelineTest, ClipsAndCutsLandInOrder)
{
    for (const JoinCase& c : joinCases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        if (c.refused != nullptr) {
            try {
                editJoin(c.clips, c.transitions, c.hold);
                ADD_FAILURE() << "taken";
            } catch (const WipesError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
            }
            continue;
        }
        const EditTimeline t = editJoin(c.clips, c.transitions, c.hold);
        ASSERT_EQ(t.spans.size(), c.spans.size());
        for (size_t k = 0; k < c.spans.size(); k++) {
            EXPECT_EQ(t.spans[k].first, c.spans[k].first) << "clip " << k;
            EXPECT_EQ(t.spans[k].count, c.spans[k].count) << "clip " << k;
            EXPECT_EQ(t.start(k), c.starts[k]) << "clip " << k;
        }
        for (size_t k = 0; k < t.cuts.size(); k++)
            EXPECT_EQ(t.cutStart(k), c.starts[k + 1]) << "a cut's transition starts with the next clip's first frame";
        EXPECT_EQ(t.total(), c.total);
    }
}

// In-points that are no time are the command line's fault, named by their option.
TEST(EditTimelineTest, TrimsThatAreNoTimeAreRefusedByOption)
{
    for (const auto& [in, out, words] : {std::tuple{"x", "", "--in takes a frame number"},
                                        std::tuple{"", "-3", "--out takes a frame number"},
                                        std::tuple{"", "00:00:01:25", "--out 00:00:01:25 is no timecode"}}) {
        try {
            editJoin({clip("a", 50, in, out), clip("b", 50)}, {6}, false);
            ADD_FAILURE() << in << " " << out << " taken";
        } catch (const WipesUsage& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    }
}

// The two-clip plan is a timeline of one cut that gives the same frames: A's head from frame 0,
// the transition from both in-points, B's tail; the transition alone gives only the cut.
TEST(EditTimelineTest, TheTwoClipPlanIsATimelineOfOneCut)
{
    ClipFormat f;
    f.rateNum = 25, f.rateDen = 1;
    struct Case {
        const char* label;
        EditRequest request;
        int32_t framesA, framesB, transition;
    } cases[] = {
        {"default", {}, 20, 16, 6},
        {"in-points", {"5", "3", false, false}, 20, 16, 6},
        {"the transition alone", {"5", "3", true, false}, 20, 16, 6},
        {"held", {"", "", false, true}, 3, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const EditPlan p = editPlan(c.request, f, "a", c.framesA, "b", c.framesB, c.transition);
        const EditTimeline t = editTimelineOf(p);
        ASSERT_EQ(t.spans.size(), 2u);
        ASSERT_EQ(t.cuts, std::vector<int32_t>{p.transition});
        EXPECT_EQ(t.total(), p.total());
        EXPECT_EQ(t.spans[0].first + t.spans[0].count - p.transition, p.at) << "the transition starts at A's in-point";
        EXPECT_EQ(t.spans[1].first, p.bFrom);
        EXPECT_EQ(t.start(1), p.head);
        EXPECT_EQ(t.spans[1].count - p.transition, p.tail);
        EXPECT_NO_THROW(editCheckTimeline(t, {"a", "b"}));
    }
}

// Timelines made elsewhere (an edit list) are checked as a join's: transitions that overlap each
// other inside a clip, or reach past it, are refused by the clip's name.
TEST(EditTimelineTest, TimelinesWhoseTransitionsDoNotFitAreRefused)
{
    struct Case {
        EditTimeline t;
        const char* refused;
    } cases[] = {
        {{{{0, 10}, {0, 7}, {0, 10}}, {4, 4}}, "b: gives 7 frames, and the transitions at its start and end need 4 + 4"},
        {{{{0, 3}, {0, 10}}, {4}}, "a: gives 3 frames, and the transition at its end needs 4"},
        {{{{0, 10}, {0, 10}}, {}}, "has 2 clips and 0 cuts"},
        {{{{0, 10}, {-1, 10}}, {2}}, "b: gives no frames"},
        {{{}, {}}, "has no clips"},
    };
    for (const Case& c : cases) {
        try {
            editCheckTimeline(c.t, {"a", "b", "c"});
            ADD_FAILURE() << c.refused << ": taken";
        } catch (const WipesError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
    }
}

}  // namespace
