// wipes_frames.cpp -- comparing and naming a clip's stream parameters.
#include "wipes_frames.h"

bool ClipFormat::sameRate(const ClipFormat& other) const
{
    // When either denominator is zero, the rates match only if both are, whatever the numerators.
    if (rateDen == 0 || other.rateDen == 0)
        return rateDen == other.rateDen;
    // Cross-multiplying in 64 bits avoids rounding and overflow: 25:1 equals 50:2, as both
    // products are 50.
    return static_cast<int64_t>(rateNum) * other.rateDen == static_cast<int64_t>(other.rateNum) * rateDen;
}

std::string ClipFormat::sizeText() const
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string ClipFormat::rateText() const
{
    if (rateDen == 0)
        return "no frame rate";
    return std::to_string(rateNum) + ":" + std::to_string(rateDen) + " frames per second";
}
