// frei0r_frames_dump.cpp -- wipes-frei0r-frames OUT FOLDER SUFFIX: every case's module
// (FOLDER/<plug-in>SUFFIX) rendered as frei0r_frames.h says, one line per frame into OUT, for
// the other system's tree to compare its own modules with.
#include <stdio.h>

#include <fstream>

#include "frei0r_frames.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: wipes-frei0r-frames OUT FOLDER SUFFIX\n");
        return 2;
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < framesCaseCount; i++) {
        std::string error;
        if (!framesRender(std::string(argv[2]) + "/" + framesCases[i].plugin + argv[3], framesCases[i], lines, error)) {
            fprintf(stderr, "wipes-frei0r-frames: %s\n", error.c_str());
            return 1;
        }
    }
    const std::string part = std::string(argv[1]) + ".part";
    {
        std::ofstream out(part);
        for (const std::string& line : lines)
            out << line << '\n';
        if (!out.flush()) {
            fprintf(stderr, "wipes-frei0r-frames: cannot write %s\n", part.c_str());
            return 1;
        }
    }
    if (rename(part.c_str(), argv[1]) != 0) {
        fprintf(stderr, "wipes-frei0r-frames: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
