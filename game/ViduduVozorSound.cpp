// The game synthesizer: music sequencer, effect voices and the stereo chain.
#include "game/ViduduVozorSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra::ui
{
namespace
{
// Turns a published music word and a ring of event kinds into one stereo sample per call.
// sampleStereo picks the theme from the level, steps the sequencer, turns waiting events into
// effect voices, sums both voice banks and sends the sum through the delay chain and a final soft
// limit. Voices, step clock and delay lines are plain members, because the rendering side alone
// works on them after prepare. Until prepare has run, the music gain cannot rise and no delay
// memory exists, so music is silent and effects stay dry.
constexpr double twoPi = 6.283185307179586;

// Delay memory layout (float indices).
constexpr std::uint32_t echoLeft = 0, echoRight = 262144, echoMask = 262143;
// Each line starts where the one before ends: two echo lines of 262144 floats put diffusionA at
// 524288. Lengths must stay powers of two, because positions are wrapped with & mask.
constexpr std::uint32_t diffusionA = 524288, diffusionB = 557056, diffusionMask = 32767;
constexpr std::uint32_t chorusA = 589824, chorusB = 606208, chorusMask = 16383;
// Three single slots behind the lines; the counter takes the last index of delayMemorySize.
constexpr std::size_t echoStateLeft = 622592, echoStateRight = 622593, writeCounter = 622594;

// Indices into theme.sound, so their order must match the column order of the theme table.
enum SoundValue
{
    tone,
    chorus,
    cross,
    drive,
    echoBeats,
    echoFeedback,
    space,
    size
};

// Keeps a phase in cycles within one turn (1.25 becomes 0.25), so sine arguments stay small
// however long a voice runs.
double wrap(double phase) noexcept { return phase - std::floor(phase); }

// Linear interpolation of a delay line delaySamples behind write position n.
float readDelay(const float* line, std::uint32_t mask, std::uint32_t n, double delaySamples) noexcept
{
    // A delay of 816.3 samples mixes the values 816 and 817 back as 0.7 and 0.3. The unsigned
    // subtraction may wrap, and the mask still finds the right slot. The delay may be at most mask
    // - 1: with one more, the second read would land on position n itself.
    const double whole = std::floor(delaySamples);
    const double frac = delaySamples - whole;
    const auto back = static_cast<std::uint32_t>(whole);
    const float a = line[(n - back) & mask];
    const float b = line[(n - back - 1u) & mask];
    return static_cast<float>(a + (b - a) * frac);
}

// Values below 1e-12 are written as 0 so the lines never hold denormals.
void writeDelay(float* line, std::uint32_t mask, std::uint32_t n, double value) noexcept
{
    line[n & mask] = std::fabs(value) < 1.0e-12 ? 0.0f : static_cast<float>(value);
}

// Returns a factor on the base frequency. p is the elapsed share of the effect, age its seconds;
// blip alone uses age, so its chirp lasts equally long in short and long effects.
double pitchEnvelope(ViduduVozorPitchEnvelope envelope, double p, double age) noexcept
{
    switch (envelope)
    {
        case ViduduVozorPitchEnvelope::blip: return 1.0 + 0.09 * std::exp(-85.0 * age);
        case ViduduVozorPitchEnvelope::rise: return std::exp2(1.5 * p);
        case ViduduVozorPitchEnvelope::fallPower: return std::pow(0.17, p);
        case ViduduVozorPitchEnvelope::steps:
        {
            static constexpr double steps[4] = { 1.0, 1.2, 1.5, 2.0 };
            // p = 0.6 gives index 2 and the factor 1.5; the min keeps p = 1 from reading a fifth
            // entry.
            return steps[std::min(static_cast<int>(std::floor(4.0 * p)), 3)];
        }
        case ViduduVozorPitchEnvelope::fallLinear: return 1.0 - 0.65 * p;
    }
    return 1.0;
}
} // namespace

void ViduduVozorSound::prepare(double newSampleRate)
{
    // NaN and infinities are caught before the clamp, since every later time and coefficient
    // divides by or scales with this rate.
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, minSampleRate, maxSampleRate) : 48000.0;
    effectVoices.fill(EffectVoice {});
    musicVoices.fill(MusicVoice {});
    // Pending events are dropped by moving the reader's index up to the writer's, so the writer's
    // own index is left alone.
    queueRead.store(queueWrite.load(std::memory_order_acquire), std::memory_order_release);
    stepTimer = 0.0;
    musicGain = 0.0f;
    // No real word has these level bits, as musicWord stops at 65535, so the first sample counts
    // as a level change.
    lastMusicState = 0xFFFFFFFFu;
    stepCount = 0;
    tailSamples = 0;
    triggerCount = 0;
    // The old block is freed first, so two full delay memories never exist at once.
    delayMemory.reset();
    delayMemory = std::make_unique<float[]>(delayMemorySize); // value-initialised: zeros
    // One-pole coefficient for a corner at 3400 Hz, about 0.359 at 48000 Hz.
    echoDamping = static_cast<float>(1.0 - std::exp(-twoPi * 3400.0 / sampleRate));
    musicGainCoefficient = 1.0 - std::exp(-1.0 / (0.09 * sampleRate));
}

