// edit_otio.cpp -- reading an OpenTimelineIO timeline and planning the edit it describes.
#include "edit/edit_otio.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "wipes_error.h"

// Turns the JSON of a timeline into a flat list of items and that list into the spans and cuts of
// an edit. otioRead checks the schema of the objects it descends into against this table, copies
// what the edit needs into an OtioTimeline and throws WipesError at the first thing it cannot
// take. otioPlan needs the media of the clip items, in item order, so it comes after the caller
// has opened them; otioMediaPath gives the path for a clip's target. Times are compared as whole
// frames from otioFrames, and otioItemText names items in the messages.
const char* const otioSchemas[] = {"Timeline.1",     "Stack.1",      "Track.1",
                                   "Clip.1",         "Clip.2",       "Gap.1",
                                   "Transition.1",   "ExternalReference.1", "MissingReference.1",
                                   "TimeRange.1",    "RationalTime.1"};
// Counted here because the header declares the array without a size, so sizeof would not work
// elsewhere.
const size_t otioSchemaCount = sizeof otioSchemas / sizeof otioSchemas[0];

namespace {

using Json = nlohmann::json;

// The schemas, as the messages list them.
std::string otioSchemaList()
{
    std::string list;
    for (size_t i = 0; i < otioSchemaCount; i++)
        list += (i ? ", " : "") + std::string(otioSchemas[i]);
    return list;
}

// The schema an object names ("" for none), refused unless it is one read.
std::string otioSchema(const Json& j, const std::string& file, const std::string& where)
{
    if (!j.is_object())
        throw WipesError(file, where + " is no object");
    const auto s = j.find("OTIO_SCHEMA");
    if (s == j.end() || !s->is_string())
        throw WipesError(file, where + " names no OTIO_SCHEMA");
    const std::string schema = s->get<std::string>();
    for (size_t i = 0; i < otioSchemaCount; i++)
        if (schema == otioSchemas[i])
            return schema;
    throw WipesError(file, where + " is of schema " + schema + ", which this program does not read (it reads " +
                               otioSchemaList() + ")");
}

// j[key] when it is there and not null.
const Json* otioField(const Json& j, const char* key)
{
    // A missing key and an explicit null both give nullptr, so callers need one test. The pointer
    // leads into j and holds as long as the parsed document does.
    const auto f = j.find(key);
    return f == j.end() || f->is_null() ? nullptr : &*f;
}

// A value of another type reads as "", the same as a missing one; callers that need the string
// must test for empty.
std::string otioString(const Json& j, const char* key)
{
    const Json* f = otioField(j, key);
    return f && f->is_string() ? f->get<std::string>() : "";
}

OtioTime otioTime(const Json& j, const std::string& file, const std::string& where)
{
    if (otioSchema(j, file, where) != "RationalTime.1")
        throw WipesError(file, where + " is no RationalTime.1");
    const Json* value = otioField(j, "value");
    const Json* rate = otioField(j, "rate");
    if (!value || !rate || !value->is_number() || !rate->is_number())
        throw WipesError(file, where + " needs a number for its value and its rate");
    OtioTime t{value->get<double>(), rate->get<double>()};
    // The rate must be above 0 because otioFrames divides by it. A negative value is let through
    // here; otioPlan judges it by where it is used.
    if (!isfinite(t.value) || !isfinite(t.rate) || t.rate <= 0)
        throw WipesError(file, where + " has no rate above 0 or a value that is no number");
    return t;
}

// A TimeRange's start and duration.
void otioRange(const Json& j, const std::string& file, const std::string& where, std::optional<OtioTime>& start,
               std::optional<OtioTime>& duration)
{
    if (otioSchema(j, file, where) != "TimeRange.1")
        throw WipesError(file, where + " is no TimeRange.1");
    const Json* s = otioField(j, "start_time");
    const Json* d = otioField(j, "duration");
    if (!s || !d)
        throw WipesError(file, where + " needs a start_time and a duration");
    // Start and duration are set together or an exception leaves the function, so code that finds
    // one of them may use the other; otioPlan relies on this.
    start = otioTime(*s, file, where + "'s start_time");
    duration = otioTime(*d, file, where + "'s duration");
}

// A clip's media reference: Clip.1 has one, Clip.2 a map of them and the key of the one used.
const Json& otioReference(const Json& clip, const std::string& schema, const std::string& file,
                          const std::string& where)
{
    const Json* reference = nullptr;
    if (schema == "Clip.1") {
        reference = otioField(clip, "media_reference");
    } else {
        const Json* references = otioField(clip, "media_references");
        std::string key = otioString(clip, "active_media_reference_key");
        // A Clip.2 that names no active key uses the entry under DEFAULT_MEDIA.
        if (key.empty())
            key = "DEFAULT_MEDIA";
        if (references && references->is_object())
            reference = otioField(*references, key.c_str());
    }
    if (!reference)
        throw WipesError(file, where + " has no media reference");
    // Refers into the clip's own JSON, so it must not outlive the parsed document.
    return *reference;
}

OtioItem otioClip(const Json& j, const std::string& schema, const std::string& file, const std::string& where)
{
    OtioItem item;
    item.kind = OtioItem::clip;
    item.schema = schema;
    item.name = otioString(j, "name");
    // Without a source_range both times stay empty, which otioPlan takes as the whole media.
    if (const Json* range = otioField(j, "source_range"))
        otioRange(*range, file, where + "'s source_range", item.start, item.duration);
    // Tested before the enabled flag, so a disabled clip with an effect is refused as well. The
    // effect's schema is read with otioString because otioSchema would reject it as unknown before
    // this message could be given.
    if (const Json* effects = otioField(j, "effects"); effects && effects->is_array() && !effects->empty()) {
        const Json& e = effects->front();
        const std::string kind = e.is_object() ? otioString(e, "OTIO_SCHEMA") : "";
        throw WipesError(file, where + " carries an effect (" + (kind.empty() ? "unnamed" : kind) +
                                   "), which would change its frames; the program renders clips as they are");
    }
    // A missing flag, or one that is no boolean, counts as enabled.
    if (const Json* enabled = otioField(j, "enabled"); enabled && enabled->is_boolean() && !enabled->get<bool>()) {
        // A disabled clip shows nothing: a gap of its length.
        if (!item.duration)
            throw WipesError(file, where + " is disabled and has no source_range to say how long its gap is");
        // Returning here skips the media reference, so a disabled clip may lack one. As its kind
        // is now gap, it takes no entry in otioPlan's media list, though schema still says Clip.
        item.kind = OtioItem::gap;
        return item;
    }
    const Json& reference = otioReference(j, schema, file, where);
    const std::string kind = otioSchema(reference, file, where + "'s media reference");
    // Given its own message, since media that was lost is a different matter for the user than an
    // unsupported kind of reference.
    if (kind == "MissingReference.1")
        throw WipesError(file, where + " has no media (its reference is a MissingReference.1)");
    if (kind != "ExternalReference.1")
        throw WipesError(file, where + "'s media reference is a " + kind + ", not an ExternalReference.1");
    item.target = otioString(reference, "target_url");
    if (item.target.empty())
        throw WipesError(file, where + "'s media reference names no target_url");
    // Just the start is kept, as the origin for source times; the length comes from the opened
    // media, so the duration read here is dropped.
    if (const Json* available = otioField(reference, "available_range")) {
        std::optional<OtioTime> duration;
        otioRange(*available, file, where + "'s available_range", item.mediaStart, duration);
    }
    return item;
}

OtioItem otioTransition(const Json& j, const std::string& file, const std::string& where)
{
    OtioItem item;
    item.kind = OtioItem::transition;
    item.schema = "Transition.1";
    item.name = otioString(j, "name");
    item.transitionType = otioString(j, "transition_type");
    // Each key is paired with the field it fills. Both offsets must be present, even when one is
    // zero.
    for (const auto& [key, time] : {std::pair{"in_offset", &item.inOffset}, std::pair{"out_offset", &item.outOffset}}) {
        const Json* t = otioField(j, key);
        if (!t)
            throw WipesError(file, where + " needs its " + key);
        *time = otioTime(*t, file, where + "'s " + key);
    }
    // The metadata is optional: without a "wipes" object, plugin and option stay "" and the
    // transition is still accepted.
    if (const Json* metadata = otioField(j, "metadata"); metadata && metadata->is_object())
        if (const Json* wipes = otioField(*metadata, "wipes"); wipes && wipes->is_object()) {
            item.plugin = otioString(*wipes, "plugin");
            item.option = otioString(*wipes, "option");
        }
    return item;
}

// "item 3 of the video track ('a')": where the file says something, for messages.
std::string otioWhere(size_t index, const Json& j)
{
    // Counted from 1 for the reader: index 0 is "item 1". The child may be no object at all at
    // this point, since its schema is checked after this text is made.
    std::string where = "item " + std::to_string(index + 1) + " of the video track";
    const std::string name = j.is_object() ? otioString(j, "name") : "";
    return name.empty() ? where : where + " ('" + name + "')";
}

}  // namespace

