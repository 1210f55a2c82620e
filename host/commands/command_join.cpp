// command_join.cpp -- `wipes join`: an edit of many clips in one output, a transition (or a
// plain cut) at every cut, the sound of every clip placed by its frames.
#include <errno.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <memory>

#include "commands/commands.h"
#include "commands/edit_output.h"
#include "commands/progress.h"
#include "edit/edit_otio.h"
#include "edit/edit_render.h"
#include "media/output.h"
#include "wipes_error.h"

namespace {

// What --with says of one cut: a plug-in (name or path) and after its last ':' an option
// entry, or "cut" for a plain cut.
struct JoinWith {
    std::string plugin, option;
    bool plain = false;
};

const char joinPlainCut[] = "cut";

JoinWith joinParseWith(const std::string& text)
{
    JoinWith w;
    if (text == joinPlainCut) {
        w.plain = true;
        return w;
    }
    // A ':' inside a path's folders belongs to the path.
    const size_t colon = text.rfind(':');
    w.plugin = text;
    if (colon != std::string::npos && text.find('/', colon) == std::string::npos) {
        w.plugin = text.substr(0, colon);
        w.option = text.substr(colon + 1);
        if (w.plugin.empty() || w.option.empty())
            throw WipesUsage("--with takes PLUGIN or PLUGIN:OPTION (or cut), not '" + text + "'");
    }
    return w;
}

// An edit ready to render: its clips in order, the timeline and what renders each cut.
struct JoinEdit {
    std::vector<std::unique_ptr<FileClip>> files;        // the clips read from files
    std::vector<FrameSource*> clips;                     // one per clip of the timeline
    std::vector<SoundSource> sounds;                     // one per clip of the timeline
    std::map<std::string, std::unique_ptr<Plugin>> plugins;  // by path: one load each
    std::vector<std::unique_ptr<EditGap>> gaps;          // the gaps of an edit list
    std::vector<EditCut> cuts;
    EditTimeline timeline;
    FieldOrder fields = FieldOrder::progressive;
    std::string timecode;  // the output's start timecode; "" for none
};

// The plug-in of a --with, loaded once however many cuts use it, and the option entry to set.
EditCut joinCut(JoinEdit& edit, const Arguments& args, const JoinWith& with)
{
    EditCut cut;
    if (with.plain)
        return cut;
    const std::string path = pluginResolve(with.plugin, commandPluginFolder(args));
    std::unique_ptr<Plugin>& plugin = edit.plugins[path];
    if (!plugin)
        plugin = std::make_unique<Plugin>(path);
    cut.plugin = plugin.get();
    cut.option = commandChoices(*plugin, with.option).front();
    return cut;
}

// One value per cut from a repeatable option given once for all cuts, once per cut, or not at
// all (fallback).
template <typename T>
std::vector<T> joinPerCut(const char* option, const std::vector<T>& given, size_t cuts, const T& fallback)
{
    if (given.size() > 1 && given.size() != cuts)
        throw WipesUsage(std::to_string(cuts + 1) + " clips make " + std::to_string(cuts) + " cuts: give " + option +
                         " once for all of them or once for each, not " + std::to_string(given.size()) + " times");
    std::vector<T> each(cuts, given.empty() ? fallback : given.front());
    if (given.size() == cuts)
        each = given;
    return each;
}

// All clips in one output need one size and rate, at plain cuts as at transitions.
void joinCheckClips(const std::vector<std::unique_ptr<FileClip>>& files)
{
    const ClipFormat& f = files.front()->format();
    for (const auto& c : files) {
        const ClipFormat& g = c->format();
        if (g.width != f.width || g.height != f.height)
            throw WipesError(c->name(), "frames of " + g.sizeText() + " do not match the " + f.sizeText() + " of " +
                                            files.front()->name() + "; all clips of an edit need one size");
        if (!g.sameRate(f))
            throw WipesError(c->name(), "has " + g.rateText() + ", " + files.front()->name() + " has " + f.rateText() +
                                            "; all clips of an edit need one rate");
    }
}

// The edit of the clips on the command line, trimmed by their --in and --out, with the cuts of
// --with and --length.
void joinFromArguments(JoinEdit& edit, const Arguments& args)
{
    const std::vector<std::string>& names = args.positional;
    const size_t cuts = names.size() - 1;
    if (args.with.empty())
        throw WipesUsage("wipes join needs --with PLUGIN[:OPTION] for its cuts (once for all, or once for each)");
    const std::vector<std::string> with = joinPerCut("--with", args.with, cuts, std::string());
    const std::vector<int32_t> lengths = joinPerCut("--length", args.lengths, cuts, args.length);
    size_t piped = 0;
    for (const std::string& n : names)
        piped += n == outputStandard;
    if (piped > 1)
        throw WipesUsage("the standard input can be one of the clips, not more");
    for (const std::string& w : with)
        edit.cuts.push_back(joinCut(edit, args, joinParseWith(w)));
    std::vector<std::string> inputs = names;
    for (const auto& p : edit.plugins)
        inputs.push_back(p.first);
    outputRefuseInputs(args.output, inputs, args.overwrite);
    clipProbeAhead(std::vector<std::string>(names.begin() + (names.empty() ? 0 : 1), names.end()));
    for (const std::string& n : names) {
        edit.files.push_back(std::make_unique<FileClip>(n, -1, args.hold, args.rateNum, args.rateDen));
        edit.files.back()->rest();
    }
    joinCheckClips(edit.files);
    FileClip& first = *edit.files.front();
    for (const auto& c : edit.files)
        edit.fields = argsFieldOrder(args, first.name(), first.format().interlace, c->name(), c->format().interlace);
    std::vector<int32_t> transitions;
    for (size_t k = 0; k < cuts; k++) {
        TransitionSettings& s = edit.cuts[k].settings;
        s.length = lengths[k];
        s.fields = edit.fields;
        s.cropped = args.cropped;
        s.crop = args.crop;
        if (edit.cuts[k].plugin)
            transitionCheckInputs(*edit.files[k], *edit.files[k + 1], s);
        transitions.push_back(edit.cuts[k].plugin ? transitionFrameCount(s) : 0);
    }
    std::vector<EditClipRequest> requests;
    for (size_t k = 0; k < names.size(); k++) {
        FileClip& c = *edit.files[k];
        auto in = args.inPoints.find(k), out = args.outPoints.find(k);
        requests.push_back({c.name(), c.info().frames, in == args.inPoints.end() ? "" : in->second,
                            out == args.outPoints.end() ? "" : out->second, c.format().rateNum, c.format().rateDen,
                            editClipTimecode(c)});
    }
    edit.timeline = editJoin(requests, transitions, args.hold);
    for (size_t k = 0; k < names.size(); k++) {
        const EditSpan& span = edit.timeline.spans[k];
        edit.files[k]->setFramesNeeded(span.first + span.count);
        edit.clips.push_back(edit.files[k].get());
        edit.sounds.push_back({edit.files[k]->source(), &edit.files[k]->info()});
    }
    edit.timecode = editOutputTimecode(first, edit.timeline);
}

// The whole of a file's text.
std::string joinReadText(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw WipesError(path, "cannot open: " + errorText(errno));
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
        throw WipesError(path, "cannot read");
    return text;
}

// What renders a transition of the edit list: the plug-in its metadata names, else the one its
// name names (a plug-in of the folder, as --with names them), else --with's; unnamed when none
// does (plain set).
JoinWith joinListWith(const OtioItem& transition, const Arguments& args)
{
    if (!transition.plugin.empty()) {
        JoinWith w;
        w.plugin = transition.plugin;
        w.option = transition.option;
        return w;
    }
    const std::string& name = transition.name;
    if (!name.empty() && name.find('/') == std::string::npos) {
        try {
            JoinWith w = joinParseWith(name);
            if (!w.plain) {
                pluginResolve(w.plugin, commandPluginFolder(args));
                return w;
            }
        } catch (const WipesError&) {
        }
    }
    if (!args.with.empty())
        return joinParseWith(args.with.front());
    JoinWith none;
    none.plain = true;
    return none;
}

// The plug-in's length for a transition of frames frames: frames + 1 positions, or in field
// mode one position a field.
int32_t joinListLength(int32_t frames, FieldOrder fields)
{
    return fields == FieldOrder::progressive ? frames - 1 : 2 * frames - 1;
}

// The edit an OpenTimelineIO file describes: its first video track's clips (their media
// relative to the file), gaps in black and silence, and its transitions by the plug-ins they
// name.
void joinFromList(JoinEdit& edit, const Arguments& args)
{
    const std::string& file = args.positional.front();
    for (const char* option : {"--in", "--out", "--length"})
        if ((std::string(option) == "--length" ? !args.lengths.empty()
             : std::string(option) == "--in"   ? !args.inPoints.empty()
                                                : !args.outPoints.empty()))
            throw WipesUsage(std::string(option) + " does not go with an edit list, which gives every clip's range "
                                                   "and every transition's length");
    if (args.with.size() > 1)
        throw WipesUsage("with an edit list --with is given once, for the transitions that name no plug-in");
    if (!args.with.empty() && joinParseWith(args.with.front()).plain)
        throw WipesUsage("--with cut cannot render an edit list's transitions, which overlap the clips either side; "
                         "name a plug-in");
    const OtioTimeline list = otioRead(joinReadText(file), file);
    std::vector<std::string> inputs = {file};
    std::vector<size_t> clipItems;
    for (size_t i = 0; i < list.items.size(); i++)
        if (list.items[i].kind == OtioItem::clip) {
            inputs.push_back(otioMediaPath(list.items[i].target, file));
            clipItems.push_back(i);
        }
    outputRefuseInputs(args.output, inputs, args.overwrite);
    if (clipItems.empty())
        throw WipesError(file, "has no clips in its video track");
    clipProbeAhead(std::vector<std::string>(inputs.begin() + (inputs.size() < 2 ? inputs.size() : 2), inputs.end()));
    for (size_t k = 1; k < inputs.size(); k++) {
        edit.files.push_back(std::make_unique<FileClip>(inputs[k], -1, args.hold, args.rateNum, args.rateDen));
        edit.files.back()->rest();
    }
    joinCheckClips(edit.files);
    FileClip& first = *edit.files.front();
    for (const auto& c : edit.files)
        edit.fields = argsFieldOrder(args, first.name(), first.format().interlace, c->name(), c->format().interlace);
    const ClipFormat& format = first.format();
    std::vector<OtioMedia> media;
    for (const auto& c : edit.files)
        media.push_back({c->name(), c->info().frames, editClipTimecode(*c)});
    std::vector<int32_t> cutItems;
    edit.timeline = otioPlan(list, media, format.rateNum, format.rateDen, args.hold, file, cutItems);

    // The clips and gaps in the timeline's order.
    size_t nextFile = 0;
    for (size_t i = 0, span = 0; i < list.items.size(); i++) {
        if (list.items[i].kind == OtioItem::transition)
            continue;
        if (list.items[i].kind == OtioItem::clip) {
            FileClip& c = *edit.files[nextFile++];
            const EditSpan& s = edit.timeline.spans[span];
            c.setFramesNeeded(s.first + s.count);
            edit.clips.push_back(&c);
            edit.sounds.push_back({c.source(), &c.info()});
        } else {
            edit.gaps.push_back(std::make_unique<EditGap>("gap", format));
            edit.clips.push_back(edit.gaps.back().get());
            edit.sounds.push_back({"", nullptr});
        }
        span++;
    }
    std::string unnamed;
    for (size_t k = 0; k < cutItems.size(); k++) {
        const int32_t frames = edit.timeline.cuts[k];
        if (cutItems[k] < 0 || frames == 0) {
            edit.cuts.emplace_back();
            continue;
        }
        const OtioItem& transition = list.items[static_cast<size_t>(cutItems[k])];
        const JoinWith with = joinListWith(transition, args);
        if (with.plain) {
            unnamed += (unnamed.empty() ? "" : ", ") + otioItemText(list, static_cast<size_t>(cutItems[k])) +
                       (transition.transitionType.empty() ? "" : " (" + transition.transitionType + ")");
            edit.cuts.emplace_back();
            continue;
        }
        EditCut cut = joinCut(edit, args, with);
        TransitionSettings& s = cut.settings;
        s.length = joinListLength(frames, edit.fields);
        s.fields = edit.fields;
        s.cropped = args.cropped;
        s.crop = args.crop;
        if (s.length < 1)
            throw WipesError(file, otioItemText(list, static_cast<size_t>(cutItems[k])) +
                                       " lasts 1 frame; a transition needs 2 at least (its positions 0 and 1)");
        transitionCheckInputs(*edit.clips[k], *edit.clips[k + 1], s);
        edit.cuts.push_back(cut);
    }
    if (!unnamed.empty())
        throw WipesError(file, unnamed + (unnamed.find(", ") == std::string::npos ? " names" : " name") +
                                   " no plug-in: name one in its metadata (\"wipes\": {\"plugin\": \"diamond\", "
                                   "\"option\": \"reversed\"}) or by its name, or give --with PLUGIN[:OPTION] for "
                                   "the transitions that name none");
    std::vector<std::string> pluginPaths;
    for (const auto& p : edit.plugins)
        pluginPaths.push_back(p.first);
    outputRefuseInputs(args.output, pluginPaths, args.overwrite);
    // The output starts at the timeline's start time, else at the first clip's timecode where
    // the track starts with it.
    const std::optional<Timecode> own = editClipTimecode(first);
    if (list.globalStart)
        edit.timecode = timecodeText(otioFrames(*list.globalStart, format.rateNum, format.rateDen), format.rateNum,
                                     format.rateDen, own && own->dropFrame);
    else if (list.items.front().kind == OtioItem::clip)
        edit.timecode = editOutputTimecode(first, edit.timeline);
}

// The summary, clip by clip and cut by cut: which frames went where in the output.
void joinSummary(FILE* to, const Arguments& args, const JoinEdit& edit, const ClipFormat& format,
                 const EditOutput& out)
{
    const EditTimeline& t = edit.timeline;
    const size_t gaps = edit.gaps.size();
    const std::string pieces = std::to_string(t.spans.size() - gaps) + " clips" +
                               (gaps == 0 ? "" : gaps == 1 ? ", 1 gap" : ", " + std::to_string(gaps) + " gaps");
    fprintf(to, "wrote %s: %lld frames of %s%s, %s; %s\n", args.output.c_str(), static_cast<long long>(t.total()),
            format.sizeText().c_str(), editFieldsText(edit.fields), pieces.c_str(), out.coding().c_str());
    for (size_t k = 0; k < t.spans.size(); k++) {
        const EditSpan& s = t.spans[k];
        const int32_t before = k > 0 ? t.cuts[k - 1] : 0;
        const int32_t after = k < t.cuts.size() ? t.cuts[k] : 0;
        const int64_t own = s.count - before - after;
        const std::string& name = edit.clips[k]->name();
        fprintf(to, "  %s frames %s", name.c_str(), editSpanText(s.first + before, own).c_str());
        if (own > 0)
            fprintf(to, " at %s", editSpanText(t.start(k) + before, own).c_str());
        fputc('\n', to);
        if (k == t.cuts.size())
            break;
        const EditCut& c = edit.cuts[k];
        const std::string& next = edit.clips[k + 1]->name();
        if (c.plugin == nullptr) {
            fprintf(to, "  cut %zu at %lld: a plain cut from %s to %s\n", k + 1,
                    static_cast<long long>(t.cutStart(k)), name.c_str(), next.c_str());
            continue;
        }
        fprintf(to, "  cut %zu at %s: %s, length %d, from %s %d and %s %d over %d frames\n", k + 1,
                editSpanText(t.cutStart(k), after).c_str(), commandChoiceText(*c.plugin, c.option).c_str(),
                c.settings.length, name.c_str(), s.first + s.count - after, next.c_str(), t.spans[k + 1].first, after);
    }
    if (!out.framesText().empty())
        fprintf(to, "  %s\n", out.framesText().c_str());
}

// Whether name is an OpenTimelineIO edit list, by its extension.
bool joinIsList(const std::string& name)
{
    static const char extension[] = ".otio";
    const size_t n = sizeof extension - 1;
    if (name.size() <= n)
        return false;
    std::string ext = name.substr(name.size() - n);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext == extension;
}

// Renders the edit into args.output: one output, one progress bar, one summary.
void joinWrite(const Arguments& args, JoinEdit& edit)
{
    const bool encoded = outputNeedsFfmpeg(args.output);
    if (!encoded && (!args.codec.empty() || !args.codecOptions.empty()))
        throw WipesUsage("--codec and --codec-opt choose ffmpeg's encoder; " + args.output + " is Y4M, written directly");
    FileClip& first = *edit.files.front();
    const ClipFormat format = editOutputFormat(first, edit.fields);
    std::vector<FileClip*> files, timelineFiles;
    for (const auto& f : edit.files)
        files.push_back(f.get());
    // The timeline's clips that are files, in its order (a gap is none).
    for (FrameSource* c : edit.clips) {
        auto it = std::find_if(edit.files.begin(), edit.files.end(), [&](const auto& f) { return f.get() == c; });
        timelineFiles.push_back(it == edit.files.end() ? nullptr : it->get());
    }
    EditOutput out(args, first, timelineFiles, edit.sounds, edit.timeline, format, edit.fields,
                   encoded ? edit.timecode : "");

    // The bar names the clip whose frames are written, or the plug-in of the transition.
    const EditTimeline& t = edit.timeline;
    Progress progress(t.total(), args.quiet);
    int64_t written = 0;
    auto label = [&]() {
        for (size_t k = t.cuts.size(); k > 0; k--)
            if (written >= t.cutStart(k - 1))
                return written < t.cutStart(k - 1) + t.cuts[k - 1] ? edit.cuts[k - 1].plugin->name()
                                                                   : edit.clips[k]->name();
        return edit.clips[0]->name();
    };
    editRenderTimeline(
        out.sources(edit.clips), edit.cuts, t,
        [&](const Frame& f) {
            out.write(f);
            progress.step(label());
            written++;
        },
        [&](Frame& f) {
            out.writeBehind(f);
            progress.step(label());
            written++;
        },
        [&](size_t k, int32_t first, int32_t count) {
            if (!out.pass(k, first, count))
                return false;
            progress.step(label(), count);
            written += count;
            return true;
        });
    out.commit();
    progress.clear();
    editOutputDecodedNotes(files);
    // With the video on the standard output the summary goes with the messages.
    if (!args.quiet)
        joinSummary(outputIsStandard(args.output) ? stderr : stdout, args, edit, format, out);
}

}  // namespace

int commandJoin(const Arguments& args)
{
    if (args.output.empty())
        throw WipesUsage("wipes join needs -o OUT");
    const bool list = args.positional.size() == 1 && joinIsList(args.positional.front());
    if (args.positional.size() < 2 && !list)
        throw WipesUsage("wipes join takes two clips or more (CLIP CLIP... -o OUT --with PLUGIN), or an edit list "
                         "(EDIT.otio -o OUT)");
    encodeCheckOptions(args.codecOptions);
    JoinEdit edit;
    if (list)
        joinFromList(edit, args);
    else
        joinFromArguments(edit, args);
    joinWrite(args, edit);
    return 0;
}
