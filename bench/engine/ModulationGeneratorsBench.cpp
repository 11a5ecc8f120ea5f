// Samples per second of the LFO and ADSR envelope on one core, per scenario
// (one line each: name, millions of samples per second), then nanoseconds per
// sample of the per-sample calls against the block entries in blocks of 16
// (what a voice advancing its generators once per control block pays).
#include "engine/core/LinearSmoother.h"
#include "engine/modulation/Adsr.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/Mseg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr int blockSize = 64;
constexpr int objects = 16;
// Gives 20000 x 16 x 64 = 20,480,000 samples per scenario, or 1,280,000 per object, which is about
// 26.7 s at 48 kHz.
constexpr int blocks = 20000;

// Volatile, so a write to it must really happen; results stored here keep the timed loops from
// being optimized away.
volatile float sink = 0.0f;

// Each object advances 64 samples before the next takes its turn, so the switch between objects is
// part of the cost. Step's return value is summed, and the sum goes to sink after the clock has
// stopped.
template <typename Object, typename Step>
void run(const char* name, Object (&items)[objects], Step step)
{
    const auto start = std::chrono::steady_clock::now();
    float acc = 0.0f;
    for (int b = 0; b < blocks; ++b)
        for (auto& item : items)
            for (int i = 0; i < blockSize; ++i)
                acc += step(item);
    const auto end = std::chrono::steady_clock::now();
    sink = acc;
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double samples = static_cast<double>(blocks) * objects * blockSize;
    std::printf("%-34s %8.1f M samples/s\n", name, samples / seconds / 1.0e6);
}

void lfoScenario(const char* name, const std::function<void(tembra::LFO&)>& setup, bool unobserved = false)
{
    // Static, so the array outlives the call and the next scenario finds the objects as this one
    // left them. The assignment from a new LFO below clears settings such as skew or Lorenz that
    // would otherwise leak into later figures.
    static tembra::LFO lfos[objects];
    for (int i = 0; i < objects; ++i)
    {
        lfos[i] = tembra::LFO();
        lfos[i].prepare(48000.0);
        lfos[i].setRetriggerMode(tembra::LfoRetriggerMode::freeRunning);
        // Rates run from 0.5 Hz to 15.5 Hz, so the 16 objects wrap at different times.
        lfos[i].setRateHz(0.5f + static_cast<float>(i));
        // Setup comes after the common settings so that a scenario can override them, and before
        // reset so that the run starts with everything in place.
        setup(lfos[i]);
        lfos[i].reset();
    }
    // The unobserved step has no output to add, so it returns 0 to fit the same run loop.
    if (unobserved)
        run(name, lfos, [](tembra::LFO& l) { l.advanceUnobservedSample(); return 0.0f; });
    else
        run(name, lfos, [](tembra::LFO& l) { return l.processSample(); });
}

void adsrScenario(const char* name, float curve, std::uint8_t law, bool loop)
{
    static tembra::ADSR envs[objects];
    for (int i = 0; i < objects; ++i)
    {
        envs[i] = tembra::ADSR();
        envs[i].prepare(48000.0);
        tembra::AdsrParameters p {};
        // Attacks of 0.05 s to 0.20 s keep the envelopes out of step with each other. No note is
        // ever released: without loop, attack and decay are over after at most 0.4 s of the 26.7
        // s, and the rest is sustain.
        p.attackSeconds = 0.05f + 0.01f * static_cast<float>(i);
        p.decaySeconds = 0.2f;
        p.sustainLevel = 0.5f;
        p.releaseSeconds = 0.3f;
        p.attackCurve = curve;
        p.decayCurve = curve;
        p.releaseCurve = curve;
        p.curveLaw = law;
        p.loop = loop;
        envs[i].setParameters(p);
        envs[i].noteOn(true);
    }
    run(name, envs, [](tembra::ADSR& e) { return e.processSample(); });
}

// ---------------------------------------------------------------- per sample against blocks of 16

constexpr int controlBlock = 16;
// One run moves each object 40000 x 16 = 640,000 samples, about 13.3 s at 48 kHz. The attack and
// ramp lengths chosen below must outlast this.
constexpr int timedBlocks = 40000;

// Nanoseconds per sample of `step` (one control block of one object per call) over all objects.
template <typename Object, typename Step>
double nanosecondsPerSample(Object (&items)[objects], Step step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < timedBlocks; ++b)
        for (auto& item : items)
            step(item);
    const auto end = std::chrono::steady_clock::now();
    const double samples = static_cast<double>(timedBlocks) * objects * controlBlock;
    return std::chrono::duration<double, std::nano>(end - start).count() / samples;
}

