// Pitch and harmony (FX type 16). Controls: 0 SHIFT / STEPS st, 1 VOICES,
// 2 DETUNE ct, 3 WINDOW ms, 4 ROOT, 5 SCALE, 6 FEEDBACK %. Modes: Pitch Shift,
// Chromatic Harmony, Diatonic Harmony, Octaver (voices at the interval or
// stacked multiples, scale degrees from the tracked input note, or fixed
// octaves, panned across the field), Micro Detune and Doubler (two detuned
// heads, one per channel, with tone, low cut, feedback, balance and width;
// neutral Micro Detune passes the input bit for bit), Crystal Echo (reverse
// pitch cloud, optional extra voices and a plate reverb).
//
// Every shift is one delay-line pitch shifter on the slot's history: two
// sin^2-crossfaded heads (four with the quality switch) sweep a window behind
// the write position; reading faster than real time (ratio above 1.02) goes
// through the shared band-limited kernels so a raised pitch does not alias.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxPitchKernel.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Shifts pitch by sweeping read heads through the slot's history and crossfading them where they
// jump. harmony runs per sample and hands the detune and crystal modes to their own methods; the
// other modes pick an interval per voice, which for the diatonic mode comes from trackPitch
// through harmonyInterval. pitch only reads headPhase, and advanceHead moves it, so both channels
// of a voice are read before the head advances. HarmonyState keeps the phases, tracker, filters
// and cloud between samples.
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

enum HarmonyMode
{
    pitchShift = 0,
    chromaticHarmony = 1,
    diatonicHarmony = 2,
    octaver = 3,
    microDetune = 4,
    doubler = 5,
    crystalEchoMode = 6
};

// Semitones above the root, ascending. The two padding zeros of the last row are not read, because
// harmonyInterval counts five notes for that scale.
constexpr int scaleDegrees[6][7] = {
    {0, 2, 4, 5, 7, 9, 11}, // Major
    {0, 2, 3, 5, 7, 8, 10}, // Natural Minor
    {0, 2, 3, 5, 7, 8, 11}, // Harmonic Minor
    {0, 2, 3, 5, 7, 9, 10}, // Dorian
    {0, 2, 4, 5, 7, 9, 10}, // Mixolydian
    {0, 2, 4, 7, 9, 0, 0},  // Major Pentatonic (five notes)
};

// Weights half a cycle apart add up to 1, since sin^2 + cos^2 = 1, so two heads crossfade at
// constant gain. The weight is zero at phase 0, where the delay jumps.
inline float sinSquared(double phase) noexcept
{
    const auto s = static_cast<float>(std::sin(pi * phase));
    return s * s;
}

// Halves away from zero, as std::round does.
inline int roundToInt(float x) noexcept
{
    return static_cast<int>(std::round(x));
}
} // namespace

// ---- state

void HarmonyState::prepare(double sampleRate)
{
    // Brings the tracker to about 6 kHz: 48000 Hz gives 8, 44100 Hz gives 7 and so 6300 Hz.
    decimation = std::max(1, static_cast<int>(std::floor(sampleRate / 6000.0)));
    cloud.prepare(sampleRate);
    // The reverb starts from the default record of type 14; only the entries set below and the
    // decay, written by crystalEcho, differ from it.
    const ExpandedFxParameters space = expandedFxDefaults(14);
    reverbControls = space.controls;
    reverbDetails = space.details;
    reverbControls[1] = 65.0f; // SIZE
    reverbControls[5] = 0.0f;  // PREDELAY
    reset(false);
}

// Clears the tracker, filters, phases and cloud. With detunePhases the four heads start at
// scattered points, so voices do not jump together; otherwise they all start at 0. The tracked
// note falls back to 57 (220 Hz), which harmonyInterval uses until a pitch is found.
void HarmonyState::reset(bool detunePhases) noexcept
{
    trackerRing.fill(0.0f);
    trackerWrite = 0;
    trackerCount = 0;
    trackedNote = 57.0f;
    filter = {};
    motionPhase = 0.0;
    if (detunePhases)
        headPhase = {0.07, 0.37, 0.61, 0.83};
    else
        headPhase = {};
    cloud.reset();
}

// ---- the shifter

