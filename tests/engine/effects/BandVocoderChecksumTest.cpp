// The band vocoder's output pinned by checksum: every mode, the carrier or an
// auxiliary send as modulator, carrier enhance on and off, at three rates.
// Mid-run the formant, the modulator and the band count move, so bands whose
// modulator and carrier filters agree part and meet again; runs that share
// work between agreeing filters must give the bits of runs that do not.
#include "engine/effects/BandVocoder.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace
{
using namespace tembra;

struct VocoderCase
{
    const char* name;
    int mode;
    float modulator;     // 0 the carrier, 1 Aux 1
    float formant;       // semitones at the start
    float enhance;       // carrier enhance
    float bands;
};

// Bandwidth, formant, decay, tilt, gate, sibilance, bands, low, high, enhance, modulator.
std::array<float, 32> controlsOf(float formant, float bands, float enhance, float modulator)
{
    std::array<float, 32> c {};
    const float v[] = {80.0f, formant, 60.0f, 30.0f, 10.0f, 25.0f, bands, 80.0f, 12000.0f, enhance, modulator};
    for (std::size_t i = 0; i < std::size(v); ++i)
        c[i] = v[i];
    return c;
}

std::uint64_t renderVocoder(double sampleRate, const VocoderCase& vc)
{
    BandVocoder v;
    v.prepare(sampleRate);
    float formant = vc.formant, bands = vc.bands, modulator = vc.modulator;
    v.set(controlsOf(formant, bands, vc.enhance, modulator), vc.mode);
    std::mt19937 rng(static_cast<unsigned>(sampleRate) + static_cast<unsigned>(vc.mode * 7 + vc.bands));
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uint64_t h = test::GoldenChecksums::hashStart;
    const int total = static_cast<int>(sampleRate * 0.4);
    double phase = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const double at = static_cast<double>(i) / sampleRate;
        // Settings move at block edges of 32 samples, as the rack reads them.
        if (i % 32 == 0)
        {
            float f = vc.formant, m = vc.modulator, b = vc.bands;
            if (at >= 0.08 && at < 0.14)
                f = vc.formant + 3.0f;
            if (at >= 0.18 && at < 0.24)
                m = 1.0f - vc.modulator;
            if (at >= 0.30)
                b = vc.bands + 8.0f;
            if (f != formant || m != modulator || b != bands)
            {
                formant = f;
                modulator = m;
                bands = b;
                v.set(controlsOf(formant, bands, vc.enhance, modulator), vc.mode);
            }
        }
        phase += 220.0 / sampleRate;
        const float saw = static_cast<float>(phase - static_cast<int>(phase)) - 0.5f;
        float l = noise(rng) * 0.4f + saw * 0.6f, r = noise(rng) * 0.4f - saw * 0.5f;
        const float a = noise(rng);
        const BandVocoder::AuxInput aux {{{a, -a * 0.5f}, {0.0f, 0.0f}}};
        v.process(l, r, aux);
        h = test::GoldenChecksums::hashFloat(test::GoldenChecksums::hashFloat(h, l), r);
    }
    return h;
}

TEST(BandVocoderChecksum, EveryModeAndModulatorRendersTheRecordedBitsAtThreeRates)
{
    const VocoderCase cases[] = {
        {"modern self", 0, 0.0f, 0.0f, 1.0f, 20.0f},
        {"modern self broadband", 0, 0.0f, 0.0f, 0.0f, 16.0f},
        {"modern self formant", 0, 0.0f, -4.0f, 1.0f, 32.0f},
        {"modern aux", 0, 1.0f, 0.0f, 1.0f, 20.0f},
        {"vintage self", 1, 0.0f, 0.0f, 1.0f, 12.0f},
        {"vintage aux", 1, 1.0f, 2.0f, 0.0f, 24.0f},
        {"dirty self", 2, 0.0f, 0.0f, 1.0f, 4.0f},
        {"dirty aux broadband", 2, 1.0f, 0.0f, 0.0f, 32.0f},
    };
    test::GoldenChecksums golden("band-vocoder");
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
        for (const VocoderCase& vc : cases)
        {
            const std::string name = std::string("vocoder ") + vc.name + " at "
                                     + std::to_string(static_cast<int>(sampleRate)) + " Hz";
            const std::uint64_t h = renderVocoder(sampleRate, vc);
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << test::GoldenChecksums::hex(h);
        }
    if (test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
} // namespace
