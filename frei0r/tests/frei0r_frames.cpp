// frei0r_frames.cpp -- a module driven over patterned clips, one CRC per frame.
#include "frei0r_frames.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

extern "C" {
#include <frei0r.h>
}
#include <zlib.h>

// Loads a frei0r module, feeds it generated frames and records a checksum of each picture it
// returns. The tables of cases and sizes say what to render; framesRender takes one case and goes
// through the whole size table itself. A FramesModule owns the loaded library and the entry points
// resolved from it, so it has to outlive the instances made through them. Input depends only on
// clip, frame and size, so two builds of a module get identical bytes and their lines can be
// compared directly.
const FramesCase framesCases[] = {
    {"wipe_fluid1", ""},        {"wipe_fluid2", "reversed"}, {"wipe_diamond", "reversed"},
    {"wipe_sweep", "reversed"}, {"wipe_globe1", ""},         {"wipe_globe2", ""},
    {"wipe_flap", "right"},     {"wipe_page", "right"},      {"wipe_thaw", "melt-away"},
    {"wipe_pull", "right"},
};
// Counted here because the header declares the array without a bound, so sizeof works only beside
// the initializer.
const size_t framesCaseCount = sizeof framesCases / sizeof framesCases[0];

const FramesSize framesSizes[] = {{64, 48}, {65, 49}, {1280, 6}};
const size_t framesSizeCount = sizeof framesSizes / sizeof framesSizes[0];

namespace {

// The module's entry points, kept loaded until the object goes.
class FramesModule {
public:
    explicit FramesModule(const std::string& path)
    {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path.c_str());
        if (!handle_)
            why = path + ": LoadLibrary failed with error " + std::to_string(GetLastError());
#else
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL
        // keeps this module's f0r_ names from serving libraries loaded afterwards.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            why = dlerror();
#endif
        // The && chain stops at the first missing symbol, so why names that one. A null handle_ is
        // what loaded() reports as failure.
        if (handle_ && !(find(construct, "f0r_construct") && find(destruct, "f0r_destruct") &&
                         find(setParam, "f0r_set_param_value") && find(paramInfo, "f0r_get_param_info") &&
                         find(pluginInfo, "f0r_get_plugin_info") && find(update2, "f0r_update2")))
            handle_ = nullptr;
    }
    ~FramesModule()
    {
#if defined(_WIN32)
        if (handle_)
            FreeLibrary(handle_);
#else
        if (handle_)
            dlclose(handle_);
#endif
    }
    // A copy would close the same handle a second time.
    FramesModule(const FramesModule&) = delete;
    FramesModule& operator=(const FramesModule&) = delete;
    bool loaded() const { return handle_ != nullptr; }

    // The index of the parameter called name, of type; -1 when the module has none.
    int param(const char* name, int type)
    {
        f0r_plugin_info_t info{};
        pluginInfo(&info);
        for (int i = 0; i < info.num_params; i++) {
            f0r_param_info_t p{};
            paramInfo(&p, i);
            // Name and type must both match, since the type decides what setParam's pointer has to
            // point to.
            if (p.name && strcmp(p.name, name) == 0 && p.type == type)
                return i;
        }
        return -1;
    }

    // decltype takes only the types from frei0r.h, so nothing here links against a module.
    decltype(&f0r_construct) construct = nullptr;
    decltype(&f0r_destruct) destruct = nullptr;
    decltype(&f0r_set_param_value) setParam = nullptr;
    decltype(&f0r_get_param_info) paramInfo = nullptr;
    decltype(&f0r_get_plugin_info) pluginInfo = nullptr;
    decltype(&f0r_update2) update2 = nullptr;
    std::string why;

private:
    template <typename F> bool find(F& f, const char* symbol)
    {
#if defined(_WIN32)
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle_, symbol)));
#else
        f = reinterpret_cast<F>(dlsym(handle_, symbol));
#endif
        if (!f)
            why = std::string("no entry point ") + symbol;
        return f != nullptr;
    }
#if defined(_WIN32)
    HMODULE handle_;
#else
    void* handle_;
#endif
};

}  // namespace

std::vector<uint8_t> framesClip(int clip, int frame, const FramesSize& size)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4);
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(clip + 1) + 0x85EBCA6Bu * static_cast<uint32_t>(frame);
    for (uint8_t& b : rgba) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform;
        // the top byte is used because the low bits of such a generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return rgba;
}

uint32_t framesCrc32(const uint8_t* bytes, size_t size)
{
    // The inner call returns zlib's initial CRC value.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

// Both failures return before the first line is appended, so lines is then unchanged.
bool framesRender(const std::string& moduleFile, const FramesCase& c, std::vector<std::string>& lines,
                  std::string& error)
{
    FramesModule m(moduleFile);
    if (!m.loaded()) {
        error = moduleFile + ": " + m.why;
        return false;
    }
    // Parameters by name, as a host finds them; the duration keeps its default, 25 frames, so that
    // the 25 steps of progress are the positions 0 .. 24.
    const int progress = m.param("progress", F0R_PARAM_DOUBLE);
    // An empty option is not looked up: -1 then means the module keeps its default, not an error.
    const int option = *c.option ? m.param("option", F0R_PARAM_STRING) : -1;
    if (progress < 0 || (*c.option && option < 0)) {
        error = moduleFile + ": no parameter " + (progress < 0 ? "progress" : "option");
        return false;
    }
    for (size_t s = 0; s < framesSizeCount; s++) {
        const FramesSize& size = framesSizes[s];
        f0r_instance_t in = m.construct(static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        if (option >= 0) {
            const char* text = c.option;
            // A string parameter is passed as the address of the char pointer, not as the pointer
            // itself.
            m.setParam(in, &text, option);
        }
        // The bound is inclusive: 25 frames per size, with progress reaching exactly 1 at f = 24.
        // Frame 12 has progress 0.5 and time 0.48.
        for (int f = 0; f <= framesSteps; f++) {
            double at = static_cast<double>(f) / framesSteps;
            m.setParam(in, &at, progress);
            const std::vector<uint8_t> a = framesClip(0, f, size), b = framesClip(1, f, size);
            // A fixed fill keeps the CRC repeatable even if the module leaves some bytes
            // unwritten.
            std::vector<uint8_t> out(a.size(), 0x5A);
            m.update2(in, f / 25.0, reinterpret_cast<const uint32_t*>(a.data()),
                      reinterpret_cast<const uint32_t*>(b.data()), nullptr, reinterpret_cast<uint32_t*>(out.data()));
            char line[160];
            snprintf(line, sizeof line, "%s option %s %dx%d frame %d crc %08x", c.plugin, *c.option ? c.option : "-",
                     size.width, size.height, f, static_cast<unsigned>(framesCrc32(out.data(), out.size())));
            lines.push_back(line);
        }
        m.destruct(in);
    }
    return true;
}