// Packs both values into one word so they change together: level 3 while playing is 7, the same
// level paused is 6.
std::uint32_t ViduduVozorSound::musicWord(bool playing, std::int32_t level) noexcept
{
    const auto clamped = static_cast<std::uint32_t>(std::clamp(level, 0, 65535));
    return (clamped << 1) | (playing ? 1u : 0u);
}

void ViduduVozorSound::setMusicState(bool playing, std::int32_t level) noexcept
{
    musicState.store(musicWord(playing, level), std::memory_order_release);
}

bool ViduduVozorSound::pushEvent(std::int32_t kind) noexcept
{
    if (kind == 15)
        kind = 5;
    if (kind < 0 || kind >= viduduVozorEffectKindCount)
        return false;
    const std::uint32_t write = queueWrite.load(std::memory_order_relaxed);
    // Both indices run on without being reduced, and their unsigned difference is the number
    // waiting, even across the wrap: write 2 and read 4294967294 give 4. queueSize must divide
    // 2^32 for the slots to stay in sequence there.
    if (write - queueRead.load(std::memory_order_acquire) >= queueSize)
        return false;
    eventQueue[write % queueSize] = kind;
    // Published after the slot is written, so a reader that sees the new index also sees the kind.
    queueWrite.store(write + 1u, std::memory_order_release);
    return true;
}

void ViduduVozorSound::followMusicState(std::uint32_t word) noexcept
{
    // Only a new level restarts the melody. Going from 7 to 6 is a pause and keeps the step
    // position; going from 7 to 9 is level 4 and starts at step 0.
    if (word != lastMusicState && (word >> 1) != (lastMusicState >> 1))
    {
        stepCount = 0;
        stepTimer = 0.0;
    }
    lastMusicState = word;
}

// Takes the first free voice, or replaces the oldest when all are busy; among equal ages the
// lowest index goes.
void ViduduVozorSound::startNote(MusicVoiceType type, double frequency, double duration, float level) noexcept
{
    MusicVoice* target = nullptr;
    for (auto& v : musicVoices)
    {
        if (! v.active)
        {
            target = &v;
            break;
        }
    }
    if (target == nullptr)
    {
        target = &musicVoices[0];
        for (auto& v : musicVoices)
            if (v.age > target->age)
                target = &v;
    }
    *target = MusicVoice { static_cast<float>(frequency), static_cast<float>(duration), level, 0.0, 0.0, 0.0,
                           static_cast<std::int32_t>(type), true };
}

