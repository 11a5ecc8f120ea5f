// Every value a generated patch writes must name a parameter of the real
// processor and be finite, or the generated-sound loader refuses the patch.
#include "content/presets/generator/PresetGenerator.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace
{
using namespace tembra::preset::generator;

// Builds one real processor, gathers its parameter IDs, then generates thousands of patches
// against that processor's own library and tallies what does not fit. The constructor must add the
// instrument before the first check, since each check reads the library as it then stands.
// Failures are collected in the fields rather than asserted on the spot, so one run reports every
// unknown ID. The scratch folder and the temporary file are declared before the processor, so they
// exist before it is built and outlast it.
struct Sweep
{
    tembra::test::ScratchUserDataFolder scratch;
    juce::TemporaryFile sfz {".sfz"};
    Tembra3AudioProcessor processor;
    std::unordered_set<std::string> ids;
    std::set<std::string> unknown;
    int nonFinite = 0;
    int patches = 0;

    Sweep()
    {
        // One factory instrument, so that sampled sources are swept too.
        sfz.getFile().replaceWithText("<region> sample=a.wav\n");
        Tembra3WavetableLibrary::Entry instrument;
        instrument.id = "factory:instrument:v1:Grand.tembra3inst";
        instrument.name = "Grand";
        instrument.group = "Pianos & Keys";
        instrument.sampleMode = 4;
        instrument.file = instrument.instrumentSource = sfz.getFile();
        processor.getWavetableLibrary().addBank(instrument, Tembra3WavetableLibrary::factoryBank());
        // The base parameter class carries no ID, hence the cast; parameters of other types are
        // passed over.
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                ids.insert(withId->paramID.toStdString());
    }

    // A patch with an empty name is not counted, so it shows up later as a shortfall in the total.
    // The set keeps each unknown ID once, however many patches write it.
    void check(const Settings& settings, int variation)
    {
        const Patch patch = makePatch(settings, variation, processor.getWavetableLibrary());
        if (patch.name.isEmpty())
            return;
        ++patches;
        for (const auto& [id, value] : patch.values)
        {
            if (ids.count(id.toStdString()) == 0)
                unknown.insert(id.toStdString());
            if (!std::isfinite(value))
                ++nonFinite;
        }
    }
};

Settings seeded(std::uint32_t seed)
{
    Settings s;
    s.kind = static_cast<int>(seed % 8);
    s.colour = static_cast<int>((seed / 8) % 4);
    s.movement = static_cast<int>((seed / 2) % 4);
    s.fxCount = static_cast<int>(seed % 17);
    // The product wraps modulo 2^32, and because the multiplier is odd, different inputs still
    // give different seeds.
    s.seed = seed * 2246822519u + 3u;
    return s;
}
} // namespace

TEST(GeneratorParameterSweep, EveryWrittenIdIsAParameterAndEveryValueFinite)
{
    Sweep sweep;
    // Stops early if the ID set is far too small, which would otherwise flag nearly every written
    // value as unknown.
    ASSERT_GT(sweep.ids.size(), 20000u);
    for (std::uint32_t seed = 0; seed < 200; ++seed)
    {
        const int variation = static_cast<int>(seed % 3);
        for (int engine = -1; engine <= lastEngine; ++engine)
        {
            Settings s = seeded(seed);
            s.engine = engine;
            sweep.check(s, variation);
        }
        // The offsets 1000 and 2000 give the filter and effect loops seeds that the engine loop
        // does not use.
        for (int circuit = -1; circuit <= 32; ++circuit)
        {
            Settings s = seeded(seed + 1000u);
            s.filter = circuit;
            sweep.check(s, variation);
        }
        for (int effect = 10; effect <= 56; ++effect)
        {
            Settings s = seeded(seed + 2000u);
            // 10 lies just below the first effect number and stands for the automatic choice here.
            s.firstEffect = effect == 10 ? autoChoice : effect;
            // Seeds divisible by 17 give a count of 0, which would leave no effect to try.
            s.fxCount = std::max(1, s.fxCount);
            sweep.check(s, variation);
        }
    }
    // Per seed there are 21 engines (-1 to 19), 34 circuits (-1 to 32) and 47 effects (10 to 56),
    // so 20400 patches in all and none may come back empty.
    EXPECT_EQ(sweep.patches, 200 * (21 + 34 + 47));
    EXPECT_EQ(sweep.nonFinite, 0);
    std::string list;
    for (const auto& id : sweep.unknown)
        list += id + " ";
    EXPECT_TRUE(sweep.unknown.empty()) << sweep.unknown.size() << " unknown IDs: " << list;
}
