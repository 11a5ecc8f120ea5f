// The voice hands the vowel design to filter A's vowel kernel: position in
// percent, shift, sharpness and dry level, with the shift following the cutoff
// in reference mode.
#include "tests/engine/voice/VoiceTestProbe.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include "engine/filters/VowelBankKernel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tembra
{
namespace
{
double kernelDb(float position, float shift, float sharpness, float level, double rate, double hz)
{
    SpectrumVowel v;
    v.prepare(rate);
    v.set(position, shift, sharpness, level);
    return 20.0 * std::log10(std::abs(v.response(hz)));
}

struct VowelCase
{
    const char* name;
    float referenceHz, knobHz;
    float expectedShift;
};
} // namespace

TEST(SpectrumVowelSetup, TheVoiceSetsTheVowelKernel)
{
    const VowelCase cases[] = {
        { "design values as stored", 0.0f, 1000.0f, 1.3f },
        // Reference mode: the knob an octave above the reference doubles the shift.
        { "reference mode follows the cutoff", 1000.0f, 2000.0f, 2.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SynthVoiceParameters p;
        auto& pair = p.filterPair12;
        pair.model = FilterModel::formant;
        pair.mode = FilterMode::vowelMorph;
        pair.spectrumVowel[0] = { 1.0f, 40.0f, 1.3f, 2.0f, -9.0f };
        pair.manualReferenceHz[0] = c.referenceHz;
        pair.cutoffHz = c.knobHz;
        pair.cutoffSpread[0] = 0.0f;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        voice->noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        test::render(*voice, 1);
        auto probe = test::probe(*voice);

        // The filter runs the kernel with these controls (the filter tests show how it sounds).
        const CharacterFilter& f = probe.filter1Left();
        EXPECT_TRUE(f.vowelKernelOn());
        const double rate = f.currentSampleRate();
        for (double hz : { 300.0, 1200.0, 3000.0 })
            EXPECT_NEAR(20.0 * std::log10(std::abs(f.vowelKernel().response(hz))),
                        kernelDb(0.4f, c.expectedShift, 2.0f, -9.0f, rate, hz), 0.05) << hz;
    }
}
} // namespace tembra
