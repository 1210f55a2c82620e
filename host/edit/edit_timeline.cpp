// edit_timeline.cpp -- the spans of an edit's clips, its cuts and where they land.
#include "edit/edit_timeline.h"

#include "wipes_error.h"

namespace {

// The most frames an edit holds, as for an in-point: nine digits.
const int64_t timelineLastFrame = 999999999;

std::string timelineFrames(int64_t n)
{
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// What the transitions at a clip's two ends need of it, in words.
std::string timelineNeeds(int32_t before, int32_t after)
{
    if (before > 0 && after > 0)
        return "the transitions at its start and end need " + std::to_string(before) + " + " + std::to_string(after);
    if (before > 0)
        return "the transition at its start needs " + std::to_string(before);
    return "the transition at its end needs " + std::to_string(after);
}

// One clip's span from its in- and out-point, lengthened to what its transitions need when
// hold lets its last frame stand in for the frames it lacks.
EditSpan timelineSpan(const EditClipRequest& c, int32_t before, int32_t after, bool hold)
{
    // Checked before the points are read: with 0 frames even the default in-point of 0 would fail
    // below, with a message about --in that the user may never have given.
    if (c.frames < 1)
        throw WipesError(c.name, "has no frames");
    const int32_t in = c.in.empty() ? 0 : editParseTime("--in", c.in, c.rateNum, c.rateDen, c.timecode);
    const int32_t out = c.out.empty() ? c.frames : editParseTime("--out", c.out, c.rateNum, c.rateDen, c.timecode);
    if (in >= c.frames)
        throw WipesError(c.name, "--in " + std::to_string(in) + " lies past its end (it has " +
                                     timelineFrames(c.frames) + ", the last is frame " +
                                     std::to_string(c.frames - 1) + ")");
    if (out > c.frames)
        throw WipesError(c.name, "--out " + std::to_string(out) + " lies past its end (it has " +
                                     timelineFrames(c.frames) + "; --out names the first frame not used)");
    if (out <= in)
        throw WipesError(c.name, "--out " + std::to_string(out) + " is not after --in " + std::to_string(in) +
                                     " (--out names the first frame not used)");
    // The out-point is exclusive, so the count is a plain difference: in 10 and out 50 give 40
    // frames, 10 to 49.
    EditSpan s{in, out - in};
    const int32_t need = before + after;
    if (s.count >= need)
        return s;
    // Only a span that reaches the clip's end can be lengthened, since the frames added after it
    // repeat the last one. With 20 frames, in 10 and a need of 15, the count goes from 10 to 15:
    // frames 10 to 24, where 20 to 24 show frame 19. An earlier --out throws even with hold.
    if (hold && out == c.frames) {
        s.count = need;
        return s;
    }
    throw WipesError(c.name, "gives " + timelineFrames(s.count) + " from frame " + std::to_string(in) + ", and " +
                                 timelineNeeds(before, after) +
                                 (out == c.frames ? " (give --hold to repeat its last frame, an earlier --in or a "
                                                    "smaller --length)"
                                                  : " (give a later --out, an earlier --in or a smaller --length)"));
}

}  // namespace

// Each clip before this one adds its count less the transition it shares with the next. Counts
// 100, 80, 60 with cuts 10, 20 put clip 1 at 90 and clip 2 at 90 + 60 = 150.
int64_t EditTimeline::start(size_t clip) const
{
    int64_t at = 0;
    for (size_t k = 0; k < clip && k < spans.size(); k++)
        at += spans[k].count - (k < cuts.size() ? cuts[k] : 0);
    return at;
}

// A clip's first frames are its incoming transition's.
int64_t EditTimeline::cutStart(size_t cut) const
{
    return start(cut + 1);
}

// The last clip has no transition after it, so it adds its whole count: 150 + 60 = 210 for counts
// 100, 80, 60 and cuts 10, 20.
int64_t EditTimeline::total() const
{
    return spans.empty() ? 0 : start(spans.size() - 1) + spans.back().count;
}

EditTimeline editJoin(const std::vector<EditClipRequest>& clips, const std::vector<int32_t>& transitions, bool hold)
{
    EditTimeline t;
    t.cuts = transitions;
    std::vector<std::string> names;
    for (size_t k = 0; k < clips.size(); k++) {
        // The number of transitions is not checked until editCheckTimeline below, so a missing one
        // reads as 0 here instead of past the vector's end.
        const int32_t before = k > 0 && k - 1 < transitions.size() ? transitions[k - 1] : 0;
        const int32_t after = k < transitions.size() ? transitions[k] : 0;
        t.spans.push_back(timelineSpan(clips[k], before, after, hold));
        names.push_back(clips[k].name);
    }
    editCheckTimeline(t, names);
    return t;
}

// Both spans include the transition's frames. With at 90, head 90, transition 10, bFrom 0 and tail
// 50, A gives 0 to 99, B gives 0 to 59, and the total is 150, head + transition + tail.
EditTimeline editTimelineOf(const EditPlan& p)
{
    EditTimeline t;
    t.spans.push_back({p.at - p.head, p.head + p.transition});
    t.spans.push_back({p.bFrom, p.transition + p.tail});
    t.cuts.push_back(p.transition);
    return t;
}

void editCheckTimeline(const EditTimeline& t, const std::vector<std::string>& names)
{
    if (t.spans.empty())
        throw WipesError("the edit", "has no clips");
    // Must come before the loop, which reads cuts[k - 1] for each clip after the first without a
    // bound of its own.
    if (t.cuts.size() + 1 != t.spans.size())
        throw WipesError("the edit", "has " + std::to_string(t.spans.size()) + " clips and " +
                                         std::to_string(t.cuts.size()) + " cuts; clips need one cut between each two");
    auto name = [&](size_t k) { return k < names.size() ? names[k] : "clip " + std::to_string(k + 1); };
    int64_t total = 0;
    for (size_t k = 0; k < t.spans.size(); k++) {
        const EditSpan& s = t.spans[k];
        const int32_t before = k > 0 ? t.cuts[k - 1] : 0;
        const int32_t after = k < t.cuts.size() ? t.cuts[k] : 0;
        if (s.first < 0 || s.count < 1)
            throw WipesError(name(k), "gives no frames");
        // Added in 64 bits so that two huge cuts cannot overflow. A sum equal to the count passes:
        // 15 + 15 of 30 frames leaves the clip none of its own, while 20 + 15 would share frames
        // between two transitions.
        if (before < 0 || after < 0 || static_cast<int64_t>(before) + after > s.count)
            throw WipesError(name(k), "gives " + timelineFrames(s.count) + ", and " + timelineNeeds(before, after));
        // The same sum as total(), kept as it grows so that the error comes at the first clip that
        // passes the limit.
        total += s.count - after;
        if (total > timelineLastFrame)
            throw WipesError("the edit", "would have more than " + std::to_string(timelineLastFrame) + " frames");
    }
}
