// report.h -- the lines of a report ffprobe wrote, as its readers take them: split at each
// newline, a carriage return before it dropped, the last line whether or not a newline ends it.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

inline std::vector<std::string> reportLines(const std::string& report)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos)
            end = report.size();
        std::string line = report.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}
