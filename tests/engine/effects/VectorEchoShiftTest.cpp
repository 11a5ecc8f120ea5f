// Vector echo and shift: clock-locked and free times with their clamps, the
// band-pass designed at the 44.1 kHz reference, the serial routing's path,
// the fill count hiding old memory; the shifter's coefficient sets, carrier
// and channel factors, and the sidebands it puts on each side.
#include "engine/effects/VectorEcho.h"
#include "engine/effects/VectorShift.h"

#include "tests/engine/effects/CoreFxTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using namespace tembra;

using test::coreValues;

// Echo controls: left, right, feedback %, tone Hz, bandwidth oct, left offset, right offset.
std::array<float, 32> echoControls(float left, float right, float feedback = 0.0f, float tone = 1000.0f,
                                   float bandwidth = 6.75f, float offsetLeft = 1.0f, float offsetRight = 1.0f)
{
    return coreValues({left, right, feedback, tone, bandwidth, offsetLeft, offsetRight});
}

struct ClockCase
{
    float beats;
    double tempo;
    float offset;
    double expectedMs;
};

TEST(VectorEcho, ClockedTimesAtATempo)
{
    const ClockCase cases[] = {
        {0.75f, 120.0, 1.0f, 500.0},   // log2 0.75 rounds to 0: one quarter note
        {0.3f, 120.0, 1.0f, 125.0},    // rounds to 1/4 quarter note
        {1.0f, 120.0, 0.125f, 62.5},   // offset factor
        {8.0f, 400.0, 1.0f, 1200.0},   // tempo limit 400
        {1.0f, 10.0, 1.0f, 3000.0},    // below 20 BPM: 3 s beats
        {1.0f, std::nan(""), 1.0f, 500.0},
        {0.001f, 120.0, 9.0f, 500.0 / 128.0 * 4.0}, // beats and offset clamped
    };
    auto echo = std::make_unique<VectorEcho>();
    echo->prepare(48000.0, nullptr, nullptr, 0);
    for (const ClockCase& c : cases)
    {
        echo->set(echoControls(c.beats, c.beats, 0.0f, 1000.0f, 6.75f, c.offset, c.offset), 3, c.tempo);
        EXPECT_NEAR(echo->delaySamples(0), c.expectedMs * 48.0, 1.0e-6) << c.beats << " at " << c.tempo;
        EXPECT_EQ(echo->routing(), VectorEcho::Routing::bounce);
    }
    // Free times: 1..4000 ms, non-finite 250 ms; at most the line.
    echo->set(echoControls(0.2f, std::nanf(""), 0.0f, 1000.0f, 6.75f, 1.0f, 2.0f), 0, 120.0);
    EXPECT_DOUBLE_EQ(echo->delaySamples(0), 48.0);
    EXPECT_DOUBLE_EQ(echo->delaySamples(1), 250.0 * 48.0 * 2.0);
    echo->set(echoControls(4000.0f, 4000.0f, 100.0f, 1000.0f, 6.75f, 4.0f, 4.0f), 4, 120.0);
    EXPECT_DOUBLE_EQ(echo->delaySamples(0), std::min(16000.0 * 48.0, echo->lineLength() - 3.0));
    EXPECT_FLOAT_EQ(echo->feedbackGain(), 1.0f);
    EXPECT_EQ(echo->routing(), VectorEcho::Routing::serial);
    EXPECT_EQ(echo->lineLength(), 16 * 48000 + 8);
}

TEST(VectorEcho, BandPassUsesTheReferenceRate)
{
    // TONE 30000 is taken as 22000 and designed at 19845 Hz of 44.1 kHz, the same at every rate.
    double b0[2];
    int k = 0;
    for (const double rate : {48000.0, 96000.0})
    {
        auto echo = std::make_unique<VectorEcho>();
        echo->prepare(rate, nullptr, nullptr, 0);
        echo->set(echoControls(100.0f, 100.0f, 0.0f, 30000.0f, 1.0f), 0, 120.0);
        b0[k++] = echo->bandpassB0();
    }
    EXPECT_EQ(b0[0], b0[1]);
    const double w = 2.0 * std::numbers::pi * 19845.0 / 44100.0;
    const double alpha = std::sinh(0.600727556485286) * std::sin(w);
    EXPECT_DOUBLE_EQ(b0[0], alpha / (1.0 + alpha));
}

