// Four voices' state-variable runs one by one against two side by side and
// the four in one vector.
//
// The default voice's filter section: a 12 dB low-pass at 18 kHz without
// resonance at 96 kHz (2x oversampling), its input driven by the plain tanh
// curve at drive 1 inside the run (the fed run, as the clean route makes it),
// over stretches of 256 samples. Four voices play different tones. Prints
// nanoseconds per voice sample (thread CPU time, median of the rounds, with
// min-max) for two fed runs side by side (processFedPair with a feed each,
// as the serial filters' pipeline runs them), for four single fed runs and
// for one four-lane run, with the drive feed and with inputs copied only (the
// recurrence alone), and the ratios. An argument N runs one round of N
// stretches (for callgrind).
#include "bench/BenchClock.h"
#include "engine/filters/StateVariableFilterQuad.h"
#include "engine/filters/character/DriveLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using tembra::StateVariableFilter;
namespace svfQuad = tembra::svfQuad;
using tembra::characterDrive::TanhFeed;

volatile float sink = 0.0f;
constexpr int stretch = 256;
int stretches = 20000; // per round (the first argument: fewer under callgrind)
int roundCount = 7;

struct CopyFeed
{
    const float* x;
    [[gnu::always_inline]] void operator()(float* in, int j) const noexcept { std::copy_n(x + j, 4, in + j); }
    void tail(float* in, int j, int count) const noexcept { std::copy_n(x + j, count, in + j); }
};

template <typename Single>
struct QuadOf
{
    std::array<Single, 4> lanes;
    [[gnu::always_inline]] void operator()(float* const (&in)[4], int j) noexcept
    {
        for (int l = 0; l < 4; ++l)
            lanes[static_cast<std::size_t>(l)](in[l], j);
    }
    void tail(float* const (&in)[4], int j, int count) noexcept
    {
        for (int l = 0; l < 4; ++l)
            lanes[static_cast<std::size_t>(l)].tail(in[l], j, count);
    }
};

struct Voices
{
    std::array<std::vector<float>, 4> source, input, output;
    std::array<StateVariableFilter, 4> filters;
    svfQuad::Filters quad {};
    Voices()
    {
        for (std::size_t l = 0; l < 4; ++l)
        {
            source[l].resize(stretch);
            input[l].resize(stretch);
            output[l].resize(stretch);
            // Saw-like tones of a chord, a little below full scale.
            float phase = 0.1f * static_cast<float>(l);
            const float step = 0.004f * (1.0f + 0.26f * static_cast<float>(l));
            for (float& v : source[l])
            {
                phase += step;
                if (phase > 1.0f)
                    phase -= 2.0f;
                v = 0.6f * phase;
            }
            filters[l].prepare(96000.0);
            filters[l].setMode(tembra::FilterMode::lowPass);
            filters[l].setCutoffAndResonance(18000.0f, 0.0f);
            quad.coefficients[l] = filters[l].stepCoefficients();
        }
    }
};

template <typename Run>
std::array<double, 3> nanosecondsPerVoiceSample(Run run)
{
    std::vector<double> rounds;
    for (int r = 0; r < roundCount; ++r)
    {
        const double start = tembra::bench::threadCpuSeconds();
        for (int s = 0; s < stretches; ++s)
            run();
        const double seconds = tembra::bench::threadCpuSeconds() - start;
        rounds.push_back(seconds * 1.0e9 / (4.0 * stretch * stretches));
    }
    std::sort(rounds.begin(), rounds.end());
    return { rounds[rounds.size() / 2], rounds.front(), rounds.back() };
}

template <typename SingleFeed>
void compare(const char* name, SingleFeed (*feedOf)(const float*))
{
    Voices v;
    const auto single = nanosecondsPerVoiceSample([&] {
        for (std::size_t l = 0; l < 4; ++l)
            StateVariableFilter::processFedBlock(v.filters[l], feedOf(v.source[l].data()), v.input[l].data(),
                                                 v.output[l].data(), stretch);
        sink = sink + v.output[0][stretch - 1];
    });
    float* const inputs[4] = { v.input[0].data(), v.input[1].data(), v.input[2].data(), v.input[3].data() };
    float* const outputs[4] = { v.output[0].data(), v.output[1].data(), v.output[2].data(), v.output[3].data() };
    const auto quad = nanosecondsPerVoiceSample([&] {
        QuadOf<SingleFeed> feed { { feedOf(v.source[0].data()), feedOf(v.source[1].data()), feedOf(v.source[2].data()),
                                    feedOf(v.source[3].data()) } };
        svfQuad::runFed<tembra::FilterMode::lowPass>(v.quad, feed, inputs, outputs, stretch);
        sink = sink + v.output[0][stretch - 1];
    });
    // Two filters side by side (the serial pair's pipeline), twice.
    const auto pairs = nanosecondsPerVoiceSample([&] {
        for (std::size_t l = 0; l < 4; l += 2)
            StateVariableFilter::processFedPair(
                v.filters[l], v.filters[l + 1],
                tembra::characterDrive::TwoFeeds<SingleFeed, SingleFeed> { feedOf(v.source[l].data()),
                                                                          feedOf(v.source[l + 1].data()) },
                v.input[l].data(), v.input[l + 1].data(), v.output[l].data(), v.output[l + 1].data(), stretch);
        sink = sink + v.output[0][stretch - 1];
    });
    std::printf("%-22s two runs side by side %.3f ns [%.3f-%.3f] per voice sample, / single %.3f\n", name, pairs[0],
                pairs[1], pairs[2], pairs[0] / single[0]);
    std::printf("%-22s four single runs %.3f ns [%.3f-%.3f], one four-lane run %.3f ns [%.3f-%.3f] per voice sample,"
                " four-lane / single %.3f\n",
                name, single[0], single[1], single[2], quad[0], quad[1], quad[2], quad[0] / single[0]);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
    {
        stretches = std::max(1, std::atoi(argv[1]));
        roundCount = 1;
    }
    std::printf("state-variable low-pass, 18 kHz at 96 kHz, stretches of %d samples, 4 voices\n", stretch);
    compare<TanhFeed<false>>("tanh drive fed", [](const float* x) { return TanhFeed<false> { x, 1.0f, 1.0f }; });
    compare<CopyFeed>("inputs copied", [](const float* x) { return CopyFeed { x }; });
    return 0;
}
