// The seeded generator: reproducible patches, the shape of their value
// lists, instrument sources and effect slots.
#include "content/presets/generator/GeneratorTables.h"
#include "content/presets/generator/PresetGenerator.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "tests/content/presets/generator/CoreOnlyLibrary.h"
#include "tests/content/presets/generator/PatchValues.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace tembra::preset::generator;
using tembra::test::countOf;
using tembra::test::valueOf;

// Compares ids alone and ignores the values, so a parameter written as 0 still counts as present.
// The tests use it to show that a group of parameters was not written, which is stricter than
// finding it switched off.
bool anyIdStartsWith(const Patch& patch, std::initializer_list<const char*> prefixes)
{
    for (const auto& [id, value] : patch.values)
        for (const char* prefix : prefixes)
            if (id.startsWith(prefix))
                return true;
    return false;
}

// The framework's generator as the documented 48-bit linear congruence.
struct Congruence
{
    // Holds 48 bits. The seed is masked but not scrambled, so seed 1 starts from state 1 and the
    // first next() gives (25214903917 + 11) >> 16 = 384748.
    std::uint64_t s;
    explicit Congruence(std::uint64_t seed) : s(seed & 0xffffffffffffULL) {}
    std::uint32_t next()
    {
        // The product may pass 64 bits, but unsigned wrapping keeps the low 48 bits exact, so
        // masking afterwards is enough.
        s = (s * 25214903917ULL + 11ULL) & 0xffffffffffffULL;
        // Drops the low 16 bits of the state and returns the upper 32.
        return static_cast<std::uint32_t>(s >> 16);
    }
    // Scales instead of taking a remainder: the draw times m, divided by 2^32, lies in 0..m-1 for
    // a positive m. A draw of 2^31 with m = 7 gives 3. The 64-bit casts keep the product from
    // wrapping.
    int nextInt(int m) { return static_cast<int>((static_cast<std::uint64_t>(next()) * static_cast<std::uint64_t>(m)) >> 32); }
};

// Spreads a small counter over the settings without any randomness, so a failing number can be run
// again by itself. Engine, filter and first effect stay at their defaults for the caller to set.
// Seed 37 gives kind 5, colour 0, movement 1 and 3 effects.
Settings settingsFor(std::uint32_t seed)
{
    Settings s;
    s.kind = static_cast<int>(seed % 8);
    // Colour moves on once per eight seeds, so 32 consecutive seeds pair each of the 8 kinds with
    // each of the 4 colours. Movement is always kind % 4 here; a test that needs another pairing
    // has to set it itself.
    s.colour = static_cast<int>((seed / 8) % 4);
    s.movement = static_cast<int>(seed % 4);
    s.fxCount = static_cast<int>(seed % 17);
    // The multiplication wraps at 32 bits. The factor is odd, so different counters never end up
    // with the same seed, and 0 stays 0.
    s.seed = seed * 2654435761u;
    return s;
}

// A library with factory instruments whose sources exist.
struct InstrumentLibrary
{
    // Declared before the library so that it is destroyed after it: the entries hold this path,
    // and the temporary file is deleted with its owner.
    juce::TemporaryFile sfz {".sfz"};
    tembra::test::CoreOnlyLibrary library;

    InstrumentLibrary()
    {
        // A TemporaryFile only picks a path, so the text must be written before the entries that
        // refer to it are added.
        sfz.getFile().replaceWithText("<region> sample=a.wav\n");
        add("factory:instrument:v1:Grand.tembra3inst", "Grand", "Pianos & Keys");
        add("factory:instrument:v1:Cello.tembra3inst", "Cello", "Strings");
        add("factory:instrument:v1:Upright Bass.tembra3inst", "Upright Bass", "Strings");
    }
    // The three entries share one SFZ and one bank and differ only in id, name and group. A test
    // that finds a particular id therefore knows it was chosen by those fields and not by sound.
    void add(const juce::String& id, const juce::String& name, const juce::String& group)
    {
        Tembra3WavetableLibrary::Entry e;
        e.id = id;
        e.name = name;
        e.group = group;
        e.sampleMode = 4;
        e.file = sfz.getFile();
        e.instrumentSource = sfz.getFile();
        library.addBank(e, Tembra3WavetableLibrary::factoryBank());
    }
};
} // namespace

