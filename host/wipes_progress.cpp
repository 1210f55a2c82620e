// wipes_progress.cpp -- the progress bar: "label [#######.......]  45%", redrawn in place.
#include "wipes_progress.h"

#include <stdio.h>
#include <unistd.h>

// Draws a one-line progress bar on standard error, and only when that is a terminal and quiet is
// off. step() counts each step and redraws when the percentage or the label has changed; clear()
// wipes the line so that other text can be printed, and the next change draws it again.
enum { progressBarWidth = 30, progressLabelWidth = 32 };

// A total of zero or less becomes 1, because draw() divides by it.
Progress::Progress(int64_t total, bool quiet) : total_(total > 0 ? total : 1), shown_(!quiet && isatty(2)) {}

Progress::~Progress()
{
    clear();
}

void Progress::step(const std::string& label)
{
    done_++;
    if (shown_)
        draw(label);
}

void Progress::draw(const std::string& label)
{
    int32_t percent = static_cast<int32_t>(done_ * 100 / total_);
    if (percent == drawnPercent_ && label == drawnLabel_)
        return;
    drawnPercent_ = percent;
    drawnLabel_ = label;
    // Rounded down: 45 percent of 30 places fills 13.
    int32_t filled = percent * progressBarWidth / 100;
    char bar[progressBarWidth + 1];
    for (int32_t i = 0; i < progressBarWidth; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[progressBarWidth] = 0;
    // Cut and padded to the same width, so a short label covers a longer one before it.
    std::string shown = label.size() > progressLabelWidth ? label.substr(0, progressLabelWidth) : label;
    fprintf(stderr, "\r%-*s [%s] %3d%%", progressLabelWidth, shown.c_str(), bar, percent);
    fflush(stderr);
    visible_ = true;
}

void Progress::clear()
{
    if (!visible_)
        return;
    // The 8 are the space and brackets around the bar, the space after it and the four places of
    // the percentage: 70 columns in all.
    fprintf(stderr, "\r%*s\r", progressLabelWidth + progressBarWidth + 8, "");
    fflush(stderr);
    visible_ = false;
}
