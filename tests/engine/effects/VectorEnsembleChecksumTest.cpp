// The vector ensemble's output pinned by checksum for each voice count at
// three rates, with stored phases, RATE and DETUNE moving half way through,
// a non-finite sample that clears it and a silent tail. Re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 only for an intended change of the sound.
#include "engine/effects/VectorEnsemble.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

std::uint64_t renderEnsemble(int voices, double rate, bool stored)
{
    auto e = std::make_unique<VectorEnsemble>();
    std::array<float, 24> details {};
    for (std::size_t i = 0; i < details.size(); ++i)
        details[i] = 0.37f * static_cast<float>(i) - 2.1f;
    e->setInitialPhaseState(stored, details);
    e->prepare(rate);
    std::array<float, 32> c {};
    c[0] = static_cast<float>(voices);
    c[1] = 100.0f; // RATE
    c[2] = 70.0f;  // DETUNE
    c[3] = 80.0f;  // ENSEMBLE MIX
    c[4] = 40.0f;  // DIMENSION SIZE
    c[5] = 60.0f;  // DIMENSION MIX
    e->set(c);
    std::mt19937 rng(static_cast<unsigned>(voices * 131 + static_cast<int>(rate / 1000.0)));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    const int samples = static_cast<int>(rate * 0.25);
    for (int i = 0; i < samples; ++i)
    {
        if (i == samples / 2)
        {
            c[1] = 35.0f;
            c[2] = 100.0f;
            e->set(c);
        }
        float l = i < samples * 3 / 4 ? noise(rng) : 0.0f;
        float r = i < samples * 3 / 4 ? noise(rng) : 0.0f;
        if (i == samples / 3)
            l = std::numeric_limits<float>::quiet_NaN();
        e->process(l, r);
        h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
    }
    for (int k = 0; k < VectorEnsemble::phaseCount; ++k)
        h = test::GoldenChecksums::hashFloat(h, static_cast<float>(e->currentPhase(k)));
    return h;
}

TEST(VectorEnsembleChecksum, EveryVoiceCountRendersTheRecordedBits)
{
    test::GoldenChecksums golden("vector-ensemble");
    for (const int voices : {1, 2, 3, 4, 6, 8})
        for (const double rate : {44100.0, 96000.0, 192000.0})
            for (const bool stored : {false, true})
            {
                const std::string name = "voices " + std::to_string(voices) + " rate "
                                         + std::to_string(static_cast<int>(rate)) + (stored ? " stored" : "");
                const std::uint64_t h = renderEnsemble(voices, rate, stored);
                EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
            }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
