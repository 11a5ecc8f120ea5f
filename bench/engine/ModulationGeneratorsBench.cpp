// Samples per second of the LFO and ADSR envelope on one core, per scenario.
// Prints one line per scenario: name, millions of samples per second.
#include "engine/modulation/Adsr.h"
#include "engine/modulation/Lfo.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr int blockSize = 64;
constexpr int objects = 16;
constexpr int blocks = 20000;

volatile float sink = 0.0f;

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
    static tembra::LFO lfos[objects];
    for (int i = 0; i < objects; ++i)
    {
        lfos[i] = tembra::LFO();
        lfos[i].prepare(48000.0);
        lfos[i].setRetriggerMode(tembra::LfoRetriggerMode::freeRunning);
        lfos[i].setRateHz(0.5f + static_cast<float>(i));
        setup(lfos[i]);
        lfos[i].reset();
    }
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
} // namespace

int main()
{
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
    return 0;
}
