// Vector motion shapes, random targets, recorded playback and the vector mixer.
#include "engine/modulation/VectorMotion.h"

#include "engine/core/TableBuilds.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Non-finite input becomes the fallback, so a later std::clamp never sees a NaN, which it would
// pass through.
float finiteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

// Wraps into 0 up to but not including 1, for negative values too: -0.25 gives 0.75. A tiny
// negative such as -1e-20 rounds to exactly 1.0 after the subtraction, and the second step turns
// that into 0.
double frac(double v) noexcept
{
    const double f = v - std::floor(v);
    return f >= 1.0 ? 0.0 : f;
}

// Expects u in 0..1 and does not clamp. Slope and curvature are zero at both ends, so a blend
// weighted with it starts and stops without a kink; u = 0.5 gives 0.5.
float quintic(float u) noexcept
{
    return u * u * u * (u * (u * 6.0f - 15.0f) + 10.0f);
}

VectorMotionPoint lerp(const VectorMotionPoint& a, const VectorMotionPoint& b, float t) noexcept
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Each edge gets an equal share of the cycle whatever its length, and the modulo closes the
// outline back to corner 0. With four corners, p = 0.3 scales to 1.2, which is 0.2 of the way from
// corner 1 to corner 2. The min keeps k on the last edge if p reaches 1.
template <size_t N>
VectorMotionPoint polygonPoint(const VectorMotionPoint (&corners)[N], double p) noexcept
{
    const double scaled = static_cast<double>(N) * p;
    const int k = std::min(static_cast<int>(std::floor(scaled)), static_cast<int>(N) - 1);
    return lerp(corners[k], corners[(k + 1) % static_cast<int>(N)], static_cast<float>(scaled - k));
}

// Quarter notes per cycle by sync index.
double syncIndexQuarterNotes(std::uint32_t index) noexcept
{
    static constexpr double table[] = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0};
    // An index past the table falls back to 4 quarter notes, the same length as index 2.
    return index <= 8 ? table[index] : 4.0;
}
} // namespace

// Atom figure: an ellipse (semi-axes 1 and 0.215) traced nine times while the
// ellipse itself turns once, point k at angle a = 2 pi k / 1024:
//   rotate(a) * (cos 9a, 0.215 sin 9a).
// Nine orbits at 40 degree spacing; closed (point 1024 would be point 0),
// never farther than 1 from the centre, starting at (1, 0).
const std::array<VectorMotionPoint, atomMotionPathSize>& atomMotionPath() noexcept
{
    // The first caller builds the table and concurrent first callers wait for it; later calls only
    // read it.
    static const std::array<VectorMotionPoint, atomMotionPathSize> table = [] {
        countTableBuild();
        std::array<VectorMotionPoint, atomMotionPathSize> t {};
        for (int k = 0; k < atomMotionPathSize; ++k)
        {
            const double a = twoPi * k / atomMotionPathSize;
            const double ex = std::cos(9.0 * a);
            const double ey = 0.215 * std::sin(9.0 * a);
            t[static_cast<size_t>(k)] = {static_cast<float>(std::cos(a) * ex - std::sin(a) * ey),
                                         static_cast<float>(std::sin(a) * ex + std::cos(a) * ey)};
        }
        return t;
    }();
    return table;
}

