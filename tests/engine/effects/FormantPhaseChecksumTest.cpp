// Vector Formants and Vector Phase pinned by checksum through the expanded
// slot effect at four rates: controls gliding every 16 samples (a vowel,
// structure and resonance sweep; a frequency sweep with SPREAD and FEEDBACK
// moving), drive off and on, both phase polarities, loud, tiny and
// non-finite input, runs of random length and a silent tail. Re-recorded
// with TEMBRA_RECORD_CHECKSUMS=1 only for an intended change of the sound.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using namespace tembra;

struct FormantPhaseCase
{
    const char* name;
    FxKind kind;
    int mode;
    float drive; // formants: DRIVE %
};

const FormantPhaseCase formantPhaseCases[] = {
    {"formants", FxKind::vectorFormants, 0, 0.0f},
    {"formants driven", FxKind::vectorFormants, 0, 65.0f},
    {"phase", FxKind::vectorPhase, 0, 0.0f},
    {"phase inverse", FxKind::vectorPhase, 1, 0.0f},
};

// The controls of sample i: slow sweeps over the whole range.
void formantPhaseControls(const FormantPhaseCase& c, ExpandedFxParameters& p, int i, int samples)
{
    const double u = static_cast<double>(i) / samples;
    const auto s = [u](double cycles, double lo, double hi) {
        return static_cast<float>(lo + (hi - lo) * 0.5 * (1.0 - std::cos(6.283185307179586 * cycles * u)));
    };
    if (c.kind == FxKind::vectorFormants)
    {
        p.controls[0] = s(1.5, 0.0, 100.0); // VOWEL
        p.controls[1] = s(1.0, 0.0, 90.0);  // RESONANCE
        p.controls[2] = c.drive;            // DRIVE
        p.controls[3] = s(0.75, 0.0, 100.0); // STRUCTURE
    }
    else
    {
        p.controls[0] = s(2.0, 15.0, 21000.0); // FREQUENCY
        p.controls[1] = s(1.0, 0.0, 100.0);    // SPREAD
        p.controls[2] = s(1.5, 0.0, 100.0);    // FEEDBACK
    }
}

std::uint64_t renderFormantPhase(const FormantPhaseCase& c, double rate)
{
    const int type = fxType(c.kind);
    auto fx = std::make_unique<ExpandedFx>();
    fx->prepare(rate);
    ExpandedFxParameters p = expandedFxDefaults(type);
    p.mode = c.mode;
    const int samples = static_cast<int>(rate * 0.3);
    formantPhaseControls(c, p, 0, samples);
    fx->setParameters(type, p);
    fx->reset();
    std::mt19937 rng(static_cast<unsigned>(type * 7 + c.mode + static_cast<int>(rate / 100.0)));
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_int_distribution<int> runLength(1, 200);
    std::array<float, 256> left {}, right {};
    std::array<float, 256> mixes {};
    mixes.fill(1.0f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    int i = 0;
    while (i < samples)
    {
        const int n = std::min(runLength(rng), samples - i);
        for (int k = 0; k < n; ++k)
        {
            const int j = i + k;
            // Loud, tiny and silent stretches; a few non-finite samples.
            const int stretch = (j / 700) % 5;
            const float scale = stretch == 1 ? 40.0f : (stretch == 3 ? 1.0e-20f : 1.0f);
            const bool tail = j > samples * 4 / 5;
            left[static_cast<std::size_t>(k)] = tail ? 0.0f : scale * noise(rng);
            right[static_cast<std::size_t>(k)] = tail ? 0.0f : scale * noise(rng);
            if (j % 3001 == 1500)
                left[static_cast<std::size_t>(k)] = std::numeric_limits<float>::quiet_NaN();
            if (j % 4001 == 2000)
                right[static_cast<std::size_t>(k)] = std::numeric_limits<float>::infinity();
        }
        float fed = -1.0f;
        fx->processRun(left.data(), right.data(), mixes.data(), n, fed);
        for (int k = 0; k < n; ++k)
            h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, left[static_cast<std::size_t>(k)]),
                                                 right[static_cast<std::size_t>(k)]);
        i += n;
        formantPhaseControls(c, p, i, samples);
        fx->setParameters(type, p);
    }
    return h;
}

TEST(FormantPhaseChecksum, FormantsAndPhaseRenderTheRecordedBitsAtFourRates)
{
    test::GoldenChecksums golden("formant-phase");
    for (const FormantPhaseCase& c : formantPhaseCases)
        for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        {
            const std::string name = std::string(c.name) + " rate " + std::to_string(static_cast<int>(rate));
            const std::uint64_t h = renderFormantPhase(c, rate);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
