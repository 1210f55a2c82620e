// render_dump.cpp -- wipes-render-dump [--lengths A-B] [--size WxH]... <output> <plug-in library>...
//
// Renders every plug-in given through render_host and writes one line per field to <output>.
// Without options it renders renderDefaultPlan(): the Linux build writes the listing the Windows
// plug-ins are compared with, and the Windows build the same listing of the DLLs (run it by
// hand to regenerate or inspect either). --lengths renders every length from A to B instead,
// --size replaces the sizes: the two builds' listings of a wider plan can then be compared with
// diff, to look for fields that differ outside the tested plan.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "render_host.h"
#include "windows_test_files.h"

// "wipe_sweep" from ".../plugins/wipe_sweep.so" or "...\\wipe_sweep.dll".
static std::string pluginName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.rfind('.'));
}

static int usage(const char* program)
{
    fprintf(stderr, "usage: %s [--lengths A-B] [--size WxH]... <output> <plug-in library>...\n", program);
    return 2;
}

int main(int argc, char** argv)
{
    RenderPlan plan = renderDefaultPlan();
    bool sizesGiven = false;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        int a, b;
        if (strcmp(argv[i], "--lengths") == 0 && sscanf(argv[i + 1], "%d-%d", &a, &b) == 2 && 0 < a && a <= b) {
            plan.lengths.clear();
            for (int n = a; n <= b; n++)
                plan.lengths.push_back(n);
        } else if (strcmp(argv[i], "--size") == 0 && sscanf(argv[i + 1], "%dx%d", &a, &b) == 2 && a > 0 && b > 0) {
            if (!sizesGiven)
                plan.sizes.clear();
            sizesGiven = true;
            plan.sizes.push_back(RenderSize{a, b});
        } else {
            return usage(argv[0]);
        }
    }
    if (argc - i < 2)
        return usage(argv[0]);
    std::string text;
    for (int p = i + 1; p < argc; p++) {
        std::vector<RenderRecord> records;
        std::string error;
        if (!renderPlugin(argv[p], pluginName(argv[p]), plan, records, error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (const RenderRecord& r : records)
            text += renderFormat(r) + "\n";
    }
    if (!testWriteFile(argv[i], text)) {
        fprintf(stderr, "cannot write %s\n", argv[i]);
        return 1;
    }
    return 0;
}
