// A seed can be shared and typed in again, and the factory collection is made
// with the generator: the patches of a fixed table of settings, seeds and
// variations keep their recorded bits (re-record with TEMBRA_RECORD_CHECKSUMS=1
// only after an intended change of the generator).
#include "content/presets/generator/PresetGenerator.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "tests/content/presets/generator/CoreOnlyLibrary.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <bit>

namespace
{
using namespace tembra::preset::generator;

// Reduces each generated patch to one 64-bit hash and compares it with the hash recorded under the
// case's name. The hash runs through name, category, summary, values, source IDs and impulse IDs
// in that order, so reordering the writes changes it even when the final values agree. The library
// holds a single entry, which keeps added factory content from shifting the results.
struct Fnv
{
    std::uint64_t h = tembra::test::GoldenChecksums::hashStart;
    void bytes(const void* data, std::size_t size) { h = tembra::test::GoldenChecksums::hashBytes(h, data, size); }
    void text(const juce::String& s)
    {
        const auto utf8 = s.toStdString();
        // The terminating zero is hashed too, so that "ab" then "c" differs from "a" then "bc".
        bytes(utf8.data(), utf8.size() + 1);
    }
};

std::uint64_t digest(const Patch& patch)
{
    Fnv f;
    f.text(patch.name);
    f.text(patch.category);
    f.text(patch.summary);
    for (const auto& [id, value] : patch.values)
    {
        f.text(id);
        // Hashing the bits makes the check exact: even 0.0 and -0.0 count as different.
        const auto bits = std::bit_cast<std::uint32_t>(value);
        f.bytes(&bits, sizeof bits);
    }
    for (const auto& id : patch.sourceIds)
        f.text(id);
    for (const auto& id : patch.impulseIds)
        f.text(id);
    return f.h;
}
} // namespace

TEST(GeneratorGolden, EveryGeneratedPatchKeepsItsRecordedBits)
{
    tembra::test::GoldenChecksums golden("preset-generator");
    tembra::test::CoreOnlyLibrary library;
    // The first 32 cases pair each of the 8 kinds with each of the 4 colours, and the next 32
    // repeat the pairs with other seeds.
    for (int n = 0; n < 64; ++n)
    {
        Settings s;
        s.kind = n % 8;
        s.colour = (n / 8) % 4;
        s.movement = (n / 2) % 4;
        s.fxCount = n % 17;
        s.engine = n % 4 == 0 ? autoChoice : n % 20;
        if (s.engine == sampledInstrumentEngine)
            s.engine = autoChoice;
        s.filter = n % 3 == 0 ? autoChoice : n % 33;
        // Fixed effects run from 11 (n = 0) to 56 (n = 45); n = 50 wraps round to 15.
        s.firstEffect = n % 5 == 0 ? 11 + n % 46 : autoChoice;
        // Unsigned arithmetic wraps modulo 2^32, so n = 2 gives 1013904226 on every platform.
        s.seed = static_cast<std::uint32_t>(n) * 2654435761u;
        const int variation = n % 3;
        const std::string name = "case " + std::to_string(n) + " kind " + std::to_string(s.kind) + " seed "
                                 + std::to_string(s.seed) + " variation " + std::to_string(variation);
        const Patch patch = makePatch(s, variation, library);
        // A patch without a name ends the test here, before the save below is reached.
        ASSERT_FALSE(patch.name.isEmpty()) << name;
        EXPECT_TRUE(golden.matches(name, digest(patch))) << name << ": " << patch.name << " / " << patch.summary;
    }
    if (tembra::test::GoldenChecksums::recording())
    {
        ASSERT_TRUE(golden.save()) << golden.path();
    }
}