// The best of five runs from the same start (the machine may be shared).
template <typename Object, typename Prepare, typename Step>
double bestOfFive(Object (&items)[objects], Prepare prepare, Step step)
{
    double best = 1.0e30;
    for (int run = 0; run < 5; ++run)
    {
        // Preparing again before every run, outside the timed part, gives all five the same
        // starting state; otherwise an envelope would be further along in each run.
        for (int i = 0; i < objects; ++i)
            prepare(items[i], i);
        best = std::min(best, nanosecondsPerSample(items, step));
    }
    return best;
}

// Object can't be deduced from the callables, so callers name it. The static array is shared by
// calls with the same template arguments, for example every output case of one generator, so
// prepare must rebuild the object completely and not just adjust it.
template <typename Object, typename Prepare, typename PerSample, typename Block>
void compare(const char* name, Prepare prepare, PerSample perSample, Block block)
{
    static Object items[objects];
    // Both sides advance 16 samples per step, which is what lets nanosecondsPerSample divide them
    // by the same count. perSample also gets the index s, so an output can go to its own place in
    // the buffer.
    const double single = bestOfFive(items, prepare, [&](Object& o) {
        for (int s = 0; s < controlBlock; ++s)
            perSample(o, s);
    });
    const double blocked = bestOfFive(items, prepare, [&](Object& o) { block(o); });
    // The last figure turns the block cost back into time per call: 2.5 ns/sample in blocks is 40
    // ns per block.
    std::printf("%-40s %6.2f ns/sample per sample %6.2f ns/sample in blocks of %d (%5.1f ns per block)\n", name,
                single, blocked, controlBlock, blocked * controlBlock);
}

float blockOut[controlBlock]; // outputs land here, as a voice's block buffer

// A generator's output (processSample against processBlock) or its unobserved
// advance (advanceUnobservedSample against advanceUnobserved).
template <typename Generator, typename Prepare>
void generatorCompare(const char* name, Prepare prepare, bool unobserved)
{
    // Each lambda has its own type, so the two kinds of step need separate compare calls and can't
    // be picked into one variable.
    if (unobserved)
        compare<Generator>(name, prepare, [](Generator& g, int) { g.advanceUnobservedSample(); },
                           [](Generator& g) { g.advanceUnobserved(controlBlock); });
    else
        compare<Generator>(
            name, prepare, [](Generator& g, int s) { blockOut[s] = g.processSample(); },
            [](Generator& g) { g.processBlock(blockOut, controlBlock); });
    sink = blockOut[controlBlock - 1];
}

tembra::AdsrParameters envelopeParameters(float attack, float decay, float curve, std::uint8_t law)
{
    tembra::AdsrParameters p {};
    p.attackSeconds = attack;
    p.decaySeconds = decay;
    p.sustainLevel = 0.5f;
    p.releaseSeconds = 0.3f;
    p.attackCurve = curve;
    p.decayCurve = curve;
    p.releaseCurve = curve;
    p.curveLaw = law;
    return p;
}

// An envelope that stays in its attack (60 s) or in sustain for the whole run.
void adsrCompare(const char* name, bool sustain, float curve, std::uint8_t law, bool unobserved)
{
    auto prepare = [=](tembra::ADSR& e, int) {
        e = tembra::ADSR();
        e.prepare(48000.0);
        // Zero attack and decay bring the sustain case to its level at the start, while a 60 s
        // attack is far from finished when the 13.3 s run ends.
        e.setParameters(envelopeParameters(sustain ? 0.0f : 60.0f, 0.0f, curve, law));
        e.noteOn(true);
    };
    generatorCompare<tembra::ADSR>(name, prepare, unobserved);
}

// The same settings apply to every waveform, and zaded is handed to setZadedShape even when it
// keeps its default of -1.
void lfoCompare(const char* name, tembra::LfoWaveform w, bool unobserved, float zaded = -1.0f)
{
    auto prepare = [=](tembra::LFO& l, int i) {
        l = tembra::LFO();
        l.prepare(48000.0);
        l.setRetriggerMode(tembra::LfoRetriggerMode::freeRunning);
        l.setWaveform(w);
        l.setZadedShape(zaded, 7u);
        l.setRateHz(0.5f + static_cast<float>(i));
        l.reset();
    };
    generatorCompare<tembra::LFO>(name, prepare, unobserved);
}

