// Factory sounds and their FX slots through the processor: `--list` prints,
// for every factory sound, how many slots hold an effect and how many of
// those are switched off; given sound names, it renders chord8 (a sustained
// 8-note chord, 48 kHz, 256-sample blocks) for each and prints the CPU
// seconds per audio second (median of the runs) in tembra3-bench's words.
// `--off` switches every slot off after the load, `--off-from K` slots K..16.
//
//   tembra3-bench-factoryfxslots --list
//   tembra3-bench-factoryfxslots [--seconds S] [--runs N] [--off | --off-from K] NAME...
#include "bench/BenchClock.h"
#include "bench/ScenarioSettings.h"
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/synth/SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void renderBlocks(Tembra3AudioProcessor& p, long long& position, int blocks, bool chord)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (chord)
            tembra::bench::scenarioEvents("chord8", position, blockSize, rate, midi);
        buffer.clear();
        p.processBlock(buffer, midi);
        position += blockSize;
    }
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 6.0;
    int runs = 5;
    bool list = false;
    int offFrom = 17;
    std::vector<juce::String> names;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--list")
            list = true;
        else if (a == "--off")
            offFrom = 1;
        else if (a == "--off-from" && i + 1 < argc)
            offFrom = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            names.push_back(juce::String::fromUTF8(argv[i]));
    }
    tembra::bench::ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI juce;
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    auto& manager = processor.getPresetManager();

    if (list)
    {
        for (size_t i = 0; i < manager.entries.size(); ++i)
        {
            if (manager.entries[i].compiledIndex < 0 || !manager.loadPreset(i, false))
                continue;
            long long position = 0;
            renderBlocks(processor, position, 2, false);
            const auto& fx = processor.getEngine().currentParameters().fx;
            int used = 0, off = 0;
            juce::String types;
            for (const auto& s : fx.slots)
                if (s.type != 0 || s.insertMode != 0)
                {
                    ++used;
                    off += s.enabled ? 0 : 1;
                    types << (s.enabled ? "" : "-") << s.type << " ";
                }
            std::printf("%d off of %d: %s [%s]\n", off, used, manager.entries[i].name.toRawUTF8(), types.trim().toRawUTF8());
        }
        return 0;
    }

    for (const auto& name : names)
    {
        size_t index = manager.entries.size();
        for (size_t i = 0; i < manager.entries.size(); ++i)
            if (manager.entries[i].compiledIndex >= 0 && manager.entries[i].name == name)
                index = i;
        if (index == manager.entries.size() || !manager.loadPreset(index, false))
        {
            std::fprintf(stderr, "no factory sound %s\n", name.toRawUTF8());
            return 1;
        }
        for (int k = offFrom; k <= 16; ++k)
            if (auto* enabled = processor.getParameterState().getParameter("fxSlot" + juce::String(k) + "Enabled"))
                enabled->setValueNotifyingHost(0.0f);
        std::vector<double> figures;
        const int blocks = (int) (seconds * rate / blockSize);
        for (int r = 0; r < runs; ++r)
        {
            processor.prepareToPlay(rate, blockSize);
            long long position = 0;
            renderBlocks(processor, position, 24, false); // past the load's hand-off
            position = 0;
            const double t0 = tembra::bench::threadCpuSeconds();
            renderBlocks(processor, position, blocks, true);
            figures.push_back((tembra::bench::threadCpuSeconds() - t0) / ((double) blocks * blockSize / rate));
        }
        std::sort(figures.begin(), figures.end());
        std::printf("%s: chord8, min %.5f max %.5f\n", name.toRawUTF8(), figures.front(), figures.back());
        std::printf("cpu seconds per audio second: %.5f\n", figures[figures.size() / 2]);
    }
    return 0;
}