OtioTimeline otioRead(const std::string& text, const std::string& file)
{
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        // A syntax error, or a number past what a double holds. nlohmann's messages start with
        // their own tag ("[json.exception.parse_error.101] ").
        std::string what = e.what();
        const size_t tag = what.find("] ");
        throw WipesError(file, "is no JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2)));
    }
    if (otioSchema(root, file, "the file") != "Timeline.1")
        throw WipesError(file, "holds a " + otioString(root, "OTIO_SCHEMA") + ", not a Timeline.1");
    OtioTimeline t;
    t.name = otioString(root, "name");
    if (const Json* start = otioField(root, "global_start_time"))
        t.globalStart = otioTime(*start, file, "the timeline's global_start_time");
    const Json* stack = otioField(root, "tracks");
    if (!stack || otioSchema(*stack, file, "the timeline's tracks") != "Stack.1")
        throw WipesError(file, "the timeline's tracks are no Stack.1");
    const Json* tracks = otioField(*stack, "children");
    const Json* video = nullptr;
    // The search ends at the first video track. Tracks of other kinds before it are passed over,
    // but their schema must still be known; those after it are not looked at.
    if (tracks && tracks->is_array())
        for (const Json& track : *tracks)
            if (otioSchema(track, file, "a track") == "Track.1" && otioString(track, "kind") == "Video") {
                video = &track;
                break;
            }
    if (!video)
        throw WipesError(file, "has no video track");
    const Json* children = otioField(*video, "children");
    // A track without a list of children gives a timeline with no items, which otioPlan later
    // refuses for having no clips.
    if (!children || !children->is_array())
        return t;
    // Each child adds exactly one item or throws, so an index in t.items is also the child's index
    // in the file, and the item numbers in messages agree.
    for (size_t i = 0; i < children->size(); i++) {
        const Json& child = (*children)[i];
        const std::string where = otioWhere(i, child);
        const std::string schema = otioSchema(child, file, where);
        if (schema == "Clip.1" || schema == "Clip.2") {
            t.items.push_back(otioClip(child, schema, file, where));
        } else if (schema == "Gap.1") {
            OtioItem gap;
            gap.kind = OtioItem::gap;
            gap.schema = schema;
            gap.name = otioString(child, "name");
            const Json* range = otioField(child, "source_range");
            // Required because otioPlan reads a gap's duration without testing for it.
            if (!range)
                throw WipesError(file, where + " is a gap without a source_range to say how long it is");
            otioRange(*range, file, where + "'s source_range", gap.start, gap.duration);
            t.items.push_back(gap);
        } else if (schema == "Transition.1") {
            t.items.push_back(otioTransition(child, file, where));
        } else {
            // Reached by schemas that are known but do not belong directly in a track, such as a
            // nested Stack.1.
            throw WipesError(file, where + " is a " + schema + " inside the track; nested tracks are not read");
        }
    }
    return t;
}

