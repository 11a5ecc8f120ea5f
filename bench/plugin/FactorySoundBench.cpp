// One factory sound's chord8 through the processor, in the figures'
// format of tembra3-bench (so bench/compare-builds.sh can pair two builds:
// the scenario is the sound's name), and the share of blocks whose voices
// rendered as spans.
//
//   tembra3-bench-factorysound --scenario NAME [--seconds S] [--runs N]
//   tembra3-bench-factorysound --list   (sounds with vector motion or an LFO/MSEG at global scope)
#include "bench/ScenarioSettings.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Counts CPU time of the whole process, all threads together, so time spent waiting or preempted
// adds nothing. The starting point is arbitrary for the caller; only the difference between two
// readings is used.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Overwrites both flags whatever they held and returns whether at least one is set.
bool globalGenerators(const tembra::SynthParameters& c, bool& vector, bool& lfo)
{
    vector = c.vectorMotion.enabled;
    lfo = false;
    // Scope 0 counts as global. The first four LFOs need nothing more; from the fifth on, a
    // nonzero flag is needed as well, stored four places lower, so k = 5 reads lfoFlags[1].
    for (std::size_t k = 0; k < c.lfos.size(); ++k)
        lfo = lfo || (c.lfos[k].scope == 0 && (k < 4 || c.lfoFlags[k - 4] != 0));
    return vector || lfo;
}

// Positions start at 0 on each call, so the scenario begins anew. The two counters go together:
// pass both or neither, as only `blocks` is tested before both are written.
void render(Tembra3AudioProcessor& p, const std::string& scenario, long long samples, int block, double rate,
            long long* spanBlocks, long long* blocks)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (long long pos = 0; pos < samples; pos += block)
    {
        // The last block may be short: 4800 samples in blocks of 256 make 18 full blocks and one
        // of 192.
        const int n = (int) std::min<long long>(block, samples - pos);
        // The final true lets the buffer shrink for that last block without reallocating inside
        // the timed render.
        buffer.setSize(2, n, false, false, true);
        midi.clear();
        tembra::bench::scenarioEvents(scenario, pos, n, rate, midi);
        p.processBlock(buffer, midi);
        if (blocks != nullptr)
        {
            ++*blocks;
            *spanBlocks += p.getEngine().lastBlockVoiceSpans() > 0 ? 1 : 0;
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::string sound;
    double seconds = 6.0;
    int runs = 5;
    bool list = false;
    const double rate = 48000.0;
    const int block = 256;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--scenario" && i + 1 < argc) sound = argv[++i];
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--list") list = true;
    }

    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, rate, block);
    processor.prepareToPlay(rate, block);
    auto& manager = processor.getPresetManager();
    if (list)
    {
        for (size_t i = 0; i < manager.entries.size(); ++i)
        {
            if (manager.entries[i].compiledIndex < 0 || !manager.loadPreset(i, false))
                continue;
            // One idle block lets the engine take over the loaded sound before its current
            // parameters are read.
            render(processor, "idle", block, block, rate, nullptr, nullptr);
            bool vector = false, lfo = false;
            if (globalGenerators(processor.getEngine().currentParameters(), vector, lfo))
            {
                // Routes reading a global generator (per-voice destinations, FX destinations).
                const auto& c = processor.getEngine().currentParameters();
                // Maps a source code to an LFO and tests that LFO's scope. Code 34 is at position
                // 4, so it reads lfos[4]; the first two LFOs also answer to 47 and 48. Codes 25
                // and 26 count as global without a scope test, and other codes do not count.
                auto global = [&c](tembra::ModSource s) {
                    const int code = static_cast<int>(s);
                    static constexpr int lfoCodes[8] = { 1, 2, 28, 29, 34, 35, 36, 37 };
                    for (int k = 0; k < 8; ++k)
                        if (code == lfoCodes[k] || (k < 2 && code == 47 + k))
                            return c.lfos[static_cast<std::size_t>(k)].scope == 0;
                    return code == 25 || code == 26;
                };
                int voiceRoutes = 0, fxRoutes = 0;
                // A route counts once even when both its source and its via are global, and goes
                // to either the FX count or the voice count.
                for (const auto& r : c.modulationSlots)
                    if (r.enabled && (global(r.source) || global(r.via)))
                        ++(r.fxDestination != tembra::FxModDestination::none ? fxRoutes : voiceRoutes);
                std::printf("%s%s\t%d\t%d\t%s\n", vector ? "vector" : "", lfo ? (vector ? "+lfo" : "lfo") : "",
                            voiceRoutes, fxRoutes, manager.entries[i].name.toRawUTF8());
            }
        }
        return 0;
    }
    // An index equal to the entry count means not found. When names repeat, the last match wins.
    size_t index = manager.entries.size();
    for (size_t i = 0; i < manager.entries.size(); ++i)
        if (manager.entries[i].compiledIndex >= 0 && manager.entries[i].name == juce::String(sound))
            index = i;
    // One past the not-found value: it skips the error below and also fails the range test before
    // loading, so "Init" measures the processor as constructed, with no preset loaded.
    if (sound == "Init")
        index = manager.entries.size() + 1;
    else if (index == manager.entries.size())
    {
        std::fprintf(stderr, "tembra3-bench-factorysound: no factory sound named \"%s\"\n", sound.c_str());
        return 2;
    }

    const auto samples = (long long) (seconds * rate);
    std::vector<double> factors;
    long long spanBlocks = 0, blocks = 0;
    for (int run = 0; run < runs; ++run)
    {
        // Reloading and preparing before every run gives each the same start; the 0.1 s of idle
        // blocks stays outside the CPU reading.
        if (index < manager.entries.size() && !manager.loadPreset(index, false))
            return 1;
        processor.prepareToPlay(rate, block);
        render(processor, "idle", (long long) (0.1 * rate), block, rate, nullptr, nullptr); // past the load's hand-off
        const double begin = cpuSeconds();
        // Only the first run fills the counters, so the totals describe one pass: 6 s at 48 kHz is
        // 288000 samples, or 1125 blocks.
        render(processor, "chord8", samples, block, rate, run == 0 ? &spanBlocks : nullptr, run == 0 ? &blocks : nullptr);
        // Audio seconds per CPU second: 6 s rendered in 0.12 s gives 50. The floor keeps a zero
        // clock difference from dividing by zero.
        factors.push_back(seconds / std::max(cpuSeconds() - begin, 1.0e-9));
    }
    std::sort(factors.begin(), factors.end());
    std::printf("scenario %s: %.1f s at %.0f Hz, %d-sample blocks, %d runs\n", sound.c_str(), seconds, rate, block, runs);
    std::printf("real-time factor (median): %.1f  [min %.1f, max %.1f]\n", factors[factors.size() / 2], factors.front(),
                factors.back());
    std::printf("blocks with voice spans: %lld of %lld\n", spanBlocks, blocks);
    const auto& engine = processor.getEngine();
    std::printf("global routes: %d, additional: %d, scene modulation %s\n", engine.globalMatrix().frameRouteCount,
                engine.globalMatrix().additionalRouteCount, engine.sceneModulationIsActive() ? "active" : "off");
    // The reciprocal of the median factor, so a factor of 50 prints as 0.02000.
    std::printf("cpu seconds per audio second: %.5f\n", 1.0 / factors[factors.size() / 2]);
    return 0;
}
