// Arcade game costs: model frames per second over long scripted runs (the
// panel steps up to 15 frames per displayed frame), and the game
// synthesizer's nanoseconds per stereo sample at 48 kHz with all 16 effect and
// all 12 music voices sounding. Each figure is the best of several rounds,
// since the machine is shared.
#include "game/ViduduVozorModel.h"
#include "game/ViduduVozorSound.h"
#include "tests/game/ScriptedPlayer.h" // the tests' stand-in player

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using namespace tembra::ui;
volatile float sink = 0.0f;

double modelFramesPerSecond(int difficulty)
{
    const auto run = tembra::test::scriptedViduduVozorWords(72000, 20261214u, difficulty);
    double best = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        ViduduVozorModel m(20261214u);
        m.difficulty = difficulty;
        const auto start = std::chrono::steady_clock::now();
        for (auto w : run)
            stepViduduVozor(m, w);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sink = sink + static_cast<float>(m.score);
        best = std::max(best, static_cast<double>(run.size()) / seconds);
    }
    return best;
}

struct SoundFigures
{
    double ns = 0.0;
    double effectVoices = 0.0;
    double musicVoices = 0.0;
};

SoundFigures soundCost()
{
    constexpr int samples = 48000 * 4;
    SoundFigures best { 1.0e30, 0.0, 0.0 };
    for (int round = 0; round < 3; ++round)
    {
        auto sound = std::make_unique<ViduduVozorSound>();
        sound->prepare(48000.0);
        long effectCount = 0, musicCount = 0;
        double ns = 0.0;
        for (int i = 0; i < samples; i += 1000)
        {
            // A level change sounds step 0 at once (five notes): the twelve music
            // voices stay busy; sixteen long effect events keep every effect voice on.
            sound->setMusicState(true, 1 + (i / 1000) % 10);
            if (i % 2000 == 0)
                for (int k = 0; k < 16; ++k)
                    sound->pushEvent(11);
            const auto start = std::chrono::steady_clock::now();
            for (int j = 0; j < 1000; ++j)
            {
                const auto [l, r] = sound->sampleStereo();
                sink = sink + l + r;
            }
            ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            for (const auto& v : sound->getEffectVoices())
                effectCount += v.active ? 1 : 0;
            for (const auto& v : sound->getMusicVoices())
                musicCount += v.active ? 1 : 0;
        }
        if (ns / samples < best.ns)
            best = { ns / samples, effectCount / (samples / 1000.0), musicCount / (samples / 1000.0) };
    }
    return best;
}
} // namespace

int main()
{
    const char* names[] = { "Easy", "Normal", "Hard" };
    for (int d = 0; d < 3; ++d)
        std::printf("model, scripted 72,000-frame run on %-6s: %.0f frames per second\n", names[d], modelFramesPerSecond(d));
    const auto s = soundCost();
    std::printf("sound at 48 kHz: %.1f ns per stereo sample (average %.1f effect and %.1f music voices active)\n", s.ns,
                s.effectVoices, s.musicVoices);
    return 0;
}