int64_t otioFrames(const OtioTime& t, int32_t num, int32_t den)
{
    // The same fallback rate as in editParseTime, so both count alike when a clip gives no usable
    // rate.
    if (num <= 0 || den <= 0)
        num = 25, den = 1;
    // A rate within 0.2 % of the clip's is the clip's, as editors name the 1001 rates by their
    // whole ones: 01:00:00:00 at 24 is frame 86400 of a clip at 23.976 too.
    const double rate = static_cast<double>(num) / den;
    // 24 against 23.976 differs by 0.1 % and keeps its value; 24 against 25 differs by 4 % and is
    // converted, so 48 at 24 becomes 48 * 25 / 24 = 50.
    const double frames = fabs(t.rate / rate - 1) < 0.002 ? t.value : t.value * rate / t.rate;
    // Held far beyond any edit's frames, so that sums of a few of them cannot overflow.
    const double most = 1e12;
    // The clamp comes before llround, whose result is unspecified for a double too large for its
    // type. Halves round away from zero.
    return llround(frames > most ? most : frames < -most ? -most : frames);
}

std::string otioItemText(const OtioTimeline& t, size_t item)
{
    auto clipText = [&](size_t k) {
        const OtioItem& c = t.items[k];
        return "clip '" + (c.name.empty() ? "item " + std::to_string(k + 1) : c.name) + "' (" + c.target + ")";
    };
    const OtioItem& it = t.items[item];
    if (it.kind == OtioItem::clip)
        return clipText(item);
    if (it.kind == OtioItem::transition)
        return it.name.empty() ? "the transition at item " + std::to_string(item + 1)
                               : "transition '" + it.name + "'";
    // Walks back from the item before this one; testing k before the decrement ends the loop at 0
    // without wrapping the unsigned index. Transitions and other gaps are stepped over, so two
    // gaps in a row are both named after the same clip.
    for (size_t k = item; k-- > 0;)
        if (t.items[k].kind == OtioItem::clip)
            return "the gap after " + clipText(k);
    return "the gap at the start";
}

