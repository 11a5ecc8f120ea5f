// Tembra3OutputAnalysisTap: measures the final output for the OUTPUT page:
// left and right RMS, the channels' correlation and how loud the mono sum is
// against the average channel, each a running mean over about 400 ms.
//
// The audio thread writes one reading per block under a sequence counter (odd
// while a write runs); any number of readers copy it without a lock and retry
// a torn copy. Header-only and free of JUCE so the publication can be checked
// on its own under ThreadSanitizer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

class Tembra3OutputAnalysisTap
{
public:
    struct Reading
    {
        float leftRms = 0.0f;
        float rightRms = 0.0f;
        float correlation = 0.0f;
        float monoLevelDb = 0.0f;
        std::uint32_t sequence = 0; // tells a fresh reading from a repeated one
    };

    // [message] Time constant for the sample rate; means cleared, zeros published.
    void prepare(double sampleRate) noexcept
    {
        coefficient = 1.0 - std::exp(-1.0 / (std::max(sampleRate, 1.0) * 0.4));
        initialised = false;
        meanLL = meanRR = meanLR = 0.0;
        publish({});
    }

    // [any] The OUTPUT page switches the tap on while it is visible.
    void setEnabled(bool on) noexcept { enabled.store(on, std::memory_order_release); }
    bool isEnabled() const noexcept { return enabled.load(std::memory_order_acquire); }

    // [audio] One block of the final output; right may be null (mono).
    void process(const float* left, const float* right, int n) noexcept
    {
        if (!isEnabled())
        {
            initialised = false;
            return;
        }
        if (!initialised)
        {
            meanLL = meanRR = meanLR = 0.0;
            initialised = true;
        }
        if (left == nullptr || n < 1)
            return;
        if (right == nullptr)
            right = left;
        const double a = coefficient;
        for (int i = 0; i < n; ++i)
        {
            const double l = left[i];
            const double r = right[i];
            meanLL += a * (l * l - meanLL);
            meanRR += a * (r * r - meanRR);
            meanLR += a * (l * r - meanLR);
        }
        publish(measure(meanLL, meanRR, meanLR));
    }

    // The reading the three running means give.
    static Reading measure(double ll, double rr, double lr) noexcept
    {
        Reading out;
        out.leftRms = (float) std::sqrt(std::max(ll, 0.0));
        out.rightRms = (float) std::sqrt(std::max(rr, 0.0));
        const double s = std::sqrt(std::max(ll * rr, 0.0));
        out.correlation = s > 1.0e-16 ? (float) std::clamp(lr / s, -1.0, 1.0) : 0.0f;
        const double average = (ll + rr) / 2.0;
        if (average > 1.0e-16)
        {
            const double mono = std::max((ll + rr + 2.0 * lr) / 4.0, 0.0);
            out.monoLevelDb = (float) std::max(10.0 * std::log10(std::max(mono / average, 1.0e-16)), -60.0);
        }
        return out;
    }

    // [any] The last complete reading; zeros (sequence 0) after eight torn attempts.
    Reading read() const noexcept
    {
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const auto before = counter.load(std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            Reading copy;
            copy.leftRms = values[0].load(std::memory_order_acquire);
            copy.rightRms = values[1].load(std::memory_order_acquire);
            copy.correlation = values[2].load(std::memory_order_acquire);
            copy.monoLevelDb = values[3].load(std::memory_order_acquire);
            copy.sequence = before;
            if (counter.load(std::memory_order_acquire) == before)
                return copy;
        }
        return {};
    }

    // [audio] The writer's two counter steps around a write (odd between them).
    void beginWrite() noexcept { counter.fetch_add(1, std::memory_order_acq_rel); }
    void endWrite() noexcept { counter.fetch_add(1, std::memory_order_release); }

private:
    void publish(const Reading& r) noexcept
    {
        beginWrite();
        values[0].store(r.leftRms, std::memory_order_relaxed);
        values[1].store(r.rightRms, std::memory_order_relaxed);
        values[2].store(r.correlation, std::memory_order_relaxed);
        values[3].store(r.monoLevelDb, std::memory_order_relaxed);
        endWrite();
    }

    std::atomic<bool> enabled { false };
    bool initialised = false;
    double coefficient = 1.0 - std::exp(-1.0 / (48000.0 * 0.4));
    double meanLL = 0.0, meanRR = 0.0, meanLR = 0.0;
    std::atomic<std::uint32_t> counter { 0 };
    std::atomic<float> values[4] {};
};
