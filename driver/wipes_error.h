// wipes_error.h -- the failures the wipes program reports: one line naming the file and the problem.
#pragma once
#include <stdexcept>
#include <string>

// A problem with a file (an input, an output, a plug-in). what() is the whole line without the
// program name: "<file>: <problem>", or the problem alone when no file is concerned.
struct WipesError : std::runtime_error {
    WipesError(const std::string& file, const std::string& problem)
        : std::runtime_error(file.empty() ? problem : file + ": " + problem)
    {
    }
};

// A command line that cannot be understood; reported with a hint to --help and exit status 2.
struct WipesUsage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text of errno, for messages.
std::string errorText(int error);