float ExpandedFx::pitch(int channel, int voice, float semitones, float windowMs, float delayMs) const noexcept
{
    const double fs = sampleRate;
    const double ratio = std::exp2(static_cast<double>(semitones) / 12.0);
    const double v = harmonyState.headPhase[static_cast<std::size_t>(voice & 3)];
    // At least 32 samples, so a tiny WINDOW cannot collapse the sweep.
    const double window = std::max(static_cast<double>(windowMs) * fs / 1000.0, 32.0);
    const double extra = static_cast<double>(delayMs) * fs / 1000.0;
    const FxHistoryView h = historyView();
    const float* line = channel == 0 ? h.left : h.right;
    // 1.02 is about 0.34 semitones; smaller and downward shifts use the plain history read.
    const bool kernel = ratio > 1.02;
    const auto& set = FxPitchKernel::table()[static_cast<std::size_t>(FxPitchKernel::setForRatio(ratio))];

    const auto head = [&](double delay) noexcept -> float {
        if (!kernel)
            return h.read(channel, delay);
        // Converting a non-finite value to int is undefined, so it is caught before the casts
        // below.
        if (!std::isfinite(delay))
            return 0.0f;
        const double k = std::ceil(delay);
        // The fraction picks one of 64 kernel rows: delay 100.25 gives k = 101, a fraction of 0.75
        // and row 48. The taps then run from delay 108 towards newer samples.
        const int row = std::clamp(static_cast<int>((k - delay) * 64.0), 0, 63);
        const auto& c = set[static_cast<std::size_t>(row)];
        const int base = static_cast<int>(k) + 7;
        float sum = 0.0f;
        for (int t = 0; t < FxPitchKernel::taps; ++t)
            sum += c[static_cast<std::size_t>(t)] * h.at(line, base - t);
        return sum;
    };

    if (!parameters.quality)
    {
        // Keeps the sweep off the write position; the kernel gets more distance because its taps
        // spread around the delay.
        const double offset = kernel ? 12.0 : 4.0;
        const double v2 = wrapFxPhase(v + 0.5);
        return sinSquared(v) * head(v * window + offset + extra) + sinSquared(v2) * head(v2 * window + offset + extra);
    }
    float out = 0.0f;
    for (int j = 0; j < 4; ++j)
    {
        const double phase = wrapFxPhase(v + 0.25 * j);
        // Four sin^2 weights a quarter cycle apart sum to 2, hence the factor 0.5.
        out += 0.5f * sinSquared(phase) * head(phase * window + 12.0 + extra);
    }
    return out;
}

// Moves one voice's head by a sample, and must run once per voice, not once per channel. The delay
// has to change by 1 - ratio per sample: an octave up over 50 ms at 48 kHz lowers the phase by 1 /
// 2400, so it wraps every 2400 samples. Downward shifts raise it.
void ExpandedFx::advanceHead(int voice, float semitones, float windowMs) noexcept
{
    double& phase = harmonyState.headPhase[static_cast<std::size_t>(voice & 3)];
    const double ratio = std::exp2(static_cast<double>(semitones) / 12.0);
    phase = wrapFxPhase(phase + (1.0 - ratio) / (static_cast<double>(windowMs) * sampleRate / 1000.0));
}

// ---- tracker and scale

void ExpandedFx::trackPitch(float monoInput) noexcept
{
    HarmonyState& s = harmonyState;
    if (sampleCounter % static_cast<std::uint64_t>(s.decimation) != 0)
        return;
    s.trackerRing[static_cast<std::size_t>(s.trackerWrite)] = monoInput;
    s.trackerWrite = (s.trackerWrite + 1) & 255;
    const std::int32_t before = s.trackerCount;
    s.trackerCount = s.trackerCount + 1;
    if (s.trackerCount >= (1 << 30))
        s.trackerCount -= 1 << 29; // stays full and keeps its place in the 64-sample cycle
    // The first analysis waits for 256 stored samples, then one runs every 64, about 10.7 ms at 6
    // kHz.
    if (before < 255 || s.trackerCount % 64 != 0)
        return;

    const double r = sampleRate / s.decimation;
    // Lags stop at 150 because the correlation looks back up to 99 + 150 = 249 samples in a ring
    // of 256.
    const int longest = std::min(static_cast<int>(std::floor(r / 40.0)), 150);
    if (longest < 3)
        return;
    const int newest = (s.trackerWrite + 255) & 255;
    const auto x = [&](int back) noexcept { return static_cast<double>(s.trackerRing[static_cast<std::size_t>((newest - back) & 255)]); };
    const auto correlation = [&](int lag) noexcept {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int n = 0; n < 100; ++n)
        {
            const double a = x(n), b = x(n + lag);
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        // The floor avoids dividing by zero; silence then scores 0 and the last note stays.
        return xy / std::sqrt(std::max(xx * yy, 1e-16));
    };
    double previous = 0.0; // lag 2 counts as 0
    double current = correlation(3);
    for (int p = 3; p < longest; ++p)
    {
        const double next = correlation(p + 1);
        // Takes the first strong peak from the shortest lag up, as multiples of the period also
        // correlate well.
        if (current > 0.85 && current > previous && current >= next)
        {
            // Converts the lag to a fractional note number: at r = 6000 a lag of 30 is 200 Hz,
            // about 55.35.
            s.trackedNote = static_cast<float>(69.0 + 12.0 * std::log2(r / (440.0 * p)));
            return;
        }
        previous = current;
        current = next;
    }
}

