// main.cpp -- the wipes program: video transitions through the wipe plug-ins.
#include <malloc.h>
#include <stdio.h>

#include <new>

#include "commands/args.h"
#include "commands/commands.h"
#include "wipes_error.h"
#include "wipes_guard.h"

// The plug-ins take their work picture from malloc on every field; glibc would map each large
// block afresh (and pay its page faults every time). Keeping large blocks in the heap and not
// trimming it lets every field reuse the same memory.
static void mainKeepHeap()
{
    static const int trimThreshold = 256 << 20;
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

static int mainRun(const Arguments& args)
{
    const std::string& c = args.command;
    if (c == "help") {
        fputs(argsUsage().c_str(), stdout);
        return 0;
    }
    if (c == "version") {
        printf("wipes %s\nplug-in folder %s\n", argsVersion, commandPluginFolder(args).c_str());
        return 0;
    }
    if (c == "list")
        return commandList(args);
    if (c == "render")
        return commandRender(args);
    if (c == "join")
        return commandJoin(args);
    if (c == "sheet")
        return commandSheet(args);
    if (c == "maps")
        return commandMaps(args);
    if (c == "check")
        return commandCheck(args);
    return commandDemo(args);
}

int main(int argc, char** argv)
{
    mainKeepHeap();
    guardInstall();
    if (argc < 2) {
        fputs(argsUsage().c_str(), stderr);
        return 2;
    }
    try {
        return mainRun(argsParse(argc, argv));
    } catch (const WipesUsage& e) {
        fflush(stdout);
        fprintf(stderr, "wipes: %s (wipes --help shows how to call it)\n", e.what());
        return 2;
    } catch (const WipesError& e) {
        fflush(stdout);
        fprintf(stderr, "wipes: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        fflush(stdout);
        fprintf(stderr, "wipes: not enough memory\n");
        return 1;
    }
}