std::string otioMediaPath(const std::string& target, const std::string& file)
{
    std::string path = target;
    static const char scheme[] = "file:";
    const size_t colon = target.find(':');
    const size_t slash = target.find('/');
    // sizeof counts the terminating zero, hence the - 1: five characters are compared and dropped.
    if (target.compare(0, sizeof scheme - 1, scheme) == 0) {
        path = target.substr(sizeof scheme - 1);
        // file:///x and file://localhost/x name the same file, file:x a path of its own (relative
        // to the edit list); another host is refused.
        if (path.compare(0, 2, "//") == 0) {
            path = path.substr(2);
            if (path.compare(0, 9, "localhost") == 0)
                path = path.substr(9);
            // What follows the host must be the slash of an absolute path, so "//localhostx/a" is
            // refused just as "//server/a" is.
            if (path.empty() || path[0] != '/')
                throw WipesError(file, "media " + target + " lies on another host");
        }
        std::string decoded;
        for (size_t i = 0; i < path.size(); i++) {
            if (path[i] == '%' && i + 2 < path.size() && isxdigit(static_cast<unsigned char>(path[i + 1])) &&
                isxdigit(static_cast<unsigned char>(path[i + 2]))) {
                decoded.push_back(static_cast<char>(strtol(path.substr(i + 1, 2).c_str(), nullptr, 16)));
                // Skips the two digits; the loop's own step has already accounted for one
                // character.
                i += 2;
            } else {
                decoded.push_back(path[i]);
            }
        }
        path = decoded;
    } else if (colon != std::string::npos && colon > 1 && (slash == std::string::npos || colon < slash)) {
        // A URL of another scheme; a one-letter "scheme" would be a Windows drive, no file here either.
        throw WipesError(file, "media " + target + " is no file path or file:// URL");
    }
    if (path.empty())
        throw WipesError(file, "media '" + target + "' names no file");
    if (path[0] == '/')
        return path;
    const size_t folder = file.rfind('/');
    // Keeps the slash: "a.mov" in "/cuts/show.otio" is "/cuts/a.mov". A file name without a folder
    // leaves the path as it is.
    return folder == std::string::npos ? path : file.substr(0, folder + 1) + path;
}