// Stateless: wraps the phase itself, so negative phases and phases above 1 are fine, and a
// non-finite phase counts as 0. The random and recorded shapes depend on state kept in
// VectorMotion, so here they give (0, 0).
VectorMotionPoint vectorMotionShapePoint(VectorMotionShape shape, double phase) noexcept
{
    const double p = std::isfinite(phase) ? frac(phase) : 0.0;
    const double a = twoPi * p;
    auto point = [](double x, double y) { return VectorMotionPoint {static_cast<float>(x), static_cast<float>(y)}; };
    switch (shape)
    {
        case VectorMotionShape::orbit:
            return point(std::cos(a), std::sin(a));
        case VectorMotionShape::figure8:
            return point(std::sin(a), std::sin(2.0 * a));
        case VectorMotionShape::diamond:
            // Two triangle waves a quarter cycle apart, so |x| + |y| stays 1. Phase 0 gives (-1,
            // 0), 0.25 gives (0, 1), 0.5 gives (1, 0) and 0.75 gives (0, -1).
            return point(1.0 - 4.0 * std::fabs(p - 0.5), 1.0 - 4.0 * std::fabs(frac(p + 0.25) - 0.5));
        case VectorMotionShape::square:
        {
            static constexpr VectorMotionPoint corners[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
            return polygonPoint(corners, p);
        }
        case VectorMotionShape::triangle:
        {
            static constexpr VectorMotionPoint corners[] = {{0.0f, 1.0f}, {-0.95f, -0.8f}, {0.95f, -0.8f}};
            return polygonPoint(corners, p);
        }
        case VectorMotionShape::horizontal:
            return point(std::cos(a), 0.0);
        case VectorMotionShape::vertical:
            return point(0.0, std::cos(a));
        case VectorMotionShape::doubleOrbit:
            // The weights 0.65 and 0.35 add up to 1, which keeps both coordinates within -1..1.
            return point(0.65 * std::cos(a) + 0.35 * std::cos(3.0 * a), 0.65 * std::sin(a) - 0.35 * std::sin(3.0 * a));
        case VectorMotionShape::butterfly:
            return point(std::sin(2.0 * a), std::cos(3.0 * a));
        case VectorMotionShape::rose:
            return point(std::cos(a) * std::cos(3.0 * a), std::sin(a) * std::cos(3.0 * a));
        case VectorMotionShape::zigzag:
        {
            // Five strokes run left to right; the sixth edge, the last sixth of the cycle, leads
            // from (1, 1) straight back to (-1, -1).
            static constexpr VectorMotionPoint corners[] = {{-1.0f, -1.0f}, {-0.65f, 1.0f}, {-0.2f, -1.0f},
                                                            {0.2f, 1.0f},   {0.65f, -1.0f}, {1.0f, 1.0f}};
            return polygonPoint(corners, p);
        }
        case VectorMotionShape::atom:
        {
            const auto& table = atomMotionPath();
            // Linear interpolation between neighbouring table points, wrapping from the last one
            // to point 0.
            const double scaled = atomMotionPathSize * p;
            const int k = std::min(static_cast<int>(std::floor(scaled)), atomMotionPathSize - 1);
            return lerp(table[static_cast<size_t>(k)], table[static_cast<size_t>((k + 1) % atomMotionPathSize)],
                        static_cast<float>(scaled - k));
        }
        case VectorMotionShape::randomSmooth:
        case VectorMotionShape::recorded:
            break;
    }
    return {};
}

// ---------------------------------------------------------------- set-up

VectorMotion::VectorMotion() noexcept
{
    (void) atomMotionPath(); // built here, not in the first block of the atom figure
    params.enabled = false;
    params.shape = VectorMotionShape::orbit;
    params.tempoSync = 0;
    params.syncIndex = 2;
    params.retrigger = 0;
    params.reverse = 0;
    params.rateHz = 0.2f;
    params.depthX = 1.0f;
    params.depthY = 1.0f;
    params.phaseOffset = 0.0f;
    params.playing = false;
    params.returnFraction = 0.2f;
    params.holdPosition = false;
    params.holdX = 0.0f;
    params.holdY = 0.0f;
    params.playbackMode = 0;
    params.restartSerial = 0;
    params.seekSerial = 0;
    params.seekPosition = 0.0f;
    params.amount = 1.0f;
    params.cropStart = 0.0f;
    params.cropEnd = 1.0f;
    params.quantizeSteps = false;
    params.removePauses = false;
    params.steps = 8;
    params.boundaryMode = 0;
}

void VectorMotion::prepare(double newSampleRate) noexcept
{
    // The lower bound of 1 keeps every later division by the sample rate finite.
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 1.0, 768000.0) : 44100.0;
    reset();
}

// Clears the playback state but keeps the parameters, the processed path and the tempo. Fields
// left alone here, such as playPhase, heldPoint and crossfadeFrom, are written before they are
// next read. The amount jumps to its target without a ramp, and the fixed random state makes the
// target sequence repeat after each reset.
void VectorMotion::reset() noexcept
{
    phase = 0.0;
    output = {};
    recordedReady = false;
    previousPlaying = false;
    previousHold = false;
    previousEnabled = false;
    previousPathSerial = 0;
    currentPoint = {};
    glideFrom = {};
    glideProgress = 1.0f;
    playPosition = 0.0f;
    lastRestartSerial = 0;
    lastSeekSerial = 0;
    crossfadeProgress = 1.0f;
    restartRequested = false;
    observed = false;
    smoothedAmount = params.amount;
    randomState = 0x5d1f2dc7u;
    randomFrom = {};
    randomTo = {-0.9477327f, -0.2724861f};
}

