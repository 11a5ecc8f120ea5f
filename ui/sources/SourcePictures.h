// Values both source panels draw: the reference wave's plotted samples and
// the twelve-second pitch drift picture (the oscillator's own drift function
// along one fixed reference trajectory, so only the amount changes the
// curve). [any thread; pure]
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tembra::ui::sourcepicture
{
inline constexpr int tracePoints = 96;
inline constexpr float maximumCents = 12.0f;
inline constexpr double traceSeconds = 12.0;

// A reference sample as plotted: clipped to +-1.2; non-finite samples sit on the centre line.
float plottedSample(float value) noexcept;

// The amount drawn: 0..12 cents; negative or non-finite amounts draw as 0.
float drawnCents(double driftCents) noexcept;

// Cents of pitch offset at tracePoints times evenly spread over twelve
// seconds, for an amount already clamped by drawnCents.
std::array<float, tracePoints> traceCents(float driftCents) noexcept;
// A path through count points, point(n) giving point n.
template <typename PointOf>
juce::Path polyline(int count, PointOf&& point)
{
    juce::Path path;
    for (int n = 0; n < count; ++n)
    {
        const juce::Point<float> p = point(n);
        if (n == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}
} // namespace tembra::ui::sourcepicture
