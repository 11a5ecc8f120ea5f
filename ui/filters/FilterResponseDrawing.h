// The response picture of one filter on the filter circuit page: which
// channels it draws (a left/right cutoff spread gives two traces) and the
// picture itself (Tembra3FilterCircuitPanel::drawResponse). Message thread.
#pragma once

#include "ui/filters/FilterPreviewReader.h"

#include <array>

namespace tembra::ui
{
// The cutoffs of the two channels: w semitones apart, centred on the cutoff,
// each within 10 .. 20000 Hz. A spread of 0 or a non-finite one draws one
// channel; spreads beyond +-24 count as 24.
struct ResponseChannels
{
    std::array<double, 2> cutoffHz { 1000.0, 1000.0 }; // left, right
    bool split = false;                                 // the two cutoffs differ
};
ResponseChannels responseChannels(double cutoffHz, double spreadSemitones) noexcept;

// What one response picture shows: the drawn state and its channels.
struct ResponsePicturePlan
{
    FilterPreviewState state {};
    double cutoffHz = 1000.0;
    double resonance = 0.0;  // 0..1
    ResponseChannels channels {};
    bool bypass = false;     // one flat trace in the muted text colour, no channel labels
};
} // namespace tembra::ui
