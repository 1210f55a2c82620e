// golden_regenerate.cpp -- wipes-golden-regenerate <table>: renders every field the golden test
// checks and writes the table (normally tests/golden/renders.crc) afresh. Run it after an
// intended change of output, through `cmake --build build --target golden_regenerate`, and
// review the table's diff: every changed line is a field that now renders differently.
#include <stdio.h>

#include <exception>
#include <fstream>

#include "golden_render.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <table>\n", argv[0]);
        return 2;
    }
    std::vector<GoldenRow> rows;
    try {
        rows = goldenRenderAll();
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Written beside the table and renamed, so that a failed write leaves the old table.
    const std::string path = argv[1], temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << goldenText(rows);
        if (!out.flush()) {
            fprintf(stderr, "cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        perror(path.c_str());
        remove(temporary.c_str());
        return 1;
    }
    printf("%s: %zu fields\n", path.c_str(), rows.size());
    return 0;
}
