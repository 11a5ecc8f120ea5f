// The HOME page's frame clock pieces that need no component: the v-blank
// pacer, the colour-organ analysis of one output scope, and the animation
// values that follow the sound (energy, bands with peaks, drive, pulse,
// texture, phases, a six-frame scope history). The page's timer
// (HomeFrameTimer.cpp) feeds them once per frame; the painting reads them.
// No allocation. [message]
#pragma once

#include "engine/records/VisualTelemetry.h"

#include <array>

namespace tembra::ui::home
{
// A telemetry copy stays live this long after its sequence last changed.
inline constexpr double telemetryLiveMs = 250.0;
// The timer rate before the first v-blank.
inline constexpr int startupTimerHz = 20;

// Paces v-blank callbacks to a frame rate.
struct HomeFramePacer
{
    double nextFrameTime = 0.0; // display seconds at which the next frame is due
    double paintEnd = 0.0;      // when the last frame's painting ended
    double paintSeconds = 0.0;  // how long it took
    bool framePaintPending = false; // a frame ran and its painting is still to come

    // Whether the v-blank at display time t runs a frame at rateHz. A time
    // more than 0.25 s away from the due time resynchronises instead of
    // catching up; a v-blank less than 3 % of a period early already runs.
    // Where painting a frame takes longer than half a period, the next frame
    // waits after it as long as it took (at most 0.25 s), so the message
    // thread stays at least half idle and its queue drains.
    bool frameDue(double t, int rateHz) noexcept;

    // Whether frameDue(t, rate) is false, with nothing to change, for every
    // rate from lowestRateHz up: the frame waits after a slow paint, or is due
    // later than the largest early tolerance. A v-blank between frames then
    // needs no rate and no showing check.
    bool surelyNotDue(double t, int lowestRateHz) const noexcept;

    // The page painted from display time start to end. Only the first paint
    // after a frame counts: other paints (a child's region) never hold frames
    // back, so paints that keep coming cannot stall the animation.
    void framePainted(double start, double end) noexcept;

private:
    // t falls in the wait after a slow paint.
    bool waitsAfterPaint(double t) const noexcept;
    // t is too far from the due time to catch up: the pacing starts again at t.
    bool resynchronises(double t) const noexcept;
};

// The sample rate of the telemetry scope for an engine sample rate.
double scopeRate(double sampleRate) noexcept;

struct ColourOrganTargets
{
    std::array<float, 3> bands {};   // low, mid, high, 0..1
    std::array<float, 2> texture {}; // roughness, brightness, 0..1
};

// Band levels and texture of one 128-sample scope (split at 250 and 2500 Hz).
ColourOrganTargets analyseScope(const std::array<float, VisualTelemetry::scopeSize>& scope, double sampleRate) noexcept;

struct HomeAnimation
{
    static constexpr int historyFrames = 6;

    float outputEnergy = 0.0f;
    std::array<float, 3> organLevels {};
    std::array<float, 3> organPeaks {};
    std::array<float, 2> organTexture {};
    float visualDrive = 0.0f;
    float visualPulse = 0.0f;
    double drivePhase = 0.0;
    double prismPhase = 0.0;
    double visualClock = 0.0;
    std::array<std::array<float, VisualTelemetry::scopeSize>, historyFrames> scopeHistory {};
    std::array<float, historyFrames> scopeHistoryPeaks {};
    int scopeHistoryIndex = 0;
    int historySequence = 0;
};

struct AnimationInputs
{
    int quality = 2;
    bool live = false;                // the telemetry copy is live
    const VisualTelemetry* telemetry = nullptr;
    double sampleRate = 48000.0;
    float dt = 0.0f;                  // seconds, 0..0.25
    bool prismRain = false;           // the VIZER shows Prism Rain
};

// One frame of every follower, in the order the painting expects.
void advanceAnimation(HomeAnimation& animation, const AnimationInputs& in) noexcept;

// Telemetry facts the repaint decision needs.
bool telemetryAudible(const VisualTelemetry& t) noexcept; // voices or output peak above 1e-4
bool scopeSilent(const VisualTelemetry& t) noexcept;      // every scope sample within 1e-6
} // namespace tembra::ui::home