TEST(VectorEcho, SerialRoutingReachesBothOutputsAfterBothTimes)
{
    // Left time 10 ms, right 5 ms at 48 kHz: a left impulse (half level after the
    // mono sum) appears on both outputs after 720 samples, then every 240.
    auto echo = std::make_unique<VectorEcho>();
    echo->prepare(48000.0, nullptr, nullptr, 0);
    echo->set(echoControls(10.0f, 5.0f, 50.0f, 1000.0f, 6.75f), 4, 120.0);
    int first = -1;
    std::vector<float> out;
    for (int i = 0; i < 1500; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = 0.0f;
        echo->process(l, r);
        ASSERT_EQ(l, r);
        out.push_back(l);
        if (first < 0 && l != 0.0f)
            first = i;
    }
    EXPECT_EQ(first, 720);
    // The first band-passed sample of a half-level impulse is b0 / 2.
    EXPECT_NEAR(out[720], 0.5 * echo->bandpassB0(), 1.0e-7);
    // The repeat through the right line's feedback, a right time later.
    // (plus the first pass's band-pass tail).
    EXPECT_NEAR(out[960], 0.5 * echo->bandpassB0() * 0.5 * echo->bandpassB0(), 2.0e-3);
    EXPECT_LT(std::fabs(out[959]), 2.0e-3f);
}

TEST(VectorEcho, ResetHidesOldLineMemory)
{
    std::vector<float> shared(1000, 0.0f);
    auto echo = std::make_unique<VectorEcho>();
    echo->prepare(8000.0, shared.data(), shared.data() + 500, 500);
    EXPECT_EQ(echo->externalSamples(), 500);
    echo->set(echoControls(10.0f, 10.0f), 0, 120.0);
    for (int i = 0; i < 200; ++i)
    {
        float l = 1.0f, r = 1.0f;
        echo->process(l, r);
    }
    echo->reset();
    for (int i = 0; i < 80; ++i)
    {
        float l = 0.0f, r = 0.0f;
        echo->process(l, r);
        ASSERT_EQ(l, 0.0f) << i;
    }
}

TEST(VectorShift, CoefficientSetOfTheNearestReferenceRate)
{
    auto shift = std::make_unique<VectorShift>();
    const std::pair<double, double> cases[] = {{8000.0, 44100.0}, {46000.0, 44100.0}, {47000.0, 48000.0}, {130000.0, 96000.0},
                                                {140000.0, 176400.0}, {500000.0, 384000.0}, {std::nan(""), 48000.0}};
    for (const auto& [rate, reference] : cases)
    {
        shift->prepare(rate);
        EXPECT_EQ(shift->referenceRate(), reference) << rate;
    }
    shift->prepare(96000.0);
    EXPECT_DOUBLE_EQ(shift->coefficients()[0], 0.117961339972);
    EXPECT_DOUBLE_EQ(shift->coefficients()[11], 0.999591392156);
}

TEST(VectorShift, CarrierAndChannelFactors)
{
    auto shift = std::make_unique<VectorShift>();
    shift->prepare(48000.0);
    // Shift 50 % of a 1000 Hz range; width 100 %, direction 0: opposite shifts.
    shift->set(coreValues({50.0f, 1000.0f, 100.0f, 0.0f, 150.0f, 0.0f, 300.0f, 150.0f}));
    EXPECT_DOUBLE_EQ(shift->phaseIncrement(), 0.5 * 1000.0 / 48000.0);
    EXPECT_FLOAT_EQ(shift->leftFactor(), 1.0f);
    EXPECT_FLOAT_EQ(shift->rightFactor(), -1.0f);
    EXPECT_FLOAT_EQ(shift->feedbackGain(), 1.0f);
    EXPECT_FLOAT_EQ(shift->balanceAmount(), 1.0f);
    shift->set(coreValues({-50.0f, 1000.0f, 100.0f, 100.0f}));
    EXPECT_LT(shift->phaseIncrement(), 0.0);
    EXPECT_FLOAT_EQ(shift->leftFactor(), -1.0f);
    EXPECT_FLOAT_EQ(shift->rightFactor(), -1.0f);
}