// Snaps the tracked note to the nearest scale note, moves by whole scale steps and returns the
// distance in semitones, with the scale size second. With root 0, major, note 57 and two steps,
// degree 33 becomes 35, which is note 60, so voice 0 shifts by 3.
std::array<float, 2> ExpandedFx::harmonyInterval(int voice) const noexcept
{
    const int scale = std::clamp(roundToInt(controls[5]), 0, 5);
    const int n = scale == 5 ? 5 : 7;
    const int* deg = scaleDegrees[scale];
    const int root = roundToInt(controls[4]);
    const int c = roundToInt(harmonyState.trackedNote);
    int best = 1000, bestNote = 0, bestDegree = 0;
    for (int o = -2; o <= 11; ++o)
        for (int k = 0; k < n; ++k)
        {
            const int note = root + 12 * o + deg[k];
            const int distance = std::abs(note - c);
            // The strict comparison lets the lower of two equally near notes win, as the notes are
            // visited in rising order.
            if (distance < best)
            {
                best = distance;
                bestNote = note;
                // Counting degrees across octaves lets the steps below pass an octave boundary.
                bestDegree = n * o + k;
            }
        }
    const int d = bestDegree + roundToInt(controls[0]) * (voice + 1);
    // Rounds down for negative degrees too, where plain division would round towards zero: d = -1
    // with n = 7 gives q = -1 and index 6.
    const int q = d >= 0 ? d / n : -((-d + n - 1) / n);
    const int target = root + deg[d - n * q] + 12 * q;
    return {static_cast<float>(target - bestNote), static_cast<float>(n)};
}

// ---- the type

void ExpandedFx::harmony(float& left, float& right) noexcept
{
    const int mode = parameters.mode;
    if (mode == microDetune || mode == doubler)
    {
        detune(left, right);
        return;
    }
    if (mode == crystalEchoMode)
    {
        crystalEcho(left, right);
        return;
    }

    const float window = controls[3];
    // The limit of 4 matches both the octaves table and the number of head phases.
    const int n = mode == pitchShift ? 1 : std::clamp(roundToInt(controls[1]), 1, 4);
    if (mode == diatonicHarmony)
        trackPitch(0.5f * (left + right));

    static constexpr float octaves[4] = {-12.0f, -24.0f, 12.0f, 24.0f};
    float outL = 0.0f, outR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float interval = controls[0];
        if (mode == chromaticHarmony)
            interval = controls[0] * static_cast<float>(i + 1);
        else if (mode == diatonicHarmony)
            interval = harmonyInterval(i)[0];
        else if (mode == octaver)
            interval = octaves[i];

        // An unshifted signal would still pick up the window's delay, so the input is left as it
        // is.
        if (mode == pitchShift && std::fabs(interval) < 1e-4f)
            return; // the dry pair
        const float l = pitch(0, i, interval, window, 0.0f);
        const float r = pitch(1, i, interval, window, 0.0f);
        advanceHead(i, interval, window);
        // Spreads the voices from -1 to 1: with four, voice 1 gets -1/3 and gains of about 1.17
        // left and 0.83 right. A single voice stays centred, which also avoids dividing by zero.
        const float m = n == 1 ? 0.0f : 2.0f * static_cast<float>(i) / static_cast<float>(n - 1) - 1.0f;
        outL += (1.0f - 0.5f * m) * l;
        outR += (1.0f + 0.5f * m) * r;
    }
    left = outL / static_cast<float>(n);
    right = outR / static_cast<float>(n);
}

