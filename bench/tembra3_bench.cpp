// tembra3-bench: renders a MIDI scenario offline through Tembra3AudioProcessor
// and prints the real-time factor (audio seconds per CPU second, median of N
// runs) and the peak resident memory of the process.
#include "bench/LoadSplit.h"
#include "bench/ProcessMap.h"
#include "bench/FactorySweep.h"
#include "bench/ScenarioSettings.h"
#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"

// The change flags JUCE's VST3 host keeps for every parameter a plug-in lists.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <memory>
#include <vector>

namespace
{
// Holds the command line after parse(). The sweep part has run settings of its own, which main
// fills from the general ones just before it starts the factory sweep.
struct Options
{
    std::string scenario = "chord8";
    double seconds = 10.0;
    double sampleRate = 48000.0;
    int blockSize = 256;
    int runs = 5;
    std::string vst3; // when set, render through this bundle over VST3 hosting
    std::string sound; // when set, the factory sound of this name (in-process)
    bool factory = false;
    // Record whether the user typed the option, because a value equal to the default cannot show
    // it. The factory sweep needs this to replace the 10 s and 5 runs by its own 2 s and 1 run.
    bool secondsGiven = false, runsGiven = false;
    tembra::bench::FactorySweepOptions sweep;
};

// The scenario names and default values in this text are written by hand: they have to follow the
// known list in main and the initialisers in Options when either changes.
void printHelp()
{
    std::puts("usage: tembra3-bench [--scenario NAME] [--seconds S] [--rate HZ] [--block N] [--runs N] [--vst3 BUNDLE]\n"
              "                     [--sound NAME]\n"
              "       tembra3-bench --factory [--factory-filter TEXT] [--factory-shard K/N] [--top N] [--table FILE]\n"
              "                     [--seconds S] [--runs N]\n"
              "\n"
              "Renders a MIDI scenario offline through the Tembra3 processor and prints the\n"
              "real-time factor (audio seconds per CPU second; median of the runs) and the\n"
              "peak resident memory.\n"
              "\n"
              "scenarios:\n"
              "  idle     no notes (the cost of an empty block)\n"
              "  single   one sustained note\n"
              "  chord8   a sustained 8-note chord\n"
              "  chord32  a sustained 32-note chord\n"
              "  repeat8  an 8-note chord retriggered every 250 ms, release tails piling up\n"
              "  fast     fast repeated notes (16th notes at 150 bpm)\n"
              "  automate8  chord8 with the cutoff and OSC1's level automated every block\n"
              "  automate8-mix chord8 with the sub and noise levels automated every block\n"
              "  automate8-fm chord8 with OSC2 at -12 dB and the FM and ring amounts automated every block\n"
              "  modroutes8 chord8 with LFO 1 -> OSC1 WT position, ENV 2 -> OSC1 level, mod wheel -> filter 1 drive\n"
              "  glide-mono a mono line with 200 ms glide, a note every 125 ms\n"
              "  fm8      chord8 with OSC2 -> OSC1 FM at 50 % (OSC2 at its default level, silent)\n"
              "  fm8-heard fm8 with OSC2 at -12 dB, so it renders and modulates\n"
              "  ring8    chord8 with OSC1 x OSC2 ring modulation at 50 % (OSC2 at -12 dB)\n"
              "  sync8    chord8 with OSC2 (-12 dB, 7 semitones up) hard-synced to OSC1\n"
              "  sculpt8  chord8 with the vector sculpt (Round) at its default amount\n"
              "  unison16 chord8 with OSC1 at 16 detuned copies\n"
              "  heavy    chord8 with four oscillators at 16 copies each, NORMAL 2x\n"
              "  load     create + prepare of one instance, then of four more in the same process, and\n"
              "           the resident memory of the process, and the time of a host's save of the default sound\n"
              "\n"
              "--vst3 renders through a built Tembra3.vst3 over JUCE's VST3 hosting (as a DAW\n"
              "does) instead of the processor compiled into this tool.\n"
              "--sound plays the factory sound of that name (in-process), loaded before the\n"
              "scenario's settings, its output hand-off rendered before the timing starts.\n"
              "\n"
              "--factory renders chord8 for every factory sound (loaded as the processor loads\n"
              "them, after a fresh prepare and the load's hand-off) and prints p10, p50, p90 and\n"
              "max in CPU s/s and as a multiple of Init's chord8 measured in the same process\n"
              "(at the start, every 40 sounds and at the end), how many sounds render voice\n"
              "samples one by one, and the costliest sounds with what makes them costly.\n"
              "--factory-filter keeps the sounds whose name holds TEXT (any case); --top sets how\n"
              "many are listed (10); --table writes one line per sound (TSV); --factory-shard K/N\n"
              "takes every N-th sound from the K-th, so that N processes share a sweep (each\n"
              "with its own Init figure; the tables' x_init columns merge). Its defaults are\n"
              "--seconds 2 --runs 1 (all 440 sounds in about five minutes).\n"
              "\n"
              "defaults: --scenario chord8 --seconds 10 --rate 48000 --block 256 --runs 5");
}

// Fills o from left to right, so a repeated option keeps its last value. A false return has
// already printed its reason and makes main return 2; help and a missing value end the process
// from in here.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Takes the following argument as the option's value and moves the loop's own index past
        // it, so the value is not parsed as an option in the next round. In "--runs 3 --block 64"
        // the loop sees --runs, then --block.
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "tembra3-bench: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") { printHelp(); std::exit(0); }
        else if (a == "--scenario") o.scenario = next("--scenario");
        else if (a == "--seconds") { o.seconds = std::atof(next("--seconds")); o.secondsGiven = true; }
        else if (a == "--rate") o.sampleRate = std::atof(next("--rate"));
        else if (a == "--block") o.blockSize = std::atoi(next("--block"));
        else if (a == "--runs") { o.runs = std::atoi(next("--runs")); o.runsGiven = true; }
        else if (a == "--factory") o.factory = true;
        else if (a == "--factory-filter") o.sweep.filter = next("--factory-filter");
        else if (a == "--top") o.sweep.top = std::atoi(next("--top"));
        else if (a == "--factory-shard")
        {
            // K/N: every N-th sound from the K-th (0-based).
            const juce::String text(next("--factory-shard"));
            // "2/5" gives shard 2 of 5. Without a slash the first part is the whole text and the
            // second is empty, so "3" gives a count of 0 and fails the check below.
            o.sweep.shard = text.upToFirstOccurrenceOf("/", false, false).getIntValue();
            o.sweep.shardCount = text.fromFirstOccurrenceOf("/", false, false).getIntValue();
            // K counts from 0, so 0/4 to 3/4 are the four shards of a sweep and 4/4 is refused.
            if (o.sweep.shardCount < 1 || o.sweep.shard < 0 || o.sweep.shard >= o.sweep.shardCount)
            {
                std::fprintf(stderr, "tembra3-bench: --factory-shard takes K/N with 0 <= K < N\n");
                return false;
            }
        }
        else if (a == "--table") o.sweep.table = next("--table");
        else if (a == "--vst3") o.vst3 = next("--vst3");
        else if (a == "--sound") o.sound = next("--sound");
        else { std::fprintf(stderr, "tembra3-bench: unknown option %s (see --help)\n", a.c_str()); return false; }
    }
    // Checked after the loop, so the order of the options does not matter. Later code relies on
    // it: a block size of 0 would keep the render loop from advancing, and with no runs the median
    // would index an empty vector. Text that is not a number reads as 0 and is refused here too.
    if (o.seconds <= 0.0 || o.sampleRate < 8000.0 || o.sampleRate > 768000.0 || o.blockSize < 1 || o.blockSize > 8192 || o.runs < 1)
    {
        std::fprintf(stderr, "tembra3-bench: option out of range (see --help)\n");
        return false;
    }
    if (o.factory && !o.vst3.empty())
    {
        std::fprintf(stderr, "tembra3-bench: --factory renders in-process only\n");
        return false;
    }
    return true;
}

