// Output decimator cost: the left/right oversampling low-pass pair of a voice
// turning a stretch of oversampled audio into host samples.
//
// Prints nanoseconds per host sample (both channels) for stretches of 16 and
// 256 host samples at factors 2 and 4 (48 kHz host), through decimateStereo
// and, for comparison, through per-sample process() calls on each channel;
// then the half-band cascade the voice uses under circuit filters, stereo and
// as one Halfband2x cascade per channel. Each figure is the best of several
// rounds, since the machine is shared.
#include "engine/filters/OversamplingLowpass.h"
#include "engine/voice/Halfband2x.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// The summed outputs end here. Writing to a volatile keeps the compiler from removing the
// decimation loops as dead code.
volatile float sink = 0.0f;

// Two ways of doing the same work, in nanoseconds per host sample for both channels. From measure
// they are decimateStereo and process(); from measureHalfband, the stereo cascade and one cascade
// per channel.
struct Figures
{
    double block = 0.0;
    double perSample = 0.0;
};

// The best of five rounds of body, in nanoseconds per host sample.
template <typename Body>
double fastestNsPerSample(double hostSamples, Body& body)
{
    // Larger than any real timing, so the first round always replaces it. Filters captured by body
    // keep their state from round to round; hostSamples must equal what one call of body produces,
    // or the figure is scaled wrongly.
    double fastest = 1.0e30;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        fastest = std::min(fastest, ns / hostSamples);
    }
    return fastest;
}

Figures measure(int factor, int hostRun)
{
    // Oversampled samples per call and channel: 256 host samples at factor 4 take 1024, so the 64
    // stretches hold 65,536 floats per channel.
    const int count = hostRun * factor;
    constexpr int stretches = 64; // a varied input without generating it in the loop
    std::vector<float> left(static_cast<std::size_t>(count * stretches));
    std::vector<float> right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // Time in seconds at the oversampled rate, which keeps the tones at 220, 3520 and 331 Hz
        // for either factor.
        const double t = static_cast<double>(i) / (48000.0 * factor);
        left[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * 220.0 * t) +
                                     0.1 * std::sin(2.0 * 3.141592653589793 * 3520.0 * t));
        right[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.141592653589793 * 331.0 * t + 0.5));
    }
    std::vector<float> outLeft(static_cast<std::size_t>(hostRun)), outRight(outLeft.size());

    // Both timings below use this pair, so the per-sample one starts from the state the block one
    // left.
    tembra::OversamplingLowpass a, b;
    a.prepare(48000.0, factor);
    b.prepare(48000.0, factor);

    const long hostSamples = 4'000'000L;
    // 250,000 calls for runs of 16 and 15,625 for runs of 256. The divisor below is calls *
    // hostRun, so it stays right even for a run length that does not divide 4,000,000.
    const long calls = hostSamples / hostRun;
    auto best = [&](auto&& body) { return fastestNsPerSample(static_cast<double>(calls * hostRun), body); };

    Figures f;
    f.block = best([&] {
        float acc = 0.0f;
        for (long c = 0; c < calls; ++c)
        {
            // Steps through the stretches and wraps after 64. The last one starts at 63 * count
            // and ends exactly at the end of the buffer.
            const std::size_t at = static_cast<std::size_t>((c % stretches) * count);
            tembra::OversamplingLowpass::decimateStereo(a, b, left.data() + at, right.data() + at, count, factor,
                                                        outLeft.data(), outRight.data());
            acc += outLeft[0] + outRight[static_cast<std::size_t>(hostRun - 1)];
        }
        sink = acc;
    });
    f.perSample = best([&] {
        float acc = 0.0f;
        for (long c = 0; c < calls; ++c)
        {
            const std::size_t at = static_cast<std::size_t>((c % stretches) * count);
            for (int i = 0; i < count; ++i)
            {
                const float l = a.process(left[at + static_cast<std::size_t>(i)]);
                const float r = b.process(right[at + static_cast<std::size_t>(i)]);
                // Every oversampled sample goes through the filters, but only the last of each
                // group is kept: at factor 4, i = 3 fills output 0 and i = 7 fills output 1.
                if ((i + 1) % factor == 0)
                {
                    outLeft[static_cast<std::size_t>((i + 1) / factor - 1)] = l;
                    outRight[static_cast<std::size_t>((i + 1) / factor - 1)] = r;
                }
            }
            acc += outLeft[0] + outRight[static_cast<std::size_t>(hostRun - 1)];
        }
        sink = acc;
    });
    return f;
}

Figures measureHalfband(int factor)
{
    constexpr int count = 4096;
    std::vector<float> left(count), right(count);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<float>(0.4 * std::sin(0.0287 * static_cast<double>(i)));
        right[i] = static_cast<float>(0.4 * std::sin(0.0431 * static_cast<double>(i) + 0.5));
    }
    std::array<tembra::StereoHalfband2x, 2> stereo {};
    // The outer index is the channel, the inner one the stage within its cascade.
    std::array<std::array<tembra::Halfband2x, 2>, 2> mono {};
    const long hostSamples = 4'000'000L;
    auto best = [&](auto&& body) { return fastestNsPerSample(static_cast<double>(hostSamples), body); };
    Figures f;
    f.block = best([&] {
        float acc = 0.0f;
        for (long h = 0; h < hostSamples; ++h)
        {
            // Wrapping at 4092, a multiple of both factors, keeps reads on group boundaries and in
            // range: at factor 4 the last start is 4088 and the highest index read 4091.
            const std::size_t at = static_cast<std::size_t>((h * factor) % (count - 4));
            float l = 0.0f, r = 0.0f;
            tembra::StereoHalfband2x::decimate(stereo, factor, left.data() + at, right.data() + at, l, r);
            acc += l + r;
        }
        sink = acc;
    });
    f.perSample = best([&] {
        // Factor 2 needs one section. Any other factor is handled as 4: the first section turns
        // four samples into two, the second turns those into one, three process calls in all.
        auto decimate = [factor](std::array<tembra::Halfband2x, 2>& sections, const float* b) {
            if (factor == 2)
                return static_cast<float>(sections[0].process(b[0], b[1]));
            // Separate statements fix the order. As arguments of one call the two could be
            // evaluated either way round, feeding the later samples to the section first.
            const double u0 = sections[0].process(b[0], b[1]);
            const double u1 = sections[0].process(b[2], b[3]);
            return static_cast<float>(sections[1].process(u0, u1));
        };
        float acc = 0.0f;
        for (long h = 0; h < hostSamples; ++h)
        {
            const std::size_t at = static_cast<std::size_t>((h * factor) % (count - 4));
            acc += decimate(mono[0], left.data() + at) + decimate(mono[1], right.data() + at);
        }
        sink = acc;
    });
    return f;
}
} // namespace

int main()
{
    std::printf("Output decimator, ns per host sample (left and right), 48 kHz host\n");
    std::printf("%-8s %-10s %14s %14s\n", "factor", "run", "decimateStereo", "process()");
    for (int factor : { 2, 4 })
        for (int run : { 16, 256 })
        {
            const Figures f = measure(factor, run);
            std::printf("%-8d %-10d %14.2f %14.2f\n", factor, run, f.block, f.perSample);
        }
    std::printf("\nHalf-band cascade, ns per host sample (left and right)\n");
    std::printf("%-8s %14s %14s\n", "factor", "stereo", "per channel");
    for (int factor : { 2, 4 })
    {
        // Here block goes under the "stereo" heading and perSample under "per channel".
        const Figures f = measureHalfband(factor);
        std::printf("%-8d %14.2f %14.2f\n", factor, f.block, f.perSample);
    }
    return 0;
}
