// Unison copies of the source architectures side by side. Copies of an
// engine with a lane kernel whose controls have settled, without drift, with
// a held table position, no warp at work and no declick pending hold their
// increment and controls over a block; eight (AVX-512) or four (AVX2) such
// copies in a row with the same lane plan (the engine and its kernel's
// variant) render in lanes (<Engine>Lanes.cpp), one lane per copy, each lane
// the bits its copy makes alone. Elsewhere, and for copies not ready, the
// copies render one after the other.
#include "engine/oscillators/sources/ArchitectureLaneState.h"
#include "engine/oscillators/sources/WideLanes.h"

namespace tembra
{
namespace
{
// Kernel variants per engine in a lane plan.
constexpr int laneVariants = 16;
} // namespace

// The copy's lane plan, or -1: an engine without a lane kernel, controls
// not settled, drift, a moving table position, a warp at work, a declick
// pending, or a variant its kernel does not take.
int Oscillator::architectureLanePlan(float target, OscWarpMode warpMode, float warpAmount) const noexcept
{
    if (plainSample_ || cleanSteady_ || !controlsSettled_ || driftNow_ > 0.0f || sourceChanged
        || declickOffset_ != 0.0f)
        return -1;
    const bool positionHeld = std::bit_cast<std::uint32_t>(positionNow_ + smooth15ms_ * (target - positionNow_))
        == std::bit_cast<std::uint32_t>(positionNow_);
    const double warpAmountNow =
        std::isfinite(warpAmount) ? clampTo(static_cast<double>(warpAmount), 0.0, 1.0) : 0.0;
    if (!positionHeld
        || !(warpMode == OscWarpMode::off || (warpMode != OscWarpMode::bendBipolar && warpAmountNow <= 1.0e-6)))
        return -1;
    int variant = -1;
    switch (sourceEngine())
    {
        case SourceEngine::reed: variant = reedLaneShape(); break;
        case SourceEngine::crosswind: variant = crosswindLaneShape(); break;
        case SourceEngine::zaded: variant = zadedLaneShape(); break;
        case SourceEngine::foundry: variant = foundryLaneShape(); break;
        case SourceEngine::ember: variant = emberLaneShape(); break;
        case SourceEngine::prism: variant = prismLaneShape(); break;
        default: break;
    }
    return variant < 0 ? -1 : static_cast<int>(sourceEngine()) * laneVariants + variant;
}

void Oscillator::renderArchitectureLanes(Oscillator* copies, const float* phaseModulation, int plan, int lanes,
                                         float (*out)[architectureLaneBlock], int m) noexcept
{
    const int variant = plan % laneVariants;
    switch (static_cast<SourceEngine>(plan / laneVariants))
    {
        case SourceEngine::reed: renderReedLanes(copies, phaseModulation, variant, lanes, out, m); break;
        case SourceEngine::crosswind: renderCrosswindLanes(copies, phaseModulation, variant, lanes, out, m); break;
        case SourceEngine::zaded: renderZadedLanes(copies, phaseModulation, variant, lanes, out, m); break;
        case SourceEngine::foundry: renderFoundryLanes(copies, phaseModulation, variant, lanes, out, m); break;
        case SourceEngine::ember: renderEmberLanes(copies, phaseModulation, variant, lanes, out, m); break;
        case SourceEngine::prism: renderPrismLanes(copies, phaseModulation, variant, lanes, out, m); break;
        default: break;
    }
}

void Oscillator::loadLaneDrive(architectureLanes::DriveLanes& lanes, int l, float amount, float bias) noexcept
{
    const double g = 4.65 * amount + 0.35;
    refreshDriveTerms(amount, bias, g, driveAmountBits_, driveBiasBits_, driveScale_, driveBiasTerm_);
    lanes.gain[l] = g;
    lanes.bias[l] = bias;
    lanes.amount[l] = amount;
    lanes.scale[l] = driveScale_;
    lanes.biasTerm[l] = driveBiasTerm_;
    lanes.previousU[l] = drivePreviousU_;
    lanes.previousRoot[l] = drivePreviousRoot_;
    lanes.historyValid[l] = architectureLanes::laneMask(driveHistoryValid_);
}

void Oscillator::storeLaneDrive(const architectureLanes::DriveLanes& lanes, int l) noexcept
{
    drivePreviousU_ = lanes.previousU[l];
    drivePreviousRoot_ = lanes.previousRoot[l];
    driveHistoryValid_ = true;
}

// After m samples in lanes: the main phase, the DC block, the last output,
// and what each sample counts (the coefficient refresh, the drift lag).
void Oscillator::finishLaneBlock(double phase, bool wrapped, float dc, float last, int m) noexcept
{
    phase_ = phase;
    phaseWrapped_ = wrapped;
    dcState_ = dc;
    lastOutput = last;
    // architectureSource's countdown: 31 after 0, one less otherwise.
    if (architectureCountdown_ >= 0 && architectureCountdown_ <= 31)
        architectureCountdown_ = ((architectureCountdown_ - m) % 32 + 32) % 32;
    else
        for (int k = 0; k < m; ++k)
            if (architectureCountdown_-- <= 0)
                architectureCountdown_ = 31;
    countDriftRun(m);
}

void Oscillator::addArchitectureUnison(std::span<Oscillator> copies, float position, const float* phaseModulation,
                                       OscWarpMode warpMode, float warpAmount, float* left, float* right,
                                       const float* leftGains, const float* rightGains, int n) noexcept
{
    int widest = 1;
#if TEMBRA_ARCHITECTURE_LANES
    switch (laneWidth())
    {
        case LaneWidth::eight: widest = widestLaneGroup; break;
        case LaneWidth::four: widest = laneGroupSize; break;
        case LaneWidth::one: break;
    }
#endif
    addLaneGroups(copies, widest, &Oscillator::architectureLanePlan, &Oscillator::renderArchitectureLanes, position,
                  phaseModulation, warpMode, warpAmount, left, right, leftGains, rightGains, n);
}
} // namespace tembra