void ViduduVozorSound::playStep(const ViduduVozorTheme& theme) noexcept
{
    const double beat = 60.0 / static_cast<double>(theme.tempo);
    const double root = theme.root;
    // One step is half a beat, and the melody repeats after 16. The counter may overflow unharmed,
    // since 16 divides 2^32.
    const std::uint32_t s = stepCount++;
    const int note = theme.melody[s % 16u];
    // A negative melody entry is a rest. Scale entries are semitones, so dividing by 12 makes the
    // exponent octaves; the lead sits one octave above the root.
    if (note >= 0)
        startNote(MusicVoiceType::lead, 2.0 * root * std::exp2(theme.scale[static_cast<std::size_t>(note)] / 12.0),
                  0.72 * beat, 0.036f);
    // Every two beats: the low root on steps 0 and 4, then the fifth above it (2^(7/12)) on steps
    // 8 and 12.
    if (s % 4u == 0)
        startNote(MusicVoiceType::bass, s % 16u < 8u ? 0.5 * root : 0.5 * root * 1.4983071, 1.65 * beat, 0.034f);
    // A three-note chord every four beats, held for 3.8 so that it ends just before the next.
    if (s % 8u == 0)
        for (const std::size_t degree : { std::size_t { 0 }, std::size_t { 2 }, std::size_t { 3 } })
            startNote(MusicVoiceType::pad, root * std::exp2(theme.scale[degree] / 12.0), 3.8 * beat, 0.01f);
    // Added, not assigned: the small negative remainder carries over, so rounding to whole samples
    // does not build up into tempo drift.
    stepTimer += 0.5 * beat;
}

void ViduduVozorSound::startEffects(const ViduduVozorTheme& theme) noexcept
{
    std::uint32_t read = queueRead.load(std::memory_order_relaxed);
    while (read != queueWrite.load(std::memory_order_acquire))
    {
        const std::int32_t kind = eventQueue[read % queueSize];
        ++read;
        if (kind < 0 || kind >= viduduVozorEffectKindCount)
            continue;
        // The running number varies repeated events. Trigger 0 takes scale entry 1 and the centre,
        // trigger 4 takes entry 0, and the pan stays within 0.45 of the centre.
        const std::uint32_t t = triggerCount++;
        EffectVoice* target = nullptr;
        for (auto& v : effectVoices)
        {
            if (! v.active)
            {
                target = &v;
                break;
            }
        }
        if (target == nullptr)
        {
            target = &effectVoices[0];
            for (auto& v : effectVoices)
                if (v.age > target->age)
                    target = &v;
        }
        *target = EffectVoice { kind, 0.0, 0.0, 0.0,
                                std::exp2(theme.scale[static_cast<std::size_t>((t + 1u) % 5u)] / 12.0),
                                static_cast<float>(0.45 * std::sin(1.618 * static_cast<double>(t))), true };
    }
    // Slots go back to the writer only after their kinds have been read; an earlier store would
    // let pushEvent overwrite them.
    queueRead.store(read, std::memory_order_release);
}

