// wipes_command_render.cpp -- `wipes render`: one transition from two clips into one file.
#include <stdio.h>

#include "wipes_commands.h"
#include "wipes_error.h"
#include "wipes_output.h"
#include "wipes_progress.h"

// Renders one transition between two clips into one video file. commandRender checks the operands,
// opens the plug-in and the clips, settles the field order, and only then opens the output, to
// which each frame of transitionRun is written as it comes. The output is committed last, so an
// error on the way leaves the target untouched. The two helpers turn the field order into the Y4M
// interlace letter and into words for the summary.
static char renderInterlaceTag(FieldOrder order)
{
    return order == FieldOrder::topFirst ? 't' : order == FieldOrder::bottomFirst ? 'b' : 'p';
}

static const char* renderFieldsText(FieldOrder order)
{
    return order == FieldOrder::topFirst ? ", fields top first" : order == FieldOrder::bottomFirst ? ", fields bottom first" : "";
}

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
    // Only the first choice is rendered; a negative index means there is no option to set.
    const int32_t index = commandChoices(plugin, args.option).front();
    if (index >= 0)
        plugin.setOption(index);

    TransitionSettings s;
    s.length = args.length;
    s.cropped = args.cropped;
    s.crop = args.crop;
    // The most frames either clip can be asked for is the progressive count.
    const int32_t framesMost = s.length + 1;
    FileClip a(nameA, framesMost, args.hold);
    FileClip b(nameB, framesMost, args.hold);
    // The field order may depend on clip A's own interlacing, so the clips are opened with the
    // upper bound above and get their exact frame count only now.
    s.fields = argsFieldOrder(args, a.format().interlace);
    a.setFramesNeeded(transitionFrameCount(s));
    b.setFramesNeeded(transitionFrameCount(s));
    transitionCheckInputs(a, b, s);

    // The plug-in's own file counts as an input too, since the commit would rename the output over
    // it.
    outputRefuseInputs(args.output, {nameA, nameB, plugin.path()}, args.overwrite);
    Y4mFormat format = a.format();
    // Size, rate and the rest follow clip A; only the chroma and the interlacing are replaced.
    format.chroma = "422";
    format.interlace = renderInterlaceTag(s.fields);
    VideoOutput out(args.output, format, args.codec);

    Progress progress(s.length + 1, args.quiet);
    const std::string label = plugin.name();
    transitionRun(plugin, a, b, s, [&](int32_t, const Frame& f) { out.write(f); },
                  [&](int32_t) { progress.step(label); });
    // Both clips are finished before the commit, so that an error thrown here still leaves no
    // output in place.
    a.finish();
    b.finish();
    out.commit();
    progress.clear();
    // With the video on the standard output the summary goes with the messages.
    if (!args.quiet)
        fprintf(args.output == outputStandard ? stderr : stdout, "wrote %s: %d frames of %s%s, %s, length %d\n",
                args.output.c_str(), transitionFrameCount(s), format.sizeText().c_str(), renderFieldsText(s.fields),
                commandChoiceText(plugin, index).c_str(), s.length);
    return 0;
}
