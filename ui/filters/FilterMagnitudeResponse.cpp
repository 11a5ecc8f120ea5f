/*
 * Measures a filter's magnitude response by running the engine's own preview filter instead of
 * evaluating a formula. Inputs are sanitised, a fresh filter is configured and settled, and its
 * answer to one tiny impulse is recorded and trimmed by FilterResponseProbe. The probe can then be
 * asked for the level at any frequency without running the filter again. sampleFilterResponse
 * turns one probe into a whole curve, while effectiveFilterPreviewDb serves single frequencies
 * from a probe it keeps per thread.
 */
#include "ui/filters/FilterMagnitudeResponse.h"

#include "engine/filters/CharacterFilterPreview.h"
#include "engine/filters/VectorFilterKernel.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

namespace tembra::ui
{
namespace
{
constexpr float impulseLevel = 1.0e-3f;      // small enough that every drive stage stays linear
constexpr int settleSamples = 2048;          // silence first, so set-up smoothing has finished
constexpr int blockSamples = 1024;
constexpr int quietBlocks = 8;               // stop after this much tail below the threshold
constexpr int longestResponse = 16384;        // 0.34 s: the slowest coupling tails are gone by then
constexpr double quietEnergy = 1.0e-14;      // relative to the energy so far
// Relative to the total energy, so what is cut off lies at least 120 dB below the whole response.
constexpr double keptTailEnergy = 1.0e-12;   // what the trimmed tail may still hold

double finiteOr(double v, double fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

float finiteIn(float v, float lo, float hi, float fallback) noexcept
{
    // Finiteness is tested first because std::clamp lets NaN through. An infinite value also takes
    // the fallback, not the nearer limit.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// Forces each listed field into its range before it is cast to an enum or handed to the filter.
// Replacing NaN matters for the kept probe as well: NaN never equals itself, so such a state would
// be measured again on each call.
FilterPreviewState sanitisedState(FilterPreviewState s) noexcept
{
    s.model = std::clamp(s.model, 0, static_cast<int>(FilterModel::feedbackDrive));
    s.mode = static_cast<FilterMode>(std::clamp(static_cast<int>(s.mode), 0, filterModeCount - 1));
    s.vectorKernel = std::clamp(s.vectorKernel, 0, 14);
    s.vowelPosition = finiteIn(s.vowelPosition, 0.0f, 1.0f, 0.5f);
    s.vowelStructure = finiteIn(s.vowelStructure, 0.0f, 1.0f, 0.5f);
    s.lowHighBalance = finiteIn(s.lowHighBalance, 0.0f, 1.0f, 0.5f);
    s.circuitP1 = finiteIn(s.circuitP1, 0.0f, 1.0f, 0.0f);
    s.circuitP2 = finiteIn(s.circuitP2, 0.0f, 1.0f, 0.0f);
    s.duoRevision = std::clamp(s.duoRevision, 0, 2);
    s.dcoHighpass = std::clamp(s.dcoHighpass, 0, 3);
    s.phaseKernel = std::clamp(s.phaseKernel, 0, 4);
    s.allpassStages = std::clamp(s.allpassStages, 1, CharacterFilterPreview::maxAllpassStages);
    s.phaseFeedback = finiteIn(s.phaseFeedback, -0.98f, 0.98f, 0.0f);
    s.loopDrive = finiteIn(s.loopDrive, 0.0f, 1.0f, 0.0f);
    s.steepSpread = finiteIn(s.steepSpread, 0.0f, 1.0f, 0.5f);
    s.phaseBlendBalance = finiteIn(s.phaseBlendBalance, 0.0f, 1.0f, 0.5f);
    return s;
}

// The model number the engine runs: phase kernels and the feedback-drive
// circuit take the place of the model, as in the filter bindings.
FilterModel engineModel(const FilterPreviewState& s) noexcept
{
    // Feedback drive wins over a phase kernel, and a phase kernel wins over the stored model.
    if (s.feedbackDrive || s.model == static_cast<int>(FilterModel::feedbackDrive))
        return FilterModel::feedbackDrive;
    // Kernels 1 to 4 select the four model numbers directly after onePole.
    if (s.phaseKernel > 0)
        return static_cast<FilterModel>(static_cast<int>(FilterModel::onePole) + s.phaseKernel);
    return static_cast<FilterModel>(s.model);
}

// Sets a fresh filter up in the order a voice does (settings, model, the
// switches of the kernels, formants, then cutoff and resonance last).
void configure(CharacterFilterPreview& f, const FilterResponseInputs& in, const FilterResponseExtras& x) noexcept
{
    const FilterPreviewState& s = in.state;
    f.setVectorVowel(s.vowelPosition, s.vowelStructure);
    f.setVectorKernel(storedCode(vectorFilterKernel(s.vectorKernel)));
    f.setResonanceCurve(s.resonanceCurve);
    f.setCoupledLoop(s.loopCoupled);
    f.setCoupledLoopDrive(s.loopDrive);
    f.setPhaseNetwork(s.phaseNetwork, 1);
    f.setCombFeedforward(x.combFeedforward);
    f.setPhaseFeedback(s.phaseFeedback);
    f.setAllpassStages(s.allpassStages);
    // One setter serves two controls, so the phase blend switch decides which balance it receives.
    f.setLowHighBalance(s.phaseBlend ? s.phaseBlendBalance : s.lowHighBalance);
    f.setModel(engineModel(s));
    f.setCombLoopToneHz(x.loopToneHz);
    f.setCircuitParameters(s.circuitParameters());
    f.setMode(s.mode);
    f.setSlope24(s.slope24);
    // Element 0 is the on/off switch and the rest are values. Element 1 is scaled from percent: 50
    // becomes 0.5.
    const bool vowelOn = x.spectrumVowel[0] >= 0.5f;
    f.setSpectrumVowelEnabled(vowelOn);
    if (vowelOn)
        f.setSpectrumVowel(x.spectrumVowel[1] * 0.01f, x.spectrumVowel[2], x.spectrumVowel[3], x.spectrumVowel[4]);
    f.setSpectrumComb(x.spectrumComb.data());
    f.setZadedReverb(x.zadedReverb.data());
    f.setSpectrumBiquad(x.spectrumBiquad[0] >= 0.5f, x.spectrumBiquad[1]);
    f.setZadedHighpass(x.zadedHighpass);
    f.setLadderCircuit(s.ladderCircuit);
    f.setTappedCascade(s.cascadeCircuit);
    f.setSteepSplit(s.steepSplit, s.steepSpread);
    f.setPhaseBlend(s.phaseBlend);
    f.setFormantParameters(std::clamp(in.vowelA, 0, 4), std::clamp(in.vowelB, 0, 4), static_cast<float>(in.vowelMorph),
                           static_cast<float>(in.formantShift));
    // Sanitising sets only a lower limit for the cutoff, so the upper one is applied here, before
    // narrowing to float.
    f.setCutoffAndResonance(static_cast<float>(std::min(in.cutoffHz, 1.0e6)), static_cast<float>(in.resonance));
}
} // namespace

double filterResponseFrequency(int pointIndex) noexcept
{
    // Equal index steps are equal frequency ratios: the first point is 20 Hz, the middle of the
    // range about 632 Hz and the last point 20 kHz.
    const double t = static_cast<double>(pointIndex) / (filterResponsePointCount - 1);
    return 20.0 * std::pow(1000.0, t);
}

float filterResponseY(double db) noexcept
{
    // The plot spans 102 dB from the top down: +48 dB gives 0, 0 dB gives about 0.47, and -54 dB
    // or less gives 1.
    return static_cast<float>(std::clamp((48.0 - db) / 102.0, 0.0, 1.0));
}

FilterResponseInputs sanitisedResponseInputs(FilterResponseInputs in) noexcept
{
    // NaN or infinity becomes 18000 before the floor is applied; a finite cutoff of 3 is raised to
    // 10.
    in.cutoffHz = std::max(finiteOr(in.cutoffHz, 18000.0), 10.0);
    in.resonance = std::clamp(finiteOr(in.resonance, 0.0), 0.0, 1.0);
    in.vowelMorph = std::clamp(finiteOr(in.vowelMorph, 0.0), 0.0, 1.0);
    in.formantShift = std::clamp(finiteOr(in.formantShift, 0.0), -24.0, 24.0);
    in.state = sanitisedState(in.state);
    return in;
}

FilterResponseProbe::FilterResponseProbe(const FilterResponseInputs& raw, const FilterResponseExtras& extras)
{
    const FilterResponseInputs in = sanitisedResponseInputs(raw);
    // Bypass needs no measurement: the impulse stays empty and magnitudesDb reports 0 dB
    // throughout.
    flat = in.state.mode == FilterMode::bypass;
    if (flat)
        return;

    auto filter = std::make_unique<CharacterFilterPreview>();
    filter->prepare(sampleRate, sampleRate);
    configure(*filter, in, extras);
    for (int n = 0; n < settleSamples; ++n)
        filter->processSample(0.0f, 1.0f, DriveStyle::clean);

    impulse.reserve(static_cast<std::size_t>(longestResponse));
    std::array<double, quietBlocks> recent {};
    double total = 0.0;
    // At most 16 blocks of 1024 samples are recorded.
    for (int block = 0; block * blockSamples < longestResponse; ++block)
    {
        double energy = 0.0;
        for (int n = 0; n < blockSamples; ++n)
        {
            const float input = (block == 0 && n == 0) ? impulseLevel : 0.0f;
            // Dividing by the input level gives the response to a unit impulse, so the levels read
            // later are the filter's gain.
            const double y = filter->processSample(input, 1.0f, DriveStyle::clean) / static_cast<double>(impulseLevel);
            impulse.push_back(y);
            energy += y * y;
        }
        total += energy;
        // A ring of the last eight block energies; each new block replaces the oldest.
        recent[static_cast<std::size_t>(block % quietBlocks)] = energy;
        // The first test comes after 8192 samples. The ring then still holds the entire response,
        // so only a silent output stops there; any other needs at least a ninth block.
        if (block + 1 >= quietBlocks)
        {
            double tail = 0.0;
            for (double e : recent)
                tail += e;
            if (tail <= quietEnergy * total)
                break;
        }
    }
    // Drop the silent end: the transform is then as exact and much cheaper.
    double tail = 0.0;
    // Walks back from the end, adding up energy until one more sample would exceed the allowance.
    // One sample is kept even when the output is silent.
    std::size_t keep = impulse.size();
    while (keep > 1)
    {
        const double e = impulse[keep - 1] * impulse[keep - 1];
        if (tail + e > keptTailEnergy * total)
            break;
        tail += e;
        --keep;
    }
    impulse.resize(keep);
}

double FilterResponseProbe::magnitudeDb(double frequencyHz) const noexcept
{
    double db = 0.0;
    // A single frequency still fills a group of eight lanes, so callers with many frequencies
    // should pass them together.
    magnitudesDb(&frequencyHz, &db, 1);
    return db;
}

void FilterResponseProbe::magnitudesDb(const double* frequenciesHz, double* db, int count) const noexcept
{
    // Goertzel recurrences, eight frequencies side by side so they pipeline.
    constexpr int lanes = 8;
    // A count of 20 is handled as groups of 8, 8 and 4. Unused lanes run with zero coefficients
    // and are never read.
    for (int first = 0; first < count; first += lanes)
    {
        const int used = std::min(lanes, count - first);
        std::array<double, lanes> w {}, c {}, s1 {}, s2 {};
        for (int k = 0; k < used; ++k)
        {
            // Keeps the frequency above zero and just below half the sample rate.
            const double f = std::clamp(finiteOr(frequenciesHz[first + k], 1000.0), 1.0, 0.4999 * sampleRate);
            w[static_cast<std::size_t>(k)] = 2.0 * std::numbers::pi * f / sampleRate;
            c[static_cast<std::size_t>(k)] = 2.0 * std::cos(w[static_cast<std::size_t>(k)]);
        }
        if (!flat)
            for (double x : impulse)
                for (std::size_t k = 0; k < lanes; ++k)
                {
                    // The Goertzel step needs one multiplication per sample and lane; sine and
                    // cosine are only needed once the impulse has been consumed.
                    const double s0 = x + c[k] * s1[k] - s2[k];
                    s2[k] = s1[k];
                    s1[k] = s0;
                }
        for (int k = 0; k < used; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            // The last two recurrence values give the real and imaginary parts of the transform,
            // and hypot gives their length.
            const double magnitude = flat ? 1.0 : std::hypot(s1[i] - s2[i] * std::cos(w[i]), s2[i] * std::sin(w[i]));
            // The floor keeps log10 away from zero, so the lowest level reported is -240 dB.
            db[first + k] = 20.0 * std::log10(std::max(finiteOr(magnitude, 0.0), 1.0e-12));
        }
    }
}

double effectiveFilterPreviewDb(double frequencyHz, double cutoffHz, double resonance, const FilterPreviewState& state,
                                int vowelA, int vowelB, double vowelMorph, double formantShift)
{
    // Graphs call this once per frequency with the same filter: the last
    // measurement is kept (per thread) while the sanitised inputs stay equal.
    const auto in = sanitisedResponseInputs({ cutoffHz, resonance, state, vowelA, vowelB, vowelMorph, formantShift });
    thread_local std::optional<std::pair<FilterResponseInputs, FilterResponseProbe>> last;
    // Only one filter is remembered, so calls that alternate between two filters on a thread
    // measure anew each time.
    if (!last.has_value() || !(last->first == in))
        last.emplace(in, FilterResponseProbe(in));
    return last->second.magnitudeDb(frequencyHz);
}

FilterResponseCurve sampleFilterResponse(FilterResponseInputs inputs)
{
    return sampleFilterResponse(inputs, {});
}

FilterResponseCurve sampleFilterResponse(FilterResponseInputs inputs, const FilterResponseExtras& extras)
{
    const FilterResponseProbe probe(inputs, extras);
    std::array<double, filterResponsePointCount> frequencies {}, levels {};
    for (int i = 0; i < filterResponsePointCount; ++i)
        frequencies[static_cast<std::size_t>(i)] = filterResponseFrequency(i);
    // One call for all points, so the impulse is read once per eight points, not once per point.
    probe.magnitudesDb(frequencies.data(), levels.data(), filterResponsePointCount);
    FilterResponseCurve curve;
    for (int i = 0; i < filterResponsePointCount; ++i)
    {
        const double db = levels[static_cast<std::size_t>(i)];
        auto& p = curve.points[static_cast<std::size_t>(i)];
        // The position uses the same fraction as filterResponseFrequency, so x is logarithmic in
        // frequency. The db field keeps the measured level, while y is limited to the plot.
        p.x = static_cast<float>(i) / (filterResponsePointCount - 1);
        p.db = static_cast<float>(db);
        p.y = filterResponseY(db);
    }
    return curve;
}
} // namespace tembra::ui
