// progress.h -- a progress bar on stderr with the pace (steps, that is frames, per
// second) and the time left, drawn only when stderr is a terminal.
#pragma once
#include <stdint.h>

#include <string>

class Progress {
public:
    // total: the steps of the whole job; quiet or a stderr that is no terminal draws nothing.
    Progress(int64_t total, bool quiet);
    ~Progress();
    // Advances by steps; label says what is being done.
    void step(const std::string& label, int64_t steps = 1);
    // Clears the bar so that a message can follow on a clean line.
    void clear();

private:
    void draw(const std::string& label);
    std::string rateText() const;

    int64_t total_, done_ = 0;
    bool shown_;
    double start_;
    double drawnAt_ = 0;
    int32_t drawnPercent_ = -1;
    std::string drawnLabel_;
    bool visible_ = false;
};
