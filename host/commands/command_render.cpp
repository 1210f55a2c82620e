// command_render.cpp -- `wipes render`: an edit from two clips through one transition,
// or the transition alone, into one file.
#include <stdio.h>

#include "commands/commands.h"
#include "commands/edit_output.h"
#include "commands/progress.h"
#include "edit/edit_render.h"
#include "media/output.h"
#include "wipes_error.h"

// Joins clip A to clip B through one plug-in's transition, or writes the transition alone. The
// arguments and the output are checked before either clip is opened; then the clips' formats and
// lengths go into one EditPlan. That plan drives the rest: how many frames each clip must supply,
// the timeline given to EditOutput, the length of the progress bar and the numbers in the summary.
// editRender hands its results back through three callbacks, and the output is committed only
// after both clips have finished.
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
    // Without --option this is the plug-in's first entry. -1 means that it has no option, so there
    // is nothing to set.
    const int32_t index = commandChoices(plugin, args.option).front();
    if (index >= 0)
        plugin.setOption(index);

    // The resolved plug-in path is in the list too, so an output that names the plug-in's own file
    // is checked like one that names a clip.
    outputRefuseInputs(args.output, {nameA, nameB, plugin.path()}, args.overwrite);
    const bool encoded = outputNeedsFfmpeg(args.output);
    if (!encoded && (!args.codec.empty() || !args.codecOptions.empty()))
        throw WipesUsage("--codec and --codec-opt choose ffmpeg's encoder; " + args.output + " is Y4M, written directly");
    encodeCheckOptions(args.codecOptions);
    TransitionSettings s;
    s.length = args.length;
    s.cropped = args.cropped;
    s.crop = args.crop;
    clipProbeAhead({nameB});
    FileClip a(nameA, -1, args.hold, args.rateNum, args.rateDen);
    FileClip b(nameB, -1, args.hold, args.rateNum, args.rateDen);
    // The field order has to be settled before transitionCheckInputs() and transitionFrameCount(),
    // which are both given s.
    s.fields = argsFieldOrder(args, nameA, a.format().interlace, nameB, b.format().interlace);
    transitionCheckInputs(a, b, s);
    EditRequest request;
    request.at = args.at;
    request.bFrom = args.bFrom;
    request.transitionOnly = args.transitionOnly;
    request.hold = args.hold;
    const EditPlan plan = editPlan(request, a.format(), nameA, a.info().frames, nameB, b.info().frames,
                                   transitionFrameCount(s), editClipTimecode(a), editClipTimecode(b));
    // With plan.at 100 and a transition of 25 frames, A supplies frames 0 to 124, so 125 are
    // needed.
    a.setFramesNeeded(plan.at + plan.transition);
    b.setFramesNeeded(plan.bFrom + plan.transition);
    // A is read up to the transition's end; B to its end unless the transition is all.
    a.setReadTo(plan.at + plan.transition);
    b.setReadTo(args.transitionOnly ? plan.bFrom + plan.transition : -1);

    const ClipFormat format = editOutputFormat(a, s.fields);
    const EditTimeline timeline = editTimelineOf(plan);
    EditOutput out(args, a, {&a, &b}, {{a.source(), &a.info()}, {b.source(), &b.info()}}, timeline, format, s.fields,
                   encoded ? editOutputTimecode(a, timeline) : "");

    Progress progress(plan.total(), args.quiet);
    const std::string label = plugin.name();
    // The clips' own frames are written as they are (or copied without being read); the
    // transition's are handed over to be written in the background.
    const std::vector<FrameSource*> clips = out.sources({&a, &b});
    editRender(
        plugin, *clips[0], *clips[1], s, plan,
        [&](const Frame& f) {
            out.write(f);
            progress.step(label);
        },
        [&](Frame& f) {
            out.writeBehind(f);
            progress.step(label);
        },
        [&](size_t k, int32_t first, int32_t count) {
            // When the span is not passed through, the bar must not move here: frames that go
            // through the write callbacks are counted there, one by one.
            if (!out.pass(k, first, count))
                return false;
            progress.step(label, count);
            return true;
        });
    // Both clips finish before commit(), so an error thrown by either one leaves the function with
    // the output uncommitted.
    a.finish();
    b.finish();
    out.commit();
    progress.clear();
    editOutputDecodedNotes({&a, &b});
    // With the video on the standard output the summary goes with the messages.
    if (!args.quiet) {
        FILE* summary = outputIsStandard(args.output) ? stderr : stdout;
        fprintf(summary, "wrote %s: %d frames of %s%s, %s, length %d\n", args.output.c_str(), plan.total(),
                format.sizeText().c_str(), editFieldsText(s.fields), commandChoiceText(plugin, index).c_str(),
                s.length);
        // A transition alone has no clip frames around it to report. Otherwise B's own frames
        // start after the overlap: with plan.bFrom 10 and 25 transition frames, at 35.
        if (!args.transitionOnly)
            fprintf(summary, "  A frames %s, transition from A %d and B %d over %d frames, B frames %s; %s\n",
                    editSpanText(0, plan.head).c_str(), plan.at, plan.bFrom, plan.transition,
                    editSpanText(plan.bFrom + plan.transition, plan.tail).c_str(), out.coding().c_str());
        if (!out.framesText().empty())
            fprintf(summary, "  %s\n", out.framesText().c_str());
    }
    return 0;
}