void ExpandedFx::detune(float& left, float& right) noexcept
{
    HarmonyState& s = harmonyState;
    const int mode = parameters.mode;
    const auto& d = details;
    const float detuneCents = controls[2], window = controls[3];
    const float offsetA = d[12], offsetB = d[13], tone = d[14], motionDepth = d[15], motionRate = d[16];
    const float delayA = d[17], delayB = d[18], lowCut = d[19], balance = d[4], width = d[11];

    // With every setting neutral, returning here skips the filters and the feedback write as well,
    // so the samples stay untouched.
    if (mode == microDetune && detuneCents < 1e-5f
        && std::fabs(offsetA) + std::fabs(offsetB) + motionDepth + delayA + delayB < 1e-5f && tone >= 13999.0f
        && lowCut <= 20.001f && std::fabs(balance - 50.0f) < 1e-4f && width >= 99.999f)
        return;

    const double fs = sampleRate;
    // The filter coefficients need an exponential each, so they are refreshed every 32 samples
    // rather than on each one.
    if (sampleCounter % 32 == 0)
    {
        s.toneCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, static_cast<double>(tone)) / fs));
        s.lowCutCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * lowCut / fs));
    }

    const double phi = s.motionPhase;
    // Cents become semitones. Channel A goes down and B up by DETUNE, and the second sine has its
    // own rate and offset so the two do not move in parallel.
    const float shifts[2] = {
        (offsetA - detuneCents + motionDepth * static_cast<float>(std::sin(twoPi * phi))) / 100.0f,
        (detuneCents + offsetB + motionDepth * static_cast<float>(std::sin(0.731 * twoPi * phi + 1.937))) / 100.0f};
    const float delays[2] = {delayA, delayB};
    const float dry[2] = {left, right};
    float voice[2];
    for (int c = 0; c < 2; ++c)
    {
        const float a = shifts[c];
        float v;
        // Without a shift the crossfaded heads would add two delayed copies, so a single read or
        // the dry input is used.
        if (std::fabs(a) < 1e-4f)
        {
            v = delays[c] >= 1e-4f ? read(c, delays[c] * fs / 1000.0) : dry[c];
        }
        else
        {
            v = pitch(c, c, a, window, delays[c]);
            // Fades from dry to shifted over the first 2 cents, so a shift passing through zero
            // does not jump; 1 cent gives half of each.
            if (mode == microDetune && delays[c] < 1e-4f)
                v = dry[c] + (v - dry[c]) * std::min(std::fabs(a) / 0.02f, 1.0f);
        }
        if (mode == doubler)
            v = 0.75f * v + 0.25f * read(c, (delays[c] + 18.0f) * fs / 1000.0);
        advanceHead(c, a, window);

        auto& f = s.filter[static_cast<std::size_t>(c)];
        if (tone < 19999.0f)
        {
            f[0] = sanitiseFxSample(f[0] + s.toneCoefficient * (v - f[0]));
            f[1] = sanitiseFxSample(f[1] + s.toneCoefficient * (f[0] - f[1]));
            v = f[1];
        }
        // f[2] follows the lows, and subtracting it from v leaves a high-pass.
        f[2] = sanitiseFxSample(f[2] + s.lowCutCoefficient * (v - f[2]));
        voice[c] = v - f[2];
    }

    const float feedback = controls[6] / 100.0f;
    auto& hl = historyLeft[static_cast<std::size_t>(historyWrite)];
    auto& hr = historyRight[static_cast<std::size_t>(historyWrite)];
    // Feedback is taken after the filters but before balance and width, so repeats are shifted and
    // filtered again on each pass.
    hl = sanitiseFxSample(hl + voice[0] * feedback);
    hr = sanitiseFxSample(hr + voice[1] * feedback);

    // Equal-power balance scaled by the square root of 2: 50 gives both voices a gain of 1, and
    // either end gives one voice 1.41 and the other 0.
    const float theta = balance / 100.0f * 1.5707964f;
    const float a = 1.4142135f * std::cos(theta) * voice[0];
    const float b = 1.4142135f * std::sin(theta) * voice[1];
    // WIDTH 0 removes the side signal and gives mono; 100 leaves the pair unchanged.
    const float mid = 0.5f * (a + b), side = width / 100.0f * 0.5f * (a - b);
    left = mid + side;
    right = mid - side;

    s.motionPhase = wrapFxPhase(s.motionPhase + motionRate / fs);
}

void ExpandedFx::crystalEcho(float& left, float& right) noexcept
{
    HarmonyState& s = harmonyState;
    s.cloud.process(left, right, controls, details, parameters.quality);

    // Voices 2 and 3 sound only when VOICES is at least 3 and 4. They read the history rather than
    // the cloud's output, at three and four times the shift.
    const int v = roundToInt(controls[1]);
    for (int voice = 2; voice <= 3; ++voice)
    {
        if (v < voice + 1)
            break;
        const float interval = static_cast<float>(voice + 1) * controls[0];
        left += 0.25f * pitch(0, voice, interval, controls[3], 0.0f);
        right += 0.25f * pitch(1, voice, interval, controls[3], 0.0f);
        advanceHead(voice, interval, controls[3]);
    }

    s.reverbControls[0] = details[8]; // REVERB DECAY
    // The reverb works on copies, so the cloud signal is still there for the mix below.
    float wetL = left, wetR = right;
    spaceAlgorithm.secondNetwork().process(wetL, wetR, s.reverbControls, static_cast<int>(SpaceReverb::Mode::plate),
                                           parameters.quality, s.reverbDetails);
    // Equal-power mix: 0 keeps the cloud alone, 100 the reverb alone, and 50 gives each about
    // 0.71.
    const float theta = details[7] / 100.0f * 1.5707964f;
    const float c = std::cos(theta), sn = std::sin(theta);
    left = left * c + wetL * sn;
    right = right * c + wetR * sn;

    // Width comes last, so it narrows the reverb along with the cloud.
    const float mid = 0.5f * (left + right), side = details[11] / 100.0f * 0.5f * (left - right);
    left = mid + side;
    right = mid - side;
}
} // namespace tembra
