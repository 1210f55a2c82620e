// command_render.cpp -- `wipes render`: an edit from two clips through one transition,
// or the transition alone, into one file.
#include <stdio.h>

#include "commands/commands.h"
#include "commands/progress.h"
#include "edit/edit_render.h"
#include "media/encode.h"
#include "media/output.h"
#include "wipes_error.h"

namespace {

char renderInterlaceTag(FieldOrder order)
{
    return order == FieldOrder::topFirst ? 't' : order == FieldOrder::bottomFirst ? 'b' : 'p';
}

const char* renderFieldsText(FieldOrder order)
{
    return order == FieldOrder::topFirst ? ", fields top first" : order == FieldOrder::bottomFirst ? ", fields bottom first" : "";
}

// Frames first .. first + count - 1 of a clip, as the summary names them.
std::string renderSpan(int32_t first, int32_t count)
{
    return count < 1 ? "none" : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Says once what the output loses: depth beyond the plug-ins' 8 bits, and sound it cannot hold.
void renderNotes(const Arguments& args, FileClip& a, FileClip& b, bool encoded)
{
    std::string deep;
    int32_t bits = 8, clips = 0;
    for (FileClip* c : {&a, &b})
        if (c->info().bits > 8) {
            deep += (clips++ ? " and " : "") + c->name() + " (" + c->info().pixelFormat + ")";
            bits = c->info().bits > bits ? c->info().bits : bits;
        }
    if (!deep.empty())
        fprintf(stderr, "wipes: note: %s %s %d-bit; the plug-ins draw 8-bit pictures, so the lowest %d bits of each "
                        "sample are lost (the output holds 8-bit precision)\n",
                deep.c_str(), clips > 1 ? "are" : "is", bits, bits - 8);
    std::string alpha;
    int32_t transparent = 0;
    for (FileClip* c : {&a, &b})
        if (encodeHasAlpha(c->info().pixelFormat))
            alpha += (transparent++ ? " and " : "") + c->name() + " (" + c->info().pixelFormat + ")";
    if (transparent)
        fprintf(stderr, "wipes: note: %s %s transparency; the plug-ins draw opaque pictures, so the output is opaque\n",
                alpha.c_str(), transparent > 1 ? "carry" : "carries");
    const bool sound = a.info().audio || b.info().audio;
    if (sound && !args.noAudio && !encoded)
        fprintf(stderr, "wipes: note: %s: Y4M holds no sound, so the clips' sound is dropped "
                        "(write .mov, .mkv or .mp4 to keep it, or give --no-audio)\n",
                args.output.c_str());
}

// What the Y4M stream of the output says: A's size, rate, aspect and range, 4:2:2, the fields.
ClipFormat renderFormat(FileClip& a, FieldOrder fields)
{
    ClipFormat format = a.format();
    format.chroma = "422";
    format.interlace = renderInterlaceTag(fields);
    if (format.range.empty())
        format.range = a.info().range == "pc" ? "FULL" : a.info().range == "tv" ? "LIMITED" : "";
    return format;
}

}  // namespace

int commandRender(const Arguments& args)
{
    if (args.positional.size() != 3)
        throw WipesUsage("wipes render takes PLUGIN A B (and -o OUT)");
    if (args.output.empty())
        throw WipesUsage("wipes render needs -o OUT");
    const std::string& nameA = args.positional[1];
    const std::string& nameB = args.positional[2];
    if (nameA == "-" && nameB == "-")
        throw WipesUsage("the standard input can be one of the clips, not both");
    Plugin plugin(pluginResolve(args.positional[0], commandPluginFolder(args)));
    const int32_t index = commandChoices(plugin, args.option).front();
    if (index >= 0)
        plugin.setOption(index);

    outputRefuseInputs(args.output, {nameA, nameB, plugin.path()}, args.overwrite);
    const bool encoded = outputNeedsFfmpeg(args.output);
    if (!encoded && (!args.codec.empty() || !args.codecOptions.empty()))
        throw WipesUsage("--codec and --codec-opt choose ffmpeg's encoder; " + args.output + " is Y4M, written directly");
    encodeCheckOptions(args.codecOptions);
    TransitionSettings s;
    s.length = args.length;
    s.cropped = args.cropped;
    s.crop = args.crop;
    FileClip a(nameA, -1, args.hold);
    FileClip b(nameB, -1, args.hold);
    s.fields = argsFieldOrder(args, nameA, a.format().interlace, nameB, b.format().interlace);
    transitionCheckInputs(a, b, s);
    EditRequest request;
    request.at = args.at;
    request.bFrom = args.bFrom;
    request.transitionOnly = args.transitionOnly;
    request.hold = args.hold;
    const EditPlan plan =
        editPlan(request, a.format(), nameA, a.info().frames, nameB, b.info().frames, transitionFrameCount(s));
    a.setFramesNeeded(plan.at + plan.transition);
    b.setFramesNeeded(plan.bFrom + plan.transition);

    const ClipFormat format = renderFormat(a, s.fields);
    std::vector<std::string> options;
    std::string coding = "Y4M";
    bool withSound = false;
    if (encoded) {
        SoundOptions sound;
        if (!args.noAudio)
            sound = encodeSoundOptions({a.source(), &a.info()}, {b.source(), &b.info()}, plan,
                                       format.rateNum ? format.rateNum : 25, format.rateDen ? format.rateDen : 1,
                                       args.output);
        EncodeRequest er{args.output, args.codec, args.codecOptions, s.fields,
                         format.width, format.height, format.rateNum, format.rateDen};
        options = sound.inputs;
        for (const std::string& o : encodeVideoOptions(a.info(), er, coding))
            options.push_back(o);
        options.insert(options.end(), sound.outputs.begin(), sound.outputs.end());
        withSound = !sound.outputs.empty();
        if (withSound)
            coding += ", with sound";
    }
    renderNotes(args, a, b, encoded);
    VideoOutput out(args.output, format, options, withSound);
    if (out.streamed())
        fprintf(stderr, "wipes: note: %s: a pipe cannot be written back into, so the file is written fragmented "
                        "(as -movflags frag_keyframe+empty_moov writes it)\n",
                args.output.c_str());

    Progress progress(plan.total(), args.quiet);
    const std::string label = plugin.name();
    // The clips' own frames are written as they are; the transition's are handed over to be
    // written in the background.
    editRender(
        plugin, a, b, s, plan,
        [&](const Frame& f) {
            out.write(f);
            progress.step(label);
        },
        [&](Frame& f) {
            out.writeBehind(f);
            progress.step(label);
        });
    a.finish();
    b.finish();
    out.commit();
    progress.clear();
    // With the video on the standard output the summary goes with the messages.
    if (!args.quiet) {
        FILE* summary = outputIsStandard(args.output) ? stderr : stdout;
        fprintf(summary, "wrote %s: %d frames of %s%s, %s, length %d\n", args.output.c_str(), plan.total(),
                format.sizeText().c_str(), renderFieldsText(s.fields), commandChoiceText(plugin, index).c_str(),
                s.length);
        if (!args.transitionOnly)
            fprintf(summary, "  A frames %s, transition from A %d and B %d over %d frames, B frames %s; %s\n",
                    renderSpan(0, plan.head).c_str(), plan.at, plan.bFrom, plan.transition,
                    renderSpan(plan.bFrom + plan.transition, plan.tail).c_str(), coding.c_str());
    }
    return 0;
}
