// The editor's filter pictures: CharacterFilterPreview, set up call for call
// like an engine character filter, gives its samples bit for bit for every
// model, with the kernels' switches off and on.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/CharacterFilterPreview.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <random>

namespace
{
using namespace tembra;

// Checks that the editor's preview filter and the engine filter compute identical samples. One
// template makes the same setter calls, in the same order, on either type, so a setter that one of
// them lacks stops the build. The test then feeds both the same input for each model number, once
// with the switches off and once with them on, and compares the outputs sample by sample.
template <typename F>
void setUpFilter(F& f, int model, bool switches)
{
    // Only the first element follows the switch; the other values are passed in the off run too.
    const float comb[6] = { switches ? 1.0f : 0.0f, 0.3f, 200.0f, 0.2f, 6000.0f, 0.1f };
    const float reverb[3] = { switches ? 1.0f : 0.0f, 0.4f, 0.5f };
    FilterCircuitParameters circuit;
    circuit.circuitP1 = 0.3f;
    circuit.circuitP2 = 0.6f;
    circuit.duoRevision = switches ? 1 : 0;
    f.prepare(48000.0, 48000.0);
    f.setVectorVowel(0.3f, 0.7f);
    f.setVectorKernel(switches ? 4 : 0);
    f.setResonanceCurve(switches);
    f.setCoupledLoop(switches);
    f.setCoupledLoopDrive(0.4f);
    f.setPhaseNetwork(switches, 1);
    f.setCombFeedforward(switches);
    f.setPhaseFeedback(0.5f);
    f.setAllpassStages(switches ? 12 : 4);
    f.setLowHighBalance(0.3f);
    // The model is set midway, so the comparison covers settings made before a model change as
    // well as after one.
    f.setModel(static_cast<FilterModel>(model));
    f.setCombLoopToneHz(switches ? 3000.0f : 0.0f);
    f.setCircuitParameters(circuit);
    f.setMode(switches ? FilterMode::bandPass : FilterMode::lowPass);
    f.setSlope24(switches);
    f.setSpectrumVowelEnabled(switches);
    f.setSpectrumVowel(0.5f, 2.0f, 1.5f, -6.0f);
    f.setSpectrumComb(comb);
    f.setZadedReverb(reverb);
    f.setSpectrumBiquad(switches, 1.0f);
    f.setZadedHighpass(switches);
    f.setLadderCircuit(switches);
    f.setTappedCascade(switches);
    f.setSteepSplit(switches, 0.4f);
    f.setPhaseBlend(switches);
    f.setFormantParameters(1, 3, 0.4f, 2.0f);
    f.setCutoffAndResonance(1200.0f, 0.6f);
}

TEST(CharacterFilterPreview, GivesTheEngineFiltersSamples)
{
    static_assert(CharacterFilterPreview::maxAllpassStages == CharacterFilter::maxAllpassStages);
    for (int model = 0; model < filterModelCount; ++model)
        for (const bool switches : { false, true })
        {
            auto engine = std::make_unique<CharacterFilter>();
            CharacterFilterPreview preview;
            setUpFilter(*engine, model, switches);
            setUpFilter(preview, model, switches);
            // Seeding with the model number makes a failure repeatable and gives both switch runs
            // the same input.
            std::mt19937 random(static_cast<unsigned>(model));
            std::uniform_real_distribution<float> u(-0.5f, 0.5f);
            double energy = 0.0;
            for (int i = 0; i < 2000; ++i)
            {
                const float x = i == 0 ? 1.0f : u(random);
                // The drive style changes from one sample to the next, so state left by one style
                // is carried into another.
                const auto style = static_cast<DriveStyle>(i % driveStyleCount);
                const float e = engine->processSample(x, 1.5f, style), p = preview.processSample(x, 1.5f, style);
                energy += static_cast<double>(p) * p;
                // Comparing bits tells +0 from -0, which == would not.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(p), std::bit_cast<std::uint32_t>(e))
                    << "model " << model << " switches " << switches << " sample " << i;
            }
            // Two silent filters would also match bit for bit. A NaN in the output fails here too,
            // since the comparison is then false.
            EXPECT_GT(energy, 1.0e-6) << "model " << model << " switches " << switches; // not silence
        }
}
} // namespace
