// edit_timecode_test.cpp -- timecode labels and the frames they count, in this process:
// non-drop and drop-frame labels at 25, 29.97 and 59.94, every frame of two hours read back from
// its label, the labels drop-frame skips, and in-points counted from a clip's start timecode.
#include <gtest/gtest.h>

#include "edit/edit.h"
#include "edit/edit_timecode.h"
#include "wipes_error.h"

namespace {

struct LabelCase {
    int line;
    const char* text;
    int32_t num, den;
    int64_t frames;       // counted from 00:00:00:00, when taken
    const char* refused;  // the message's words, when refused
};

const LabelCase labelCases[] = {
    {__LINE__, "10:00:00:00", 25, 1, 900000, nullptr},
    {__LINE__, "00:00:01:24", 25, 1, 49, nullptr},
    {__LINE__, "01:00:00:00", 30000, 1001, 108000, nullptr},
    // Drop-frame: an hour skips 2 labels in 54 of its 60 minutes.
    {__LINE__, "01:00:00;00", 30000, 1001, 108000 - 108, nullptr},
    {__LINE__, "00:00:59;29", 30000, 1001, 1799, nullptr},
    {__LINE__, "00:01:00;02", 30000, 1001, 1800, nullptr},
    {__LINE__, "00:10:00;00", 30000, 1001, 17982, nullptr},
    {__LINE__, "00:10:00;01", 30000, 1001, 17983, nullptr},
    {__LINE__, "01;00;03;00", 30000, 1001, 107982, nullptr},
    {__LINE__, "00:01:00;04", 60000, 1001, 3600, nullptr},
    {__LINE__, "01:00:00;00", 60000, 1001, 216000 - 216, nullptr},
    {__LINE__, "00:01:00;01", 30000, 1001, 0, "00:01:00;01 is no drop-frame timecode: drop-frame skips frames 00 and 01"},
    {__LINE__, "00:02:00;03", 60000, 1001, 0, "is no drop-frame timecode: drop-frame skips frames 00 to 03"},
    {__LINE__, "01:00:03;00", 25, 1, 0, "counts drop-frame, which only 29.97 and 59.94 frames per second have"},
    {__LINE__, "01:00:03;00", 30, 1, 0, "counts drop-frame, which only"},
    {__LINE__, "00:00:00;30", 30000, 1001, 0, "is no timecode at 30 frames per second"},
    {__LINE__, "00:00:00:25", 25, 1, 0, "is no timecode at 25 frames per second"},
    {__LINE__, "1:2:3", 25, 1, 0, "takes timecode HH:MM:SS:FF"},
    {__LINE__, "01:00:00:000", 25, 1, 0, "takes timecode HH:MM:SS:FF"},
};

TEST(EditTimecodeTest, LabelsCountFramesDropFrameIncluded)
{
    for (const LabelCase& c : labelCases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.text);
        if (c.refused == nullptr) {
            const Timecode t = timecodeRead("--in", c.text, c.num, c.den);
            EXPECT_EQ(t.frames, c.frames);
            EXPECT_EQ(t.dropFrame, std::string(c.text).find(';') != std::string::npos);
            continue;
        }
        try {
            timecodeRead("--in", c.text, c.num, c.den);
            ADD_FAILURE() << "taken";
        } catch (const WipesUsage& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
    }
}

// Every frame of two hours has one label, which reads back as that frame; drop-frame labels
// keep pace with the clock (an hour of frames at 29.97 is 01:00:00;00 within a frame).
TEST(EditTimecodeTest, EveryFramesLabelReadsBackAsIt)
{
    for (const auto& [num, den, drop] : {std::tuple{25, 1, false}, std::tuple{30000, 1001, false},
                                         std::tuple{30000, 1001, true}, std::tuple{60000, 1001, true}}) {
        SCOPED_TRACE(testing::Message() << num << "/" << den << (drop ? " drop-frame" : ""));
        const int64_t frames = 2 * 3600 * (num / den + 1);
        std::string previous;
        for (int64_t f = 0; f < frames; f++) {
            const std::string label = timecodeText(f, num, den, drop);
            const Timecode t = timecodeRead("--in", label, num, den);
            ASSERT_EQ(t.frames, f) << label;
            ASSERT_EQ(t.dropFrame, drop) << label;
            ASSERT_LT(previous, label) << "labels rise with the frames";
            previous = label;
        }
    }
    EXPECT_EQ(timecodeText(107892, 30000, 1001, true), "01:00:00;00");
    EXPECT_EQ(timecodeText(215784, 60000, 1001, true), "01:00:00;00");
    EXPECT_EQ(timecodeText(25 * 86400 + 3, 25, 1, false), "00:00:00:03") << "hours wrap at 24";
}

// In-points in timecode count from the clip's own start timecode, in its counting; frames and
// seconds do not.
TEST(EditTimecodeTest, InPointsCountFromTheClipsStartTimecode)
{
    const Timecode ten{900000, false}, dropHour{107892, true}, plainHour{108000, false};
    struct Case {
        int line;
        const char* text;
        int32_t num, den;
        const Timecode* start;
        int32_t frame;
        const char* refused;
    } cases[] = {
        {__LINE__, "10:00:03:00", 25, 1, &ten, 75, nullptr},
        {__LINE__, "75", 25, 1, &ten, 75, nullptr},
        {__LINE__, "3.0", 25, 1, &ten, 75, nullptr},
        {__LINE__, "01:00:03;00", 30000, 1001, &dropHour, 90, nullptr},
        // On a drop-frame clip a label written with colons counts drop-frame too.
        {__LINE__, "01:00:03:00", 30000, 1001, &dropHour, 90, nullptr},
        {__LINE__, "01:01:00;02", 30000, 1001, &dropHour, 1800, nullptr},
        {__LINE__, "01:00:03:00", 30000, 1001, &plainHour, 90, nullptr},
        {__LINE__, "09:59:59:24", 25, 1, &ten, 0, "--at 09:59:59:24 lies before the clip's start timecode 10:00:00:00"},
        {__LINE__, "01:00:03;00", 30000, 1001, &plainHour, 0,
         "--at 01:00:03;00 counts drop-frame, but the clip's timecode 01:00:00:00 does not"},
        {__LINE__, "01:01:00:00", 30000, 1001, &dropHour, 0, "is no drop-frame timecode"},
        {__LINE__, "1:00:00", 25, 1, &ten, 0, "--at takes a frame number, seconds (3.2) or timecode HH:MM:SS:FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.text);
        if (c.refused == nullptr) {
            EXPECT_EQ(editParseTime("--at", c.text, c.num, c.den, *c.start), c.frame);
            continue;
        }
        try {
            editParseTime("--at", c.text, c.num, c.den, *c.start);
            ADD_FAILURE() << "taken";
        } catch (const WipesUsage& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
    }
}

// A container's tag is read leniently: what is no timecode at the clip's rate is none.
TEST(EditTimecodeTest, UnreadableTagsAreNoTimecode)
{
    Timecode t;
    EXPECT_TRUE(timecodeParseTag("01:00:00;00", 30000, 1001, t));
    EXPECT_EQ(t.frames, 107892);
    EXPECT_TRUE(t.dropFrame);
    for (const char* tag : {"", "N/A", "01:00:00", "01:00:00;00x", "00:00:00:29"})
        EXPECT_FALSE(timecodeParseTag(tag, 25, 1, t)) << tag;
}

}  // namespace
