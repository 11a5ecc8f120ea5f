// GuidedSampleCapture: turns a live stereo input into one clean take per
// played note. Armed for one MIDI note at a time, it waits for the input to
// go quiet, keeps an 18 ms pre-roll, starts the take when the level crosses
// the threshold and ends it on a 0.28 s quiet tail (keeping 0.1 s of it), at
// the length limit, or as soon as a seamless sustain loop is found.
//
// Loop search (detectLoop): the loop is a whole number of periods of the
// note close to 0.35 s, ending at the newest frame. Candidate starts within
// +-12 ms of that length are scored by comparing the 64 ms of audio before
// each candidate with the 64 ms before the loop end (normalised squared
// difference); a coarse pass every 4th start then a fine pass every start
// around the best. A loop is taken only when the match is close and the
// seam has no audible step.
//
// Plain C++, single-threaded: the recorder calls it on the message thread
// with frames it drained from its audio FIFO.
#pragma once

#include <cstdint>
#include <vector>

namespace tembra::sampling
{
struct Frame
{
    float left = 0.0f;
    float right = 0.0f;
};

struct Take
{
    std::vector<Frame> frames;
    // A loop exists when loopStart < loopEnd; loopEnd is then frames.size().
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;

    bool hasLoop() const noexcept { return loopStart < loopEnd; }
};

class GuidedSampleCapture
{
public:
    enum class State : std::int32_t
    {
        WaitingForQuiet = 0,
        Listening = 1,
        Recording = 2,
        Finished = 3
    };

    enum class Event : std::int32_t
    {
        None = 0,
        TakeComplete = 1,
        QuietAfterTake = 2
    };

    // Prepares one take. startListening skips the initial 0.28 s quiet wait.
    void arm(double sampleRate, int note, float threshold, bool findLoops, double maxSeconds, bool startListening);
    Event push(Frame frame);
    // The loop search over the first frameCount frames of the take (called by push).
    bool detectLoop(int frameCount);

    State state = State::WaitingForQuiet;
    double sampleRate = 48000.0;
    double frequency = 440.0;
    float threshold = 0.008f;
    bool findLoops = true;
    int quietFramesNeeded = 0;
    int quietCount = 0;
    int nextLoopCheck = 0;
    int maxFrames = 0;
    Take take;

    // Frames the capture keeps before the onset.
    int preRollSize() const noexcept { return static_cast<int>(preRoll.size()); }
    // The loop search's compared window and candidate radius at a rate, in frames.
    static int loopWindowFrames(double sampleRate) noexcept;
    static int loopRadiusFrames(double sampleRate) noexcept;

private:
    double loopScore(int candidate, int last, int window, int step) const noexcept;
    Event finish() noexcept;

    std::vector<Frame> preRoll;
    std::uint32_t preRollWrite = 0;
    std::uint32_t preRollFill = 0;
};
} // namespace tembra::sampling