TEST(PresetGenerator, FirstDrawsForSeedOneFollowTheCongruence)
{
    // Both generators are drawn in step, one call against one call. A call that used up a
    // different number of draws would put the later comparisons out as well.
    juce::Random random(1);
    Congruence reference(1);
    EXPECT_EQ(random.nextInt(7), reference.nextInt(7));
    EXPECT_EQ(random.nextInt(46), reference.nextInt(46));
    const std::uint32_t u = reference.next();
    // Turning a draw near 2^32 into a float rounds it up to 4294967296, which would give exactly
    // 1.0. The minimum keeps the result below 1.
    EXPECT_EQ(random.nextFloat(), std::min(static_cast<float>(u) / 4294967296.0f, 0.99999988f));
    // The coin flip reads bit 30 of the 32-bit draw, not the lowest bit.
    EXPECT_EQ(random.nextBool(), (reference.next() & 0x40000000u) != 0);
}

TEST(PresetGenerator, SameSettingsSeedAndVariationGiveTheSamePatch)
{
    tembra::test::CoreOnlyLibrary library;
    for (std::uint32_t n = 0; n < 48; ++n)
        for (int variation = 0; variation < 3; ++variation)
        {
            Settings s = settingsFor(n);
            // Multiples of 3 use the automatic choice, and so does the sampled instrument engine:
            // this library has no instruments, and asking for one would give an empty patch.
            // Otherwise n = 4 takes engine 4 and n = 25 takes engine 5.
            s.engine = n % 3 == 0 || n % 20 == sampledInstrumentEngine ? autoChoice : static_cast<int>(n % 20);
            // Multiples of 5 pass -1 and the others run through 0..32, so n = 34 gives filter 1.
            s.filter = n % 5 == 0 ? -1 : static_cast<int>(n % 33);
            const Patch a = makePatch(s, variation, library);
            const Patch b = makePatch(s, variation, library);
            // An empty name means that no patch was made. Two empty patches would be equal, and
            // the comparisons below would prove nothing.
            ASSERT_FALSE(a.name.isEmpty());
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.summary, b.summary);
            // Compares the lists in order with their repeats, so writing the same parameters in
            // another order also fails.
            EXPECT_EQ(a.values, b.values) << n << " / " << variation;
            EXPECT_EQ(a.impulseIds, b.impulseIds);
            EXPECT_EQ(a.category, kinds[n % 8]);
        }
}

TEST(PresetGenerator, AutoEngineVariationsStartFromConsecutiveRecipeEngines)
{
    tembra::test::CoreOnlyLibrary library;
    for (std::uint32_t seed : {1u, 7u, 12345u, 4294967295u})
        for (int kind = 0; kind < 8; ++kind)
        {
            Settings s;
            s.kind = kind;
            s.seed = seed;
            // Drawn from the bare seed, so the three variations share it. The variation enters
            // only through the separate detail generator below.
            const int first = Congruence(seed).nextInt(7);
            for (int variation = 0; variation < 3; ++variation)
            {
                // Worked out in 64 bits, since the largest seed times 104729 is far beyond 32
                // bits; Congruence then keeps the low 48. Seed 1 with variation 0 gives 104729 +
                // 1013904223 = 1014008952.
                const std::uint64_t detailSeed = std::uint64_t {seed} * std::uint64_t {104729} + std::uint64_t {1013904223} * std::uint64_t {static_cast<unsigned>(variation + 1)};
                Congruence detail(detailSeed);
                // The walk through the seven recipe engines wraps: a first draw of 5 leads to
                // places 5, 6 and 0 for the three variations.
                int engine = recipes[static_cast<std::size_t>(kind)].engines[static_cast<std::size_t>((first + variation) % 7)];
                // The first detail draw is used up whether it hits or not. When it gives 0, a
                // second draw replaces the recipe engine with one of 14..19. The generator has to
                // draw in this same order for the names to match.
                if (detail.nextInt(3) == 0)
                    engine = 14 + detail.nextInt(6);
                const Patch patch = makePatch(s, variation, library);
                // The separator is part of the prefix, so an engine whose name merely begins with
                // the expected one does not pass.
                EXPECT_TRUE(patch.summary.startsWith(engineName(engine) + "  /  "))
                    << seed << " " << kind << " " << variation << ": " << patch.summary;
            }
        }
}

