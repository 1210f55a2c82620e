// render_dump.cpp -- wipes-render-dump <output> <plug-in library>...: renders every plug-in given
// through render_host and writes one line per field to <output>. The Linux build writes the
// reference the Windows plug-ins are compared with; the Windows build makes the same listing
// of the DLLs (to regenerate or inspect either, run it by hand).
#include <stdio.h>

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

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <output> <plug-in library>...\n", argv[0]);
        return 2;
    }
    std::string text;
    for (int i = 2; i < argc; i++) {
        std::vector<RenderRecord> records;
        std::string error;
        if (!renderPlugin(argv[i], pluginName(argv[i]), records, error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (const RenderRecord& r : records)
            text += renderFormat(r) + "\n";
    }
    if (!testWriteFile(argv[1], text)) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
