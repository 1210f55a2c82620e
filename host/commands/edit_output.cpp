// edit_output.cpp -- the output of an edit: its format, its encoder's options, its notes.
#include "commands/edit_output.h"

#include <stdio.h>

namespace {

char outputInterlaceTag(FieldOrder order)
{
    return order == FieldOrder::topFirst ? 't' : order == FieldOrder::bottomFirst ? 'b' : 'p';
}

}  // namespace

ClipFormat editOutputFormat(FileClip& first, FieldOrder fields)
{
    ClipFormat format = first.format();
    format.chroma = "422";
    format.interlace = outputInterlaceTag(fields);
    if (format.range.empty())
        format.range = first.info().range == "pc" ? "FULL" : first.info().range == "tv" ? "LIMITED" : "";
    return format;
}

std::optional<Timecode> editClipTimecode(FileClip& clip)
{
    Timecode t;
    const ClipFormat& f = clip.format();
    if (clip.info().timecode.empty() || !timecodeParseTag(clip.info().timecode, f.rateNum, f.rateDen, t))
        return std::nullopt;
    return t;
}

std::string editOutputTimecode(FileClip& first, const EditTimeline& timeline)
{
    const std::optional<Timecode> t = editClipTimecode(first);
    if (!t)
        return "";
    const ClipFormat& f = first.format();
    return timecodeText(t->frames + timeline.spans.front().first, f.rateNum, f.rateDen, t->dropFrame);
}

std::vector<std::string> editOutputOptions(const Arguments& args, const ClipInfo& first,
                                           const std::vector<SoundSource>& clips, const EditTimeline& timeline,
                                           const ClipFormat& format, FieldOrder fields, const std::string& timecode,
                                           std::string& coding, bool& withSound)
{
    SoundOptions sound;
    if (!args.noAudio)
        sound = encodeSoundOptions(clips, timeline, format.rateNum ? format.rateNum : 25,
                                   format.rateDen ? format.rateDen : 1, args.output);
    EncodeRequest er{args.output, args.codec,   args.codecOptions, fields,       format.width,
                     format.height, format.rateNum, format.rateDen,    timecode};
    std::vector<std::string> options = sound.inputs;
    for (const std::string& o : encodeVideoOptions(first, er, coding))
        options.push_back(o);
    options.insert(options.end(), sound.outputs.begin(), sound.outputs.end());
    withSound = !sound.outputs.empty();
    if (withSound)
        coding += ", with sound";
    if (!timecode.empty())
        coding += ", timecode " + timecode;
    return options;
}

void editOutputStreamedNote(const VideoOutput& out)
{
    if (out.streamed())
        fprintf(stderr, "wipes: note: %s: a pipe cannot be written back into, so the file is written fragmented "
                        "(as -movflags frag_keyframe+empty_moov writes it)\n",
                out.target().c_str());
}

void editOutputNotes(const Arguments& args, const std::vector<FileClip*>& clips, bool encoded)
{
    std::vector<std::string> deeper;
    int32_t bits = 8;
    bool sound = false;
    for (FileClip* c : clips) {
        sound = sound || c->info().audio;
        if (c->info().bits > 8) {
            deeper.push_back(c->name() + " (" + c->info().pixelFormat + ")");
            bits = c->info().bits > bits ? c->info().bits : bits;
        }
    }
    // "a, b and c"
    std::string deep;
    for (size_t i = 0; i < deeper.size(); i++)
        deep += (i == 0 ? "" : i + 1 == deeper.size() ? " and " : ", ") + deeper[i];
    const size_t count = deeper.size();
    if (!deep.empty())
        fprintf(stderr, "wipes: note: %s %s %d-bit; the plug-ins draw 8-bit pictures, so the lowest %d bits of each "
                        "sample are lost (the output holds 8-bit precision)\n",
                deep.c_str(), count > 1 ? "are" : "is", bits, bits - 8);
    std::vector<std::string> alpha;
    for (FileClip* c : clips)
        if (encodeHasAlpha(c->info().pixelFormat))
            alpha.push_back(c->name() + " (" + c->info().pixelFormat + ")");
    std::string transparent;
    for (size_t i = 0; i < alpha.size(); i++)
        transparent += (i == 0 ? "" : i + 1 == alpha.size() ? " and " : ", ") + alpha[i];
    if (!alpha.empty())
        fprintf(stderr, "wipes: note: %s %s transparency; the plug-ins draw opaque pictures, so the output is opaque\n",
                transparent.c_str(), alpha.size() > 1 ? "carry" : "carries");
    if (sound && !args.noAudio && !encoded)
        fprintf(stderr, "wipes: note: %s: Y4M holds no sound, so the clips' sound is dropped "
                        "(write .mov, .mkv or .mp4 to keep it, or give --no-audio)\n",
                args.output.c_str());
    for (FileClip* c : clips)
        if (c->conformed()) {
            const TimingConform& t = c->info().timing;
            fprintf(stderr, "wipes: note: %s: its %d frames come at a variable rate; conformed to %s by their "
                            "timestamps: %d frames, %d repeated and %d dropped%s\n",
                    c->name().c_str(), c->info().shown.shown, c->format().rateText().c_str(), t.frames, t.repeated,
                    t.dropped, args.rateNum > 0 ? "" : " (--rate conforms it to another rate)");
        }
}

void editOutputDecodedNotes(const std::vector<FileClip*>& clips)
{
    for (FileClip* c : clips)
        if (c->decodedShort() >= 0)
            fprintf(stderr, "wipes: note: %s decodes to %d frames where its packets promised %d; it was taken as it "
                            "decodes, its last frame standing for the %d missing\n",
                    c->name().c_str(), c->decodedShort(), c->info().shown.shown,
                    c->info().shown.shown - c->decodedShort());
}

std::string editSpanText(int64_t first, int64_t count)
{
    return count < 1 ? "none" : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

const char* editFieldsText(FieldOrder order)
{
    return order == FieldOrder::topFirst ? ", fields top first" : order == FieldOrder::bottomFirst ? ", fields bottom first" : "";
}
