// Every filter kernel that answers its own response: sines driven through
// process at 100 Hz, 1 kHz and 5 kHz (small signal, no drive) come out at the
// level the response function gives, within 0.5 dB.
#include "engine/filters/VectorCircuitFilter.h"
#include "engine/filters/VectorDiscreteFilter.h"
#include "engine/filters/VectorFormants.h"
#include "engine/filters/VectorLadderFilter.h"
#include "engine/filters/VectorMorph24.h"
#include "engine/filters/VectorOnePole.h"
#include "engine/filters/VectorShelf.h"
#include "engine/filters/VectorStateFilter.h"
#include "engine/filters/ZadedResonantHighpass.h"
#include "engine/filters/ZadedReverbFilter.h"
#include "tests/engine/filters/ToneProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tembra;

namespace
{
// Both functions close over one shared kernel instance, so the magnitude is asked of the same
// object, with the same settings, that the sine is driven through.
struct Probe
{
    std::function<float(float)> process;
    // The test turns this into decibels itself, so a kernel with a complex response has to hand
    // over its absolute value.
    std::function<double(double)> magnitude; // linear
};

// A case holds a recipe and not a built kernel. Each call of make gives a new instance, so the
// three test frequencies do not share filter memory.
struct Case
{
    std::string name;
    double rate;
    std::function<Probe()> make;
    // The probe level has to stay small enough for a saturating kernel to act as a linear one,
    // since the response functions describe only that. A case may lower it further.
    double amplitude = 0.01;
};

// Wraps one kernel type into a case's make function. The three callables hide how the kernels
// differ in their set, process and magnitude signatures, so the test can treat them alike.
template <typename Kernel, typename Setup, typename Process, typename Magnitude>
std::function<Probe()> kernel(double rate, Setup setup, Process process, Magnitude magnitude)
{
    // Everything is captured by value because the result outlives the loop variables and the
    // arguments of cases(). A capture by reference would dangle by the time the test calls it.
    return [=] {
        // The two closures share ownership, so the kernel lives as long as either of them. A
        // shared pointer also keeps the closures copyable, which std::function demands.
        auto k = std::make_shared<Kernel>();
        // The rate goes in before the settings, so that setup runs on a kernel that already knows
        // the rate its frequencies in Hz relate to.
        k->prepare(rate);
        setup(*k);
        return Probe { [k, process](float x) { return process(*k, x); },
                       [k, magnitude](double f) { return magnitude(*k, f); } };
    };
}

std::vector<Case> cases()
{
    constexpr double fs = 48000.0;
    std::vector<Case> c;
    for (FilterMode mode : { FilterMode::lowPass, FilterMode::highPass })
        for (float cutoff : { 300.0f, 2000.0f })
            c.push_back({ "one-pole mode " + std::to_string(static_cast<int>(mode)) + " at " + std::to_string(cutoff), fs,
                          kernel<VectorOnePole>(
                              fs, [=](VectorOnePole& k) { k.set(mode, cutoff); },
                              [](VectorOnePole& k, float x) { return k.process(x, 1.0f); },
                              [](const VectorOnePole& k, double f) { return k.magnitude(f); }) });
    // The variation is kept apart from the set arguments: the kernel takes it with every process
    // call and again with every magnitude call. Both lambdas must pass the same value, or two
    // different filters would be compared.
    struct Discrete
    {
        FilterMode mode;
        bool slope24;
        float cutoff, resonance, variation;
    };
    for (const Discrete d : { Discrete { FilterMode::lowPass, false, 1500.0f, 0.5f, 0.0f },
                              Discrete { FilterMode::highPass, true, 800.0f, 0.3f, 1.0f },
                              Discrete { FilterMode::bandPass, false, 1000.0f, 0.8f, 0.5f },
                              Discrete { FilterMode::lowPass, true, 4000.0f, 0.995f, 0.2f } })
        c.push_back({ "discrete mode " + std::to_string(static_cast<int>(d.mode)) + (d.slope24 ? " 24 dB" : " 12 dB"), fs,
                      kernel<VectorDiscreteFilter>(
                          fs, [=](VectorDiscreteFilter& k) { k.set(d.mode, d.slope24, d.cutoff, d.resonance); },
                          [=](VectorDiscreteFilter& k, float x) { return k.process(x, 1.0f, d.variation); },
                          [=](const VectorDiscreteFilter& k, double f) { return k.magnitude(f, d.variation); }) });
    // The shelf amount is an argument of process and magnitude, not of set, so both lambdas
    // capture the same one. The list holds both ends, 0 and 1, and a point on each side of the
    // middle.
    for (float shelf : { 0.0f, 0.2f, 0.8f, 1.0f })
        c.push_back({ "shelf " + std::to_string(shelf), fs,
                      kernel<VectorShelf>(
                          fs, [](VectorShelf& k) { k.set(1500.0f, 0.4f); },
                          [=](VectorShelf& k, float x) { return k.process(x, 1.0f, shelf); },
                          [=](const VectorShelf& k, double f) { return k.magnitude(f, shelf); }) });
    // As with the shelf, the morph position travels with each call and must match in both lambdas.
    // 0.3 tests a blend that is neither an end nor the midpoint.
    for (float morph : { 0.0f, 0.3f, 0.5f, 1.0f })
        c.push_back({ "morph 24 at " + std::to_string(morph), fs,
                      kernel<VectorMorph24>(
                          fs, [](VectorMorph24& k) { k.set(1000.0f, 0.5f); },
                          [=](VectorMorph24& k, float x) { return k.process(x, 1.0f, morph); },
                          [=](const VectorMorph24& k, double f) { return k.magnitude(f, morph); }) });
    // Three variants at three resonances give nine cases, from almost no resonance to close to the
    // top.
    for (int variant = 0; variant < 3; ++variant)
        for (float resonance : { 0.05f, 0.5f, 0.97f })
            c.push_back({ "circuit variant " + std::to_string(variant) + " resonance " + std::to_string(resonance), fs,
                          kernel<VectorCircuitFilter>(
                              fs, [=](VectorCircuitFilter& k) { k.set(variant, 1200.0f, resonance); },
                              [](VectorCircuitFilter& k, float x) { return k.process(x, 1.0f); },
                              [](const VectorCircuitFilter& k, double f) { return k.magnitude(f); }) });
    // The pole count starts at 1, unlike the circuit variant, which counts from 0.
    for (int poles = 1; poles <= 4; ++poles)
        for (float resonance : { 0.0f, 0.45f, 0.95f })
            c.push_back({ "ladder " + std::to_string(poles) + " poles resonance " + std::to_string(resonance), fs,
                          kernel<VectorLadderFilter>(
                              fs, [=](VectorLadderFilter& k) { k.set(poles, 1200.0f, resonance); },
                              [](VectorLadderFilter& k, float x) { return k.process(x, 1.0f); },
                              [](const VectorLadderFilter& k, double f) { return k.magnitude(f); }) });
    for (FilterMode mode : { FilterMode::lowPass, FilterMode::highPass, FilterMode::bandPass })
        for (bool slope24 : { false, true })
            c.push_back({ "state filter mode " + std::to_string(static_cast<int>(mode)) + (slope24 ? " 24 dB" : " 12 dB"), fs,
                          kernel<VectorStateFilter>(
                              fs, [=](VectorStateFilter& k) { k.set(mode, slope24, 900.0f, 0.65f); },
                              [](VectorStateFilter& k, float x) { return k.process(x, 1.0f); },
                              [](const VectorStateFilter& k, double f) { return k.magnitude(f); }) });
    // The rate is handed over twice and must agree: the kernel is prepared with it, and the case
    // passes it to the probe. With 96000 in one place and 48000 in the other, a 1 kHz tone would
    // reach the kernel as 2 kHz or 500 Hz.
    for (double rate : { 48000.0, 96000.0 })
        for (float vowel : { 0.0f, 0.37f, 1.0f })
            c.push_back({ "formants vowel " + std::to_string(vowel) + " at " + std::to_string(rate), rate,
                          kernel<VectorFormants>(
                              rate, [=](VectorFormants& k) { k.set(vowel, 0.7f, 0.45f, 0.0f); },
                              [](VectorFormants& k, float x) { return k.process(x); },
                              [](const VectorFormants& k, double f) { return k.magnitude(f); }) });
    struct Reverb
    {
        double cutoff, resonance, damping, driveDb;
    };
    // Only the last row has drive. It is probed at 1.0e-5 instead of 0.01, a level 60 dB lower, so
    // that the driven stage still works in its linear range.
    for (const Reverb r : { Reverb { 180.0, 0.5, 0.3, 0.0 }, Reverb { 700.0, 0.2, 0.0, 0.0 },
                            Reverb { 4000.0, 0.4, 0.5, 0.0 }, Reverb { 12000.0, 0.6, 0.2, 0.0 },
                            Reverb { 300.0, 0.3, 0.6, 12.0 } })
        c.push_back({ "reverb filter at " + std::to_string(r.cutoff) + " Hz, drive " + std::to_string(r.driveDb), fs,
                      kernel<ZadedReverbFilter>(
                          fs, [=](ZadedReverbFilter& k) { k.set(r.cutoff, r.resonance, r.damping, r.driveDb); },
                          [](ZadedReverbFilter& k, float x) { return k.process(x); },
                          [](const ZadedReverbFilter& k, double f) { return std::abs(k.response(f)); }),
                      r.driveDb > 0.0 ? 1.0e-5 : 0.01 });
    // The response is complex here, as in the reverb filter, and only its absolute value is
    // compared. Phase is not tested.
    for (double cutoff : { 150.0, 900.0, 4000.0 })
        c.push_back({ "resonant high-pass at " + std::to_string(cutoff), fs,
                      kernel<ZadedResonantHighpass>(
                          fs, [=](ZadedResonantHighpass& k) { k.setCutoffAndResonance(cutoff, 0.4); },
                          [](ZadedResonantHighpass& k, float x) { return k.process(x); },
                          [](const ZadedResonantHighpass& k, double f) { return std::abs(k.response(f)); }) });
    return c;
}
} // namespace

// Runs 57 cases at three frequencies each. A failure does not end the loops, so one run reports
// every kernel and frequency that is off.
TEST(KernelResponse, MeasuredLevelsMatchTheResponseFunctions)
{
    for (const Case& k : cases())
        for (double f : { 100.0, 1000.0, 5000.0 })
        {
            // Built anew for each frequency, so that ringing from the last tone cannot leak into
            // this measurement.
            Probe probe = k.make();
            // Exact notches are compared at the -120 dB floor a drawing uses.
            const double expected = std::max(20.0 * std::log10(probe.magnitude(f)), -120.0);
            // The floor has to apply to both sides. A magnitude of 0 gives minus infinity, which
            // becomes -120, and a measured residue of -150 dB becomes -120 too, so the pair
            // compares as equal.
            const double measured = std::max(test::measureGainDb(probe.process, f, k.rate, k.amplitude), -120.0);
            // The tolerance is in decibels, so it is relative to the level: a magnitude of 0.5 is
            // about -6.02 dB, and anything from -6.52 to -5.52 passes.
            EXPECT_NEAR(measured, expected, 0.5) << k.name << " at " << f << " Hz";
        }
}
