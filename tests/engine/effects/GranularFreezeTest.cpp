// Granular buffer and spectral freeze / formant through the FX slot: grain
// and slice read positions, the hold that freezes the history, the spectral
// frame's latency, its delayed identity, tilt and freeze, and the transform.
#include "tests/engine/effects/SlotTestSupport.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
using namespace tembra;
using namespace tembra::test;

constexpr int granularType = 21, spectralType = 22;

ExpandedFxParameters granularRecord(int mode, float sizeMs)
{
    ExpandedFxParameters p = slotRecord(granularType, mode);
    p.controls[0] = sizeMs;
    p.controls[1] = 0.0f; // PITCH
    p.controls[2] = 0.0f; // DENSITY
    p.controls[3] = 0.0f; // SPRAY
    p.controls[6] = 0.0f; // FEEDBACK
    return p;
}

TEST(GranularBuffer, GranularDelayReadsOneAndAHalfSlicesBackWithHannGrains)
{
    // 10 ms slices: L = 480 samples; one grain per slice, never overlapping.
    auto fx = makeSlot(granularType, granularRecord(0, 10.0f));
    const std::size_t L = 480;
    const auto x = noise(static_cast<int>(12 * L), 8);
    const auto out = runSlot(*fx, x, x);
    for (std::size_t n = 2 * L; n < x.size(); ++n)
    {
        const double w = std::pow(std::sin(std::numbers::pi * static_cast<double>(n % L) / L), 2.0);
        // The pan moves the level between the channels; their sum is 2 w x.
        ASSERT_NEAR(out.left[n] + out.right[n], 2.0 * w * x[n - 3 * L / 2], 1e-5) << n;
    }
}

TEST(GranularBuffer, StutterRepeatsAndReverseRunsBackwards)
{
    const std::size_t L = 480;
    std::vector<float> ramp(16 * L);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1.0e-5f * static_cast<float>(i);

    auto stutter = makeSlot(granularType, granularRecord(1, 10.0f));
    const auto s = runSlot(*stutter, ramp, ramp);
    // Period 4 L starting at 4 L: four copies of the slice from 2 L before.
    for (std::size_t j = 50; j < L - 50; ++j)
    {
        const std::size_t t0 = 8 * L;
        ASSERT_NEAR(s.left[t0 + j], ramp[t0 - 2 * L + j], 1e-7f) << j;
        for (std::size_t copy = 1; copy < 4; ++copy)
            ASSERT_EQ(s.left[t0 + copy * L + j], s.left[t0 + j]) << j;
    }

    auto reverse = makeSlot(granularType, granularRecord(3, 10.0f));
    const auto r = runSlot(*reverse, ramp, ramp);
    for (std::size_t n = 8 * L + 50; n < 9 * L - 50; ++n)
        ASSERT_NEAR(r.left[n + 1] - r.left[n], -1.0e-5f, 2e-7f) << n;
}

TEST(GranularBuffer, HoldFreezesOnlyAfterTwoSlicesOfSignalAndKeepsPlaying)
{
    ExpandedFxParameters p = granularRecord(5, 10.0f); // Buffer Freeze
    p.controls[5] = 1.0f;                              // HOLD on from the start
    p.controls[6] = 85.0f;                             // FEEDBACK: no effect while frozen
    auto fx = makeSlot(granularType, p);
    const std::size_t L = 480;
    std::vector<float> x = noise(static_cast<int>(40 * L), 9);
    for (std::size_t i = 20 * L; i < x.size(); ++i)
        x[i] = 0.0f; // the input stops
    const auto out = runSlot(*fx, x, x);
    // Long after the input stopped the frozen loop still sounds, with the period of one slice.
    EXPECT_GT(rms(out.left, 30 * L, 40 * L), 0.05);
    for (std::size_t n = 30 * L; n < 39 * L; ++n)
        ASSERT_NEAR(out.left[n + L], out.left[n], 1e-6f) << n;

    // Switched off, the history follows the (silent) input again.
    p.controls[5] = 0.0f;
    p.controls[6] = 0.0f;
    fx->setParameters(granularType, p);
    const auto after = runSlot(*fx, std::vector<float>(10 * L, 0.0f), std::vector<float>(10 * L, 0.0f));
    EXPECT_LT(rms(after.left, 6 * L, 10 * L), 1e-6);
}

