// Unison configuration: counts, detune, curve, spread and the left/right gain
// of every copy of every oscillator; and the tuning step that hands each copy
// its frequency. Both are cached on their inputs so a control block that
// changes nothing costs a comparison.
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceUnisonTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Works out how many copies each oscillator plays, where each copy sits in the stereo field, how
// loud it is and what frequency it gets. The configuration step merges parameters with
// control-frame modulation into the shared `unison` state, settles the counts, then fills the left
// and right gains from one shared layout or per oscillator. The tuning step reads the detune,
// curve, mask and counts from that state, so it needs the configuration step to have run first to
// see the current block's values. Each step compares a key with its stored one and returns early
// on a match.
constexpr float quarterPi = 0.78539816339744831f;
constexpr float sqrtHalf = 0.70710677f;

// Seven-voice pan positions, copy 0..6 (copy 3 is the centre).
constexpr std::array<float, 7> sevenVoicePositions { 1.0f, -1.0f, 2.0f / 3.0f, 0.0f, -2.0f / 3.0f, 1.0f / 3.0f,
                                                     -1.0f / 3.0f };

// The finite test comes first because std::clamp passes NaN straight through. Infinity of either
// sign also ends at lo, not at the nearer limit.
float clampTo(float v, float lo, float hi) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// Control numbers start at 1 while the array starts at 0, so control 34 reads element 33.
float waveControl(const OscillatorSourceParameters& s, int number) noexcept
{
    return s.waveCircuit[static_cast<std::size_t>(number - 1)];
}
} // namespace

