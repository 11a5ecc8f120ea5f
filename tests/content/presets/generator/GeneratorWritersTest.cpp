// The part writers: the exact value lists that spell a source, a filter
// circuit, a route and an effect slot.
#include "content/presets/generator/GeneratorWriters.h"
#include "engine/fxrack/FactoryImpulses.h"
#include "tests/content/presets/generator/PatchValues.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra::preset::generator;
using tembra::ModDestination;
using tembra::ModSource;
using tembra::SourceShape;
using tembra::test::valueOf;

// Calls each part writer on an empty patch and reads back the ID and value pairs it appended. The
// order of the pairs matters as well as their content, because a lookup returns the last value
// written to an ID. Sources and effect slots are passed counting from 0, while filters and routes
// are passed counting from 1, and the IDs count from 1 throughout. Where a writer draws random
// numbers, the test seeds the generator itself so that the result can be repeated.
std::vector<juce::String> ids(const Patch& patch)
{
    std::vector<juce::String> out;
    for (const auto& [id, value] : patch.values)
        out.push_back(id);
    return out;
}

// A lookup yields NaN for an ID that was not written, so a value written as NaN would also read as
// missing here.
bool writes(const Patch& patch, const juce::String& id)
{
    return !std::isnan(valueOf(patch, id));
}
} // namespace

TEST(GeneratorWriters, WavetableSourceOnOscillatorOneAppendsExactlySixValues)
{
    Patch patch;
    configureSource(patch, 0, 0, SourceShape::saw, 40.0f, 30.0f, -6.0f, 0.0f, 0);
    const std::vector<juce::String> expected {"osc1Enabled", "osc1FilterRoute", "oscillatorGain", "pan", "coarseSemitones",
                                              "wavetablePosition"};
    // Comparing the whole list fixes order and count too, so one more write for this plain source
    // fails the test. The first oscillator keeps unprefixed IDs for gain, pan, pitch and position.
    EXPECT_EQ(ids(patch), expected);
    EXPECT_EQ(valueOf(patch, "wavetablePosition"), 40.0f);
}

TEST(GeneratorWriters, LaterOscillatorsUseTheirPrefixedIds)
{
    Patch patch;
    // Index 2 becomes "osc3", engine 5 is stored as 6, and the final argument of -1 comes out as
    // -12 semitones, one octave down.
    configureSource(patch, 2, 5, SourceShape::triangle, 54.0f, 34.0f, -19.0f, -32.0f, -1);
    EXPECT_EQ(valueOf(patch, "osc3Gain"), -19.0f);
    EXPECT_EQ(valueOf(patch, "osc3Pan"), -32.0f);
    EXPECT_EQ(valueOf(patch, "osc3CoarseSemitones"), -12.0f);
    EXPECT_EQ(valueOf(patch, "osc3EngineV2"), 6.0f);
    EXPECT_EQ(valueOf(patch, "osc3SourceShape"), 2.0f);
    EXPECT_FLOAT_EQ(valueOf(patch, "osc3Drift"), 0.3f);
    EXPECT_FALSE(writes(patch, "oscillatorGain"));
}

TEST(GeneratorWriters, ArchitectureEnginesSelectTheirArchitecture)
{
    Patch patch;
    configureSource(patch, 0, 9, SourceShape::pulse, 20.0f, 10.0f, -6.0f, 0.0f, 0);
    EXPECT_EQ(valueOf(patch, "osc1ArchitectureV4"), 3.0f);
    EXPECT_EQ(valueOf(patch, "osc1Architecture9P1"), 7.0f);
    EXPECT_EQ(valueOf(patch, "osc1Architecture9Shape"), 1.0f);
    EXPECT_FLOAT_EQ(valueOf(patch, "osc1Architecture9Drift"), 0.22f);

    // A second patch is needed because the list only grows: an ID left by the first call would
    // make the absence check below meaningless.
    Patch overtone;
    configureSource(overtone, 0, 14, SourceShape::saw, 20.0f, 10.0f, -6.0f, 0.0f, 0);
    EXPECT_FALSE(writes(overtone, "wavetablePosition"));
    EXPECT_EQ(valueOf(overtone, "osc1OvertoneV17"), 1.0f);
}