void VectorMotion::setTempoBpm(double bpm) noexcept
{
    tempoBpm = std::isfinite(bpm) ? std::clamp(bpm, 20.0, 400.0) : 120.0;
}

// Sanitises the input, compares it with the old params, then stores it and rebuilds processedPath
// if something that shapes the path changed. The comparisons must come before the assignment to
// params, or no change would be seen.
void VectorMotion::setParameters(const VectorMotionParameters& in) noexcept
{
    // Clamp first, so the change tests below compare like with like.
    VectorMotionParameters p = in;
    p.rateHz = std::isfinite(in.rateHz) ? std::clamp(in.rateHz, 0.01f, 20.0f) : 0.2f;
    p.depthX = (std::isfinite(in.depthX) && in.depthX > 0.0f) ? std::min(in.depthX, 1.0f) : 0.0f;
    p.depthY = (std::isfinite(in.depthY) && in.depthY > 0.0f) ? std::min(in.depthY, 1.0f) : 0.0f;
    p.phaseOffset = std::isfinite(in.phaseOffset) ? static_cast<float>(frac(in.phaseOffset)) : 0.0f;
    // frac works in double, and the cast to float can round up to 1: an offset of -1e-9 becomes
    // 0.999999999 and then 1.0f. The offset has to stay below 1.
    if (p.phaseOffset >= 1.0f)
        p.phaseOffset = 0.0f;
    p.returnFraction = std::isfinite(in.returnFraction) ? std::clamp(in.returnFraction, 0.0f, 0.5f) : 0.2f;
    p.seekPosition = (std::isfinite(in.seekPosition) && in.seekPosition > 0.0f) ? std::min(in.seekPosition, 1.0f) : 0.0f;
    p.amount = std::isfinite(in.amount) ? std::clamp(in.amount, 0.0f, 1.0f) : 1.0f;
    p.cropEnd = std::isfinite(in.cropEnd) ? std::clamp(in.cropEnd, 0.01f, 1.0f) : 1.0f;
    // Needs the final cropEnd, so it comes after it. At least 0.01 of the path remains: with
    // cropEnd 0.5, a cropStart of 0.8 becomes 0.49. As cropEnd is at least 0.01, the upper bound
    // does not fall below 0.
    p.cropStart = std::isfinite(in.cropStart) ? std::clamp(in.cropStart, 0.0f, p.cropEnd - 0.01f) : 0.0f;
    p.steps = std::clamp(in.steps, 2, 64);

    const bool cropChanged = p.cropStart != params.cropStart || p.cropEnd != params.cropEnd;
    const bool toolsChanged = !(p.tools == params.tools);
    // Reverse and playback mode change how the path is read, not the processed path, so they start
    // a crossfade without a rebuild. A new path, by contrast, rebuilds without a crossfade;
    // processRecorded handles it through its revision.
    const bool crossfade = cropChanged || p.removePauses != params.removePauses || toolsChanged
                        || p.reverse != params.reverse || p.playbackMode != params.playbackMode;
    // The path comparison may walk all points, so it stands last and is skipped once a cheaper
    // test is true.
    const bool rebuild = cropChanged || p.removePauses != params.removePauses || p.quantizeSteps != params.quantizeSteps
                      || p.steps != params.steps || toolsChanged || !(p.path == params.path);

    // Until processRecorded has set itself up, currentPoint holds nothing worth fading from.
    if (crossfade && recordedReady)
    {
        crossfadeFrom = currentPoint;
        crossfadeProgress = 0.0f;
        // Set here as well as after a rebuild, so that a stopped or finished playback re-evaluates
        // its point after a change of reverse or mode.
        pathChanged = true;
    }
    if (p.playbackMode != params.playbackMode)
        output.finished = false;

    params = p;

    if (rebuild)
    {
        VectorPathTools tools = params.tools;
        // Only the local copy loses its smoothing. Changing params.tools would make the next call
        // with the same input look like a tools change.
        if (params.quantizeSteps)
            tools.smooth = 0.0f;
        // Transforms the whole path before cropping, so smoothing works on the full drawing and
        // not just on the cropped part.
        processedPath = params.path.transformed(tools).cropped(params.cropStart, params.cropEnd, params.quantizeSteps);
        pathTimeScale = 1.0f;
        if (params.removePauses && processedPath.isValid())
        {
            const float oldSeconds = processedPath.cycleSeconds;
            processedPath = processedPath.withoutPauses(params.quantizeSteps);
            // Keeps the drawn speed once pauses are gone: if cycleSeconds falls from 4 to 3, the
            // cycle rate is multiplied by 4/3. cyclesPerSecond applies this factor to the recorded
            // shape only.
            const float ratio = oldSeconds / std::max(processedPath.cycleSeconds, 0.01f);
            pathTimeScale = std::isfinite(ratio) ? std::clamp(ratio, 0.001f, 3000.0f) : 1.0f;
        }
        pathChanged = true;
    }

    // Before the first processed sample there is no output to protect from a click, so the amount
    // is taken at once instead of ramped.
    if (!observed)
        smoothedAmount = params.amount;
}