// Adds to left and right instead of setting them, and reports whether any voice sounded, which
// keeps the tail in sampleStereo alive.
bool ViduduVozorSound::renderEffects(const ViduduVozorTheme& theme, double& left, double& right) noexcept
{
    const double sr = sampleRate;
    const double b = static_cast<double>(theme.sound[tone]) + 0.4;
    const double root = theme.root;
    bool sounded = false;
    for (auto& v : effectVoices)
    {
        if (! v.active)
            continue;
        const auto& kind = viduduVozorEffectKinds[static_cast<std::size_t>(v.kind)];
        const double p = v.age / kind.seconds;
        if (p >= 1.0)
        {
            v.active = false;
            continue;
        }
        // The cap is 5760 Hz at 48000 Hz.
        const double f = std::min(kind.multiple * v.pitchRatio * root * pitchEnvelope(kind.envelope, p, v.age), 0.12 * sr);
        v.phase = wrap(v.phase + f / sr);
        // This overtone needs its own phase: 2.006 times an already wrapped phase would jump at
        // every wrap, while whole multiples do not.
        v.overtonePhase = wrap(v.overtonePhase + 2.006 * f / sr);
        const double theta = twoPi * v.phase;
        double s = 0.58 * std::sin(theta);
        // Partials at or above 0.45 of the rate are left out, as they would come close to folding
        // back. With f capped at 0.12, this can only drop the fourth, from 5400 Hz at 48000 Hz.
        if (2.0 * f < 0.45 * sr)
            s += 0.18 * b * std::sin(2.0 * theta) * std::exp(-11.0 * v.age);
        if (3.0 * f < 0.45 * sr)
            s += 0.08 * b * std::sin(3.0 * theta) * std::exp(-22.0 * v.age);
        if (4.0 * f < 0.45 * sr)
            s += 0.035 * b * std::sin(4.0 * theta) * std::exp(-33.0 * v.age);
        const double k = kind.bright ? 0.25 : 0.09;
        const double d = kind.bright ? 9.0 : 28.0;
        // A 3.5 ms ramp in and a curve that reaches zero at p = 1, so a voice neither starts nor
        // ends with a click.
        const double a = std::min(v.age / 0.0035, 1.0) * std::pow(1.0 - p, 2.4)
                         * (s + k * std::sin(twoPi * v.overtonePhase) * std::exp(-d * v.age)) * 0.2;
        left += a * (0.5 - 0.5 * static_cast<double>(v.pan));
        right += a * (0.5 + 0.5 * static_cast<double>(v.pan));
        v.age += 1.0 / sr;
        sounded = true;
    }
    return sounded;
}

// Mixes the note voices with a timbre chosen by world, counted from 1 here while the chain takes
// the index from 0.
bool ViduduVozorSound::renderMusic(const ViduduVozorTheme& theme, int world, double& left, double& right) noexcept
{
    const double sr = sampleRate;
    const double c = theme.sound[tone];
    const double gain = musicGain;
    bool sounded = false;
    for (auto& v : musicVoices)
    {
        if (! v.active)
            continue;
        const double q = v.age / static_cast<double>(v.duration);
        if (q >= 1.0)
        {
            v.active = false;
            continue;
        }
        const double frequency = v.frequency;
        const bool pad = v.type == static_cast<std::int32_t>(MusicVoiceType::pad);
        v.phase = wrap(v.phase + std::min(frequency, 0.18 * sr) / sr);
        v.detunePhase = wrap(v.detunePhase + std::min(1.003 * frequency, 0.18 * sr) / sr);
        double e = std::pow(1.0 - q, pad ? 1.4 : 2.1);
        const double theta = twoPi * v.phase;
        const double m = pad ? 1.0 : 6.0;
        // Tests the k-th harmonic against the sample rate, so high notes lose their upper
        // harmonics instead of aliasing.
        const auto below = [&](double k) { return k * frequency < 0.43 * sr; };
        double s = std::sin(theta);
        if (world == 3 || world == 6 || world == 8 || world == 9)
        {
            static constexpr double fixedWeights[5] = { 0.015, 1.0 / 15.0, 0.0075, 0.04, 0.005 };
            static constexpr double decays[5] = { 0.0, 9.0, 12.0, 15.0, 18.0 };
            for (int k = 2; k <= 6; ++k)
            {
                // World 6 keeps odd harmonics only, which gives a hollow tone.
                if (world == 6 && k % 2 == 0)
                    continue;
                if (! below(k))
                    continue;
                const double weight = world == 9 ? fixedWeights[k - 2] : 0.22 * c / k;
                const double g = pad ? 1.0 : (k == 2 ? m : decays[k - 2]);
                s += weight * std::sin(k * theta) * std::exp(-g * v.age);
            }
        }
        else if (world == 2 || world == 4 || world == 5 || world == 10)
        {
            const double n = world == 4 ? 3.0 : world == 5 ? 2.76 : 2.0;
            // Phase modulation whose depth starts at 0.6 c and dies away, so a note begins bright
            // and settles to a plain sine.
            s = std::sin(theta + std::exp(-m * v.age) * std::sin(n * theta) * c * 0.6);
        }
        else if (below(2.0))
        {
            s += 0.2 * c * std::sin(2.0 * theta) * std::exp(-7.0 * v.age);
        }
        e = e * std::min(v.age / (pad ? 0.13 : 0.009), 1.0) * static_cast<double>(v.level);
        left += s * e * gain;
        // Only the right side carries the detuned sine, which widens the image.
        right += (0.65 * s + 0.35 * std::sin(twoPi * v.detunePhase)) * e * gain;
        v.age += 1.0 / sr;
        // Voices keep ageing after a pause, but once the gain has faded they no longer count as
        // sound, so the tail can run out.
        if (musicGain > 0.00001f)
            sounded = true;
    }
    return sounded;
}