TEST(GeneratorWriters, OvertoneP2RoundsThePercentOfCharacter)
{
    // The cases fit 12 + 0.35 * character, rounded: 35 gives 24.25 and is written as 24, while 40
    // gives exactly 26.
    const std::pair<float, float> cases[] {{35.0f, 24.0f}, {40.0f, 26.0f}, {0.0f, 12.0f}};
    for (const auto& [character, expected] : cases)
    {
        Patch patch;
        configureSource(patch, 1, 17, SourceShape::saw, 20.0f, character, -6.0f, 0.0f, 0);
        EXPECT_EQ(valueOf(patch, "osc2Architecture13P2"), expected) << character;
    }
}

TEST(GeneratorWriters, DesignEnginesWriteTheirSwitches)
{
    struct Case
    {
        int engine;
        float overtone, core, circuit, partials;
        bool position;
    };
    // The zeros must really be written: a missing switch reads as NaN, which does not equal 0. The
    // three engines with the overtone switch on, 14, 17 and 18, write no wavetable position.
    const Case cases[] {{14, 1, 0, 0, 0, false}, {15, 0, 1, 0, 0, true}, {16, 0, 2, 0, 0, true},
                        {17, 1, 2, 0, 0, false}, {18, 1, 0, 0, 1, false}, {19, 0, 0, 1, 0, true}};
    for (const auto& c : cases)
    {
        Patch patch;
        configureSource(patch, 1, c.engine, SourceShape::saw, 50.0f, 30.0f, -6.0f, 0.0f, 0);
        EXPECT_EQ(valueOf(patch, "osc2OvertoneV17"), c.overtone) << c.engine;
        EXPECT_EQ(valueOf(patch, "osc2SynthesisCoreV54"), c.core) << c.engine;
        EXPECT_EQ(valueOf(patch, "osc2WaveCircuitV19"), c.circuit) << c.engine;
        EXPECT_EQ(valueOf(patch, "osc2PartialStructureV19"), c.partials) << c.engine;
        EXPECT_EQ(writes(patch, "osc2WavetablePosition"), c.position) << c.engine;
        EXPECT_EQ(writes(patch, "osc2WaveCircuitP19V19"), c.engine == 16 || c.engine == 19) << c.engine;
        EXPECT_EQ(writes(patch, "osc2PartialEdgesV201"), c.engine == 17) << c.engine;
    }
}

TEST(GeneratorWriters, ResonantCircuitsHalveTheMixAndLimitTheResonance)
{
    struct Case
    {
        int circuit;
        float resonance, mix, written;
    };
    // The resonance limit is a ceiling of 24, not a fixed value: circuit 5 turns 40 into 24 but
    // leaves 18 alone. Circuits 1 and 12 keep full mix and the resonance they were given.
    const Case cases[] {{5, 40.0f, 56.0f, 24.0f}, {5, 18.0f, 56.0f, 18.0f}, {1, 40.0f, 100.0f, 40.0f},
                        {32, 30.0f, 56.0f, 24.0f}, {12, 30.0f, 100.0f, 30.0f}};
    for (const auto& c : cases)
    {
        Patch patch;
        configureFilter(patch, c.circuit, 2000.0f, c.resonance, 1.5f, 1);
        EXPECT_EQ(valueOf(patch, "filter1Mix"), c.mix) << c.circuit;
        EXPECT_EQ(valueOf(patch, "filterResonance"), c.written) << c.circuit;
    }
}

TEST(GeneratorWriters, CombLoopToneFollowsTheCutoffWithinItsRange)
{
    // The middle case gives 0.8 of the cutoff, 1000 to 800. The other two land on the ends of the
    // range, 6500 at the top and 300 at the bottom.
    const std::pair<float, float> cases[] {{10000.0f, 6500.0f}, {200.0f, 300.0f}, {1000.0f, 800.0f}};
    for (const auto& [cutoff, tone] : cases)
    {
        Patch patch;
        configureFilter(patch, 3, cutoff, 15.0f, 1.5f, 1);
        EXPECT_EQ(valueOf(patch, "filter1LoopToneHz"), tone) << cutoff;
        EXPECT_EQ(valueOf(patch, "filter1ModelV2"), 5.0f);
        EXPECT_EQ(valueOf(patch, "filter1ResponseV2"), 7.0f);
    }
}

