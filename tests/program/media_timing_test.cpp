// media_timing_test.cpp -- a clip's shown frames read from ffprobe's packet report and their
// conform to a constant rate, in this process.
#include <gtest/gtest.h>

#include "media/timing.h"

namespace {

struct ParseCase {
    int line;
    const char* report;
    bool timed;
    int32_t shown;
    std::vector<double> times;  // rising
    bool keyframesOnly;
    int32_t discarded;
};

const ParseCase parseCases[] = {
    {__LINE__, "packet,0.000000,K_\npacket,0.040000,__\n", true, 2, {0, 0.04}, false, 0},
    // Footage coded picture by picture: every packet a keyframe.
    {__LINE__, "packet,0.000000,K_\npacket,0.040000,K_\npacket,0.080000,K_\n", true, 3, {0, 0.04, 0.08}, true, 0},
    // B-frames come in decoding order; an edit list's hidden frames carry a D.
    {__LINE__, "packet,-0.080000,KD\npacket,-0.040000,_D\npacket,0.080000,__\npacket,0.000000,__\npacket,0.040000,__\n",
     true, 3, {0, 0.04, 0.08}, false, 2},
    {__LINE__, "packet,-0.040000,KD\npacket,0.000000,K_\n", true, 1, {0}, true, 1},
    {__LINE__, "packet,0.021000,K_\r\npacket,0.061000,__\r\n", true, 2, {0.021, 0.061}, false, 0},
    // A raw stream has no times: its frames are counted, and taken one for one.
    {__LINE__, "packet,N/A,K_\npacket,N/A,__\npacket,N/A,__\n", false, 3, {}, false, 0},
    {__LINE__, "packet,0.000000,K_\npacket,N/A,__\n", false, 2, {}, false, 0},
    {__LINE__, "stream,1/1000\n\npacket\npacket,0.5\npacket,x1,K_\npacket,0.000000,K_\n", false, 2, {}, true, 0},
    {__LINE__, "", false, 0, {}, false, 0},
};

TEST(MediaTimingTest, PacketReportsGiveTheShownFrames)
{
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const TimingFrames f = timingParse(c.report);
        EXPECT_EQ(f.timed, c.timed);
        EXPECT_EQ(f.shown, c.shown);
        EXPECT_EQ(f.times, c.times);
        EXPECT_EQ(f.keyframesOnly, c.keyframesOnly);
        EXPECT_EQ(f.discarded, c.discarded);
    }
}

struct ConformCase {
    int line;
    std::vector<double> times;  // seconds
    int32_t num, den;
    int32_t frames;
    std::vector<int32_t> taken;  // the shown frame each frame takes; empty for one for one
    int32_t repeated, dropped;
};

const ConformCase conformCases[] = {
    {__LINE__, {0, 0.04, 0.08, 0.12}, 25, 1, 4, {}, 0, 0},
    // A late start and Matroska's milliseconds at 29.97 stay one for one.
    {__LINE__, {0.021, 0.054, 0.088, 0.121, 0.154}, 30000, 1001, 5, {}, 0, 0},
    {__LINE__, {0, 0.04, 0.12, 0.16}, 25, 1, 5, {0, 1, 1, 2, 3}, 1, 0},
    {__LINE__, {0, 0.01, 0.04}, 25, 1, 2, {1, 2}, 0, 1},
    {__LINE__, {0, 0.04, 0.08, 0.12, 0.16, 0.20}, 50, 1, 11, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5}, 5, 0},
    {__LINE__, {0, 0.04, 0.08, 0.12, 0.16, 0.20}, 25, 3, 3, {1, 4, 5}, 0, 3},
    // A frame within half a tick of the next tick shows from it.
    {__LINE__, {0, 0.059, 0.061}, 25, 1, 3, {0, 1, 2}, 0, 0},
    {__LINE__, {0, 0.061, 0.07}, 25, 1, 3, {0, 0, 2}, 1, 1},
};

TEST(MediaTimingTest, ShownFramesFillTheTicksOfARate)
{
    for (const ConformCase& c : conformCases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        TimingFrames f;
        f.times = c.times;
        f.timed = true;
        f.shown = static_cast<int32_t>(c.times.size());
        const TimingConform t = timingConform(f, c.num, c.den);
        EXPECT_EQ(t.frames, c.frames);
        EXPECT_EQ(t.repeated, c.repeated);
        EXPECT_EQ(t.dropped, c.dropped);
        EXPECT_DOUBLE_EQ(t.start, c.times.front());
        std::vector<int32_t> taken;
        for (int32_t n = 0; n < t.frames; n++)
            taken.push_back(t.sourceOf(n));
        if (c.taken.empty()) {
            EXPECT_TRUE(t.ticks.empty()) << "one for one";
            for (int32_t n = 0; n < t.frames; n++)
                EXPECT_EQ(taken[static_cast<size_t>(n)], n);
        } else {
            EXPECT_EQ(taken, c.taken);
        }
        // Past the end the frames after the last follow one for one (what --hold asks of a clip).
        EXPECT_EQ(t.sourceOf(t.frames), f.shown);
    }
}

// Without times, or with a rate of nothing, frames are taken one for one.
TEST(MediaTimingTest, UntimedFramesAreTakenOneForOne)
{
    TimingFrames f = timingParse("packet,N/A,K_\npacket,N/A,__\n");
    for (const auto& [num, den] : {std::pair{25, 1}, std::pair{0, 0}}) {
        const TimingConform t = timingConform(f, num, den);
        EXPECT_EQ(t.frames, 2);
        EXPECT_TRUE(t.ticks.empty());
        EXPECT_EQ(t.sourceOf(1), 1);
    }
}

}  // namespace