// Overwrites left and right with the chorused, saturated signal and returns echo and diffusion
// apart, so the caller can fade those alone.
ViduduVozorSound::Returns ViduduVozorSound::runEffectChain(const ViduduVozorTheme& theme, int worldIndex,
                                                            double& left, double& right) noexcept
{
    float* memory = delayMemory.get();
    if (memory == nullptr)
        return {};
    const double sr = sampleRate;
    std::uint32_t n = 0;
    // The slot holds the counter's raw bits, hence memcpy; as a float value it would stop counting
    // exactly at 2^24.
    std::memcpy(&n, &memory[writeCounter], sizeof n);
    const std::uint32_t next = n + 1u;
    std::memcpy(&memory[writeCounter], &next, sizeof next);

    const double t = std::sin(twoPi * static_cast<double>(n) * (0.13 + 0.025 * worldIndex) / sr);
    const double g = 1.0 + 3.0 * static_cast<double>(theme.sound[drive]);
    // Callers pass mask - 1 as the upper bound, the limit readDelay needs. The lower bound of one
    // sample suits the echo and diffusion lines, which are read before they are written.
    const auto delay = [sr](double seconds, double most) { return std::clamp(seconds * sr, 1.0, most); };

    // Chorus with saturation.
    writeDelay(memory + chorusA, chorusMask, n, left);
    writeDelay(memory + chorusB, chorusMask, n, right);
    // At 48000 Hz this swings 144 samples around 816, and the right side moves the opposite way.
    const double leftFirst = readDelay(memory + chorusA, chorusMask, n, delay(0.017 + 0.003 * t, 16382.0));
    const double leftCross = readDelay(memory + chorusB, chorusMask, n, delay(0.027 - 0.001 * t, 16382.0));
    const double rightFirst = readDelay(memory + chorusB, chorusMask, n, delay(0.017 - 0.003 * t, 16382.0));
    const double rightCross = readDelay(memory + chorusA, chorusMask, n, delay(0.027 + 0.001 * t, 16382.0));
    const double chorusLevel = 0.32 * static_cast<double>(theme.sound[chorus]);
    const double crossLevel = 0.3 * static_cast<double>(theme.sound[cross]);
    // Dividing by g leaves quiet signals at their level while loud ones bend: with drive 1, g is 4
    // and the result stays within 0.25.
    left = std::tanh((left + chorusLevel * leftFirst + crossLevel * leftCross) * g) / g;
    right = std::tanh((right + chorusLevel * rightFirst + crossLevel * rightCross) * g) / g;

    // Ping-pong echo through one-pole low-passes.
    const double beat = 60.0 / static_cast<double>(theme.tempo);
    const double beats = theme.sound[echoBeats];
    // With 0.75 beats at tempo 120 this is 0.375 s, or 18000 samples at 48000 Hz; the right line
    // runs a quarter beat longer.
    const float readLeft = readDelay(memory + echoLeft, echoMask, n, delay(beats * beat, 262142.0));
    const float readRight = readDelay(memory + echoRight, echoMask, n, delay((beats + 0.25) * beat, 262142.0));
    float& stateLeft = memory[echoStateLeft];
    float& stateRight = memory[echoStateRight];
    stateLeft += echoDamping * (readLeft - stateLeft);
    stateRight += echoDamping * (readRight - stateRight);
    const double echoL = stateLeft, echoR = stateRight;
    const double feedback = theme.sound[echoFeedback];
    // Each line is fed from the other side's filtered output, so repeats alternate sides and grow
    // duller.
    writeDelay(memory + echoLeft, echoMask, n, left + feedback * echoR);
    writeDelay(memory + echoRight, echoMask, n, right + feedback * echoL);

    // Two-line diffusion.
    const double scale = theme.sound[size];
    const double dA = readDelay(memory + diffusionA, diffusionMask, n, delay(0.051 * scale + 0.023, 32766.0));
    const double dB = readDelay(memory + diffusionB, diffusionMask, n, delay(0.061 * scale + 0.031, 32766.0));
    // The feedback weights add up to 0.61, below one, so the diffusion dies out.
    writeDelay(memory + diffusionA, diffusionMask, n, left + 0.38 * dA + 0.23 * dB);
    writeDelay(memory + diffusionB, diffusionMask, n, right + 0.38 * dB + 0.23 * dA);

    const double spaceLevel = theme.sound[space];
    return { static_cast<float>(0.3 * echoL + spaceLevel * dA), static_cast<float>(0.3 * echoR + spaceLevel * dB) };
}

