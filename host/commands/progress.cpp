// progress.cpp -- the progress bar: "label [#######.......]  45%  61 fps  0:07 left",
// redrawn in place.
#include "commands/progress.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

enum { progressBarWidth = 30, progressLabelWidth = 32, progressRateWidth = 24 };

// Seconds on a clock that only moves forward.
static double progressNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Progress::Progress(int64_t total, bool quiet)
    : total_(total > 0 ? total : 1), shown_(!quiet && isatty(2)), start_(progressNow())
{
}

Progress::~Progress()
{
    clear();
}

void Progress::step(const std::string& label, int64_t steps)
{
    done_ += steps;
    if (shown_)
        draw(label);
}

// Steps per second so far, and the time the rest takes at that pace; nothing until a step
// has been timed.
std::string Progress::rateText() const
{
    const double elapsed = progressNow() - start_;
    if (done_ == 0 || elapsed <= 0)
        return "";
    const double rate = static_cast<double>(done_) / elapsed;
    const int64_t left = static_cast<int64_t>(static_cast<double>(total_ - done_) / rate + 0.5);
    char text[64];
    snprintf(text, sizeof text, "%.1f fps  %lld:%02lld left", rate, static_cast<long long>(left / 60),
             static_cast<long long>(left % 60));
    return text;
}

void Progress::draw(const std::string& label)
{
    int32_t percent = static_cast<int32_t>(done_ * 100 / total_);
    const double now = progressNow();
    // Redrawn when the figure or the label changes, and twice a second for the pace.
    if (percent == drawnPercent_ && label == drawnLabel_ && now - drawnAt_ < 0.5)
        return;
    drawnPercent_ = percent;
    drawnLabel_ = label;
    drawnAt_ = now;
    int32_t filled = percent * progressBarWidth / 100;
    char bar[progressBarWidth + 1];
    for (int32_t i = 0; i < progressBarWidth; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[progressBarWidth] = 0;
    std::string shown = label.size() > progressLabelWidth ? label.substr(0, progressLabelWidth) : label;
    fprintf(stderr, "\r%-*s [%s] %3d%%  %-*s", progressLabelWidth, shown.c_str(), bar, percent, progressRateWidth,
            rateText().c_str());
    fflush(stderr);
    visible_ = true;
}

void Progress::clear()
{
    if (!visible_)
        return;
    fprintf(stderr, "\r%*s\r", progressLabelWidth + progressBarWidth + progressRateWidth + 10, "");
    fflush(stderr);
    visible_ = false;
}