TEST(PresetGenerator, NamedPatchesStartWithTheGlobalsAndSwitchOscillatorOneOnAfterward)
{
    tembra::test::CoreOnlyLibrary library;
    for (std::uint32_t n = 0; n < 64; ++n)
    {
        Settings s = settingsFor(n);
        // Runs from -1 to 19. The sampled instrument engine is swapped for 0 because it gives no
        // patch with this library.
        s.engine = static_cast<int>(n % 21) - 1;
        if (s.engine == sampledInstrumentEngine)
            s.engine = 0;
        const Patch patch = makePatch(s, static_cast<int>(n % 3), library);
        // Stops the test here when the list is too short, before the first three places are read.
        ASSERT_GE(patch.values.size(), 3u);
        EXPECT_EQ(patch.values[0].first, "fxRackMode");
        EXPECT_EQ(patch.values[1].first, "masterGain");
        EXPECT_EQ(patch.values[2].first, "ampOutputDb");
        std::vector<float> osc1;
        // Gathers every write of this id in list order, because a patch may hold the same id more
        // than once. Exactly two are expected, off and then on, so applying the list from front to
        // back leaves the oscillator on.
        for (const auto& [id, value] : patch.values)
            if (id == "osc1Enabled")
                osc1.push_back(value);
        EXPECT_EQ(osc1, (std::vector<float> {0.0f, 1.0f})) << n;
        EXPECT_TRUE(patch.name.endsWith(" / " + patch.category)) << patch.name;
    }
}

TEST(PresetGenerator, StillHasNoMotionYetArpeggioKeepsItsArpeggiator)
{
    tembra::test::CoreOnlyLibrary library;
    for (int kind = 0; kind < 8; ++kind)
        for (int variation = 0; variation < 3; ++variation)
        {
            Settings s;
            s.kind = kind;
            s.movement = static_cast<int>(Movement::still);
            s.seed = 99u + static_cast<std::uint32_t>(kind);
            const Patch patch = makePatch(s, variation, library);
            EXPECT_FALSE(anyIdStartsWith(patch, {"lfo", "mseg", "sceneFactory", "vectorMotion"})) << kind << " " << variation;
            EXPECT_EQ(countOf(patch, "mod3Enabled"), 0);
            // Counts writes, not the switch position: the arpeggio kind writes this id once even
            // on the third variation, where the value is 0.
            EXPECT_EQ(countOf(patch, "arpEnabled"), kind == static_cast<int>(Kind::arpeggio) ? 1 : 0);
        }
    Settings arp;
    arp.kind = static_cast<int>(Kind::arpeggio);
    arp.movement = static_cast<int>(Movement::still);
    // On this variation the arpeggiator is written as off and the step sequencer takes its place,
    // so movement "still" does not silence the pattern of an arpeggio patch.
    const Patch third = makePatch(arp, 2, library);
    EXPECT_EQ(valueOf(third, "arpEnabled"), 0.0f);
    EXPECT_EQ(valueOf(third, "seqEnabled"), 1.0f);
    EXPECT_EQ(valueOf(third, "seq3Pitch"), 12.0f);
    EXPECT_EQ(valueOf(third, "seq8Gate"), 76.0f);
}

TEST(PresetGenerator, SlowMotionAddsLfoRoutesAndTheThirdVariationAScene)
{
    tembra::test::CoreOnlyLibrary library;
    Settings pad; // Pad, Balanced, Slow
    pad.seed = 5;
    const Patch third = makePatch(pad, 2, library);
    EXPECT_EQ(valueOf(third, "mod3Source"), 1.0f);
    EXPECT_EQ(valueOf(third, "mod5Destination"), 8.0f);
    EXPECT_EQ(valueOf(third, "mod6Source"), 16.0f);
    EXPECT_EQ(valueOf(third, "sceneFactoryMap"), 4.0f);
    EXPECT_EQ(valueOf(third, "sceneFactory4Depth"), 52.0f);
    const Patch first = makePatch(pad, 0, library);
    // The scene belongs to variation 2, so for the same settings variation 0 must not write its
    // ids at all, not even as 0.
    EXPECT_EQ(countOf(first, "sceneFactoryMap"), 0);
    EXPECT_EQ(countOf(first, "mseg1Mode"), 0);
}