ExpandedFxParameters spectralRecord(int mode)
{
    ExpandedFxParameters p = slotRecord(spectralType, mode);
    p.controls[3] = 0.0f; // FORMANT
    return p;
}

TEST(SpectralFreeze, ReportsItsFrameAndReproducesTheInputOneFrameLate)
{
    for (const int mode : {0, 1})
    {
        auto fx = makeSlot(spectralType, spectralRecord(mode));
        EXPECT_EQ(fx->latencySamples(), 1024);
        const auto l = noise(16384, 10), r = noise(16384, 11);
        const auto out = runSlot(*fx, l, r);
        for (std::size_t i = 0; i < 1024; ++i)
            ASSERT_EQ(out.left[i], 0.0f) << i;
        double error = 0.0, signal = 0.0;
        for (std::size_t i = 2048; i < l.size(); ++i)
        {
            const double e = out.left[i] - l[i - 1024], f = out.right[i] - r[i - 1024];
            error += e * e + f * f;
            signal += static_cast<double>(l[i - 1024]) * l[i - 1024] + static_cast<double>(r[i - 1024]) * r[i - 1024];
        }
        EXPECT_LT(10.0 * std::log10(error / signal), -60.0) << "mode " << mode;
    }
}

TEST(SpectralFreeze, TiltSpreadsAroundTheMiddleOfTheBand)
{
    // TILT +12: bin 64 (3 kHz) gets (64 / 512 - 0.5) x 12 = -4.5 dB, bin 384 (18 kHz) +3 dB.
    ExpandedFxParameters p = spectralRecord(0);
    p.controls[2] = 12.0f;
    for (const auto& [hz, db] : {std::pair {3000.0, -4.5}, std::pair {18000.0, 3.0}})
    {
        auto fx = makeSlot(spectralType, p);
        const auto x = sine(hz, 12288);
        const auto out = runSlot(*fx, x, x);
        const double gain = toneMagnitude(out.left, hz, 4096, 12288) / toneMagnitude(x, hz, 4096, 12288);
        EXPECT_NEAR(20.0 * std::log10(gain), db, 0.1) << hz;
    }
}

TEST(SpectralFreeze, FrozenSpectrumSoundsOnAfterTheInputStops)
{
    ExpandedFxParameters p = spectralRecord(0);
    p.controls[0] = 1.0f;
    auto fx = makeSlot(spectralType, p);
    std::vector<float> x = sine(1000.0, 24000);
    x.resize(72000, 0.0f);
    const auto out = runSlot(*fx, x, x);
    const double held = toneMagnitude(out.left, 1000.0, 48000, 72000);
    EXPECT_GT(held, 0.1) << "frozen partial";
    p.controls[0] = 0.0f;
    fx->setParameters(spectralType, p);
    const auto released = runSlot(*fx, std::vector<float>(24000, 0.0f), std::vector<float>(24000, 0.0f));
    EXPECT_LT(rms(released.left, 12000, 24000), 1e-6);
}

TEST(SpectralFreeze, TransformRoundTripsTheData)
{
    std::array<std::complex<float>, 1024> data {}, original {};
    const auto x = noise(2048, 12);
    for (std::size_t i = 0; i < 1024; ++i)
        original[i] = data[i] = {x[2 * i], x[2 * i + 1]};
    ExpandedFx::fft(data, false);
    // Bin 0 is the sum.
    std::complex<double> sum {};
    for (const auto& v : original)
        sum += std::complex<double>(v.real(), v.imag());
    EXPECT_NEAR(data[0].real(), sum.real(), 1e-3);
    ExpandedFx::fft(data, true);
    for (std::size_t i = 0; i < 1024; ++i)
    {
        ASSERT_NEAR(data[i].real(), original[i].real(), 1e-5f) << i;
        ASSERT_NEAR(data[i].imag(), original[i].imag(), 1e-5f) << i;
    }
}
} // namespace