void msegCompare(const char* name, int mode)
{
    compare<tembra::MSEG>(
        name,
        [=](tembra::MSEG& m, int i) {
            m = tembra::MSEG();
            m.prepare(48000.0);
            // Starts from the new object's own parameters, so the fields not set here keep their
            // defaults.
            auto p = m.getParameters();
            p.mode = mode;
            p.cycleSeconds = 1.0f + static_cast<float>(i);
            p.sustainPoint = 0;
            m.setParameters(p);
            m.noteOn();
        },
        [](tembra::MSEG& m, int) { m.advanceUnobservedSample(); }, [](tembra::MSEG& m) { m.advanceUnobserved(controlBlock); });
}

void smootherCompare(const char* name, bool ramping)
{
    compare<tembra::LinearSmoother>(
        name,
        [=](tembra::LinearSmoother& s, int i) {
            s = tembra::LinearSmoother();
            // The two cases differ in ramp time: 1000 can't be reached within a run, so that
            // smoother is still moving at the end, while 0.02 is soon over.
            s.prepare(48000.0, ramping ? 1000.0f : 0.02f);
            s.reset(0.0f);
            s.setTarget(0.5f + 0.01f * static_cast<float>(i));
            // Skips 1,073,741,824 samples ahead, well past the short ramp, so that only the
            // settled state is timed.
            if (!ramping)
                s.skip(1 << 30);
        },
        [](tembra::LinearSmoother& s, int) { s.nextValue(); }, [](tembra::LinearSmoother& s) { s.skip(controlBlock); });
}
} // namespace

int main()
{
    // Runs the same scenario as the next line, so first-use costs such as cold caches fall on this
    // figure; read the second one.
    lfoScenario("LFO sine (warm-up)", [](tembra::LFO& l) { l.setWaveform(tembra::LfoWaveform::sine); });
    lfoScenario("LFO sine", [](tembra::LFO& l) { l.setWaveform(tembra::LfoWaveform::sine); });
    lfoScenario("LFO triangle", [](tembra::LFO& l) { l.setWaveform(tembra::LfoWaveform::triangle); });
    lfoScenario("LFO sample and hold", [](tembra::LFO& l) { l.setWaveform(tembra::LfoWaveform::random); });
    lfoScenario("LFO saw + skew + slew", [](tembra::LFO& l) {
        l.setWaveform(tembra::LfoWaveform::sawUp);
        l.setSkew(0.3f);
        l.setSlewSeconds(0.01f);
    });
    lfoScenario("LFO Zaded morph 1.5", [](tembra::LFO& l) { l.setZadedShape(1.5f, 1u); });
    lfoScenario("LFO Lorenz", [](tembra::LFO& l) { l.setLorenz(true); });
    lfoScenario("LFO unobserved sine", [](tembra::LFO& l) { l.setWaveform(tembra::LfoWaveform::sine); }, true);
    adsrScenario("ADSR linear loop", 0.0f, 0, true);
    adsrScenario("ADSR power-law curves loop", 0.5f, 0, true);
    adsrScenario("ADSR exponential curves loop", 0.5f, 1, true);
    adsrScenario("ADSR linear, mostly sustain", 0.0f, 0, false);

    // From here on each line times one generator twice, sample by sample and in blocks of 16, so
    // the two figures on a line can be compared directly.
    std::printf("\n");
    adsrCompare("ADSR output, sustain", true, 0.0f, 0, false);
    adsrCompare("ADSR output, linear attack", false, 0.0f, 0, false);
    adsrCompare("ADSR output, power-law attack", false, 0.5f, 0, false);
    adsrCompare("ADSR output, exponential attack", false, 0.5f, 1, false);
    adsrCompare("ADSR unobserved, sustain", true, 0.0f, 0, true);
    adsrCompare("ADSR unobserved, curved attack", false, 0.5f, 0, true);
    lfoCompare("LFO output, sine", tembra::LfoWaveform::sine, false);
    lfoCompare("LFO output, triangle", tembra::LfoWaveform::triangle, false);
    lfoCompare("LFO output, sample and hold", tembra::LfoWaveform::random, false);
    lfoCompare("LFO unobserved, sine", tembra::LfoWaveform::sine, true);
    lfoCompare("LFO unobserved, sample and hold", tembra::LfoWaveform::random, true);
    // The only comparison that passes its own zaded value, 2.5; the sine waveform is set before
    // it.
    lfoCompare("LFO unobserved, Zaded morph 2.5", tembra::LfoWaveform::sine, true, 2.5f);
    msegCompare("MSEG unobserved, loop", 1);
    msegCompare("MSEG unobserved, at the sustain point", 2);
    smootherCompare("LinearSmoother, settled", false);
    smootherCompare("LinearSmoother, ramping", true);
    return 0;
}