// Counts are settled before the gains, since the key, the level normalisation and both layouts
// depend on them. The scalar amounts and counts are refreshed on each call; only the normalisation
// and gains sit behind the cache test.
void Voice::updateUnisonConfiguration() noexcept
{
    controlInputsTouched = true;
    const auto& frame = controlFrame;
    auto& u = unison;

    // Detune, curve, spread and random amounts.
    u.detune = clampTo(parameters.detuneCents + frame.unisonDetune, 0.0f, 50.0f);
    u.curve = clampTo(parameters.unisonCurve + frame.unisonCurve, 0.0f, 1.0f);
    u.spread = clampTo(parameters.stereoSpread + frame.unisonStereoSpread, 0.0f, 1.0f);
    u.randomDetune = clampTo(parameters.unisonRandomDetune + frame.unisonRandomDetune, 0.0f, 50.0f);
    u.randomPan = clampTo(parameters.unisonRandomPan + frame.unisonRandomPan, 0.0f, 1.0f);

    // Independent mask; 3. shared count.
    u.independentMask = parameters.independentUnison ? 0xFu : (details.ownUnisonMask & 0xFu);
    const int shared = unisonCountModulated ? modulatedUnisonCount : parameters.unisonVoices;
    // The lower limit of 1 also protects the later division by the square root of this count.
    u.sharedCount = std::clamp(shared, 1, maxUnisonVoices);

    // Per-oscillator counts; 5. largest count.
    u.largestCount = 1;
    for (int k = 0; k < oscillatorCount; ++k)
    {
        const auto idx = static_cast<std::size_t>(k);
        int count = u.sharedCount;
        if ((u.independentMask & (1u << k)) != 0u)
        {
            count = std::clamp(static_cast<int>(parameters.oscillatorUnisonVoices[idx]), 1, maxUnisonVoices);
            const auto& source = parameters.oscillatorSources[idx];
            if (source.waveCircuitEnabled)
            {
                // The stored count is a whole number of copies, so a fractional count is rounded
                // up to leave room for the partly faded one: 2.3 gives 3 copies, and 0.4 is raised
                // to 1. Control 36 is tested last and therefore overrides it with 7.
                const float fractional = waveControl(source, 34);
                if (fractional > 0.0f)
                    count = static_cast<int>(std::ceil(std::clamp(fractional, 1.0f, 8.0f)));
                if (waveControl(source, 36) >= 0.5f)
                    count = 7;
            }
        }
        u.counts[idx] = count;
        u.largestCount = std::max(u.largestCount, count);
    }
    // With full independence the shared count has no oscillator of its own to describe, so it
    // takes the largest one; the normalisation below then uses that value.
    if (parameters.independentUnison)
        u.sharedCount = u.largestCount;
    // This sits before the cache test, so it runs even in a block where the pan gains are left
    // alone. The counts are final by this point.
    bringSoundingCopiesCurrent();

    // Pan-gain cache.
    std::array<float, 12> key {};
    key[0] = static_cast<float>(u.sharedCount);
    key[1] = u.curve;
    key[2] = u.spread;
    key[3] = u.randomPan;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        key[4 + k] = smoothers.oscPan[k].current;
        key[8 + k] = frame.oscPan[k];
    }
    // The match is exact, value by value. A NaN in the key never equals itself, so such a block
    // recalculates instead of keeping old gains.
    unisonStepQuiet = u.cacheValid && key == u.cache;
    if (unisonStepQuiet)
        return;
    // Set only after a miss, so a quiet block leaves the flag as it was.
    controlStepRedone = true;
    u.cache = key;
    u.cacheValid = true;

    // Level normalisation.
    u.levelNormalisation = 1.0f / std::sqrt(static_cast<float>(u.sharedCount));

    // Independent unison: every oscillator lays out its own copies.
    if (parameters.independentUnison)
    {
        // This numerator times the level normalisation is the square root of 2 for any largest
        // count. With 4 copies: 2.828 * 0.5 = 1.414.
        const float numerator = std::sqrt(2.0f * static_cast<float>(u.largestCount));
        for (int k = 0; k < oscillatorCount; ++k)
            unisonLayoutForOscillator(k, numerator);
        return;
    }

    // Shared layout.
    static constexpr std::array<float, 4> spreadScale { 1.0f, 1.0f, 0.72f, 0.72f };
    // The signs alternate so that one random value pushes oscillators 0 and 1 in opposite
    // directions, and likewise 2 and 3 at 0.72 of the strength.
    static constexpr std::array<float, 4> randomSign { 1.0f, -1.0f, 0.72f, -0.72f };
    const int n = u.sharedCount;
    // The loop covers every copy slot, not just the sounding ones, so gains left from a larger
    // count are overwritten with zero.
    for (int c = 0; c < maxUnisonVoices; ++c)
    {
        const auto copy = static_cast<std::size_t>(c);
        if (c >= n)
        {
            // Copies beyond the shared count are silent.
            for (std::size_t k = 0; k < oscillatorCount; ++k)
                u.leftGains[k][copy] = u.rightGains[k][copy] = 0.0f;
            continue;
        }
        // Spaces the copies evenly from -1 to 1; four copies give -1, -1/3, 1/3 and 1. A single
        // copy is put at the centre, which also avoids dividing by zero.
        const float x = n == 1 ? 0.0f : 2.0f * static_cast<float>(c) / static_cast<float>(n - 1) - 1.0f;
        // The exponent runs from 1 (even spacing) to 3. The ends stay at -1 and 1 while inner
        // copies move towards the centre: at curve 1, a copy at -1/3 goes to -1/27. The power is
        // taken of the magnitude and the sign restored, because a negative base with a fractional
        // exponent gives NaN.
        const float p = x == 0.0f ? 0.0f : std::copysign(std::pow(std::fabs(x), 2.0f * u.curve + 1.0f), x);
        const float r = unisonRandomPan[copy] * u.randomPan;
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            const float value = smoothers.oscPan[k].current + frame.oscPan[k] + spreadScale[k] * p * u.spread
                                + randomSign[k] * r;
            // Equal-power law: -1 maps to angle 0 (left only), 0 to 45 degrees (about 0.707 on
            // each side) and 1 to 90 degrees (right only), so the squared gains add up to 1. A
            // non-finite value becomes -1, hard left.
            const float theta = (clampTo(value, -1.0f, 1.0f) + 1.0f) * quarterPi;
            u.leftGains[k][copy] = std::cos(theta);
            u.rightGains[k][copy] = std::sin(theta);
        }
    }

    // Oscillators with their own count overwrite their gains.
    for (int k = 0; k < oscillatorCount; ++k)
        if ((u.independentMask & (1u << k)) != 0u)
            unisonLayoutForOscillator(k, std::sqrt(2.0f));
}