// Level of `hz` in a signal (Goertzel, Hann window).
double levelAt(const std::vector<float>& x, double hz, double rate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double s1 = 0.0, s2 = 0.0;
    const auto n = x.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        const double s = x[i] * window + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2);
}

TEST(VectorShift, SidebandsGoLeftAndRight)
{
    // A 1 kHz tone shifted by 200 Hz: width 100 % sends the lower sideband left
    // and the upper one right, each at least 30 dB above the suppressed one;
    // direction +100 % shifts both channels up, -100 % both down.
    const double rate = 48000.0;
    const auto run = [&](float direction) {
        auto shift = std::make_unique<VectorShift>();
        shift->prepare(rate);
        shift->set(coreValues({100.0f, 200.0f, 100.0f, direction}));
        std::vector<float> left, right;
        for (int i = 0; i < 24000; ++i)
        {
            float l = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate)), r = l;
            shift->process(l, r, [](int, double) { return 0.0f; }, [](int, float) {});
            if (i >= 8000)
            {
                left.push_back(l);
                right.push_back(r);
            }
        }
        return std::make_pair(left, right);
    };
    const auto [left, right] = run(0.0f);
    EXPECT_GT(levelAt(left, 800.0, rate), 31.6 * levelAt(left, 1200.0, rate));
    EXPECT_GT(levelAt(right, 1200.0, rate), 31.6 * levelAt(right, 800.0, rate));
    const auto [upLeft, upRight] = run(100.0f);
    EXPECT_GT(levelAt(upLeft, 1200.0, rate), 31.6 * levelAt(upLeft, 800.0, rate));
    EXPECT_GT(levelAt(upRight, 1200.0, rate), 31.6 * levelAt(upRight, 800.0, rate));
    const auto [downLeft, downRight] = run(-100.0f);
    EXPECT_GT(levelAt(downLeft, 800.0, rate), 31.6 * levelAt(downLeft, 1200.0, rate));
    EXPECT_GT(levelAt(downRight, 800.0, rate), 31.6 * levelAt(downRight, 1200.0, rate));
}

TEST(VectorShift, NoShiftHearsTheAllpassedInputOnBothChannels)
{
    auto shift = std::make_unique<VectorShift>();
    shift->prepare(48000.0);
    shift->set(coreValues({0.0f, 1000.0f, 100.0f, 0.0f}));
    double energy = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        float l = static_cast<float>(std::sin(0.1 * i)), r = l;
        shift->process(l, r, [](int, double) { return 0.0f; }, [](int, float) {});
        ASSERT_EQ(l, r);
        if (i > 2400)
            energy += static_cast<double>(l) * l;
    }
    EXPECT_NEAR(energy / 2399.0, 0.5, 0.01); // unit gain
}

TEST(VectorShift, LoopWritesStayBounded)
{
    auto shift = std::make_unique<VectorShift>();
    shift->prepare(48000.0);
    shift->set(coreValues({10.0f, 100.0f, 100.0f, 0.0f, 100.0f, 0.0f, 50.0f, 100.0f}));
    float largest = 0.0f;
    for (int i = 0; i < 1000; ++i)
    {
        float l = 1.0e6f, r = -1.0e6f;
        shift->process(l, r, [](int, double) { return 32.0f; }, [&](int, float v) { largest = std::max(largest, std::fabs(v)); });
    }
    EXPECT_LE(largest, 32.0f);
}
} // namespace
