// edit_time_test.cpp -- in-points as the edit reads them, in this process: frame numbers,
// seconds and timecode at ordinary and extreme rates, one bound for all three forms, and the
// plan's head and tail at the clips' ends.
#include <gtest/gtest.h>

#include "edit/edit.h"
#include "wipes_error.h"

namespace {

struct TimeCase {
    int line;
    const char* text;
    int32_t num, den;
    int32_t frame;        // the frame named, when taken
    const char* refused;  // the message's words, when refused
};

const TimeCase timeCases[] = {
    {__LINE__, "75", 25, 1, 75, nullptr},
    {__LINE__, "3.2", 25, 1, 80, nullptr},
    {__LINE__, "0.08s", 25, 1, 2, nullptr},
    {__LINE__, "00:00:04:10", 25, 1, 110, nullptr},
    {__LINE__, "00:01:00:00", 30000, 1001, 1800, nullptr},
    {__LINE__, "999999999", 25, 1, 999999999, nullptr},
    {__LINE__, "39999999.96", 25, 1, 999999999, nullptr},
    // 9999 s at 100000 frames per second and frame 99: the last timecode below the bound.
    {__LINE__, "02:46:39:99", 100000, 1, 999900099, nullptr},
    {__LINE__, "1000000000", 25, 1, 0, "--at 1000000000 lies outside any clip"},
    {__LINE__, "40000000s", 25, 1, 0, "--at 40000000s lies outside any clip"},
    // 99:59:59 at 6000 frames per second passes 2^31 frames: refused, not wrapped to a negative.
    {__LINE__, "99:59:59:00", 6000, 1, 0, "--at 99:59:59:00 lies outside any clip"},
    {__LINE__, "03:00:00:00", 100000, 1, 0, "--at 03:00:00:00 lies outside any clip"},
    {__LINE__, "-3", 25, 1, 0, "--at takes a frame number, seconds (3.2) or timecode HH:MM:SS:FF, not '-3'"},
    {__LINE__, "1e300", 25, 1, 0, "not '1e300'"},
    {__LINE__, "00:00:01:25", 25, 1, 0, "--at 00:00:01:25 is no timecode at 25 frames per second"},
    {__LINE__, "00:61:00:00", 25, 1, 0, "is no timecode"},
};

TEST(EditTimeTest, FramesSecondsAndTimecodeShareOneBound)
{
    for (const TimeCase& c : timeCases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.text);
        if (c.refused == nullptr) {
            EXPECT_EQ(editParseTime("--at", c.text, c.num, c.den), c.frame);
            continue;
        }
        try {
            editParseTime("--at", c.text, c.num, c.den);
            ADD_FAILURE() << "taken";
        } catch (const WipesUsage& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
    }
}

// A held transition longer than both clips leaves no head and no tail, never a negative span.
TEST(EditTimeTest, HeldTransitionLongerThanTheClipsHasNoHeadOrTail)
{
    EditRequest r;
    r.hold = true;
    ClipFormat f;
    f.rateNum = 25, f.rateDen = 1;
    const EditPlan p = editPlan(r, f, "a", 30, "b", 30, 41);
    EXPECT_EQ(p.at, 0);
    EXPECT_EQ(p.head, 0);
    EXPECT_EQ(p.tail, 0);
    EXPECT_EQ(p.total(), 41);
}

}  // namespace
