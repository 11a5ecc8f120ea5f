/*
 * Measures how much CPU the chord8 scenario costs for each chosen factory preset, relative to an
 * untouched Init processor, and explains the cost. The sweep loads a preset, renders it with
 * timing, then turns the voice counters and the parameter snapshot into a text of reasons; that
 * text has to be built before the next load replaces the snapshot. Init is measured on its own
 * processor between batches of sounds. The voice counters run on across renders, so a render's
 * share is the difference of two readings. After the last sound the stored results become
 * quantiles, a list of the costliest and, on request, a table.
 */
#include "bench/BenchClock.h"
#include "bench/FactorySweep.h"

#include "bench/ScenarioSettings.h"
#include "engine/effects/FxCatalogue.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace tembra::bench
{
namespace
{
// The hand-off holds the first 80 ms after a load; chord8 starts after it.
constexpr double afterHandOff = 0.1;

// Internal samples of every voice: taken as lean stretches, and one by one
// (in all, and refused by renderBlock for each reason).
struct VoiceSamples
{
    using Refusal = tembra::Voice::LeanRefusal;
    // lean and oneByOne are disjoint and together make up all voice samples. settings, state and
    // unaligned are parts of oneByOne, not additions to it. stateBy counts the first reason a
    // state refusal gave; stateAmong counts a reason wherever it was present, so its entries can
    // overlap.
    std::uint64_t lean = 0, oneByOne = 0, settings = 0, state = 0, unaligned = 0;
    std::array<std::uint64_t, static_cast<std::size_t>(Refusal::count)> stateBy {}, stateAmong {};

    // One-by-one samples that renderBlock did not refuse, found as the remainder: 1000 one by one
    // with 200, 300 and 100 refused leaves 400. The counters are unsigned, so the three parts must
    // never add up to more than oneByOne or the result wraps to a huge number.
    std::uint64_t outsideBlock() const noexcept { return oneByOne - settings - state - unaligned; }
    double oneByOneShare() const noexcept
    {
        // Without any voice samples the share is 0 rather than 0/0, so a silent sound counts as
        // not one by one.
        const auto total = lean + oneByOne;
        return total == 0 ? 0.0 : (double) oneByOne / (double) total;
    }
    // The right-hand side must be the earlier reading of the same processor; the subtraction is
    // unsigned and would wrap the other way round.
    VoiceSamples operator-(const VoiceSamples& o) const noexcept
    {
        // The initialisers follow the declaration order of the fields, so a new counter has to be
        // added here at the same position. The two arrays start empty and are filled by the loop.
        VoiceSamples d { lean - o.lean, oneByOne - o.oneByOne, settings - o.settings, state - o.state, unaligned - o.unaligned, {}, {} };
        for (std::size_t r = 0; r < stateBy.size(); ++r)
        {
            d.stateBy[r] = stateBy[r] - o.stateBy[r];
            d.stateAmong[r] = stateAmong[r] - o.stateAmong[r];
        }
        return d;
    }
};

// Adds up the counters of the whole pool, sounding or not, because a voice that played earlier in
// the render may be idle by now. The sums are running totals; subtract an earlier reading to get
// one stretch.
VoiceSamples voiceSamples(Tembra3AudioProcessor& processor)
{
    VoiceSamples s;
    auto& pool = processor.getEngine().voices();
    for (int i = 0; i < tembra::SynthEngine::VoicePool::size; ++i)
    {
        const auto& voice = pool.voice(i);
        const auto& one = voice.getSampleBySampleCounts();
        s.lean += voice.getControlBlockCounts().leanSamples;
        s.oneByOne += one.all;
        s.settings += one.settingsRefused;
        s.state += one.stateRefused;
        s.unaligned += one.unaligned;
        for (std::size_t r = 0; r < s.stateBy.size(); ++r)
        {
            s.stateBy[r] += one.stateRefusedBy[r];
            s.stateAmong[r] += one.stateRefusedAmong[r];
        }
    }
    return s;
}

// The figures do not all cover the same runs: the CPU figure is a median over all of them, while
// the voice counts, the finite flag and the peak describe the last one.
struct Render
{
    double cpuPerSecond = 0.0; // CPU s per audio s, median of the runs
    VoiceSamples voices;       // of the last run
    bool finite = true;
    float peak = 0.0f;
};

// chord8 after a fresh prepare and the hand-off, as a host plays a sound it loaded.
Render renderChord8(Tembra3AudioProcessor& processor, const FactorySweepOptions& o)
{
    // Needs at least one run, since the median is read from perSecond, and a positive duration,
    // since each run is divided by it.
    Render r;
    std::vector<double> perSecond;
    juce::AudioBuffer<float> buffer(2, o.blockSize);
    juce::MidiBuffer midi;
    // Room is reserved up front, and clear() keeps it, so adding events need not allocate inside
    // the timed stretch.
    midi.ensureSize(4096);
    const auto total = (long long) (o.seconds * o.sampleRate);
    // At 48000 Hz this is 4800 samples. The silent loop runs whole blocks, so with 256 samples it
    // renders 19 blocks, or 4864 samples.
    const auto rest = (long long) (afterHandOff * o.sampleRate);
    for (int run = 0; run < o.runs; ++run)
    {
        processor.prepareToPlay(o.sampleRate, o.blockSize);
        for (long long pos = 0; pos < rest; pos += o.blockSize)
        {
            midi.clear();
            // Brings the buffer back to full length after the previous run, whose last block may
            // have been shorter; the last argument reuses the existing storage.
            buffer.setSize(2, o.blockSize, false, false, true);
            processor.processBlock(buffer, midi);
        }
        // Read after the silent blocks so their samples stay out of the counts, and before the
        // clock starts so that walking the pool is not timed.
        const VoiceSamples before = voiceSamples(processor);
        const double begin = tembra::bench::processCpuSeconds();
        for (long long pos = 0; pos < total; pos += o.blockSize)
        {
            // The last block takes what is left: 2 s at 44100 Hz is 88200 samples, which is 344
            // blocks of 256 and one of 136.
            const int n = (int) std::min<long long>(o.blockSize, total - pos);
            buffer.setSize(2, n, false, false, true);
            midi.clear();
            scenarioEvents("chord8", pos, n, o.sampleRate, midi);
            processor.processBlock(buffer, midi);
            if (run == o.runs - 1)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const float v = buffer.getSample(c, i);
                        // A non-finite sample clears the flag and stays out of the peak, which
                        // therefore remains a usable number.
                        if (!std::isfinite(v))
                            r.finite = false;
                        else
                            r.peak = std::max(r.peak, std::abs(v));
                    }
        }
        // The floor keeps every figure above zero, because the Init median is later used as a
        // divisor. 0.5 CPU s spent on 2 s of audio gives 0.25.
        perSecond.push_back(std::max(tembra::bench::processCpuSeconds() - begin, 1.0e-9) / o.seconds);
        r.voices = voiceSamples(processor) - before;
    }
    std::sort(perSecond.begin(), perSecond.end());
    // With an even number of runs this is the upper of the two middle values: of 4 runs, the third
    // smallest.
    r.cpuPerSecond = perSecond[perSecond.size() / 2];
    return r;
}

const char* engineName(int engine)
{
    // Indexed by the numeric value of the source engine, so the order must follow that
    // enumeration; a value past the end prints as "?".
    static const char* names[] = { "Wavetable", "Vintage",  "Hard Digital", "Electric",  "FM Operators",
                                   "Voltage",   "Poly Circuit", "Reed",     "Ember",     "Crosswind",
                                   "Foundry",   "Prism",    "Zaded",        "Overtone" };
    return engine >= 0 && engine < (int) std::size(names) ? names[engine] : "?";
}

// LFO n (0-based) that a route source code reads, or -1.
int lfoOfSource(ModSource source)
{
    // The codes are not contiguous, so they are listed one by one. Results stay within 0 to 7,
    // which the caller relies on when it indexes the LFOs and sets bits.
    switch (static_cast<int>(source))
    {
        case 1: return 0;
        case 2: return 1;
        case 28: return 2;
        case 29: return 3;
        case 34: return 4;
        case 35: return 5;
        case 36: return 6;
        case 37: return 7;
        default: return -1;
    }
}

juce::String percent(double share)
{
    return juce::String(share * 100.0, 0) + " %";
}

// What the loaded sound uses that costs, and why its voices go one by one.
std::string reasons(Tembra3AudioProcessor& processor, const VoiceSamples& v)
{
    // The snapshot describes whatever the processor has loaded now, so v must come from a render
    // of that same sound.
    const SynthParameters& p = processor.getSnapshot();
    juce::StringArray parts;
    // Every share below is taken of all voice samples, so the parts add up to the one-by-one
    // share. With 600 lean and 400 one by one, of which settings refused 100 and the state 250,
    // the line says 40 % in all: 50 samples (5 %) for the per-sample loop, 10 % and 25 %. The
    // minimum of 1 avoids dividing by zero.
    const double all = (double) std::max<std::uint64_t>(v.lean + v.oneByOne, 1);
    if (v.oneByOne > 0)
    {
        juce::String line = "one by one " + percent((double) v.oneByOne / all) + " (";
        juce::StringArray why;
        if (v.outsideBlock() > 0)
            why.add("engine's per-sample loop " + percent((double) v.outsideBlock() / all));
        if (v.settings > 0)
            why.add("settings refuse " + percent((double) v.settings / all));
        if (v.state > 0)
        {
            // The first reason the state gave, the largest first; then each
            // reason found behind another ("also", the share it was among).
            auto clauses = [&](const auto& counts, const decltype(VoiceSamples::stateBy)* shown,
                               const char* prefix) {
                // Collects the non-zero counts with their reason index. When shown is given, a
                // reason is kept only if its count here exceeds the one already listed.
                std::vector<std::pair<std::uint64_t, std::size_t>> by;
                for (std::size_t r = 0; r < counts.size(); ++r)
                    if (counts[r] > 0 && (shown == nullptr || (*shown)[r] < counts[r]))
                        by.emplace_back(counts[r], r);
                std::sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                juce::StringArray out;
                for (const auto& [samples, r] : by)
                    out.add(prefix + juce::String(tembra::Voice::leanRefusalName(static_cast<VoiceSamples::Refusal>(r)))
                            + " " + juce::String(100.0 * (double) samples / all, 2) + " %");
                return out;
            };
            juce::StringArray listed = clauses(v.stateBy, nullptr, "");
            // A reason that came first every time has equal counts in both arrays and is not
            // repeated. One that came first 50 times but was present 200 times is listed again as
            // "also", with the share for 200.
            listed.addArray(clauses(v.stateAmong, &v.stateBy, "also "));
            why.add("state refuses " + percent((double) v.state / all) + " (" + listed.joinIntoString(", ") + ")");
        }
        if (v.unaligned > 0)
            why.add("unaligned " + percent((double) v.unaligned / all));
        parts.add(line + why.joinIntoString(", ") + ")");
    }

    // Routes: at global scope (the engine's matrix), per voice to frame fields or additional rows.
    const auto& global = processor.getEngine().globalMatrix();
    if (global.frameRouteCount + global.additionalRouteCount > 0)
        parts.add(juce::String(global.frameRouteCount + global.additionalRouteCount) + " global routes");
    int frameRoutes = 0, rowRoutes = 0, waveRoutes = 0;
    unsigned globalLfos = 0;
    for (const auto& slot : p.modulationSlots)
    {
        // A slot counts only if it is enabled, has a source and a destination above 0, and a
        // non-zero amount. Destinations from 93 up are counted as rows, the lower ones as frame
        // routes.
        const int d = static_cast<int>(slot.destination);
        if (!slot.enabled || slot.source == ModSource {} || d <= 0 || slot.amount == 0.0f)
            continue;
        (d >= 93 ? rowRoutes : frameRoutes)++;
        // These destinations are all below 93, so this is a subset of frameRoutes and is printed
        // in brackets behind it.
        if (d == 1 || d == 2 || d == 17 || d == 18 || d == 30)
            ++waveRoutes;
        // One bit per LFO, so an LFO that feeds several routes is named once. Only LFOs with scope
        // 0 are noted.
        if (const int lfo = lfoOfSource(slot.source); lfo >= 0 && p.lfos[(std::size_t) lfo].scope == 0)
            globalLfos |= 1u << lfo;
    }
    if (globalLfos != 0)
    {
        juce::String line = "global LFO";
        for (int k = 0; k < 8; ++k)
            if ((globalLfos >> k) & 1u)
                line += " " + juce::String(k + 1);
        parts.add(line);
    }
    if (p.vectorMotion.enabled)
        parts.add("vector motion");
    if (rowRoutes > 0)
        parts.add(juce::String(rowRoutes) + " row routes");
    if (frameRoutes > 0)
        parts.add(juce::String(frameRoutes) + " frame routes" + (waveRoutes > 0 ? " (" + juce::String(waveRoutes) + " to wave positions)" : juce::String()));

    // Oscillators and their copies.
    juce::String oscillators = "OSC";
    for (std::size_t k = 0; k < 4; ++k)
    {
        if (p.oscillatorEnabled[k] == 0)
            continue;
        const auto& s = p.oscillatorSources[k];
        oscillators += " " + juce::String(k + 1) + ":" + engineName(static_cast<int>(s.engine));
        if (s.engine == SourceEngine::overtone && (s.partialStructureEnabled || s.synthesisCore == SynthesisCore::spectralTable))
            oscillators += " (stereo)";
        if (s.synthesisCore == SynthesisCore::vectorTable)
            oscillators += " +vector core";
        else if (s.synthesisCore == SynthesisCore::spectralTable)
            oscillators += " +spectral core";
        // A set bit k gives oscillator k its own copy count; otherwise the shared unison count
        // applies. With a mask of binary 0100 only the third oscillator uses its own.
        const int copies = ((p.ownUnisonMask >> k) & 1) != 0 ? p.oscillatorUnisonVoices[k] : p.unisonVoices;
        if (copies > 1)
            oscillators += " x" + juce::String(copies);
    }
    parts.add(oscillators);
    if (p.fmAmount > 0.0f)
        parts.add("FM");
    if (p.syncMode != 0)
        parts.add("sync");
    if (p.audioGraphEnabled)
        parts.add("routing graph");
    if (p.filter34InUse)
        parts.add("filters 3/4");
    if (p.excitations[0].enabled || p.excitations[1].enabled)
        parts.add("exciter");
    static const char* qualities[] = { "ECO 1x", "NORMAL 2x", "HIGH 4x" };
    parts.add(p.qualityMode >= 0 && p.qualityMode <= 2 ? qualities[(std::size_t) p.qualityMode] : "quality ?");

    // FX slots: types of the slots in use, and how many of them are off.
    juce::String fx;
    // used includes the slots that are switched off; off is the part of it shown in brackets, as
    // in "FX 3 (1 off)".
    int used = 0, off = 0;
    for (std::size_t k = 0; k < p.fx.slots.size(); ++k)
    {
        const auto& slot = p.fx.slots[k];
        if (slot.type == 0)
            continue;
        ++used;
        if (!slot.enabled)
            ++off;
        // used was already raised for this slot, so the comma first appears before the second
        // name.
        fx += used > 1 ? ", " : "";
        fx += fxTypeDisplayName(slot.type);
        if (!slot.enabled)
            fx += " (off)";
    }
    if (used > 0)
        parts.add("FX " + juce::String(used) + (off > 0 ? " (" + juce::String(off) + " off)" : juce::String()) + ": " + fx);
    else
        parts.add("no FX");

    return parts.joinIntoString("; ").toStdString();
}

// Takes the values by copy, so sorting leaves the caller's order alone. The list must not be
// empty; the sweep returns before this point when no sound was rendered.
double quantile(std::vector<double> values, double q)
{
    // Nearest rank on the sorted values.
    std::sort(values.begin(), values.end());
    // For 25 values, q = 0.5 gives ceil(12.5) - 1 = 12, the 13th smallest. The lower bound catches
    // q = 0, which would give -1.
    const auto rank = (std::size_t) std::clamp(std::ceil(q * (double) values.size()) - 1.0, 0.0, (double) values.size() - 1.0);
    return values[rank];
}

// The reasons are stored as finished text because the processor has moved on to other presets by
// the time they are printed.
struct Sound
{
    std::string name;
    Render render;
    std::string reasons;
};
} // namespace

