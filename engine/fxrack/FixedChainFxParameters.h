// Records of the earlier single-chain effect rack. The processor still fills
// them and the FX rack copies them (scene morphing writes a few), but no rack
// processing reads them, except the delay record that insert mode 8 runs.
// Light header: plain data only.
#pragma once

#include "engine/effects/DelayFxParameters.h"

#include <cstdint>

namespace tembra
{
struct DistortionFxParameters
{
    bool quality = false; // per slot: the slot's quality switch
    bool enabled = false;
    std::int32_t mode = 1; // 0..3
    float driveDb = 6.0f;
    float mix = 0.35f;
    float outputDb = 0.0f;
    bool operator==(const DistortionFxParameters&) const = default;
};

struct ChorusFxParameters
{
    bool enabled = false;
    float rateHz = 0.35f;
    float depthMs = 5.0f;
    float delayMs = 12.0f;
    float feedback = 0.1f; // -0.8..0.8
    float mix = 0.25f;
    bool operator==(const ChorusFxParameters&) const = default;
};

struct PhaserFxParameters
{
    bool enabled = false;
    float rateHz = 0.22f;
    float depth = 0.65f;
    float feedback = 0.15f; // -0.9..0.9
    float mix = 0.25f;
    bool operator==(const PhaserFxParameters&) const = default;
};

struct ReverbFxParameters
{
    bool enabled = false;
    float size = 0.58f;
    float damping = 0.42f;
    float width = 0.9f;
    float preDelayMs = 12.0f;
    float mix = 0.2f;
    bool preDelaySync = false;
    float preDelayDivision = 0.03125f; // whole notes
    double tempoBpm = 120.0;
    std::int32_t inputMode = 0;
    bool operator==(const ReverbFxParameters&) const = default;
};

struct DimensionFxParameters
{
    bool enabled = false;
    float rateHz = 0.28f;
    float depthMs = 2.2f;
    float delayMs = 14.0f;
    float width = 0.85f;
    float mix = 0.35f;
    bool operator==(const DimensionFxParameters&) const = default;
};

struct FlangerFxParameters
{
    bool enabled = false;
    float rateHz = 0.18f;
    float depthMs = 4.0f;
    float delayMs = 2.5f;
    float feedback = 0.35f;          // -0.95..0.95
    float stereoPhase = 0.6666667f;  // fraction of 180 degrees
    float mix = 0.35f;
    bool operator==(const FlangerFxParameters&) const = default;
};

struct EqFxParameters
{
    bool enabled = false;
    float lowHz = 120.0f, lowDb = 0.0f;
    float midHz = 1000.0f, midDb = 0.0f, midQ = 0.9f;
    float highHz = 8000.0f, highDb = 0.0f;
    bool operator==(const EqFxParameters&) const = default;
};

struct CompressorFxParameters
{
    bool enabled = false;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float kneeDb = 6.0f;
    float makeupDb = 0.0f;
    bool operator==(const CompressorFxParameters&) const = default;
};

struct LimiterFxParameters
{
    bool enabled = false;
    float thresholdDb = -3.0f;
    float ceilingDb = -0.3f;
    float releaseMs = 80.0f;
    float knee = 0.5f;
    bool operator==(const LimiterFxParameters&) const = default;
};
} // namespace tembra
