// frei0r_descriptions.h -- the one-line description each frei0r module reports, by plug-in.
#pragma once
#include <string.h>

struct Frei0rDescription {
    const char* plugin;
    const char* does;
};

inline constexpr Frei0rDescription frei0rDescriptions[] = {
    {"wipe_fluid1", "liquid specks appear everywhere and run together"},
    {"wipe_fluid2", "rippling liquid flows in from the top-left corner"},
    {"wipe_diamond", "a four-pointed diamond grows from the middle"},
    {"wipe_sweep", "four radar wedges sweep clockwise"},
    {"wipe_globe1", "a circle grows in alternate stripes, closes in the others"},
    {"wipe_globe2", "a circle grows on a checkerboard, closing in the other squares"},
    {"wipe_flap", "the outgoing picture is pulled off through one edge"},
    {"wipe_page", "the pictures slide apart and back along a sine-paced boundary"},
    {"wipe_thaw", "a rippling edge melts down the frame"},
    {"wipe_pull", "the incoming picture stretches in, the outgoing one is squeezed"},
};

// The description of plugin; null for a plug-in without a row (the build then stops).
constexpr const char* frei0rDescribe(const char* plugin)
{
    for (const Frei0rDescription& d : frei0rDescriptions) {
        const char *a = d.plugin, *b = plugin;
        while (*a && *a == *b)
            a++, b++;
        if (*a == *b)
            return d.does;
    }
    return nullptr;
}
