#include "bench/LoadSplit.h"
#include "bench/BenchClock.h"
#include "bench/ScenarioSettings.h"

#include "engine/fxrack/FxRack.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/parameterstate/ParameterHandOver.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/processor/PluginProcessor.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace tembra::bench
{
namespace
{
// What the process holds and has touched at one moment.
struct Reading
{
    double heapMiB = 0.0;     // in use from the allocator, arenas and its own mappings
    double residentMiB = 0.0; // resident pages
    long faults = 0;          // minor page faults so far
    double cpuMs = 0.0;       // CPU time of this thread
    std::chrono::steady_clock::time_point wall;
};

// Before a step, free memory the allocator holds goes back to the system, so
// pages the step reuses count as touched by it (after it, no trim: pages freed
// inside the step would drop out of its count).
Reading read(bool trimFirst)
{
    if (trimFirst)
        malloc_trim(0);
    Reading r;
    const auto info = mallinfo2();
    r.heapMiB = (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    r.residentMiB = (double) resident * (double) sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    r.faults = usage.ru_minflt;
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    r.cpuMs = (double) ts.tv_sec * 1000.0 + (double) ts.tv_nsec * 1.0e-6;
    r.wall = std::chrono::steady_clock::now();
    return r;
}

struct Part
{
    std::string name;
    double heapMiB = 0.0, residentMiB = 0.0, cpuMs = 0.0, wallMs = 0.0;
    long faults = 0;
};

template <class Step>
Part measure(const char* name, Step&& step)
{
    const Reading before = read(true);
    step();
    const Reading after = read(false);
    return { name,
             after.heapMiB - before.heapMiB,
             after.residentMiB - before.residentMiB,
             after.cpuMs - before.cpuMs,
             std::chrono::duration<double, std::milli>(after.wall - before.wall).count(),
             after.faults - before.faults };
}

void printPart(const Part& p)
{
    std::printf("  %-56s heap %7.1f MiB  resident %7.1f MiB  faults %7ld  CPU %7.1f ms  wall %7.1f ms\n", p.name.c_str(),
                p.heapMiB, p.residentMiB, p.faults, p.cpuMs, p.wallMs);
}

Part minus(const char* name, const Part& whole, const std::vector<Part>& parts)
{
    Part rest { name, whole.heapMiB, whole.residentMiB, whole.cpuMs, whole.wallMs, whole.faults };
    for (const auto& p : parts)
    {
        rest.heapMiB -= p.heapMiB;
        rest.residentMiB -= p.residentMiB;
        rest.cpuMs -= p.cpuMs;
        rest.wallMs -= p.wallMs;
        rest.faults -= p.faults;
    }
    return rest;
}

// What a processor must answer, answered with nothing of its own.
template <typename Base>
struct NothingOfItsOwn : Base
{
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// A processor with nothing of its own, to carry a parameter state.
struct BareProcessor final : NothingOfItsOwn<juce::AudioProcessor>
{
    const juce::String getName() const override { return "bare"; }
};
// The host's own share of a hosted instance, modelled: JUCE's VST3 host keeps
// for every parameter a plug-in lists a hosted parameter (the framework's
// base, with its translated on and off texts), a node in a group, an entry in
// a map by ID and an ID, a value and a change flag. The queues of parameter
// changes it also sizes per parameter are HostChangeQueues.
struct HostModel final : NothingOfItsOwn<juce::AudioPluginInstance>
{
    struct Listed final : Parameter
    {
        Listed(int i) : index(i) {}
        float getValue() const override { return 0.0f; }
        void setValue(float) override {}
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName(int) const override { return {}; }
        juce::String getLabel() const override { return {}; }
        juce::String getParameterID() const override { return juce::String(index); }
        void* owner = nullptr;
        const int index;
        const std::uint32_t id = 0;
        const bool automatable = true;
        const int numSteps = 0;
        const bool discrete = false;
    };

    explicit HostModel(int listed) : paramIds(static_cast<std::size_t>(listed)), values(static_cast<std::size_t>(listed))
    {
        juce::AudioProcessorParameterGroup root;
        for (int i = 0; i < listed; ++i)
            root.addChild(std::make_unique<Listed>(i));
        setHostedParameterTree(std::move(root));
        for (auto* parameter : getParameters())
            byId.emplace(static_cast<std::uint32_t>(parameter->getParameterIndex()), parameter);
    }
    void fillInPluginDescription(juce::PluginDescription&) const override {}
    const juce::String getName() const override { return "host model"; }

    std::map<std::uint32_t, juce::AudioProcessorParameter*> byId;
    std::vector<std::uint32_t> paramIds;
    juce::FlaggedFloatCache<1> values;
};

// The host's queues of parameter changes, modelled: one for the changes it
// sends and one for those it receives, each a hash map from every listed ID to
// an entry holding a reference-counted queue object (a value point), and the
// room for a pointer to every entry, all made when the plug-in is loaded.
struct HostChangeQueues
{
    struct Queue
    {
        virtual ~Queue() = default;
        std::uint32_t id = 0;
        std::int32_t index = 0;
        float value = 0.0f;
        std::int32_t size = 0;
        std::atomic<int> refCount { 0 };
    };
    struct Entry
    {
        std::unique_ptr<Queue> queue;
        std::int32_t index = -1;
    };
    struct Changes
    {
        std::unordered_map<std::uint32_t, Entry> map;
        std::vector<Entry*> queues;
        explicit Changes(const std::vector<std::uint32_t>& ids)
        {
            std::int32_t index = 0;
            for (const auto id : ids)
            {
                auto queue = std::make_unique<Queue>();
                queue->id = id;
                queue->index = index++;
                map.emplace(id, Entry { std::move(queue) });
            }
            queues.reserve(map.size());
        }
    };

    explicit HostChangeQueues(const std::vector<std::uint32_t>& ids) : in(ids), out(ids) {}
    Changes in, out;
};
} // namespace

void printFurtherInstanceSplit(double sampleRate, int blockSize,
                               const std::function<std::unique_ptr<juce::AudioProcessor>()>& hosted)
{
    // What the process builds once for its first in-process instance (through
    // the bundle, the bundle's copy of it is built by the instances there).
    Tembra3AudioProcessor warm;
    warm.setPlayConfigDetails(0, 2, sampleRate, blockSize);
    warm.prepareToPlay(sampleRate, blockSize);

    // Every part is kept until the end, so no part reuses memory another freed.
    std::vector<Part> parts;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout;
    // As in the processor, the state's adapters share the layout's room and
    // the state takes the parameters handed over.
    std::unique_ptr<tembra::SharedShapeParameterBlock> room(new tembra::SharedShapeParameterBlock(Tembra3AudioProcessor::parameterLayoutRoom()));
    parts.push_back(measure("framework parameter objects (the layout)",
                            [&] { layout = Tembra3AudioProcessor::createLayoutParameters(*room); }));

    BareProcessor bare;
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    // As the processor builds it: the per-parameter trees wait for the first
    // that needs them (the editor, an undo step), measured apart below.
    parts.push_back(measure("parameter state (adapters, values)", [&] {
        state = std::make_unique<juce::AudioProcessorValueTreeState>(bare, nullptr, juce::Identifier("Tembra3State"),
                                                                     tembra::withParameterTreeDeferred(
                                                                         tembra::withParametersHandedOver(std::move(layout))));
    }));
    room.reset();

    std::unique_ptr<tembra::FxRack> liveRack, transitionRack;
    parts.push_back(measure("FX racks (two, constructed and prepared)", [&] {
        liveRack = std::make_unique<tembra::FxRack>();
        transitionRack = std::make_unique<tembra::FxRack>();
        liveRack->setExpandedStatesOnDemand(true);
        transitionRack->setExpandedStatesOnDemand(true);
        liveRack->prepare(sampleRate);
        transitionRack->prepare(sampleRate);
    }));

    std::unique_ptr<tembra::SynthEngine> engine;
    const Part wholeEngine = measure("engine", [&] {
        engine = std::make_unique<tembra::SynthEngine>();
        engine->setFxStatesOnDemand(true);
        engine->setOvertoneStatesOnDemand(true);
        engine->setSamplePlayersOnDemand(true);
        engine->setVoicesBuiltAhead(tembra::SynthEngine::voicesInFirstHugePage()); // as the processor has it
        engine->prepare(sampleRate, blockSize);
    });
    parts.push_back(minus("voices and oscillator copies (engine - racks)", wholeEngine, { parts.back() }));

    std::unique_ptr<juce::AudioProcessor> processor;
    const Part wholeProcessor = measure("whole in-process instance", [&] {
        processor = std::make_unique<Tembra3AudioProcessor>();
        processor->setPlayConfigDetails(0, 2, sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    });
    parts.push_back(minus("the rest (processor - the parts above)", wholeProcessor, parts));

    const Part trees = measure("its per-parameter trees, once asked for", [&] { tembra::buildParameterTree(*state); });

    std::printf("a further instance, part by part (each built on its own beside the instances above):\n");
    for (const auto& p : parts)
        printPart(p);
    printPart(wholeProcessor);
    std::printf("the parameter state's trees, built when the editor opens or an undo step needs them:\n");
    printPart(trees);

    if (hosted)
    {
        std::unique_ptr<juce::AudioProcessor> instance;
        const Part wholeHosted = measure("whole instance through the bundle", [&] {
            instance = hosted();
            if (instance != nullptr)
            {
                instance->setPlayConfigDetails(0, 2, sampleRate, blockSize);
                instance->prepareToPlay(sampleRate, blockSize);
            }
        });
        std::unique_ptr<HostModel> host;
        const int listed = instance != nullptr ? instance->getParameters().size() : 0;
        const Part hostPart = measure("the host's own objects for the listed parameters", [&] {
            host = std::make_unique<HostModel>(listed);
        });
        // IDs as the host's hash maps see them: spread over the 31-bit range.
        std::vector<std::uint32_t> ids(static_cast<std::size_t>(listed));
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = static_cast<std::uint32_t>((i * 2654435761u) & 0x7fffffffu);
        std::unique_ptr<HostChangeQueues> queues;
        const Part queuesPart = measure("the host's two change queues for the listed parameters", [&] {
            queues = std::make_unique<HostChangeQueues>(ids);
        });
        std::printf("through the bundle (%d parameters listed to the host):\n", listed);
        printPart(hostPart);
        printPart(queuesPart);
        printPart(minus("VST3 wrapper (bundle - in-process - host - queues)", wholeHosted,
                        { wholeProcessor, hostPart, queuesPart }));
        printPart(wholeHosted);
    }
}

void printFirstNoteCost(double sampleRate, int blockSize, int runs,
                        const std::function<std::unique_ptr<juce::AudioProcessor>()>& create)
{
    struct Block
    {
        double cpuUs = 0.0;
        long faults = 0;
    };
    std::vector<double> firstUs, laterUs, againUs, firstFaults, laterFaults, againFaults;
    for (int run = 0; run < runs; ++run)
    {
        auto processor = create();
        if (processor == nullptr)
            return;
        processor->setPlayConfigDetails(0, 2, sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        auto block = [&](bool chordStarts, bool chordEnds) {
            midi.clear();
            if (chordStarts)
                scenarioEvents("chord8", 0, blockSize, sampleRate, midi);
            if (chordEnds)
                for (int k = 0; k < 8; ++k)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 36 + (k * 7) % 60), 0);
            rusage before {};
            getrusage(RUSAGE_SELF, &before);
            const double t0 = threadCpuSeconds();
            processor->processBlock(buffer, midi);
            const double t1 = threadCpuSeconds();
            rusage after {};
            getrusage(RUSAGE_SELF, &after);
            return Block { (t1 - t0) * 1.0e6, after.ru_minflt - before.ru_minflt };
        };
        // Past the output hand-off after a load (0.1 s of silence).
        const int quietBlocks = std::max(1, (int) (0.1 * sampleRate) / std::max(blockSize, 1));
        for (int i = 0; i < quietBlocks; ++i)
            block(false, false);
        const Block first = block(true, false);
        Block later;
        for (int i = 0; i < 40; ++i)
            later = block(false, false);
        block(false, true);
        // Rung out: four seconds, past the default release.
        const int ringBlocks = (int) (4.0 * sampleRate) / std::max(blockSize, 1);
        for (int i = 0; i < ringBlocks; ++i)
            block(false, false);
        const Block again = block(true, false);
        firstUs.push_back(first.cpuUs);
        laterUs.push_back(later.cpuUs);
        againUs.push_back(again.cpuUs);
        firstFaults.push_back((double) first.faults);
        laterFaults.push_back((double) later.faults);
        againFaults.push_back((double) again.faults);
    }
    auto line = [](const char* name, std::vector<double> us, std::vector<double> faults) {
        std::sort(us.begin(), us.end());
        std::sort(faults.begin(), faults.end());
        std::printf("  %-58s CPU %8.1f us [min %.1f, max %.1f]  faults %5.0f [min %.0f, max %.0f]\n", name,
                    us[us.size() / 2], us.front(), us.back(), faults[faults.size() / 2], faults.front(), faults.back());
    };
    std::printf("a voice's first note on the audio thread (chord8, %d-sample blocks, %d fresh instances):\n", blockSize, runs);
    line("block starting 8 notes on voices that never sounded", firstUs, firstFaults);
    line("block 40 blocks later, the 8 notes held", laterUs, laterFaults);
    line("block starting the 8 notes again, after they rang out", againUs, againFaults);
}
} // namespace tembra::bench