std::pair<float, float> ViduduVozorSound::sampleStereo() noexcept
{
    const std::uint32_t word = musicState.load(std::memory_order_acquire);
    const bool playing = (word & 1u) != 0;
    const std::uint32_t level = word >> 1;
    // Levels 0 and 1 both give index 0, level 10 gives 9, and level 11 starts over at 0.
    const int worldIndex = level == 0 ? 0 : static_cast<int>((level - 1u) % 10u);
    const auto& theme = viduduVozorThemes[static_cast<std::size_t>(worldIndex)];
    // Must come before playStep, so a new level begins its own theme at step 0.
    followMusicState(word);
    musicGain += static_cast<float>(((playing ? 1.0 : 0.0) - musicGain) * musicGainCoefficient);

    if (playing)
    {
        if (stepTimer <= 0.0)
            playStep(theme);
        stepTimer -= 1.0 / sampleRate;
    }
    startEffects(theme);

    double left = 0.0, right = 0.0;
    const bool effectsSounded = renderEffects(theme, left, right);
    const bool musicSounded = renderMusic(theme, worldIndex + 1, left, right);
    const bool sounded = effectsSounded || musicSounded;
    // Any sound rearms a 2.25 s tail, 108000 samples at 48000 Hz.
    if (sounded)
        tailSamples = static_cast<std::int32_t>(std::floor(2.25 * sampleRate));
    else if (tailSamples > 0)
        --tailSamples;

    const Returns returns = runEffectChain(theme, worldIndex, left, right);
    double returnLevel = 1.0;
    if (! sounded)
    {
        // The chain has already run for this sample, so old echoes go on decaying in the lines
        // even while the output is exact silence.
        if (tailSamples == 0)
            return { 0.0f, 0.0f };
        // The returns fade over the last 0.22 s of the tail instead of being cut off.
        returnLevel = std::min(tailSamples / (0.22 * sampleRate), 1.0);
    }
    const double limit = outputLimit;
    return { static_cast<float>(limit * std::tanh((left + returnLevel * returns.left) / limit)),
             static_cast<float>(limit * std::tanh((right + returnLevel * returns.right) / limit)) };
}
} // namespace tembra::ui
