// Graphic filter: eight filter sections in series, one per node of a drawn
// response, on four frames that a morph control sweeps through. Each section
// is a trapezoidal state-variable filter whose input, band-pass and low-pass
// outputs are mixed by three coefficients ("High pass", "Low pass",
// "Bypass", "All pass", "Normalized peak", "Notch", "Resonant peak");
// between two frames every coefficient is interpolated.
//
// The sections always run at twice the base rate. A host at the base rate
// gets two core steps per sample, a host at four times the base rate one
// step per two samples, through polyphase half-band converters.
#pragma once

#include "engine/filters/GraphicFilterParameters.h"
#include "engine/filters/HalfbandChains.h"

#include <array>
#include <cstdint>

namespace tembra
{
enum class GraphicNodeKind : std::int32_t
{
    highPass = 0,
    lowPass = 1,
    bypass = 2,
    allPass = 3,
    normalizedPeak = 4,
    notch = 5,
    resonantPeak = 6
};

struct GraphicFilterSection
{
    double g = 0.0;
    double a1 = 1.0;
    double k = 2.0;
    double peakGain = 0.0;
    double presence = 0.0;
    double ic1eq = 0.0, ic2eq = 0.0;
    double inputMix = 1.0, bandMix = 0.0, lowMix = 0.0;
    bool peakMode = true;
};

class VectorGraphicFilter
{
public:
    static constexpr int numSections = GraphicFilterParameters::numNodes;

    // [any] Internal rate 2 x max(reference or sampleRate / 2, 8000) and
    // the resample mode for the host rate; clears the audio state and
    // forces the next set to recompute.
    void prepare(double sampleRate, double referenceRate) noexcept;
    // [audio] Clears every section's states, the converters and the held
    // sample pair; coefficients stay.
    void reset() noexcept;
    // [audio] Designs the eight sections when anything changed. position and
    // intensity 0..1 (non-finite: 0.5), offset -144..144 semitones
    // (non-finite: 0).
    void set(const GraphicFilterParameters& parameters, float position, float intensity,
             float offsetSemitones) noexcept;
    // [audio] One host sample.
    float process(float x) noexcept;
    // [audio] One sample at the internal rate.
    float step(double x) noexcept;

    double internalSampleRate() const noexcept { return internalRate; }
    int resampleModeValue() const noexcept { return resampleMode; }
    double outputGainValue() const noexcept { return outputGain; }
    const GraphicFilterSection& section(int i) const noexcept { return sections[static_cast<std::size_t>(i)]; }

private:
    std::array<GraphicFilterSection, numSections> sections {};
    GraphicFilterParameters cachedParameters {};
    HalfbandChains upsampler, decimator;
    double decimatorDelay = 0.0;
    HalfbandChains interpolator, downsampler;
    double downsamplerDelay = 0.0;
    double internalRate = 96000.0;
    double outputGain = 1.0;
    double heldInput = 0.0, heldOutput = 0.0;
    float cachedPosition = -999.0f, cachedIntensity = -999.0f, cachedOffset = -999.0f;
    std::int32_t resampleMode = 0;
    std::int32_t decimationPhase = 0;
};
} // namespace tembra