// Fills the gains of one oscillator in stages: a position, a weight for fractional counts, a gain
// scaled by g, then a pan law. Every copy slot is written, with silent ones set to zero. It relies
// on `unison.counts` having been set for this block, which also guarantees at least one copy.
void Voice::unisonLayoutForOscillator(int slot, float g) noexcept
{
    const auto idx = static_cast<std::size_t>(slot);
    const auto& source = parameters.oscillatorSources[idx];
    const int n = std::min(unison.counts[idx], maxUnisonVoices);
    const bool stackedSwitch = source.waveCircuitEnabled;
    const bool core2 = source.synthesisCore == SynthesisCore::spectralTable;
    const float fractionalCount = waveControl(source, 34);
    const bool fractional = fractionalCount > 0.0f && (stackedSwitch || core2);
    const float f = fractional ? std::clamp(fractionalCount, 1.0f, 8.0f) : std::clamp(static_cast<float>(n), 1.0f, 8.0f);
    const float whole = std::floor(f);
    const bool sevenMode = waveControl(source, 36) >= 0.5f && (stackedSwitch || core2);
    const bool intervalOn = waveControl(source, 40) >= 0.5f;
    const bool voicingOn = source.zadedChordVoicing >= 0.5f;
    // Seven-voice mode takes precedence over the chord layout. Whenever this is true, linearPan
    // below is true as well.
    const bool chordLayout = core2 && source.spectrumChordStack && (intervalOn || voicingOn) && !sevenMode;
    const bool linearPan = sevenMode || (core2 && source.spectrumChordStack && (intervalOn || voicingOn))
                           || (waveControl(source, 35) >= 0.5f && (stackedSwitch || core2));
    const float spreadN = parameters.stackSpread[idx];
    // With postUnisonPan set, the oscillator pan is left out here and the copies are laid out
    // around the centre.
    const float centreOffset = parameters.postUnisonPan ? 0.0f : smoothers.oscPan[idx].current + controlFrame.oscPan[idx];
    // Excluding both the wave circuit and the spectral core means that sevenMode, fractional,
    // chordLayout and linearPan are all false whenever this is true.
    const bool spatial = details.vectorStack[idx] && parameters.stackSpatial[idx] && source.engine == SourceEngine::wavetable && !stackedSwitch
                         && !core2;

    for (int k = 0; k < maxUnisonVoices; ++k)
    {
        const auto copy = static_cast<std::size_t>(k);
        float& left = unison.leftGains[idx][copy];
        float& right = unison.rightGains[idx][copy];
        // In seven-voice and fractional modes the stored count does not decide who sounds, so all
        // slots go on and the gain or weight below silences the surplus.
        if (!(sevenMode || fractional || k < n))
        {
            left = right = 0.0f;
            continue;
        }

        // Position.
        float o;
        // The index is held at 6 only to stay inside the table; copies above 6 get zero gain
        // further down.
        if (sevenMode)
            o = sevenVoicePositions[static_cast<std::size_t>(std::min(k, 6))];
        else if (chordLayout)
        {
            // Blends the layout for h copies with the one for h + 1, so positions glide as the
            // count moves. Even copies go right and odd ones left. At f = 3.25, copy 1 sits at -1
            // among three and -1/3 among four, giving 0.25 * -1/3 + 0.75 * -1 = -0.833.
            const int h = static_cast<int>(whole);
            const int j = std::min(h, 7);
            const float sign = (k & 1) != 0 ? -1.0f : 1.0f;
            const int m = (j & 1) != 0 ? (k | 1) : ((k + 1) & ~1);
            o = std::clamp(sign * static_cast<float>(m) / static_cast<float>(j), -1.0f, 1.0f);
            if (k < h)
            {
                const int m2 = (h & 1) != 0 ? ((k + 1) & ~1) : (k | 1);
                const float o2 = h == 1 ? 0.0f : std::clamp(sign * static_cast<float>(m2) / static_cast<float>(h - 1), -1.0f, 1.0f);
                const float t = f - whole;
                o = t * o + (1.0f - t) * o2;
            }
        }
        else if (fractional)
        {
            // The same idea on an even left-to-right spacing. At f = 2.5, copy 1 is halfway
            // between 1 (last of two) and 0 (middle of three), so it sits at 0.5, while the
            // entering copy 2 waits at the right edge.
            const int i = static_cast<int>(whole);
            if (k < i)
            {
                const float tk = i == 1 ? 0.0f : 2.0f * static_cast<float>(k) / static_cast<float>(i - 1) - 1.0f;
                o = tk + (2.0f * static_cast<float>(k) / static_cast<float>(i) - 1.0f - tk) * (f - whole);
            }
            else
                o = 1.0f;
        }
        else
            o = n == 1 ? 0.0f : 2.0f * static_cast<float>(k) / static_cast<float>(n - 1) - 1.0f;

        // Weight.
        float h;
        // Full copies weigh 1, the entering one the fractional part, the rest 0: f = 2.5 gives 1,
        // 1, 0.5, 0. A whole f gives its next copy weight 0, so a copy fades in from silence.
        if (fractional)
            h = k < static_cast<int>(whole) ? 1.0f : (k == static_cast<int>(whole) ? f - whole : 0.0f);
        else
            h = k < n ? 1.0f : 0.0f;

        // Gain.
        float e;
        if (sevenMode)
            e = k > 6 ? 0.0f : g * sevenVoiceGain(k == 3, waveControl(source, 37));
        else if (chordLayout)
            e = g * h / std::sqrt(f);
        else if (linearPan)
        {
            // For a fractional count the divisor is the root of the summed squared weights, which
            // keeps total power steady. At f = 2.5 it is sqrt(0.25 + 2) = 1.5, and the squares of
            // 0.667, 0.667 and 0.333 add up to 1.
            const float frac = f - whole;
            e = g * h / std::sqrt(frac * frac + whole);
        }
        else if (fractional)
            e = g * h / static_cast<float>(n);
        else
            e = k < n ? g / static_cast<float>(n) : 0.0f;

        // Copies pushed past an edge by the offset gather there: position 1 with spread 1 and
        // offset 0.5 is held at 1.
        const float pan = std::clamp(o * spreadN + centreOffset, -1.0f, 1.0f);

        // Vector stack.
        if (details.vectorStack[idx])
        {
            const bool oddCount = (n & 1) != 0;
            // An odd count has one centre copy (copy 2 of 5), an even count has two (copies 1 and
            // 2 of 4).
            const bool centre = oddCount ? k == n / 2 : (k == n / 2 - 1 || k == n / 2);
            if (k < n && !sevenMode && !fractional && !chordLayout)
            {
                float gain = vectorStackVoiceGain(n, centre, parameters.vectorBlend[idx]);
                // Only the single centre of an odd count is exempt; the centre pair of an even
                // count is scaled like the side copies.
                if (details.vectorStackLevel[idx] && !(centre && oddCount))
                    gain *= 1.7782794f;
                // Multiplying by n undoes the division by n in the plain layout, so the stack gain
                // alone sets the level there: g / n * gain * n = g * gain.
                e *= gain * static_cast<float>(n);
            }
            // This branch sets the channels from the spread alone and never reads pan, so the
            // oscillator pan offset has no effect on it.
            if (spatial)
            {
                if (centre && oddCount)
                {
                    left = right = sqrtHalf * e;
                    continue;
                }
                const float l = std::isfinite(spreadN) ? std::clamp(spreadN, 0.0f, 1.0f) : 0.0f;
                // Runs from 0.3965 at no spread to 0.5 at full spread. At 0 both channels are
                // equal; at 1 the terms below become 0 and 1, which puts the copy wholly on one
                // side. The max with zero absorbs a rounding error there.
                const float outer = 0.39651948f + 0.10348052f * l * l;
                const float q = details.vectorStackLevel[idx] ? 1.0028142f : 1.7832838f;
                const int i = std::min(k, n - 1);
                // The side alternates inwards from each end, and mirrored copies take opposite
                // sides. Four copies come out right, left, right, left; five come out right, left,
                // centre, right, left.
                const bool oddDistance = (std::min(i, n - 1 - i) & 1) != 0;
                const bool lowerHalf = 2 * i < n;
                const float sigma = (oddDistance != lowerHalf) ? 1.0f : -1.0f;
                left = e * std::max(outer - sigma * l / 2.0f, 0.0f) * q;
                right = e * std::max(outer + sigma * l / 2.0f, 0.0f) * q;
                continue;
            }
        }

        // Pan law.
        if (linearPan)
        {
            // Here the two gains, not their squares, have a constant sum. At the centre both equal
            // 0.707 * e, as in the cosine law, but at an edge one side reaches 1.414 * e.
            left = (1.0f - pan) * sqrtHalf * e;
            right = (1.0f + pan) * sqrtHalf * e;
        }
        else
        {
            const float theta = (pan + 1.0f) * quarterPi;
            left = std::cos(theta) * e;
            right = std::sin(theta) * e;
        }
    }
}