// Current resident set size in KiB (Linux /proc).
long currentResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        // The first two fields of statm are total and resident size, both counted in pages. An
        // unreadable file or line leaves the result at 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // Pages to KiB: with 4,096-byte pages the factor is 4, so 25,600 resident pages are 102,400
    // KiB, or 100 MiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Anonymous memory of the process in KiB (heap, mappings of no file).
long anonymousKiB()
{
    long kib = 0;
    if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r"))
    {
        char line[256];
        // Reads line by line until the Anonymous field matches; the blank in the format accepts
        // however much padding the kernel prints. Without the file or the field the result stays
        // 0.
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "Anonymous: %ld kB", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib;
}

// The bundle's description, read once: a host scans a plug-in when it is
// installed and keeps the description, so creating an instance does not scan.
// The scan builds an instance of its own; its time is printed once.
const juce::PluginDescription* bundleDescription(const Options& o)
{
    // Both statics live as long as the process, so the bundle of the first call is the one
    // described, whatever options a later call passes.
    static std::unique_ptr<juce::PluginDescription> description;
    static bool scanned = false;
    // A separate flag, and not a test of the pointer, remembers the scan, so a bundle that yielded
    // nothing is not scanned again for each instance. Callers then get null each time.
    if (!scanned)
    {
        scanned = true;
        const auto t0 = std::chrono::steady_clock::now();
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        // A relative path is resolved against the working directory, and an absolute one is taken
        // as it is. Only the first description found is kept.
        format.findAllTypesForFile(found, juce::File::getCurrentWorkingDirectory().getChildFile(o.vst3).getFullPathName());
        if (!found.isEmpty())
            description = std::make_unique<juce::PluginDescription>(*found[0]);
        std::printf("hosted VST3 scan of the bundle (once, before the instances): %.1f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return description.get();
}

// The processor compiled into this tool, or the bundle loaded over VST3 hosting.
std::unique_ptr<juce::AudioProcessor> createInstance(const Options& o)
{
    // The in-process route uses neither rate nor block size here; both routes get them from the
    // caller's setPlayConfigDetails and prepareToPlay afterwards.
    if (o.vst3.empty())
        return std::make_unique<Tembra3AudioProcessor>();
    juce::String error;
    std::unique_ptr<juce::AudioProcessor> instance;
    // With no description the instance stays null and the error text empty, so the message below
    // then names just the bundle. Callers have to test the result for null.
    if (const auto* description = bundleDescription(o))
    {
        juce::VST3PluginFormat format;
        instance = format.createInstanceFromDescription(*description, o.sampleRate, o.blockSize, error);
    }
    if (instance == nullptr)
        std::fprintf(stderr, "tembra3-bench: cannot load %s %s\n", o.vst3.c_str(), error.toRawUTF8());
    return instance;
}

// Walks the whole list comparing ID strings, which is slow for a plug-in with thousands of
// parameters. Scenarios therefore look their parameters up once, before the timing, and keep the
// pointers. A miss is reported on stderr and returns null.
juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    // Through the bundle a parameter is listed under the VST3 wrapper's
    // 31-bit number made from its ID.
    const juce::String hostedId(static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu);
    // The cast filters out parameters that carry no ID. Either form of the ID may match, so the
    // same scenario tables work in-process and through the bundle.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            withId != nullptr && (withId->getParameterID() == id || withId->getParameterID() == hostedId))
            return parameter;
    std::fprintf(stderr, "tembra3-bench: no parameter %s\n", id.toRawUTF8());
    return nullptr;
}

// Sets a parameter by ID from its text, in-process or hosted alike.
void setParameterText(juce::AudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    // getValueForText turns the text into the normalised 0 to 1 value that setValueNotifyingHost
    // expects. An unknown ID has been reported by findParameter, and the run goes on without that
    // setting.
    if (auto* parameter = findParameter(processor, id))
        parameter->setValueNotifyingHost(parameter->getValueForText(text));
}

// The parameters a scenario automates every block.
using Automation = std::vector<std::pair<juce::AudioProcessorParameter*, float (*)(long long, double)>>;

// The sound of a scenario, set before its first block.
Automation setUpScenario(juce::AudioProcessor& processor, const std::string& name)
{
    // The collected pointers belong to the processor, so the automation must not outlive the
    // instance it was made for; main makes a new one in each run.
    Automation automation;
    for (const auto& automated : tembra::bench::automatedParameters(name))
        if (auto* parameter = findParameter(processor, automated.id))
            automation.emplace_back(parameter, automated.value);
    // In main this comes after the factory sound is loaded, so the scenario's settings overwrite
    // the sound's values for the same parameters.
    for (const auto& setting : tembra::bench::scenarioSettings(name))
        setParameterText(processor, setting.id, setting.text);
    return automation;
}

// Per-block automation of a scenario (before the block's events).
void automateBlock(const Automation& automation, long long start, double sr)
{
    // The functions get the position of the block's first sample, not the time of day, so each run
    // automates the same values at the same places. Their results go in as normalised values.
    for (const auto& [parameter, value] : automation)
        parameter->setValueNotifyingHost(value(start, sr));
}

// The factory sound of that name, loaded and prepared again, then 0.1 s of
// silence past the load's output hand-off.
bool loadFactorySound(juce::AudioProcessor& processor, const std::string& name, double sampleRate,
                      juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // An instance loaded from the bundle is not of this class, so the cast gives null and --sound
    // is refused for hosted runs.
    auto* own = dynamic_cast<Tembra3AudioProcessor*>(&processor);
    if (own == nullptr)
    {
        std::fprintf(stderr, "tembra3-bench: --sound plays in-process only\n");
        return false;
    }
    auto& manager = own->getPresetManager();
    // Entries with a negative compiledIndex are passed over even if the name fits. The name must
    // match exactly, and the first match is used.
    for (std::size_t i = 0; i < manager.entries.size(); ++i)
        if (manager.entries[i].compiledIndex >= 0 && manager.entries[i].name == juce::String(name))
        {
            if (!manager.loadPreset(i, false))
                break;
            // The caller has prepared the processor before the load; it is prepared again here
            // with the sound in place, using the buffer's length as the block size.
            processor.prepareToPlay(sampleRate, buffer.getNumSamples());
            midi.clear();
            // Whole blocks until 0.1 s is covered: at 48,000 Hz that is 4,800 samples, so 19
            // blocks of 256 run (4,864 samples). This happens before the caller starts its clock.
            for (int done = 0; done < (int) (0.1 * sampleRate); done += buffer.getNumSamples())
            {
                // The processor writes its output into the same buffer, so it is cleared again
                // before each block.
                buffer.clear();
                processor.processBlock(buffer, midi);
            }
            return true;
        }
    std::fprintf(stderr, "tembra3-bench: no factory sound %s\n", name.c_str());
    return false;
}

// Counts the calling thread alone, unlike cpuSeconds(), which adds up all threads of the process.
// The load scenario uses this one, the render loop the other.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// The host's own share of a hosted block that no plug-in code can change:
// before every process call JUCE 7's VST3 host walks the change flag of each
// parameter the plug-in lists (one bit each, every word exchanged and all 32
// bits of it tested, set or not). The same walk over as many entries, with
// nothing set (as while idle), in CPU seconds per audio second.
double hostFlagWalkCost(std::size_t listed, long long blocks, double audioSeconds)
{
    // A fresh cache has no flag set, so the walk below meets the idle case.
    juce::FlaggedFloatCache<1> flags(listed);
    static std::size_t visited = 0;
    // Keeps the fastest of five repeats, because interruptions and cold caches can add time to a
    // walk but not take any away.
    double best = 1.0e30;
    for (int repeat = 0; repeat < 5; ++repeat)
    {
        timespec t0 {}, t1 {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        // One walk for each block of the render, as the host does one before each process call.
        // The callback has a visible effect through the static counter, but with no flag set it
        // should not run.
        for (long long b = 0; b < blocks; ++b)
            flags.ifSet([](std::size_t, float, std::uint32_t) { ++visited; });
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        best = std::min(best, (double) (t1.tv_sec - t0.tv_sec) + (double) (t1.tv_nsec - t0.tv_nsec) * 1.0e-9);
    }
    // A count other than zero means flags were set, so the figure would not describe the idle
    // walk.
    if (visited != 0)
        std::fprintf(stderr, "tembra3-bench: the flag walk visited %zu entries\n", visited);
    // Divides by the length of the audio, which puts the figure in the same unit as the render's
    // own cost: 0.01 s of walking for 10 s of audio is 0.001.
    return best / audioSeconds;
}

// Includes the work of any helper threads, so a render that spreads its load over several threads
// does not look cheaper than it is.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}
} // namespace

// Takes one of three routes: the factory sweep, the load scenario, or the timed render of one
// scenario. Returns 2 for bad options and 1 when an instance or sound cannot be had; the sweep
// supplies its own result.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
        return 2;
    // Names are checked against this list before anything is created, so a new scenario has to be
    // added here as well as in the tables that define it.
    static const char* known[] = { "idle", "single", "chord8", "chord32", "repeat8", "fast", "automate8", "automate8-mix", "automate8-fm", "modroutes8",
                                   "glide-mono", "fm8", "fm8-heard", "ring8", "sync8", "sculpt8", "unison16", "heavy", "load" };
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return o.scenario == k; }))
    {
        std::fprintf(stderr, "tembra3-bench: unknown scenario %s (see --help)\n", o.scenario.c_str());
        return 2;
    }

    // Has to exist before the first processor or plug-in scan and outlive the instances, which are
    // all made further down in this function.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (o.factory)
    {
        // Values typed by the user win; otherwise the sweep's shorter defaults apply, since it
        // renders many sounds and not one scenario.
        o.sweep.seconds = o.secondsGiven ? o.seconds : 2.0;
        o.sweep.runs = o.runsGiven ? o.runs : 1;
        o.sweep.sampleRate = o.sampleRate;
        o.sweep.blockSize = o.blockSize;
        return tembra::bench::runFactorySweep(o.sweep);
    }

    if (o.scenario == "load")
    {
        // Run r: one instance made and prepared, then four more beside it;
        // every instance is kept until the run ends.
        std::vector<double> first, further, faults, firstThreadCpu, furtherThreadCpu, saves;
        // Scans the bundle ahead of the loop. Otherwise the scan, which builds an instance of its
        // own, would fall into the first instance's time and memory growth.
        if (!o.vst3.empty() && bundleDescription(o) == nullptr)
            return 1;
        double firstGrowth = 0.0, createdGrowth = 0.0, fiveResident = 0.0, oneResident = 0.0, heldFree = 0.0,
               oneAnonymous = 0.0;
        const std::string bundleName = o.vst3.empty() ? std::string() : juce::File(o.vst3).getFileName().toStdString();
        std::vector<tembra::bench::ProcessMapRow> mapBefore, mapWithFirst;
        for (int run = 0; run < o.runs; ++run)
        {
            std::vector<std::unique_ptr<juce::AudioProcessor>> instances;
            if (run == 0)
                mapBefore = tembra::bench::readProcessMap(bundleName);
            // Read after the process map, so the memory taken for reading the map belongs to the
            // baseline and not to the instance.
            const long before = currentResidentKiB();
            // Instance 0 is the run's first and the other four are made while it is still alive.
            // With 5 runs that gives 5 first times and 20 further ones.
            for (int k = 0; k < 5; ++k)
            {
                rusage usageBefore {};
                getrusage(RUSAGE_SELF, &usageBefore);
                const auto t0 = std::chrono::steady_clock::now();
                const double cpu0 = threadCpuSeconds();
                auto processor = createInstance(o);
                if (processor == nullptr)
                    return 1;
                // Taken between create and prepare, so the report can say how much of the growth
                // was there before prepareToPlay.
                if (run == 0 && k == 0)
                    createdGrowth = (double) (currentResidentKiB() - before) / 1024.0;
                processor->setPlayConfigDetails(0, 2, o.sampleRate, o.blockSize);
                processor->prepareToPlay(o.sampleRate, o.blockSize);
                const auto t1 = std::chrono::steady_clock::now();
                (k == 0 ? firstThreadCpu : furtherThreadCpu).push_back((threadCpuSeconds() - cpu0) * 1000.0);
                rusage usageAfter {};
                getrusage(RUSAGE_SELF, &usageAfter);
                // Minor faults of the whole process during this create and prepare. First and
                // further instances share one list, so the median mostly reflects the further
                // ones, four out of every five values.
                faults.push_back((double) (usageAfter.ru_minflt - usageBefore.ru_minflt));
                (k == 0 ? first : further).push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                // Memory is sampled in the first run alone: later runs start in a process where
                // earlier instances have already come and gone, and their growth would not be
                // comparable.
                if (run == 0 && k == 0)
                {
                    firstGrowth = (double) (currentResidentKiB() - before) / 1024.0;
                    oneResident = (double) currentResidentKiB() / 1024.0;
                    oneAnonymous = (double) anonymousKiB() / 1024.0;
                    // fordblks is the free space inside the allocator's arenas, in bytes. Part of
                    // it may have no resident pages, so it is an upper bound.
                    heldFree = (double) mallinfo2().fordblks / (1024.0 * 1024.0);
                    mapWithFirst = tembra::bench::readProcessMap(bundleName);
                }
                // Keeping the instance until the run ends is what makes the next one a further
                // instance beside it.
                instances.push_back(std::move(processor));
            }
            // Read before the saves below, so their memory blocks do not count towards the five
            // instances.
            if (run == 0)
                fiveResident = (double) currentResidentKiB() / 1024.0;
            // A host's save of the untouched default sound (as at its set-up).
            for (int k = 0; k < 3; ++k)
            {
                // A new, empty block for each save, so the timing includes growing it; its release
                // falls after the clock is read.
                juce::MemoryBlock chunk;
                const auto t0 = std::chrono::steady_clock::now();
                instances.back()->getStateInformation(chunk);
                saves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        }
        // The process's very first instance also builds what the process keeps
        // for every later one; the next runs' first instances no longer do.
        const double processFirst = first.front();
        // Sorting has to wait until processFirst has been read, because front() is the first run's
        // value before it and the smallest value after it. The medians below take the element at
        // size / 2: index 2 of 5 values, index 10 of 20.
        std::sort(first.begin(), first.end());
        std::sort(further.begin(), further.end());
        std::sort(faults.begin(), faults.end());
        std::sort(firstThreadCpu.begin(), firstThreadCpu.end());
        const char* what = o.vst3.empty() ? "processor" : "hosted VST3";
        std::printf("%s create + prepare at %.0f Hz, first instance: median %.1f ms [min %.1f, max %.1f] over %d runs\n",
                    what, o.sampleRate, first[first.size() / 2], first.front(), first.back(), o.runs);
        // CPU time of the creating thread alone: work moved to other threads
        // drops out, and the machine's load matters far less than for wall time.
        std::printf("%s create + prepare, first instance, CPU time of the creating thread: median %.1f ms [min %.1f, max %.1f]\n",
                    what, firstThreadCpu[firstThreadCpu.size() / 2], firstThreadCpu.front(), firstThreadCpu.back());
        std::printf("%s create + prepare, the process's first instance (run 1): %.1f ms\n", what, processFirst);
        std::printf("%s create + prepare, each of four more: median %.1f ms [min %.1f, max %.1f]\n", what,
                    further[further.size() / 2], further.front(), further.back());
        std::sort(furtherThreadCpu.begin(), furtherThreadCpu.end());
        std::printf("%s create + prepare, each of four more, CPU time of the creating thread: median %.1f ms [min %.1f, max %.1f]\n",
                    what, furtherThreadCpu[furtherThreadCpu.size() / 2], furtherThreadCpu.front(), furtherThreadCpu.back());
        // Page faults (first touches of memory) do not depend on the machine's
        // load; under virtualisation each costs microseconds.
        std::printf("page faults per create + prepare: median %.0f [min %.0f, max %.0f]\n", faults[faults.size() / 2],
                    faults.front(), faults.back());
        std::sort(saves.begin(), saves.end());
        std::printf("%s state save of the default sound: median %.1f ms [min %.1f, max %.1f]\n", what,
                    saves[saves.size() / 2], saves.front(), saves.back());
        std::printf("resident memory of one prepared instance: %.1f MiB (%.1f of it after create; with what the\n"
                    "  process builds once for its first instance)\n", firstGrowth, createdGrowth);
        std::printf("  of the process's heap then, freed and held by the allocator: %.1f MiB (at most resident)\n", heldFree);
        std::printf("resident memory of the process with its first instance: %.1f MiB (anonymous %.1f)\n", oneResident,
                    oneAnonymous);
        tembra::bench::printProcessMap("the process's resident memory by where it lives, before its first instance and with it:",
                                       mapBefore, mapWithFirst);
        // The growth from one instance to five is shared among the four added ones: 100 MiB with
        // one and 260 MiB with five give 40 MiB each.
        std::printf("resident memory of each further instance: %.1f MiB\n", (fiveResident - oneResident) / 4.0);
        std::printf("resident memory of the process with five instances: %.1f MiB\n", fiveResident);
        // In-process an empty function is passed, and for a bundle one that makes further hosted
        // instances. The empty one is spelled out with its type because both branches of the
        // conditional need a common type.
        tembra::bench::printFurtherInstanceSplit(o.sampleRate, o.blockSize, o.vst3.empty() ? std::function<std::unique_ptr<juce::AudioProcessor>()> {}
                                                                                         : [&o] { return createInstance(o); });
        // At least five rounds, even when --runs asks for fewer.
        tembra::bench::printFirstNoteCost(o.sampleRate, o.blockSize, std::max(o.runs, 5), [&o] { return createInstance(o); });
        return 0;
    }

    const auto totalSamples = (long long) (o.seconds * o.sampleRate);
    std::vector<double> factors;
    std::uint64_t refills = 0, lightWrites = 0;
    bool inProcess = false;
    std::size_t hostedParameters = 0;

    // Each run renders with a new instance, so voices, release tails and parameter changes of one
    // run do not reach the next.
    for (int run = 0; run < o.runs; ++run)
    {
        auto instance = createInstance(o);
        if (instance == nullptr)
            return 1;
        auto& processor = *instance;
        processor.setPlayConfigDetails(0, 2, o.sampleRate, o.blockSize);
        processor.prepareToPlay(o.sampleRate, o.blockSize);
        juce::AudioBuffer<float> buffer(2, o.blockSize);
        juce::MidiBuffer midi;
        // The sound comes first and the scenario's settings second; in the other order the load
        // could replace the settings.
        if (!o.sound.empty() && !loadFactorySound(processor, o.sound, o.sampleRate, buffer, midi))
            return 1;
        const Automation automation = setUpScenario(processor, o.scenario);

        // The clock starts after creation, preparation and sound loading. Automation and event
        // generation inside the loop do count, but they are the same for the in-process and hosted
        // routes.
        const double begin = cpuSeconds();
        for (long long pos = 0; pos < totalSamples; pos += o.blockSize)
        {
            // The last block takes what remains: 4,800 samples in blocks of 256 are 18 full blocks
            // and one of 192.
            const int n = (int) std::min<long long>(o.blockSize, totalSamples - pos);
            // The last argument keeps the existing allocation when the block gets shorter, so no
            // heap work enters the timing.
            buffer.setSize(2, n, false, false, true);
            // The same MIDI buffer is reused, and events left in it would play again in this
            // block.
            midi.clear();
            automateBlock(automation, pos, o.sampleRate);
            tembra::bench::scenarioEvents(o.scenario, pos, n, o.sampleRate, midi);
            processor.processBlock(buffer, midi);
        }
        // The lower limit prevents a division by zero in very short renders. 10 s of audio in 0.5
        // s of CPU time is a factor of 20.
        const double used = std::max(cpuSeconds() - begin, 1.0e-9);
        factors.push_back(o.seconds / used);
        // Overwritten in each run, so the report shows the last run's counters. The cast fails for
        // a hosted instance, which exposes its parameter count instead.
        if (const auto* own = dynamic_cast<const Tembra3AudioProcessor*>(&processor))
        {
            inProcess = true;
            refills = own->getRecordRefills();
            lightWrites = own->getLightRecordWrites();
        }
        else
            hostedParameters = (std::size_t) processor.getParameters().size();
        processor.releaseResources();
    }

    std::sort(factors.begin(), factors.end());
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("scenario %s: %.1f s at %.0f Hz, %d-sample blocks, %d runs\n", o.scenario.c_str(), o.seconds, o.sampleRate, o.blockSize, o.runs);
    std::printf("real-time factor (median): %.1f  [min %.1f, max %.1f]\n", factors[factors.size() / 2], factors.front(), factors.back());
    // The inverse of the median factor: 20 becomes 0.05.
    std::printf("cpu seconds per audio second: %.5f\n", 1.0 / factors[factors.size() / 2]);
    // Linux gives ru_maxrss in KiB. It is the highest value since the process started, so all runs
    // and a bundle scan are part of it.
    std::printf("peak resident memory: %.1f MiB\n", (double) usage.ru_maxrss / 1024.0);
    if (inProcess)
        std::printf("parameter record in the last run: %llu refills, %llu light writes\n", (unsigned long long) refills,
                    (unsigned long long) lightWrites);
    if (hostedParameters > 0)
    {
        // Rounds up so that a short last block counts as one: (4,800 + 255) / 256 gives 19.
        const long long blocks = (totalSamples + o.blockSize - 1) / o.blockSize;
        // The second figure walks 1,000 entries over the same number of blocks, which shows how
        // much of the first comes from the length of the parameter list.
        std::printf("the host's own walk over the change flags of the %zu parameters it lists: %.5f CPU s/s\n"
                    "  (of a plug-in listing 1,000: %.5f)\n",
                    hostedParameters, hostFlagWalkCost(hostedParameters, blocks, o.seconds),
                    hostFlagWalkCost(1000, blocks, o.seconds));
    }
    return 0;
}
