// Vector motion: moves the XY vector position automatically, and the vector
// mixer that turns a position into the four A/B/C/D corner gains.
//
// VectorMotion runs one of the built-in path shapes (vectorMotionShapePoint),
// random smooth targets, or a recorded pad path (RecordedVectorPath), free or
// tempo-synced, optionally quantised to steps. Shapes move at most half the
// pad's range from the centre (offset = point x depth x 0.5 x amount); the
// recorded path gives absolute pad positions (no factor 0.5).
//
// Recorded playback is a small state machine: resting at the path's end
// while not playing, gliding (quintic) to the start when playing begins or
// restarts, playing (loop with a smooth return, ping-pong or once), finished
// (once mode), and held at a given point. Seek and restart serials in the
// parameter record interrupt any state; crop, tools, pause removal, direction
// and play-mode changes crossfade over 5 ms instead of jumping. The processed
// path (tools, crop, pauses) is rebuilt only when its inputs change.
//
// The engine owns one instance on the audio thread; nothing allocates.
#pragma once

#include "engine/modulation/RecordedVectorPath.h"
#include "engine/modulation/VectorMotionParameters.h"

#include <array>
#include <cstdint>

namespace tembra
{
using VectorMotionPoint = VectorPathPoint;

inline constexpr int vectorMotionShapeCount = 14;
inline constexpr const char* vectorMotionShapeNames[vectorMotionShapeCount] = {
    "Orbit", "Figure 8", "Diamond", "Random Smooth", "Recorded", "Square", "Triangle",
    "Horizontal", "Vertical", "Double Orbit", "Butterfly", "Rose", "Zigzag", "Atom"};
inline constexpr int vectorMotionStepCounts[] = {4, 8, 12, 16, 24, 32};

inline constexpr int atomMotionPathSize = 1024;
// The closed "Atom" figure: 1024 points within -1..1 starting at (1, 0). [any]
const std::array<VectorMotionPoint, atomMotionPathSize>& atomMotionPath() noexcept;

// Point of a built-in shape at a phase in cycles; (0, 0) for random,
// recorded and unknown shapes. [any]
VectorMotionPoint vectorMotionShapePoint(VectorMotionShape shape, double phase) noexcept;

class VectorMotion
{
public:
    struct Output
    {
        float x = 0.0f;
        float y = 0.0f;
        float phase = 0.0f;    // cycle position for telemetry
        bool finished = false; // a once-mode recorded pass has ended
    };

    VectorMotion() noexcept;

    void prepare(double newSampleRate) noexcept;                   // [audio]
    void reset() noexcept;                                         // [audio]
    void setTempoBpm(double bpm) noexcept;                         // [audio]
    void setParameters(const VectorMotionParameters& p) noexcept;  // [audio]
    void noteOn() noexcept;                                        // [audio]
    Output processSample() noexcept;                               // [audio]
    // [audio] n calls of processSample() of which only the last output is
    // read (returned; n < 1 returns the last output as it stands). Same state
    // bit for bit; while the motion is off, the shape itself is not evaluated.
    Output processSamples(int n) noexcept;

    double cyclesPerSecond() const noexcept;
    double quarterNotesPerCycle() const noexcept;
    static float smoothstep(float u) noexcept;

    const VectorMotionParameters& getParameters() const noexcept { return params; }
    const RecordedVectorPath& getProcessedPath() const noexcept { return processedPath; }
    float getPathTimeScale() const noexcept { return pathTimeScale; }
    double getPhase() const noexcept { return phase; }
    double getTempoBpm() const noexcept { return tempoBpm; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getSmoothedAmount() const noexcept { return smoothedAmount; }

private:
    float nextAmount() noexcept;
    float nextRandomUnit() noexcept;
    void advanceRandomTarget() noexcept;
    Output processShape() noexcept;
    Output processRecorded() noexcept;
    VectorMotionPoint evaluate(double q) const noexcept;
    double pathEndPosition() const noexcept;

    // Settings
    double sampleRate = 44100.0;
    double tempoBpm = 120.0;
    VectorMotionParameters params {};
    // Shapes
    double phase = 0.0;
    Output output {};
    std::uint32_t randomState = 0x5d1f2dc7u;
    VectorMotionPoint randomFrom {};
    VectorMotionPoint randomTo {-0.9477327f, -0.2724861f};
    // Recorded playback
    RecordedVectorPath processedPath {};
    float pathTimeScale = 1.0f;
    bool recordedReady = false;
    bool previousPlaying = false;
    bool previousHold = false;
    bool previousEnabled = false;
    std::uint64_t previousPathSerial = 0;
    double playPhase = 0.0;
    VectorMotionPoint currentPoint {};
    VectorMotionPoint glideFrom {};
    VectorMotionPoint heldPoint {};
    float glideProgress = 1.0f;
    float glideStartPhase = 0.0f;
    float playPosition = 0.0f;
    std::uint64_t lastRestartSerial = 0;
    std::uint64_t lastSeekSerial = 0;
    bool restartRequested = false;
    bool pathChanged = false;
    VectorMotionPoint crossfadeFrom {};
    float crossfadeProgress = 1.0f;
    float smoothedAmount = 1.0f;
    bool observed = false;
};

// Four corner gains of the A/B/C/D vector mix for a position (x, y in 0..1,
// y = 1 at the top) and a depth: 1 + depth (sqrt(w) - 1) with bilinear
// weights, equal-power at depth 1 and all 1 at depth 0.
struct VectorMixer
{
    static std::array<float, 4> calculate(float x, float y, float depth) noexcept; // [any] A, B, C, D
};
} // namespace tembra
