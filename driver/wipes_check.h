// wipes_check.h -- `wipes check`: drives a plug-in through the host contract, point by point.
// Each point runs in a child process of its own, so that a plug-in that crashes or hangs
// fails that point and the others are still checked.
#pragma once
#include <string>
#include <vector>

struct CheckPoint {
    std::string name;
    bool passed = false;
    std::string problem;  // why it failed
};

// Every point for the plug-in file path, in order.
std::vector<CheckPoint> checkPlugin(const std::string& path);