TEST(GeneratorWriters, FiltersTwoToFourUseTheSourceFilterIds)
{
    Patch patch;
    // The number 3 is used as it is, but under two spellings: cutoff and resonance go to
    // "sourceFilter3" IDs, drive and key tracking to "filter3" IDs.
    configureFilter(patch, 22, 3000.0f, 15.0f, 4.0f, 3);
    EXPECT_EQ(valueOf(patch, "sourceFilter3Cutoff"), 3000.0f);
    EXPECT_EQ(valueOf(patch, "sourceFilter3Resonance"), 15.0f);
    EXPECT_EQ(valueOf(patch, "filter3DriveDb"), 4.0f);
    EXPECT_EQ(valueOf(patch, "filter3KeyTracking"), 28.0f);
    EXPECT_EQ(valueOf(patch, "filter3VectorKernelV88"), 4.0f);
    EXPECT_FALSE(writes(patch, "filterCutoffHz"));
    // The base circuit comes first, then the circuit's own switch.
    EXPECT_EQ(patch.values[0].first, "filter3ModelV2");
    EXPECT_EQ(patch.values[1].first, "filter3ResponseV2");
}

TEST(GeneratorWriters, RoutesSplitMainAndAdditionalDestinations)
{
    Patch additional;
    // Target 1531 goes into the additional field and the main destination is written as 0. The
    // second patch shows the reverse, with 3 in the main field and 0 in the other. Writing both
    // fields keeps a route from naming two targets at once.
    route(additional, 4, ModSource::lfo1, static_cast<ModDestination>(1531), 16.0f);
    EXPECT_EQ(valueOf(additional, "mod4Destination"), 0.0f);
    EXPECT_EQ(valueOf(additional, "mod4SynthTargetV2"), 1531.0f);
    EXPECT_EQ(valueOf(additional, "mod4Source"), 1.0f);
    EXPECT_EQ(valueOf(additional, "mod4Amount"), 16.0f);

    Patch main;
    route(main, 1, ModSource::env2, ModDestination::filter1Cutoff, 23.0f);
    EXPECT_EQ(valueOf(main, "mod1Destination"), 3.0f);
    EXPECT_EQ(valueOf(main, "mod1SynthTargetV2"), 0.0f);
    EXPECT_EQ(valueOf(main, "mod1Enabled"), 1.0f);
}

TEST(GeneratorWriters, ConvolutionSlotOfABassTakesOneOfTheFirstThreeImpulses)
{
    for (std::uint32_t seed = 0; seed < 40; ++seed)
    {
        Settings bass;
        bass.kind = static_cast<int>(Kind::bass);
        Patch patch;
        juce::Random random(seed);
        // Slot index 5 fills "fxSlot6" and impulseIds[5], and effect 32 is stored as type code 33.
        configureFx(patch, 5, 32, bass, random);
        const juce::String id = patch.impulseIds[5];
        EXPECT_TRUE(id == tembra::factoryIr::responses[0].id || id == tembra::factoryIr::responses[1].id
                    || id == tembra::factoryIr::responses[2].id)
            << id;
        EXPECT_EQ(valueOf(patch, "fxSlot6Mix"), 10.0f);
        EXPECT_EQ(valueOf(patch, "fxSlot6TypeCode"), 33.0f);
        // One draw: the next number is the generator's second.
        juce::Random replay(seed);
        // Discards one number to stand for the draw that picked the impulse. Had the writer drawn
        // more or fewer, the two generators would be out of step, and whatever is drawn afterwards
        // from the same seed would change.
        replay.nextInt(3);
        EXPECT_EQ(random.nextInt(1000), replay.nextInt(1000));
    }
}

