// The editor's LFO pictures: LfoPreview, set up call for call like an engine
// LFO, gives its samples bit for bit.
#include "engine/modulation/Lfo.h"
#include "engine/modulation/LfoPreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{
using namespace tembra;

// One row of the comparison, from which setUpLfo() derives the setter calls for both classes.
struct LfoSetup
{
    // Sample rate given to prepare(), not the LFO frequency, which setUpLfo() fixes at 2.5 Hz.
    double rate;
    bool lorenz;
    LfoWaveform waveform;
    bool spectrum;
    float phase;
    LfoPolarity polarity;
    float amount;
    // Chooses setSignedAmount() over setAmount(). The row with amount -0.5 needs it to keep its
    // sign.
    bool signedAmount;
    float skew;
    bool oneShot;
    bool customShape;
};

// Being a template, it gives both classes the identical call sequence, and it compiles only while
// LfoPreview offers each setter used here. The rate changes after reset() and before noteOn(), so
// that order is covered too.
template <typename L>
void setUpLfo(L& lfo, const LfoSetup& s)
{
    BreakpointCurve curve;
    if (s.customShape)
    {
        curve.pointCount = 3;
        curve.pointX = { 0.0f, 0.4f, 1.0f };
        curve.pointY = { -1.0f, 0.8f, -0.2f };
        curve.pointShape = { 0.3f, -0.5f, 0.0f };
    }
    lfo.prepare(s.rate);
    lfo.setReferenceRateHz(s.lorenz ? 3.0f : 1.0f, true);
    lfo.setLorenz(s.lorenz);
    // oneShot doubles as the selector for the alternate Lorenz start, so the Lorenz row covers
    // both.
    lfo.setLorenzAltStart(s.lorenz && s.oneShot);
    lfo.setWaveform(s.waveform);
    lfo.setSpectrumShape(s.spectrum, 0.6f);
    lfo.setPhase(s.phase);
    lfo.setPolarity(s.polarity);
    if (s.signedAmount)
        lfo.setSignedAmount(s.amount, false);
    else
        lfo.setAmount(s.amount, true);
    // Called for each row; without customShape it passes the default curve.
    lfo.setShape(curve);
    lfo.setSkew(s.skew);
    lfo.setOneShot(s.oneShot);
    lfo.reset();
    lfo.setRateHz(2.5f);
    lfo.noteOn(true);
}

TEST(LfoPreview, GivesTheEngineLfosSamples)
{
    const LfoSetup setups[] = {
        { 512.0, false, LfoWaveform::sine, false, 0.0f, LfoPolarity::bipolar, 1.0f, false, 0.0f, false, false },
        { 700.0, false, LfoWaveform::triangle, true, 0.25f, LfoPolarity::unipolar, 0.7f, true, 0.3f, false, true },
        { 900.0, false, LfoWaveform::sawDown, false, 0.6f, LfoPolarity::bipolar, -0.5f, true, -0.4f, true, false },
        { 400.0, false, LfoWaveform::random, false, 0.1f, LfoPolarity::unipolar, 0.9f, false, 0.0f, false, false },
        { 2000.0, true, LfoWaveform::square, false, 0.0f, LfoPolarity::bipolar, 1.0f, false, 0.0f, true, false },
    };
    for (const auto& s : setups)
    {
        LFO engine;
        LfoPreview preview;
        setUpLfo(engine, s);
        setUpLfo(preview, s);
        // Starts inverted, so the first sample replaces both bounds. The spread checked below
        // keeps two equally constant outputs from passing.
        float lowest = 1.0f, highest = -1.0f;
        for (int i = 0; i < 3000; ++i)
        {
            const float e = engine.processSample(), p = preview.processSample();
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
            // Comparing bit patterns also tells 0.0 from -0.0, which == would accept.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(p), std::bit_cast<std::uint32_t>(e))
                << static_cast<int>(s.waveform) << " sample " << i;
        }
        EXPECT_GT(highest - lowest, 0.1f) << static_cast<int>(s.waveform); // the curve moves
    }
}
} // namespace
