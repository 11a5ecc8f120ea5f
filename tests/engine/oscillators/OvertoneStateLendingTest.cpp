// The Overtone engine's state lent from outside (as the synth engine lends it
// to its voices): an oscillator without one plays the engine as silence, and
// a state lent in the middle of a note, after the reset that started it,
// sounds bit for bit as the oscillator's own would have.
#include "engine/oscillators/Oscillator.h"
#include "tests/engine/oscillators/SourceRig.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tembra;

namespace
{
constexpr double rate = 48000.0;

struct Variant
{
    const char* name;
    int core;
    bool modal;
    bool partialStructure;
};

OscillatorSourceParameters overtoneRecord(const Variant& v)
{
    auto p = test::sourceRecord(13, 1);
    p.detail1 = 0.3f;
    p.detail2 = 0.2f;
    p.detail3 = 0.4f;
    p.synthesisCore = v.core;
    p.zadedModal = v.modal;
    p.partialStructureEnabled = v.partialStructure;
    return p;
}

// A note on a plain wavetable, then the engine switched to Overtone while it sounds.
std::vector<float> playSwitchedNote(Oscillator& osc)
{
    osc.prepare(rate, &WavetableBank::factory(), rate);
    osc.setSourceParameters(test::sourceRecord(0), {});
    osc.setFrequency(220.0);
    osc.setDriftIdentity(0x2468ACE1u);
    osc.reset(0.37);
    osc.sourceNoteOn(true);
    return test::renderSource(osc, 300);
}

using tembra::test::sameBits;
} // namespace

TEST(OvertoneStateLending, AStateLentDuringANoteSoundsAsTheOscillatorsOwn)
{
    const Variant variants[] = {
        { "overtone bank", 0, false, false },
        { "partial structure", 0, false, true },
        { "struck body", 2, true, false },
        { "independent partials", 2, false, false },
    };
    for (const Variant& v : variants)
    {
        SCOPED_TRACE(v.name);
        Oscillator own;
        auto lent = std::make_unique<OvertoneEngineState>();
        Oscillator borrower;
        borrower.borrowOvertoneState(nullptr);

        EXPECT_TRUE(sameBits(playSwitchedNote(own), playSwitchedNote(borrower)));
        EXPECT_TRUE(own.hasOvertoneState());
        EXPECT_FALSE(borrower.hasOvertoneState());
        borrower.borrowOvertoneState(lent.get());

        own.setSourceParameters(overtoneRecord(v), {});
        borrower.setSourceParameters(overtoneRecord(v), {});
        const auto ownOut = test::renderSource(own, 4000);
        const auto lentOut = test::renderSource(borrower, 4000);
        EXPECT_TRUE(sameBits(ownOut, lentOut));
        float peak = 0.0f;
        for (float x : lentOut)
            peak = std::max(peak, std::abs(x));
        EXPECT_GT(peak, 0.01f);
    }
}

TEST(OvertoneStateLending, WithoutAStateTheOvertoneEnginePlaysSilenceAndTheOtherEnginesPlayOn)
{
    const Variant variants[] = {
        { "overtone bank", 0, false, false },
        { "struck body", 2, true, false },
        { "independent partials", 2, false, false },
    };
    for (const Variant& v : variants)
    {
        SCOPED_TRACE(v.name);
        Oscillator osc;
        osc.borrowOvertoneState(nullptr);
        const auto plain = playSwitchedNote(osc);
        float plainPeak = 0.0f;
        for (float x : plain)
            plainPeak = std::max(plainPeak, std::abs(x));
        EXPECT_GT(plainPeak, 0.1f);

        osc.setSourceParameters(overtoneRecord(v), {});
        const double phaseBefore = osc.phase();
        const auto out = test::renderSource(osc, 12000);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x));
        float peak = 0.0f;
        for (std::size_t i = 10000; i < out.size(); ++i) // once the change's declick has faded
            peak = std::max(peak, std::abs(out[i]));
        EXPECT_LT(peak, 1.0e-3f);
        EXPECT_NE(osc.phase(), phaseBefore); // the phase runs on
    }
}