TEST(GeneratorWriters, LimiterMixIsAlwaysFull)
{
    // Goes through all eight kinds because other effects have their mix limited by kind, and the
    // limiter must be exempt from that.
    for (int kind = 0; kind < 8; ++kind)
    {
        Settings settings;
        settings.kind = kind;
        Patch patch;
        juce::Random random(kind);
        configureFx(patch, 0, 29, settings, random);
        EXPECT_EQ(valueOf(patch, "fxSlot1Mix"), 100.0f) << kind;
    }
}

TEST(GeneratorWriters, EffectMixIsCappedByKind)
{
    // Space in a Pad: the voicing's mix (44 or 46) is capped at 40.
    Settings pad;
    pad.kind = static_cast<int>(Kind::pad);
    Patch patch;
    juce::Random random(3);
    configureFx(patch, 0, 14, pad, random);
    EXPECT_EQ(valueOf(patch, "fxSlot1Mix"), 40.0f);
    EXPECT_EQ(valueOf(patch, "fxSlot1OutputDb"), 0.0f);
    const float mode = valueOf(patch, "fxSlot1SpaceMode");
    // The seed decides between the voicings, so either of the two modes is accepted; the mix is 40
    // in both cases because both exceed the cap.
    EXPECT_TRUE(mode == 1.0f || mode == 2.0f) << mode;
}

TEST(GeneratorWriters, EchoVoicingSetsItsFeedbackAndFollowsTempoSync)
{
    Settings lead;
    lead.kind = static_cast<int>(Kind::lead);
    // This movement is what the sync and division checks below depend on; the feedback value
    // belongs to the voicing.
    lead.movement = static_cast<int>(Movement::tempoSync);
    Patch patch;
    juce::Random random(11);
    configureFx(patch, 2, 15, lead, random);
    EXPECT_EQ(valueOf(patch, "fxSlot3EchoP2"), 34.0f);
    EXPECT_EQ(valueOf(patch, "fxSlot3EchoSync"), 1.0f);
    EXPECT_EQ(valueOf(patch, "fxSlot3EchoDivision"), 6.0f);
}

TEST(GeneratorWriters, ToneFilterFollowsTheColour)
{
    // Colour 0 halves the cutoff of the other two, 2700 against 5400, and only colour 2 changes
    // the mode. The third parameter stays at 12 for all three.
    const std::tuple<int, float, float> cases[] {{0, 0.0f, 2700.0f}, {1, 0.0f, 5400.0f}, {2, 4.0f, 5400.0f}};
    for (const auto& [colour, mode, cutoff] : cases)
    {
        Settings settings;
        settings.colour = colour;
        Patch patch;
        juce::Random random(1);
        configureFx(patch, 0, 33, settings, random);
        EXPECT_EQ(valueOf(patch, "fxSlot1ToneFilterMode"), mode) << colour;
        EXPECT_EQ(valueOf(patch, "fxSlot1ToneFilterP1"), cutoff) << colour;
        EXPECT_EQ(valueOf(patch, "fxSlot1ToneFilterP2"), 12.0f) << colour;
    }
}

TEST(GeneratorWriters, CharacterUnitsWriteOnlyTypeAndMix)
{
    Settings settings;
    Patch patch;
    juce::Random random(1);
    configureFx(patch, 0, 13, settings, random);
    // The exact count is the real check, as it catches any voicing parameter added to this effect.
    ASSERT_EQ(patch.values.size(), 3u);
    EXPECT_EQ(valueOf(patch, "fxSlot1Mix"), 23.0f);
    EXPECT_EQ(fxTypeName(12), "Ferrix");
}

TEST(GeneratorWriters, FilterNamesListEveryCircuit)
{
    // Must hold before the lines below, which read as far as index 32; a shorter list ends the
    // test here. The 33 names match circuit numbers 0 to 32.
    ASSERT_EQ(filterNames.size(), 33u);
    // Compares the characters of the names, not the addresses of the strings.
    EXPECT_STREQ(filterNames[0], "Clean / Multi");
    EXPECT_STREQ(filterNames[18], "Feedback Drive");
    EXPECT_STREQ(filterNames[32], "One-Pole Filter");
}
