// frei0r_module.cpp -- the frei0r mixer2 module of one plug-in, for MLT-based editors.
//
// Compiled once per row of plugins.table with WIPE_PLUGIN_NAME ("wipe_sweep"), WIPE_DESCRIPTION
// (the row's one line), WIPE_HAS_OPTION and, for a plug-in with an option, WIPE_OPTION_TITLE
// ("order") and WIPE_OPTION_NAMES ("normal, reversed": its choices by name, the default first).
// Each instance converts the editor's two RGBA frames into the plug-in's YUV8 fields, has its
// worker (frei0r_bridge.h) render the position the parameters name through the real plug-in,
// and converts the result back, keeping clip A's alpha. When the worker fails, the instance says
// why on stderr and hands back clip A's frame.
//
// Where things are, from the folder holding this module's file (its links resolved, so that a
// module installed as a link finds the worker beside the file it names): the i386 side
// (frei0r_platform.h), which holds bin/wipes-frei0r-worker (the worker; .exe on Windows),
// plugins/<plug-in>.so (the plug-in; .dll on Windows; WIPES_FREI0R_PLUGINS names another folder)
// and lib/ (the host libraries), is wipes-i386/ in an installed folder and, on POSIX, the main
// build tree itself, the folder's parent, in the build tree (build/frei0r/).
// WIPES_FREI0R_TIMEOUT sets the longest wait for one render in seconds (default 10).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
#include <frei0r.h>  // declares the entry points without C linkage of its own
}

#include <memory>
#include <mutex>
#include <string>

#include "frei0r_bridge.h"
#include "frei0r_convert.h"
#include "frei0r_mix.h"
#include "frei0r_params.h"
#include "frei0r_platform.h"

namespace {

// plugins.table's one-line description of the plug-in.
constexpr const char moduleDescription[] = WIPE_DESCRIPTION;

const int moduleParamCount = WIPE_HAS_OPTION ? paramsCount : paramsOption;

#if WIPE_HAS_OPTION
// What a host's generated interface shows of the option, and the name of its default choice,
// which f0r_get_param_value hands out while the host has set none.
constexpr const char moduleOptionExplanation[] = WIPE_OPTION_TITLE ", by name: " WIPE_OPTION_NAMES;
constexpr const char moduleOptionNames[] = WIPE_OPTION_NAMES;
const std::string moduleOptionDefault(moduleOptionNames, strcspn(moduleOptionNames, ","));
#endif

struct Instance {
    Instance(uint32_t w, uint32_t h) : width(w), height(h), refused(paramsFrameProblem(w, h))
    {
        if (refused.empty())
            bridge = std::make_unique<Bridge>(convertPaddedWidth(static_cast<int32_t>(w)), static_cast<int32_t>(h));
    }
    uint32_t width, height;
    std::string refused;  // why frames of this size cannot be rendered; empty when they can
    ParamsValues params;
    ParamsTimeout timeout = paramsTimeout(getenv("WIPES_FREI0R_TIMEOUT"));
    char* optionText = nullptr;  // what f0r_get_param_value hands out; owned here
    std::string lastProblem;     // said once, not at every frame
    std::mutex busy;             // a host may call one instance from several threads
    std::unique_ptr<Bridge> bridge;  // none for a refused size
};

BridgeSettings moduleSettings(const Instance& in)
{
    // Looked up once: the module's file stays where it was loaded from.
    static const std::string side = platformModuleSide();
    BridgeSettings s;
    s.worker = side + platformWorkerPath;
    const char* plugins = getenv("WIPES_FREI0R_PLUGINS");
    s.plugin = (plugins && *plugins ? std::string(plugins) : side + platformPluginFolder) + platformSeparator +
               WIPE_PLUGIN_NAME + platformPluginSuffix;
    s.width = in.bridge->field0() ? convertPaddedWidth(static_cast<int32_t>(in.width)) : 0;
    s.height = static_cast<int32_t>(in.height);
    s.length = paramsLength(in.params);
    s.option = in.params.option;
    s.timeoutMs = in.timeout.ms;
    return s;
}

void moduleSay(Instance& in, const std::string& problem)
{
    if (problem == in.lastProblem)
        return;
    in.lastProblem = problem;
    fprintf(stderr, "frei0r.%s: %s; showing clip A\n", WIPE_PLUGIN_NAME, problem.c_str());
}

}  // namespace

