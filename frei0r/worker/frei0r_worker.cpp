// frei0r_worker.cpp -- the 32-bit process that runs one plug-in for one frei0r module instance.
//
// It answers the requests of frei0r_protocol.h: open loads the plug-in through the driver (and
// so the reference host libraries), sets the option named and sends the open action; each
// render lends the two fields in shared memory to the plug-in through the field-lending cycle,
// which checks, as in the wipes program, that every record came back and that field 0 was
// handed back; close sends the close action and ends. A plug-in that crashes ends this process, which the module sees and reports.
// The channel and the shared fields are the system's (frei0r_worker_link.h).
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "frei0r_protocol.h"
#include "frei0r_worker_link.h"
#include "wipes_choices.h"
#include "wipes_error.h"
#include "wipes_lending.h"
#include "wipes_plugin.h"
#include "yuv8Alloc.h"

namespace {

struct Worker {
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<LendingCycle> cycle;  // the plug-in's, from its open request to its close
    uint8_t* frames = nullptr;
    size_t framesBytes = 0;
    int32_t width = 0, height = 0, length = 0;
};

void workerClose(Worker& w);

void workerOpen(Worker& w, const Frei0rRequest& r)
{
    if (r.width < 2 || r.width % 2 != 0 || r.width > frei0rMaxSide || r.height < 1 || r.height > frei0rMaxSide ||
        r.length < 1)
        throw WipesError("", "the module asked for fields of " + std::to_string(r.width) + " x " +
                                 std::to_string(r.height) + " over a length of " + std::to_string(r.length));
    workerClose(w);  // a second open replaces the plug-in (new length or option)
    std::string path(r.path, strnlen(r.path, frei0rPathBytes));
    std::string option(r.option, strnlen(r.option, frei0rOptionBytes));
    w.plugin.reset();
    if (w.frames)
        linkUnmapFields(w.frames, w.framesBytes);
    w.frames = nullptr;
    w.plugin = std::make_unique<Plugin>(path);
    if (!option.empty()) {
        if (!w.plugin->option())
            throw WipesError(path, "has no option, but the option " + option + " was set");
        int32_t index = choicesFind(*w.plugin->option(), option);
        if (index < 0) {
            std::string names;
            for (const OptionChoice& c : w.plugin->option()->choices)
                names += (names.empty() ? "" : ", ") + choicesFileName(c.name);
            throw WipesError(path, "has no option " + option + " (it takes " + names + ")");
        }
        w.plugin->setOption(index);
    }
    size_t fieldBytes = static_cast<size_t>(yuv8BlockSize(r.width * r.height));
    w.framesBytes = 2 * fieldBytes;
    std::string problem;
    w.frames = linkMapFields(w.framesBytes, problem);
    if (!w.frames)
        throw WipesError("", "cannot map the shared fields: " + problem);
    w.width = r.width, w.height = r.height, w.length = r.length;

    Plugin* plugin = w.plugin.get();
    w.cycle = std::make_unique<LendingCycle>(plugin->path(), w.length,
                                             [plugin](uint16_t action, int32_t length, int32_t position) {
                                                 return plugin->act(action, length, position);
                                             });
    lendingRequire(*w.cycle, w.cycle->open());
}

void workerRender(Worker& w, int32_t position)
{
    if (!w.cycle)
        throw WipesError("", "a render before the open request");
    if (position < 0 || position > w.length)
        throw WipesError(w.plugin->path(), "position " + std::to_string(position) + " lies outside 0 .. " +
                                               std::to_string(w.length));
    w.cycle->lend(position, lendingField(w.frames, w.width, w.height),
                  lendingField(w.frames + w.framesBytes / 2, w.width, w.height));
    lendingRequire(*w.cycle, w.cycle->render());
}

void workerClose(Worker& w)
{
    // Taken out first, so that the worker is closed however the close action went; the plug-in
    // is unloaded before its cycle ends. A plug-in loaded without an open action sent (its
    // option refused) is unloaded without a close action.
    std::unique_ptr<LendingCycle> cycle = std::move(w.cycle);
    std::unique_ptr<Plugin> closing = std::move(w.plugin);
    if (cycle)
        lendingRequire(*cycle, cycle->close());
}

Frei0rReply workerAnswer(Worker& w, const Frei0rRequest& r)
{
    Frei0rReply reply{};
    const uint64_t start = linkNowMicroseconds();
    reply.kind = r.kind;
    reply.status = frei0rDone;
    try {
        switch (r.kind) {
        case frei0rOpen: workerOpen(w, r); break;
        case frei0rRender: workerRender(w, r.position); break;
        case frei0rClose: workerClose(w); break;
        default: throw WipesError("", "unknown request " + std::to_string(r.kind));
        }
    } catch (const std::exception& e) {
        reply.status = frei0rFailed;
        snprintf(reply.message, sizeof reply.message, "%s", e.what());
    }
    reply.microseconds = static_cast<uint32_t>(linkNowMicroseconds() - start);
    return reply;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string problem;
    if (!linkStart(argc, argv, problem)) {
        fprintf(stderr, "wipes-frei0r-worker: %s\n", problem.c_str());
        return 2;
    }
    Worker w;
    Frei0rRequest request;
    while (linkRead(&request, sizeof request)) {
        Frei0rReply reply = workerAnswer(w, request);
        if (!linkWrite(&reply, sizeof reply))
            return 1;
        if (request.kind == frei0rClose || (request.kind == frei0rOpen && reply.status != frei0rDone))
            return reply.status == frei0rDone ? 0 : 1;
    }
    return 0;  // the module is gone
}