// Acts only when retrigger is 1. The random shape starts again from the centre towards a freshly
// drawn target. The recorded shape only leaves a request, which the next processRecorded call uses
// or drops; before its set-up no request is needed, as playback starts from the beginning anyway.
void VectorMotion::noteOn() noexcept
{
    if (params.retrigger != 1)
        return;
    phase = 0.0;
    if (params.shape == VectorMotionShape::randomSmooth)
    {
        randomFrom = {};
        advanceRandomTarget();
    }
    else if (params.shape == VectorMotionShape::recorded && recordedReady)
    {
        restartRequested = true;
    }
}

// ---------------------------------------------------------------- per sample

float VectorMotion::nextAmount() noexcept
{
    // Linear ramp that crosses the full 0..1 range in 5 ms. At 48 kHz the step is 1/240, so a
    // change of 0.5 takes 120 samples. The clamp makes the last step just the remaining
    // difference.
    const float maxStep = static_cast<float>(1.0 / (0.005 * sampleRate));
    const float diff = params.amount - smoothedAmount;
    smoothedAmount += std::clamp(diff, -maxStep, maxStep);
    observed = true;
    return smoothedAmount;
}

float VectorMotion::nextRandomUnit() noexcept
{
    // Linear congruential generator; the unsigned arithmetic wraps modulo 2^32 by definition.
    randomState = randomState * 1664525u + 1013904223u;
    // Uses the upper 24 bits, which a float holds exactly, so the result lies in 0..1 and cannot
    // round up to 1.
    return static_cast<float>(static_cast<double>(randomState >> 8) * (1.0 / 16777216.0));
}

// Consumes two random numbers per target, x first, each mapped to -1 up to but not including 1.
void VectorMotion::advanceRandomTarget() noexcept
{
    const float u1 = nextRandomUnit();
    const float u2 = nextRandomUnit();
    randomTo = {2.0f * u1 - 1.0f, 2.0f * u2 - 1.0f};
}

