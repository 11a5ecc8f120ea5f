/*
 * Runs a state machine one frame at a time: arm sets the rate-dependent limits and empties the
 * ring and the take, then push carries each frame through quiet counting, pre-roll and recording.
 * While recording, push tests for a quiet tail, then a loop, then the length limit, and the first
 * that holds ends the take through finish. The finished take stays in place until arm is called
 * again, which must come before the first push because it sizes the ring.
 */
#include "engine/sampling/GuidedSampleCapture.h"

#include <algorithm>
#include <cmath>

namespace tembra::sampling
{
namespace
{
// Whole frames of a duration, truncated toward zero. Durations are whole
// milliseconds so that rate * ms is exact: 0.018 * 48000 in binary floating
// point is 863.99999..., one frame short of the 18 ms the ring must hold.
int framesOf(int milliseconds, double sampleRate) noexcept
{
    return static_cast<int>(sampleRate * milliseconds / 1000.0);
}

// Below this share of the threshold a frame counts as quiet.
constexpr float quietShare = 0.42f;
constexpr int quietMs = 280;
constexpr int preRollMs = 18;
constexpr int tailMs = 100;
// At 850 ms the candidate starts lie near 500 ms, so the compared audio reaches back to roughly
// 420 ms, well past the onset.
constexpr int firstLoopCheckMs = 850;
constexpr int loopCheckEveryMs = 220;
constexpr int loopWindowMs = 64;
constexpr int loopRadiusMs = 12;
constexpr double loopLengthSeconds = 0.35;
constexpr double maxLoopScore = 0.003;
constexpr float maxSeamStep = 0.025f;
} // namespace

int GuidedSampleCapture::loopWindowFrames(double rate) noexcept
{
    return framesOf(loopWindowMs, rate);
}

int GuidedSampleCapture::loopRadiusFrames(double rate) noexcept
{
    return framesOf(loopRadiusMs, rate);
}

void GuidedSampleCapture::arm(double rate, int note, float newThreshold, bool loops, double maxSeconds,
                              bool startListening)
{
    sampleRate = rate;
    frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    findLoops = loops;
    threshold = newThreshold;

    quietFramesNeeded = framesOf(quietMs, rate);
    nextLoopCheck = framesOf(firstLoopCheckMs, rate);
    maxFrames = static_cast<int>(rate * maxSeconds);

    // At least one slot, because push takes indices modulo the ring size.
    preRoll.assign(static_cast<std::size_t>(std::max(1, framesOf(preRollMs, rate))), Frame {});
    preRollWrite = 0;
    preRollFill = 0;
    quietCount = 0;

    take.frames = {};
    take.frames.reserve(static_cast<std::size_t>(std::max(0, maxFrames)));
    take.loopStart = 0;
    take.loopEnd = 0;

    state = startListening ? State::Listening : State::WaitingForQuiet;
}

GuidedSampleCapture::Event GuidedSampleCapture::finish() noexcept
{
    quietCount = 0;
    state = State::Finished;
    return Event::TakeComplete;
}

GuidedSampleCapture::Event GuidedSampleCapture::push(Frame frame)
{
    const float level = std::max(std::abs(frame.left), std::abs(frame.right));
    // Levels between 0.42 and 1 times the threshold are neither quiet nor an onset: with 0.008,
    // quiet means below 0.00336. One louder frame restarts the count.
    quietCount = level < quietShare * threshold ? std::min(quietCount + 1, quietFramesNeeded) : 0;

    if (state == State::WaitingForQuiet || state == State::Finished)
    {
        // finish cleared the count, so a finished take needs a complete new quiet stretch;
        // QuietAfterTake then repeats on each further quiet frame.
        if (quietCount < quietFramesNeeded)
            return Event::None;
        if (state == State::Finished)
            return Event::QuietAfterTake;
        state = State::Listening;
    }

    if (state == State::Listening)
    {
        const auto ringSize = static_cast<std::uint32_t>(preRoll.size());
        if (level < threshold)
        {
            preRoll[preRollWrite] = frame;
            preRollWrite = (preRollWrite + 1) % ringSize;
            preRollFill = std::min(preRollFill + 1, ringSize);
            return Event::None;
        }
        // Adding ringSize before subtracting keeps the unsigned index from wrapping below zero.
        // With 5 frames stored and the write index at 5, oldest is 0. The onset frame itself is
        // appended after these.
        const std::uint32_t oldest = (preRollWrite + ringSize - preRollFill) % ringSize;
        for (std::uint32_t i = 0; i < preRollFill; ++i)
            take.frames.push_back(preRoll[(oldest + i) % ringSize]);
        state = State::Recording;
    }

    if (state != State::Recording)
        return Event::None;

    take.frames.push_back(frame);
    const int count = static_cast<int>(take.frames.size());

    if (quietCount == quietFramesNeeded)
    {
        // At 48 kHz the tail is 13440 quiet frames, of which the first 4800 stay.
        const int kept = count - quietFramesNeeded + framesOf(tailMs, sampleRate);
        take.frames.resize(static_cast<std::size_t>(std::max(0, kept)));
        return finish();
    }
    if (findLoops && count >= nextLoopCheck)
    {
        // Advanced before the search, so a failed search is not repeated on the very next frame.
        nextLoopCheck += framesOf(loopCheckEveryMs, sampleRate);
        if (detectLoop(count))
            return finish();
    }
    if (count >= maxFrames)
        return finish();
    return Event::None;
}

// 0 means identical windows. Reads backwards from the frame before each position, so neither
// candidate nor last is itself compared.
double GuidedSampleCapture::loopScore(int candidate, int last, int window, int step) const noexcept
{
    const Frame* frames = take.frames.data();
    double diff = 0.0;
    double energy = 0.0;
    for (int k = 0; 1 + step * k <= window; ++k)
    {
        const Frame a = frames[candidate - 1 - step * k];
        const Frame b = frames[last - 1 - step * k];
        const float dl = a.left - b.left;
        const float dr = a.right - b.right;
        diff += static_cast<double>(dl * dl) + static_cast<double>(dr * dr);
        energy += static_cast<double>(a.left * a.left) + static_cast<double>(a.right * a.right)
                  + static_cast<double>(b.left * b.left) + static_cast<double>(b.right * b.right);
    }
    // Each pair adds four squares, so the mean square must exceed twice the squared threshold;
    // quieter audio scores 1.0, which detectLoop rejects.
    const double minimumEnergy = static_cast<double>(window / step) * threshold * threshold * 8.0;
    return energy > minimumEnergy ? diff / energy : 1.0;
}

// Leaves the take untouched on failure; on success it also cuts the take at the loop end.
bool GuidedSampleCapture::detectLoop(int frameCount)
{
    const int window = loopWindowFrames(sampleRate);
    const int radius = loopRadiusFrames(sampleRate);
    // Note 69 at 48 kHz gives 154 periods, or 16800 frames.
    const double periods = std::round(loopLengthSeconds * frequency);
    const int loopLength = static_cast<int>(std::round(sampleRate * periods / frequency));
    const int last = frameCount - 1;
    const int centre = last - loopLength;

    // The extra 3 covers the fine pass stepping beyond the radius. These bounds keep reads inside
    // the take and the two windows apart.
    if (frameCount > static_cast<int>(take.frames.size()) || centre - radius - 3 < window
        || last - window <= centre + radius + 3)
        return false;

    constexpr int coarseStep = 12;
    constexpr int fineStep = 3;
    int best = centre;
    double bestScore = loopScore(centre, last, window, coarseStep);
    for (int c = centre - radius; c <= centre + radius; c += 4)
    {
        const double score = loopScore(c, last, window, coarseStep);
        if (score < bestScore)
        {
            bestScore = score;
            best = c;
        }
    }

    const int coarseBest = best;
    // Rescored at the finer step so that the comparisons below use the same measure.
    bestScore = loopScore(best, last, window, fineStep);
    for (int c = coarseBest - 3; c <= coarseBest + 3; ++c)
    {
        const double score = loopScore(c, last, window, fineStep);
        if (score < bestScore)
        {
            bestScore = score;
            best = c;
        }
    }

    // The score skips these two frames, so the jump between them is checked separately on each
    // channel.
    const Frame& first = take.frames[static_cast<std::size_t>(best)];
    const Frame& after = take.frames[static_cast<std::size_t>(last)];
    if (bestScore > maxLoopScore || std::abs(first.left - after.left) > maxSeamStep
        || std::abs(first.right - after.right) > maxSeamStep)
        return false;

    take.loopStart = best;
    take.loopEnd = last;
    take.frames.resize(static_cast<std::size_t>(last));
    return true;
}
} // namespace tembra::sampling