EditTimeline otioPlan(const OtioTimeline& tl, const std::vector<OtioMedia>& media, int32_t num, int32_t den,
                      bool hold, const std::string& file, std::vector<int32_t>& cutItems)
{
    const std::vector<OtioItem>& items = tl.items;
    // The clips and gaps, and per cut between two of them the transition there.
    std::vector<size_t> pieces;
    // From here cutItems[k] belongs to the cut between pieces[k] and pieces[k + 1], so at the end
    // it is one shorter than pieces. Clearing first drops what an earlier call left.
    cutItems.clear();
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i].kind != OtioItem::transition) {
            // The sizes are equal when a transition has just filled the cut before this piece; if
            // cutItems is shorter, this is a plain cut. Clip, transition, clip, clip gives pieces
            // 0, 2, 3 and cutItems 1, -1.
            if (!pieces.empty() && cutItems.size() < pieces.size())
                cutItems.push_back(-1);
            pieces.push_back(i);
            continue;
        }
        // The test for the last item also guards the read of items[i + 1] below.
        if (pieces.empty() || i + 1 == items.size())
            throw WipesError(file, otioItemText(tl, i) + " lies at the track's " + (pieces.empty() ? "start" : "end") +
                                       ": a transition needs a clip or gap on either side");
        if (items[i + 1].kind == OtioItem::transition)
            throw WipesError(file, otioItemText(tl, i) + " is followed by another transition; each needs a clip or "
                                                         "gap on either side");
        cutItems.push_back(static_cast<int32_t>(i));
    }
    // Judged after rounding to frames, so the reaches used below are 0 or more and can widen a
    // span but not shrink it.
    for (int32_t c : cutItems)
        if (c >= 0 && (otioFrames(items[static_cast<size_t>(c)].inOffset, num, den) < 0 ||
                       otioFrames(items[static_cast<size_t>(c)].outOffset, num, den) < 0))
            throw WipesError(file, otioItemText(tl, static_cast<size_t>(c)) + " has a negative in_offset or out_offset");
    bool anyClip = false;
    for (const OtioItem& it : items)
        anyClip = anyClip || it.kind == OtioItem::clip;
    if (!anyClip)
        throw WipesError(file, "has no clips in its video track");

    EditTimeline t;
    std::vector<std::string> names;
    // Advances for clips alone, so that media[k] stays with the k-th clip item however many gaps
    // lie between.
    size_t clipIndex = 0;
    for (size_t p = 0; p < pieces.size(); p++) {
        const size_t i = pieces[p];
        const OtioItem& it = items[i];
        const std::string what = otioItemText(tl, i);
        // The reach of the transitions either side into this piece.
        int64_t before = 0, after = 0;
        // The transition on the left blends this piece in while the one before still plays its
        // last in_offset frames, so this piece must start that much early.
        if (p > 0 && cutItems[p - 1] >= 0)
            before = otioFrames(items[static_cast<size_t>(cutItems[p - 1])].inOffset, num, den);
        // On the right it is the other way round: this piece runs on for out_offset frames beyond
        // its end.
        if (p < cutItems.size() && cutItems[p] >= 0)
            after = otioFrames(items[static_cast<size_t>(cutItems[p])].outOffset, num, den);
        int64_t first = 0, count = 0;
        if (it.kind == OtioItem::gap) {
            count = otioFrames(*it.duration, num, den);
            if (count < 1)
                throw WipesError(file, what + " lasts no frame");
            // Black either side of the gap's own frames: a gap has handles of any length.
            t.spans.push_back({0, static_cast<int32_t>(std::min<int64_t>(count + before + after, INT32_MAX))});
            names.push_back(what);
            continue;
        }
        if (clipIndex >= media.size())
            throw WipesError(file, what + " has no media opened for it");
        const OtioMedia& m = media[clipIndex++];
        // Without a source range the clip is its whole media from frame 0, which leaves no
        // handles: a transition before it that reaches in is refused, and one that reaches past
        // its end needs hold.
        int64_t in = 0;
        count = m.frames;
        if (it.start) {
            const int64_t at = otioFrames(*it.start, num, den);
            int64_t origin = 0;
            // The available range wins over the media's timecode. With a timecode starting at
            // frame 90000, a range start of 90050 gives in-point 50; a start of 50 lies before the
            // timecode, so it is taken as a plain frame number and also gives 50.
            if (it.mediaStart)
                origin = otioFrames(*it.mediaStart, num, den);
            else if (m.timecode && at >= m.timecode->frames)
                origin = m.timecode->frames;
            in = at - origin;
            count = otioFrames(*it.duration, num, den);
        }
        if (count < 1)
            throw WipesError(file, what + " lasts no frame");
        // The in-point must name a real frame even under hold, which repeats a last frame but does
        // not invent a first one.
        if (in < 0 || in >= m.frames)
            throw WipesError(file, what + " starts at frame " + std::to_string(in) + " of its media, which has " +
                                       std::to_string(m.frames) + " frames");
        // hold does not help here, since it stands in for frames after the end and not for frames
        // before the start.
        if (in - before < 0)
            throw WipesError(file, "the transition before " + what + " reaches " + std::to_string(before) +
                                       " frames before its in-point, frame " + std::to_string(in) +
                                       ": its media has no handle that long");
        // in + count + after is one past the last frame needed. With in 50, count 100, after 12
        // and media of 160 frames the sum is 162, so the message says frame 161 is needed and 159
        // is the last.
        if (in + count + after > m.frames && !hold)
            throw WipesError(file, what + (after > 0 ? " and the transition after it need" : " needs") + " frames to " +
                                       std::to_string(in + count + after - 1) + ", and its media ends at frame " +
                                       std::to_string(m.frames - 1) + " (give --hold to repeat its last frame)");
        // The span takes in both reaches: in 50 and count 100 with 10 before and 12 after become
        // first 40 and count 122.
        first = in - before;
        count += before + after;
        // Tested before the casts below, which would otherwise cut the 64-bit values short.
        if (first > INT32_MAX || count > INT32_MAX)
            throw WipesError(file, what + " lies past the frames the program counts");
        t.spans.push_back({static_cast<int32_t>(first), static_cast<int32_t>(count)});
        names.push_back(what);
    }
    for (int32_t c : cutItems) {
        // A transition covers its reach on both sides of the cut: offsets of 10 and 12 give 22
        // frames. A plain cut, marked -1, gives 0.
        const int64_t frames = c < 0 ? 0
                                     : otioFrames(items[static_cast<size_t>(c)].inOffset, num, den) +
                                           otioFrames(items[static_cast<size_t>(c)].outOffset, num, den);
        t.cuts.push_back(static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)));
    }
    // names holds one text per span in the same order, as both branches of the loop add to the two
    // lists together; a new branch must do the same.
    editCheckTimeline(t, names);
    return t;
}