TEST(PresetGenerator, TempoSyncRateBaseTakesTheNearestSyncLength)
{
    tembra::test::CoreOnlyLibrary library;
    // The pairs hold a kind and its expected base: about 0.385 for kind 2 and 0.615 for kind 1.
    // The floats are compared exactly, so the generator has to arrive at the same quotient by 26.
    // Engine, movement and variation are fixed to leave the kind as the only difference.
    for (const auto& [kind, base] : {std::pair {2, 10.0f / 26.0f}, std::pair {1, 16.0f / 26.0f}})
    {
        Settings s;
        s.kind = kind;
        s.engine = 12;
        s.movement = static_cast<int>(Movement::tempoSync);
        const Patch patch = makePatch(s, 0, library);
        EXPECT_EQ(valueOf(patch, "lfo1RateBaseV6"), base) << kind;
        EXPECT_EQ(valueOf(patch, "lfo1RateLawV199"), 1.0f);
        EXPECT_EQ(valueOf(patch, "mod4SynthTargetV2"), 1531.0f);
    }
}

TEST(PresetGenerator, DryPatchesAndTheSlotLimit)
{
    tembra::test::CoreOnlyLibrary library;
    for (std::uint32_t seed = 0; seed < 30; ++seed)
    {
        Settings dry = settingsFor(seed);
        dry.fxCount = 0;
        const Patch patch = makePatch(dry, static_cast<int>(seed % 3), library);
        EXPECT_TRUE(patch.summary.endsWith("\nDry")) << patch.summary;
        EXPECT_FALSE(anyIdStartsWith(patch, {"fxSlot"}));

        Settings full = settingsFor(seed);
        // Asks for more effects than there are slots, so the result must stop at 16 and write no
        // slot 17.
        full.fxCount = 20;
        const Patch many = makePatch(full, static_cast<int>(seed % 3), library);
        std::set<int> types;
        for (int slot = 1; slot <= 16; ++slot)
        {
            const float code = valueOf(many, "fxSlot" + juce::String(slot) + "TypeCode");
            // Tested before the code is used, because converting NaN to int for the set below is
            // undefined.
            ASSERT_FALSE(std::isnan(code)) << slot;
            EXPECT_GE(code, 12.0f);
            EXPECT_LE(code, 57.0f);
            // A failed insert means the type is already in another slot. The code is the effect
            // index plus 1, hence the minus 1 in the message.
            EXPECT_TRUE(types.insert(static_cast<int>(code)).second) << "type twice: " << code - 1;
        }
        EXPECT_EQ(countOf(many, "fxSlot17TypeCode"), 0);
        // The second summary line joins the effect names with plus signs, so 16 effects show 15 of
        // them.
        EXPECT_EQ(many.summary.fromFirstOccurrenceOf("\n", false, false).upToFirstOccurrenceOf("\n", false, false)
                      .retainCharacters("+").length(),
                  15);
    }
}

TEST(PresetGenerator, FirstEffectTakesSlotOne)
{
    tembra::test::CoreOnlyLibrary library;
    Settings s;
    s.firstEffect = 29;
    s.fxCount = 1;
    const Patch patch = makePatch(s, 1, library);
    // Index 29 is stored as code 30. With an effect count of 1 the chosen effect is also the last
    // thing in the summary.
    EXPECT_EQ(valueOf(patch, "fxSlot1TypeCode"), 30.0f);
    EXPECT_TRUE(patch.summary.endsWith("\nLookahead Limiter")) << patch.summary;
}