extern "C" {

int f0r_init() { return 1; }
void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = WIPE_PLUGIN_NAME;
    info->author = "wipes";
    info->plugin_type = F0R_PLUGIN_TYPE_MIXER2;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = moduleParamCount;
    info->explanation = moduleDescription;
}

void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    switch (index) {
    case paramsProgress:
        info->name = "progress";
        info->type = F0R_PARAM_DOUBLE;
        info->explanation = "how far the transition has gone: 0 shows clip A, 1 clip B";
        break;
    case paramsDuration:
        info->name = "duration";
        info->type = F0R_PARAM_DOUBLE;
        info->explanation = "the transition's duration in frames divided by 10000 (0.0025: 25 frames), over which "
                            "progress runs from 0 to 1";
        break;
#if WIPE_HAS_OPTION
    case paramsOption:
        info->name = "option";
        info->type = F0R_PARAM_STRING;
        info->explanation = moduleOptionExplanation;
        break;
#endif
    }
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    auto* in = new Instance(width, height);
    // A size no plug-in takes is said once here; its frames are all clip A's.
    if (!in->refused.empty()) {
        moduleSay(*in, in->refused);
        return in;
    }
    if (!in->timeout.problem.empty())
        fprintf(stderr, "frei0r.%s: %s\n", WIPE_PLUGIN_NAME, in->timeout.problem.c_str());
    // The worker starts now and opens the plug-in at the first frame, when the host has set the
    // parameters; one that cannot start is reported then and tried again at every frame.
    if (!in->bridge->field0() || !in->bridge->start(moduleSettings(*in).worker))
        moduleSay(*in, in->bridge->problem());
    return in;
}

void f0r_destruct(f0r_instance_t instance)
{
    auto* in = static_cast<Instance*>(instance);
    free(in->optionText);
    delete in;
}

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    auto* in = static_cast<Instance*>(instance);
    std::lock_guard<std::mutex> hold(in->busy);
    paramsSet(in->params, index, param, moduleParamCount);
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    auto* in = static_cast<Instance*>(instance);
    std::lock_guard<std::mutex> hold(in->busy);
    switch (index) {
    case paramsProgress: *static_cast<f0r_param_double*>(param) = in->params.progress; break;
    case paramsDuration: *static_cast<f0r_param_double*>(param) = paramsDurationValue(in->params); break;
#if WIPE_HAS_OPTION
    case paramsOption:
        free(in->optionText);
        in->optionText = strdup(in->params.option.empty() ? moduleOptionDefault.c_str() : in->params.option.c_str());
        *static_cast<f0r_param_string*>(param) = in->optionText;
        break;
#endif
    }
}

void f0r_update2(f0r_instance_t instance, double, const uint32_t* inframe1, const uint32_t* inframe2,
                 const uint32_t*, uint32_t* outframe)
{
    auto* in = static_cast<Instance*>(instance);
    std::lock_guard<std::mutex> hold(in->busy);
    const auto* a = reinterpret_cast<const uint8_t*>(inframe1);
    auto* out = reinterpret_cast<uint8_t*>(outframe);
    if (!in->bridge || !inframe2) {
        if (in->bridge)
            moduleSay(*in, "the host gave no second frame");
        if (out != a)
            memcpy(out, a, paramsFrameBytes(in->width, in->height));
        return;
    }
    BridgeSettings s = moduleSettings(*in);
    MixFrames f{a, reinterpret_cast<const uint8_t*>(inframe2), out, static_cast<int32_t>(in->width),
                static_cast<int32_t>(in->height)};
    if (mixRender(*in->bridge, s, paramsPosition(in->params.progress, s.length), f))
        in->lastProblem.clear();
    else
        moduleSay(*in, in->bridge->problem());
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe)
{
    f0r_update2(instance, time, inframe, nullptr, nullptr, outframe);
}

}  // extern "C"