float VectorMotion::smoothstep(float u) noexcept
{
    u = std::clamp(u, 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

double VectorMotion::quarterNotesPerCycle() const noexcept
{
    return syncIndexQuarterNotes(params.syncIndex);
}

double VectorMotion::cyclesPerSecond() const noexcept
{
    // Tempo 120 with sync index 2 gives 2 beats per second over 4 quarter notes, which is 0.5
    // cycles per second.
    double rate = params.tempoSync != 0 ? (tempoBpm / 60.0) / quarterNotesPerCycle() : static_cast<double>(params.rateHz);
    if (params.shape == VectorMotionShape::recorded)
        rate *= pathTimeScale;
    return rate;
}

VectorMotion::Output VectorMotion::processSample() noexcept
{
    nextAmount();
    if (params.shape == VectorMotionShape::recorded)
        return processRecorded();
    // Makes processRecorded set itself up afresh when the recorded shape is selected again.
    recordedReady = false;
    return processShape();
}

// Advances n samples and returns only the last output. A count below 1 advances nothing and
// returns the previous output. The shortcut for disabled shapes must leave the same state as n
// calls of processSample; the recorded shape is excluded because its glides, seeks and edge tests
// run per sample even while disabled.
VectorMotion::Output VectorMotion::processSamples(int n) noexcept
{
    if (n < 1)
        return output;
    if (params.enabled || params.shape == VectorMotionShape::recorded)
    {
        for (int i = 0; i < n; ++i)
            processSample();
        return output;
    }
    // Off: the outputs are 0, only the amount, the phase and the random
    // targets move; the phase of the last sample is what telemetry reads.
    const bool random = params.shape == VectorMotionShape::randomSmooth;
    const double direction = (!random && params.reverse == 1) ? -1.0 : 1.0;
    const double increment = direction * cyclesPerSecond() / sampleRate;
    // Once the amount has reached its target, one more step leaves it fixed
    // bit for bit (a -0 turns +0), so the rest of the steps are skipped.
    int amountSteps = n;
    while (amountSteps > 0)
    {
        nextAmount();
        --amountSteps;
        if (smoothedAmount == params.amount)
        {
            if (amountSteps > 0)
            {
                nextAmount();
                --amountSteps;
            }
            break;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        // Added step by step rather than as n * increment, so rounding matches processShape and
        // every wrap draws its own random target.
        phase += increment;
        if (phase >= 1.0 || phase < 0.0)
        {
            phase = frac(phase);
            if (random)
            {
                randomFrom = randomTo;
                advanceRandomTarget();
            }
        }
    }
    recordedReady = false;
    output.phase = static_cast<float>(random ? phase : frac(phase + params.phaseOffset));
    output.x = 0.0f;
    output.y = 0.0f;
    return output;
}

VectorMotion::Output VectorMotion::processShape() noexcept
{
    const bool random = params.shape == VectorMotionShape::randomSmooth;
    const double direction = (!random && params.reverse == 1) ? -1.0 : 1.0;
    // The phase moves before the point is evaluated, so the first sample after a reset already
    // lies one increment into the cycle. Reverse runs the phase backwards but has no effect on the
    // random shape.
    phase += direction * cyclesPerSecond() / sampleRate;
    const bool wrapped = phase >= 1.0 || phase < 0.0;
    if (wrapped)
        phase = frac(phase);

    VectorMotionPoint xy;
    if (random)
    {
        if (wrapped)
        {
            // The old target becomes the new start, which keeps the random motion continuous
            // across the wrap.
            randomFrom = randomTo;
            advanceRandomTarget();
        }
        double u = phase;
        // Holds the start of each step: with 8 steps, 0.3 becomes floor(2.4) / 8 = 0.25. The
        // reported phase stays unquantised.
        if (params.quantizeSteps)
            u = std::floor(u * params.steps) / params.steps;
        xy = lerp(randomFrom, randomTo, smoothstep(static_cast<float>(u)));
        output.phase = static_cast<float>(phase);
    }
    else
    {
        const double p = frac(phase + params.phaseOffset);
        const double q = params.quantizeSteps ? std::floor(p * params.steps) / params.steps : p;
        xy = vectorMotionShapePoint(params.shape, q);
        output.phase = static_cast<float>(p);
    }
    if (params.enabled)
    {
        // Shape points lie within -1..1, so full depth and amount give outputs within -0.5..0.5.
        const float scale = 0.5f * smoothedAmount;
        output.x = xy.x * params.depthX * scale;
        output.y = xy.y * params.depthY * scale;
    }
    else
    {
        output.x = 0.0f;
        output.y = 0.0f;
    }
    return output;
}

// Turns a cycle position into a path point without touching any state, so set-up, seeks, glides
// and stopped playback can all ask for a point at will.
VectorMotionPoint VectorMotion::evaluate(double q) const noexcept
{
    const bool reverse = params.reverse == 1;
    const auto& path = processedPath;
    switch (params.playbackMode)
    {
        case 1:
        {
            // Mode 1 runs forth and back: positions 0.25 and 0.75 both give the middle of the
            // stroke, and 0.5 gives its end.
            const double f = frac(q);
            const double s = f <= 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
            return path.stroke(static_cast<float>(s), reverse, params.quantizeSteps, params.steps);
        }
        case 2:
            // Clamped rather than wrapped, so position 1 stays at the end of the path and does not
            // jump to its start.
            return path.stroke(static_cast<float>(std::clamp(q, 0.0, 1.0)), reverse, params.quantizeSteps, params.steps);
        default:
            // Quantised looping steps over the stroke alone and has no smooth return section.
            if (params.quantizeSteps)
                return path.stroke(static_cast<float>(frac(q)), reverse, true, params.steps);
            return path.cycle(static_cast<float>(q), params.returnFraction, reverse);
    }
}

// The cycle position where the path itself ends. A plain loop with a return fraction of 0.2 ends
// at 0.8, since the return fills the rest.
double VectorMotion::pathEndPosition() const noexcept
{
    if (params.playbackMode == 1)
        return 0.5;
    if (params.playbackMode == 2 || params.quantizeSteps)
        return 1.0;
    return 1.0 - params.returnFraction;
}

// Works in a fixed order: set-up, then hold or seek and playback, then the crossfade over the
// result, and last the stored previous values. The changes of playing, hold, enabled and revision
// are found by comparison with the previous sample.
VectorMotion::Output VectorMotion::processRecorded() noexcept
{
    const bool reverse = params.reverse == 1;
    const bool hold = params.holdPosition;
    const bool onceMode = params.playbackMode == 2;
    const double rate = cyclesPerSecond();
    const bool serialChanged = params.path.revision != previousPathSerial;
    const bool holdEnded = previousHold && !hold;

    if (!recordedReady)
    {
        if (params.playing)
        {
            // Placing the point at the start leaves the restart below no distance to glide, so a
            // first playback begins at once unless the motion was also just enabled.
            currentPoint = evaluate(params.phaseOffset);
            playPosition = params.phaseOffset;
        }
        else
        {
            currentPoint = processedPath.stroke(1.0f, reverse, false, 8);
            playPosition = static_cast<float>(pathEndPosition());
        }
        playPhase = 0.0;
        glideProgress = 1.0f;
        recordedReady = true;
    }

    if (hold)
    {
        // Remembers the point from before the hold once, for the return to it when the hold ends
        // while playback is stopped.
        if (!previousHold)
            heldPoint = currentPoint;
        const float hx = finiteOr(params.holdX, 0.0f);
        const float hy = finiteOr(params.holdY, 0.0f);
        currentPoint = {std::clamp(hx, -2.0f, 2.0f), std::clamp(hy, -2.0f, 2.0f)};
        playPhase = 0.0;
        glideProgress = 1.0f;
    }
    else
    {
        // Seeks are read only outside a hold; one that arrives during a hold stays pending, as
        // lastSeekSerial is not updated until then.
        if (params.seekSerial != lastSeekSerial)
        {
            playPosition = params.seekPosition;
            currentPoint = evaluate(params.seekPosition);
            // Chosen so that phaseOffset + playPhase equals the seek position.
            playPhase = static_cast<double>(params.seekPosition) - params.phaseOffset;
            // With offset 0.25 and a seek to 0.1, playPhase is -0.15. A loop may wrap it to 0.85,
            // since q = 1.1 wraps back to 0.1. In once mode that q would count as past the end and
            // finish playback, so the negative value is kept.
            if (!onceMode)
                playPhase = frac(playPhase);
            glideProgress = 1.0f;
            lastSeekSerial = params.seekSerial;
        }

        // While a crossfade runs, currentPoint holds the blended value of the last sample. The
        // branches below that would otherwise keep it must evaluate it anew, or the blend would
        // feed on its own result.
        const bool crossfading = crossfadeProgress < 1.0f;
        if (!params.playing || !processedPath.isValid())
        {
            // A new path that arrives while stopped shows its end point. This takes precedence
            // over the return from a hold.
            if (serialChanged)
            {
                currentPoint = processedPath.stroke(1.0f, reverse, false, 8);
                playPosition = static_cast<float>(pathEndPosition());
                output.finished = false;
            }
            else if (holdEnded)
            {
                currentPoint = heldPoint;
            }
            else if (pathChanged || crossfading)
            {
                currentPoint = evaluate(playPosition);
            }
        }
        else
        {
            const bool justEnabled = params.enabled && !previousEnabled;
            const bool restart = params.restartSerial != lastRestartSerial || restartRequested;
            if ((params.playing && !previousPlaying) || serialChanged || holdEnded || restart || justEnabled)
            {
                // While disabled the outputs were 0, so enabling glides from the centre. The other
                // causes glide from the current point, which after a hold is the held position.
                glideFrom = justEnabled ? VectorMotionPoint {} : currentPoint;
                const VectorMotionPoint start = evaluate(params.phaseOffset);
                const float distance = std::fabs(glideFrom.x - start.x) + std::fabs(glideFrom.y - start.y);
                // Without a return fraction, with quantised steps or with no real distance to
                // cover, playback jumps straight to the start.
                glideProgress = (!params.quantizeSteps && params.returnFraction > 0.0f && distance > 1.0e-7f) ? 0.0f : 1.0f;
                playPhase = 0.0;
                output.finished = false;
                glideStartPhase = params.phaseOffset;
                lastRestartSerial = params.restartSerial;
            }

            if (glideProgress < 1.0f && !params.quantizeSteps && !output.finished && params.returnFraction > 0.0f)
            {
                const float w = quintic(glideProgress);
                // Evaluated anew for each sample, so the glide still meets the path when crop,
                // tools or direction change on the way.
                const VectorMotionPoint target = evaluate(glideStartPhase);
                currentPoint = lerp(glideFrom, target, w);
                playPosition = glideStartPhase;
                // The glide takes the returnFraction part of one cycle, as long as the loop's own
                // return: at 0.5 cycles per second and a fraction of 0.2 it lasts 0.4 seconds.
                // playPhase stands still meanwhile.
                const double step = rate / (sampleRate * params.returnFraction);
                glideProgress = static_cast<float>(std::min(static_cast<double>(glideProgress) + step, 1.0));
            }
            else if (output.finished)
            {
                if (pathChanged || crossfading)
                    currentPoint = evaluate(playPosition);
            }
            else
            {
                const double q = params.phaseOffset + playPhase;
                if (onceMode)
                {
                    // Once mode plays from the offset to the end without wrapping, so an offset of
                    // 0.25 plays the remaining 0.75. The end point is output in the same sample
                    // that sets finished.
                    playPosition = static_cast<float>(std::clamp(q, 0.0, 1.0));
                    currentPoint = processedPath.stroke(playPosition, reverse, params.quantizeSteps, params.steps);
                    if (q >= 1.0)
                        output.finished = true;
                    else
                        playPhase += rate / sampleRate;
                }
                else
                {
                    playPosition = static_cast<float>(frac(q));
                    currentPoint = evaluate(playPosition);
                    playPhase = frac(playPhase + rate / sampleRate);
                }
            }
        }
    }

    // Fades over 5 ms, 240 samples at 48 kHz, from the point saved by setParameters to the live
    // one. A hold or quantised steps suspend the fade without advancing it.
    if (crossfadeProgress < 1.0f && !hold && !params.quantizeSteps)
    {
        currentPoint = lerp(crossfadeFrom, currentPoint, quintic(crossfadeProgress));
        crossfadeProgress = std::min(crossfadeProgress + static_cast<float>(1.0 / (0.005 * sampleRate)), 1.0f);
    }

    // Updated only after all the tests above, and also while disabled, so each change is seen for
    // exactly one sample.
    previousPlaying = params.playing;
    previousHold = hold;
    previousEnabled = params.enabled;
    previousPathSerial = params.path.revision;
    pathChanged = false;
    restartRequested = false;

    if (params.enabled)
    {
        output.x = currentPoint.x * params.depthX * smoothedAmount;
        output.y = currentPoint.y * params.depthY * smoothedAmount;
    }
    else
    {
        output.x = 0.0f;
        output.y = 0.0f;
    }
    output.phase = playPosition;
    return output;
}

// ---------------------------------------------------------------- mixer

std::array<float, 4> VectorMixer::calculate(float x, float y, float depth) noexcept
{
    // Non-finite coordinates or depth count as 0, which also keeps the square roots below free of
    // negative input.
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    x = unit(x);
    y = unit(y);
    depth = unit(depth);
    // Bilinear corner weights that add up to 1, in the order (0, 1), (1, 1), (0, 0), (1, 0) of x
    // and y. Their square roots keep the summed squares of the gains at 1 for full depth.
    const float w[4] = {y * (1.0f - x), x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y)};
    std::array<float, 4> gains {};
    for (int i = 0; i < 4; ++i)
        gains[static_cast<size_t>(i)] = 1.0f + depth * (std::sqrt(w[i]) - 1.0f);
    return gains;
}
} // namespace tembra