// Returns 1 when no sound matches, none could be rendered or any failed to load. A sound with
// non-finite output, or a table that cannot be written, is reported on stderr without changing the
// code.
int runFactorySweep(const FactorySweepOptions& o)
{
    // Init: the processor as a host creates it, measured at the start, after
    // every initEvery sounds and at the end, so its figure spans the sweep.
    Tembra3AudioProcessor init;
    init.setPlayConfigDetails(0, 2, o.sampleRate, o.blockSize);
    // Each call of measureInit adds three figures. With 100 sounds and initEvery at 40 it runs at
    // the start, after 40, after 80 and at the end, giving 12.
    std::vector<double> initFigures;
    auto measureInit = [&] {
        for (int k = 0; k < 3; ++k)
            initFigures.push_back(renderChord8(init, o).cpuPerSecond);
    };

    // Presets are loaded only into this second processor, so the Init one keeps its initial sound
    // throughout.
    Tembra3AudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, o.sampleRate, o.blockSize);
    processor.prepareToPlay(o.sampleRate, o.blockSize);

    auto& manager = processor.getPresetManager();
    const juce::String filter(o.filter);
    std::vector<std::size_t> chosen;
    std::size_t factoryCount = 0;
    for (std::size_t i = 0; i < manager.entries.size(); ++i)
        if (manager.entries[i].compiledIndex >= 0)
        {
            // Position is counted over all factory sounds before the name filter applies, so a
            // sound belongs to the same shard whatever the filter. With shardCount 3, shard 1
            // takes positions 1, 4, 7 and so on, from 0. shardCount must not be zero.
            const bool inShard = (int) (factoryCount % (std::size_t) o.shardCount) == o.shard;
            ++factoryCount;
            if (inShard && (filter.isEmpty() || manager.entries[i].name.containsIgnoreCase(filter)))
                chosen.push_back(i);
        }
    if (chosen.empty())
    {
        std::fprintf(stderr, "tembra3-bench: no factory sound matches \"%s\"\n", o.filter.c_str());
        return 1;
    }
    std::printf("factory sweep: chord8 for %zu of %zu factory sounds, %.1f s each at %.0f Hz, %d-sample blocks, %d run(s)\n",
                chosen.size(), factoryCount, o.seconds, o.sampleRate, o.blockSize, o.runs);
    // Shows the header before the long sweep begins, even when stdout is buffered into a pipe or
    // file.
    std::fflush(stdout);

    measureInit();
    std::vector<Sound> sounds;
    int failures = 0;
    for (std::size_t n = 0; n < chosen.size(); ++n)
    {
        const auto& entry = manager.entries[chosen[n]];
        if (!manager.loadPreset(chosen[n], false))
        {
            std::fprintf(stderr, "tembra3-bench: cannot load %s\n", entry.name.toRawUTF8());
            ++failures;
            continue;
        }
        Sound s;
        s.name = entry.name.toStdString();
        s.render = renderChord8(processor, o);
        // Has to run before the next loadPreset, since it reads the processor's current
        // parameters.
        s.reasons = reasons(processor, s.render.voices);
        if (!s.render.finite)
            std::fprintf(stderr, "tembra3-bench: %s renders NaN or Inf\n", s.name.c_str());
        sounds.push_back(std::move(s));
        // An initEvery of 0 or less is taken as 1, which avoids a modulo by zero and measures Init
        // after every sound.
        if ((n + 1) % (std::size_t) std::max(o.initEvery, 1) == 0)
        {
            std::fprintf(stderr, "  %zu of %zu sounds\n", n + 1, chosen.size());
            measureInit();
        }
    }
    measureInit();
    if (sounds.empty())
        return 1;

    std::vector<double> figures;
    std::size_t oneByOneSounds = 0, mostlyOneByOne = 0;
    std::uint64_t oneByOneSamples = 0, allSamples = 0;
    double summed = 0.0, summedOneByOne = 0.0;
    for (const auto& s : sounds)
    {
        figures.push_back(s.render.cpuPerSecond);
        const auto& v = s.render.voices;
        if (v.oneByOne > 0)
            ++oneByOneSounds;
        if (v.oneByOneShare() >= 0.9)
            ++mostlyOneByOne;
        oneByOneSamples += v.oneByOne;
        allSamples += v.lean + v.oneByOne;
        summed += s.render.cpuPerSecond;
        // Splits a sound's CPU by its share of samples, not by measured time: 0.4 CPU s/s with
        // half its samples one by one adds 0.2.
        summedOneByOne += s.render.cpuPerSecond * v.oneByOneShare();
    }
    // Sorting also makes front() and back() the minimum and maximum printed below.
    std::sort(initFigures.begin(), initFigures.end());
    const double initMedian = initFigures[initFigures.size() / 2];
    const double q[] = { quantile(figures, 0.1), quantile(figures, 0.5), quantile(figures, 0.9),
                         *std::max_element(figures.begin(), figures.end()) };

    std::printf("Init chord8: %.4f CPU s/s, median of %zu [min %.4f, max %.4f] across the sweep\n", initMedian,
                initFigures.size(), initFigures.front(), initFigures.back());
    std::printf("%-30s %8s %8s %8s %8s\n", "", "p10", "p50", "p90", "max");
    std::printf("%-30s %8.3f %8.3f %8.3f %8.3f\n", "chord8 (CPU s/s)", q[0], q[1], q[2], q[3]);
    std::printf("%-30s %8.1f %8.1f %8.1f %8.1f\n", "as a multiple of Init", q[0] / initMedian, q[1] / initMedian,
                q[2] / initMedian, q[3] / initMedian);
    std::printf("sounds whose voices render samples one by one (per-sample path): %zu of %zu (%.0f %%); "
                "at least 90 %% of their voice samples so: %zu\n",
                oneByOneSounds, sounds.size(), 100.0 * (double) oneByOneSounds / (double) sounds.size(), mostlyOneByOne);
    std::printf("voice samples one by one: %.1f %% of all; their share of the summed CPU (weighted by each "
                "sound's share): %.0f %%\n",
                allSamples == 0 ? 0.0 : 100.0 * (double) oneByOneSamples / (double) allSamples,
                summed > 0.0 ? 100.0 * summedOneByOne / summed : 0.0);

    // Holds pointers into sounds, so that vector must not grow or be reordered from here on.
    // Sorting the pointers leaves sounds in load order, which is the order the table is written
    // in.
    std::vector<const Sound*> order;
    for (const auto& s : sounds)
        order.push_back(&s);
    std::sort(order.begin(), order.end(),
              [](const Sound* a, const Sound* b) { return a->render.cpuPerSecond > b->render.cpuPerSecond; });
    // A negative top lists nothing, and one larger than the number of sounds lists them all.
    const auto top = std::min<std::size_t>((std::size_t) std::max(o.top, 0), order.size());
    std::printf("the %zu costliest:\n", top);
    for (std::size_t k = 0; k < top; ++k)
        std::printf("%2zu. %-28s %.3f CPU s/s (%.1f x Init): %s\n", k + 1, order[k]->name.c_str(),
                    order[k]->render.cpuPerSecond, order[k]->render.cpuPerSecond / initMedian, order[k]->reasons.c_str());

    if (!o.table.empty())
    {
        if (FILE* f = std::fopen(o.table.c_str(), "w"))
        {
            std::fprintf(f, "sound\tcpu_s_per_s\tx_init\tinit_cpu_s_per_s\tone_by_one_share\treasons\n");
            for (const auto& s : sounds)
                std::fprintf(f, "%s\t%.5f\t%.3f\t%.5f\t%.4f\t%s\n", s.name.c_str(), s.render.cpuPerSecond,
                             s.render.cpuPerSecond / initMedian, initMedian, s.render.voices.oneByOneShare(),
                             s.reasons.c_str());
            std::fclose(f);
        }
        else
            std::fprintf(stderr, "tembra3-bench: cannot write %s\n", o.table.c_str());
    }
    return failures == 0 ? 0 : 1;
}
} // namespace tembra::bench
