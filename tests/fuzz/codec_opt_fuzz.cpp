// codec_opt_fuzz.cpp -- the --codec-opt filter over arbitrary KEY=VALUE texts.
//
// Whatever it is given, the filter answers without failing, and what it lets through is an
// encoder's option: a KEY of name characters that is none of ffmpeg's options that open,
// write or reroute files and streams, a plain pixel format name, and tuning lists that name
// no statistics file nor a pass that would write one.
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "media/encode.h"

namespace {

// ffmpeg options that reach past the encoding, as a user would try them on the door.
const char* const outside[] = {
    "i",      "y",          "n",      "f",         "filter",       "vf",     "af",     "filter_complex",
    "lavfi",  "map",        "ss",     "sseof",     "t",            "to",     "fs",     "r",
    "progress", "vstats_file", "vstats", "report", "pass",         "passlogfile", "attach", "dump_attachment",
    "stats",    "benchmark", "loglevel", "v",          "filter_script", "frames", "vframes",
};

bool refusedName(const std::string& name)
{
    for (const char* o : outside)
        if (name == o)
            return true;
    return false;
}

// The key of a tuning list's first pair as x264 reads x264opts, lower case, '_' as '-'.
std::string lowered(std::string s)
{
    for (char& c : s)
        c = c == '_' ? '-' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string option(reinterpret_cast<const char*>(bytes), size);
    const std::string reason = encodeCheckOption(option);
    if (reason != encodeCheckOption(option))
        abort();  // the same text, another answer
    if (!reason.empty())
        return 0;
    const size_t eq = option.find('=');
    if (eq == std::string::npos || eq == 0)
        abort();
    const std::string key = option.substr(0, eq), value = option.substr(eq + 1);
    const std::string name = key.substr(0, key.find(':'));
    for (char c : key)
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr("_-:#.", c))
            abort();
    if (name[0] == '-' || refusedName(name))
        abort();
    if (name == "pix_fmt")
        for (char c : value)
            if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
                abort();
    const bool list = name == "x264opts" || (name.size() > 7 && name.compare(name.size() - 7, 7, "-params") == 0);
    if (list) {
        // Every ':'-separated key, as x264opts splits them: none names a statistics file.
        for (size_t at = 0; at <= value.size();) {
            size_t end = value.find(':', at);
            if (end == std::string::npos)
                end = value.size();
            const std::string k = lowered(value.substr(at, std::min(end, value.find('=', at)) - at));
            if (k == "stats" || k == "pass")
                abort();
            at = end + 1;
        }
    }
    return 0;
}