TEST(PresetGenerator, KeysWithAutoSettingsUsesAFactoryInstrumentOnTheSecondVariationOnly)
{
    InstrumentLibrary instruments;
    for (std::uint32_t seed : {0u, 3u, 77u})
    {
        Settings keys;
        keys.kind = static_cast<int>(Kind::keys);
        keys.seed = seed;
        const Patch second = makePatch(keys, 1, instruments.library);
        EXPECT_EQ(second.sourceIds[0], "factory:instrument:v1:Grand.tembra3inst"); // the one of the Keys group
        EXPECT_TRUE(second.summary.startsWith("Grand  /  ")) << second.summary;
        EXPECT_EQ(valueOf(second, "attackMs"), 6.0f);
        EXPECT_EQ(valueOf(second, "oscillatorGain"), -3.0f);
        EXPECT_EQ(countOf(second, "osc2Enabled"), 1); // switched off only: no layers
        // The same library is at hand here, so an empty source shows that variations 0 and 2 leave
        // instruments alone by rule and not for lack of one.
        for (int variation : {0, 2})
            EXPECT_TRUE(makePatch(keys, variation, instruments.library).sourceIds[0].isEmpty()) << variation;
    }
}

TEST(PresetGenerator, BassInstrumentsArePickedByName)
{
    InstrumentLibrary instruments;
    Settings bass;
    bass.kind = static_cast<int>(Kind::bass);
    bass.engine = sampledInstrumentEngine;
    // Cello and Upright Bass are in the same group, so the group cannot decide between them. One
    // name fits, and so the three variations agree.
    for (int variation = 0; variation < 3; ++variation)
        EXPECT_EQ(makePatch(bass, variation, instruments.library).sourceIds[0], "factory:instrument:v1:Upright Bass.tembra3inst");
}

TEST(PresetGenerator, SampledInstrumentsWithoutAnyGiveNoPatch)
{
    tembra::test::CoreOnlyLibrary library;
    Settings s;
    s.engine = sampledInstrumentEngine;
    // An engine asked for outright is not replaced by another: the caller gets an empty patch and
    // has to check the name before using it.
    const Patch patch = makePatch(s, 0, library);
    EXPECT_TRUE(patch.name.isEmpty());
    EXPECT_TRUE(patch.values.empty());

    Settings keys; // Auto: Keys on variation 1 only wants an instrument when one exists
    keys.kind = static_cast<int>(Kind::keys);
    // With the automatic choice a missing instrument is no failure, and another sound source is
    // used.
    EXPECT_FALSE(makePatch(keys, 1, library).name.isEmpty());
}

TEST(PresetGenerator, WavetableEnginesPickAFactoryWavetableOfFiveFramesOrMore)
{
    tembra::test::CoreOnlyLibrary library;
    Tembra3WavetableLibrary::Entry table;
    table.id = "factory:collection:v1:abc";
    table.name = "Glass Steps";
    table.frames = 64;
    library.addBank(table, Tembra3WavetableLibrary::factoryBank());
    Settings s;
    s.engine = 0;
    const Patch patch = makePatch(s, 0, library);
    EXPECT_EQ(patch.sourceIds[0], table.id); // "factory:core" has four frames only
    EXPECT_TRUE(patch.summary.startsWith("Glass Steps  /  ")) << patch.summary;
    // The wide table is still in the library, but engine 3 takes no wavetable and leaves the
    // source empty.
    s.engine = 3;
    EXPECT_TRUE(makePatch(s, 0, library).sourceIds[0].isEmpty());
}

TEST(PresetGenerator, OutOfRangeSettingsAreLimited)
{
    tembra::test::CoreOnlyLibrary library;
    Settings wild;
    wild.kind = 42;
    wild.colour = -3;
    wild.movement = 9;
    wild.engine = 400;
    wild.filter = 99;
    wild.fxCount = -4;
    const Patch patch = makePatch(wild, 0, library);
    // The kind is handed back as it was given, while the category comes from the limited value.
    // Code that indexes a table by patch.kind must limit it again.
    EXPECT_EQ(patch.kind, 42);
    EXPECT_EQ(patch.category, "Texture");
    // Engine 400 and filter 99 still end in named choices, and an effect count of -4 counts as 0.
    EXPECT_TRUE(patch.summary.startsWith("Wave Circuit  /  One-Pole Filter\nDry")) << patch.summary;
}