// Builds a note per oscillator, refreshes the cloud frequencies, then retunes the copies and the
// sub oscillator only if the key changed.
void Voice::updateOscillatorTuning() noexcept
{
    const auto& frame = controlFrame;
    // The mask makes slots above 7 reuse the eight tunings; slot 9 reads entry 1.
    const float slotTuning = parameters.voiceTuning[static_cast<std::size_t>(slotIndex & 7)];

    // Base frequencies for the grain clouds.
    std::array<double, oscillatorCount> baseNotes {};
    // Only the pitch modulation is snapped to the scale; the note, bend and coarse and fine tuning
    // are added unsnapped.
    std::array<double, oscillatorCount> snapped {};
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        // A fixed note replaces both the played pitch and the vector offset. Zero counts as a
        // fixed note; a negative value means follow the pitch.
        double m = parameters.fixedPitchNote[k] >= 0 ? static_cast<double>(parameters.fixedPitchNote[k])
                                                     : currentPitch + parameters.vectorPitchOffset;
        // The tuning is in hundredths of a semitone, so 25 raises the note by 0.25.
        if (slotTuning != 0.0f)
            m += slotTuning / 100.0;
        baseNotes[k] = m;
        // Scale snapping of the pitch modulation.
        snapped[k] = parameters.pitchQuantize[k]
                         ? snapToScale(frame.oscPitch[k], static_cast<std::uint32_t>(parameters.pitchQuantizeScale[k]))
                         : static_cast<double>(frame.oscPitch[k]);
    }
    // The smoother is tested too, so the frequencies stay current while the amount is still fading
    // to zero. This comes before the cache test and so also runs on a quiet step.
    if (parameters.doraziAmount > 0.0f || doraziAmountSmoother.current > 0.0f)
    {
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            // Oscillator 0 has its settings directly in the parameters; the others are stored one
            // place down, so oscillator 1 reads entry 0.
            const double coarse = k == 0 ? parameters.coarseSemitones : parameters.oscillatorBasics[k - 1].coarseSemitones;
            const double fine = k == 0 ? parameters.fineCents : parameters.oscillatorBasics[k - 1].fineCents;
            unison.cloudBaseFrequency[k] = midiNoteToFrequency(baseNotes[k] + pitchBendSemitones + frame.allOscPitch
                                                               + masterTuning + coarse + fine / 100.0 + snapped[k]);
        }
    }

    // Cache of the 28 inputs.
    std::array<double, 28> key {};
    key[0] = currentPitch;
    key[1] = pitchBendSemitones;
    key[2] = unison.detune;
    key[3] = unison.randomDetune;
    key[4] = unison.curve;
    key[5] = unison.sharedCount;
    // Each group has exactly four slots (6 to 9, 10 to 13, 14 to 17, 23 to 26), so more than four
    // oscillators would run into the next group. A new tuning input needs its own slot, or a
    // change to it would go unnoticed.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        key[6 + k] = k == 0 ? parameters.coarseSemitones : parameters.oscillatorBasics[k - 1].coarseSemitones;
        key[10 + k] = k == 0 ? parameters.fineCents : parameters.oscillatorBasics[k - 1].fineCents;
        key[14 + k] = snapped[k];
        key[23 + k] = baseNotes[k];
    }
    key[18] = static_cast<double>(frame.allOscPitch) + masterTuning;
    key[19] = parameters.subOctave;
    key[20] = static_cast<double>(parameters.oscillatorOctaveStackMask);
    key[21] = static_cast<double>(unison.independentMask);
    key[22] = static_cast<double>(unison.largestCount);
    key[27] = static_cast<double>(parameters.vectorPitchOffset);
    // A hit changes nothing (the cloud frequencies above aside): only a miss
    // counts as a change for the control block.
    tuningStepQuiet = unison.tuningCacheValid && key == unison.tuningCache;
    if (tuningStepQuiet)
        return;
    controlInputsTouched = true;
    controlStepRedone = true;
    unison.tuningCache = key;
    unison.tuningCacheValid = true;

    // Every sounding copy.
    const int largest = std::clamp(unison.largestCount, 1, maxUnisonVoices);
    for (int c = 0; c < largest; ++c)
        for (int k = 0; k < oscillatorCount; ++k)
            oscillators[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)].setFrequency(tunedFrequency(k, c));

    // Sub.
    subOscillator.setFrequency(subFrequency());
}
} // namespace tembra
