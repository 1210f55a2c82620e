// command_check.cpp -- `wipes check PLUGIN...`: a pass or fail line per contract point.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "commands/commands.h"
#include "wipes_check.h"
#include "wipes_error.h"

// Resolves all the names before it checks the first plug-in, so a mistyped one ends the run before
// any result is printed.
int commandCheck(const Arguments& args)
{
    const std::string folder = commandPluginFolder(args);
    std::vector<std::string> paths;
    for (const std::string& name : args.positional) {
        paths.push_back(pluginResolve(name, folder));
        // Tests for reading, not mere existence: a file that is there but unreadable stops here
        // too, with the system's reason in the message.
        if (access(paths.back().c_str(), R_OK) != 0)
            throw WipesError(paths.back(), "no such plug-in: " + errorText(errno));
    }
    if (paths.empty())
        paths = pluginFolderFiles(folder);  // no names: every plug-in of the folder
    if (paths.empty())
        throw WipesError(folder, "holds no plug-ins to check");
    int failedPlugins = 0;
    for (const std::string& path : paths) {
        printf("%s\n", path.c_str());
        std::vector<CheckPoint> points = checkPlugin(path);
        int failed = 0;
        for (const CheckPoint& p : points) {
            if (p.passed)
                printf("  pass  %s\n", p.name.c_str());
            else
                printf("  FAIL  %s: %s\n", p.name.c_str(), p.problem.c_str());
            // Counts points within one plug-in, while failedPlugins counts plug-ins. With 2 of 12
            // points failed the line below reads "FAILED: 10 of 12 points pass", and the status is
            // 1 however many plug-ins failed.
            failed += p.passed ? 0 : 1;
        }
        printf("  %s: %zu of %zu points pass\n", failed ? "FAILED" : "passed", points.size() - failed, points.size());
        failedPlugins += failed ? 1 : 0;
    }
    fflush(stdout);
    return failedPlugins ? 1 : 0;
}
