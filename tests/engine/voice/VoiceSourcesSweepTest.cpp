// A whole voice with the noise, both exciters, the grain clouds, per-voice
// routes and extreme filter settings switched on: finite output at every
// quality for a sweep of extreme settings, and no allocation once prepared.
#include "engine/oscillators/ExcitationControls.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tembra
{
namespace
{
// Builds one of two opposed corner patches, chosen by the lowest bit of the variant. Odd variants
// take the upper extremes of grain cloud, cutoff and resonance, even ones the lower. The remaining
// bits only rotate the enumerated choices through remainders, so a new choice is best added as
// another remainder and not as another branch.
SynthVoiceParameters extremePatch(int variant)
{
    SynthVoiceParameters p;
    const bool high = (variant & 1) != 0;
    p.noiseType = variant % noiseTypeCount;
    p.noiseEnabled = 1;
    p.doraziAmount = 1.0f;
    p.doraziSize = high ? 250.0f : 1.0f;
    p.doraziSpread = high ? 1.0f : -3.0f;
    // Even variants pass a NaN here on purpose, so the finite-output check also covers a parameter
    // that is not a number.
    p.doraziTravel = high ? 7.0f : NAN;
    for (std::size_t e = 0; e < 2; ++e)
    {
        auto& x = p.excitations[e];
        x.enabled = true;
        // Neighbouring controls get opposite ends of their ranges. Odd variants put even indices
        // at maximum and odd ones at minimum, and even variants swap the two.
        for (std::size_t i = 0; i < x.controls.size(); ++i)
            x.controls[i] = high == (i % 2 == 0) ? excitationControls[i].maximum : excitationControls[i].minimum;
        // These three writes must follow the loop, which would overwrite them with range ends.
        // Adding e gives the two exciters different values: in variant 4 the first gets 4 and the
        // second 0.
        x.controls[0] = static_cast<float>((variant + static_cast<int>(e)) % 5);
        x.controls[12] = static_cast<float>(variant % 17);
        x.controls[17] = static_cast<float>(variant % 4);
    }
    auto& f = p.filterPair12;
    f.cutoffHz = high ? 20000.0f : 10.0f;
    f.resonance = high ? 1.0f : 0.0f;
    f.keyTracking = 2.0f;
    f.cutoffSpread = { 24.0f, -24.0f };
    f.contour = { high ? 1.0f : -1.0f, 0.5f };
    f.manualReferenceHz = { high ? 12000.0f : 0.0f, 400.0f };
    f.model = static_cast<FilterModel>(variant % filterModelCount);
    f.modelB = static_cast<FilterModel>((variant * 7) % filterModelCount);
    p.modulationSlots[0].source = ModSource::velocity;
    p.modulationSlots[0].destination = ModDestination::bothFilterCutoff;
    p.modulationSlots[0].amount = high ? 1.0f : -1.0f;
    p.modulationSlots[1].source = ModSource::lfo1;
    p.modulationSlots[1].destination = ModDestination::filter1CutoffSpread;
    p.modulationSlots[1].amount = 1.0f;
    p.modulationSlots[2].source = ModSource::env2;
    p.modulationSlots[2].destination = ModDestination::filter2Resonance;
    p.modulationSlots[2].amount = 1.0f;
    p.fm4.modSource = 1;
    p.fm4.modDepth = 1.0f;
    p.envelopeTriggerSource[1] = 1;
    p.envelopeCycleGate[1] = 0.3f;
    p.envelopeOscillatorTrigger[2] = 2;
    return p;
}

class VoiceSourcesSweep : public ::testing::TestWithParam<QualityMode>
{
};

TEST_P(VoiceSourcesSweep, ExtremeSettingsRenderFiniteWithoutAllocation)
{
    int sounding = 0;
    for (int variant = 0; variant < 16; ++variant)
    {
        double energy = 0.0;
        const auto p = extremePatch(variant);
        auto voice = test::makeVoice(48000.0, GetParam(), p);
        // The voice, this note and the next sample come before the guard, so what they allocate is
        // not counted.
        voice->noteOn(24, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr); // first note builds shared tables
        float l = 0.0f, r = 0.0f;
        voice->processSample(l, r, true, true, 0xFu);
        test::AllocationGuard guard;
        // The note and the bend pull in opposite directions: note 0 is bent up 96 semitones, note
        // 127 down 96. Variants divisible by three play at velocity zero.
        voice->noteOn(variant % 2 == 0 ? 0 : 127, variant % 3 == 0 ? 0.0f : 1.0f, 1, static_cast<std::uint64_t>(variant + 2),
                      -1.0, 0.0f, false, nullptr);
        voice->setPitchBendSemitones(variant % 2 == 0 ? 96.0f : -96.0f);
        voice->setVectorMotionOffsets(2.0f, -2.0f);
        for (int i = 0; i < 2400; ++i)
        {
            float left = 0.0f, right = 0.0f;
            voice->processSample(left, right, i % 64 == 0, false, 0u);
            ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << variant << " at " << i;
            // Only the held part adds to the energy. The 600 samples after the note-off are
            // checked for finiteness alone.
            energy += static_cast<double>(left) * left + static_cast<double>(right) * right;
        }
        sounding += energy > 0.0 ? 1 : 0;
        voice->noteOff();
        for (int i = 0; i < 600; ++i)
        {
            float left = 0.0f, right = 0.0f;
            voice->processSample(left, right, false, false, 0u);
            ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << variant;
        }
        EXPECT_EQ(guard.allocations(), 0u) << variant;
    }
    // Ten of the sixteen variants play at full velocity, so the bound of eight leaves some room.
    EXPECT_GE(sounding, 8); // the sweep is heard, not silenced by a guard
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceSourcesSweep,
                         ::testing::Values(QualityMode::eco, QualityMode::normal, QualityMode::high));
} // namespace
} // namespace tembra
