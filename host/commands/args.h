// args.h -- the command line of the wipes program.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "wipes_transition.h"

struct Arguments {
    std::string command;                  // list, render, join, sheet, maps, check, demo, help, version
    std::vector<std::string> positional;  // what follows the command, options taken out
    std::string pluginFolder;             // --plugins; "" for the default folder
    bool quiet = false;                   // --quiet
    std::string output;                   // -o; "-" for the standard output
    bool overwrite = false;               // -y, --overwrite: an existing output may be replaced
    std::string option;                   // --option N|NAME; "" when not given
    int32_t length = 25;                  // --length (the last given)
    bool lengthGiven = false;
    std::vector<int32_t> lengths;         // every --length, in order: join's one per cut, or one for all
    std::vector<std::string> with;        // --with PLUGIN[:OPTION], repeatable: join's one per cut, or one for all
    // --in and --out trim the clip they follow: by the index of that operand in positional.
    std::map<size_t, std::string> inPoints, outPoints;
    std::string fields;                   // --fields progressive|tff|bff; "" takes clip A's
    bool cropped = false;                 // --crop X,Y,W,H
    CropRect crop;
    bool hold = false;                    // --hold
    std::string at, bFrom;                // --at, --b-from: in-points as given; "" for the defaults
    bool transitionOnly = false;          // --transition-only
    bool reencode = false;                // --reencode
    bool noAudio = false;                 // --no-audio
    int32_t rateNum = 0, rateDen = 0;     // --rate, for variable-rate clips; 0 for their nominal rate
    std::string codec;                    // --codec, for outputs encoded by ffmpeg
    std::vector<std::string> codecOptions;  // --codec-opt KEY=VALUE, repeatable
    std::string clipA, clipB;             // --a, --b: the sheet's clips
};

// Parses argv; throws WipesUsage for anything it cannot take.
Arguments argsParse(int argc, char** argv);
// The help text.
std::string argsUsage();
// The field order of --fields, or else of the clips' headers: both must agree, and a clip
// whose header does not say counts as progressive. Throws WipesError naming both clips and
// their orders when they differ and --fields was not given.
FieldOrder argsFieldOrder(const Arguments& args, const std::string& nameA, char interlaceA, const std::string& nameB,
                          char interlaceB);
// The program's version.
extern const char argsVersion[];
