// Voices built at their first note: an engine whose voices wait for their
// first note renders bit for bit what an engine that built all 64 at once
// renders, after the intake an idle voice receives (records, tempo, transport
// starts, stops, resets, auditions, preset changes, a second prepare, bank
// changes) has gone by while they did not exist; voices it never needs are
// never built, and building one on the audio thread does not allocate.
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"
#include "tests/engine/synth/SineInstrumentBank.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

// Compares two engines that differ only in when their voices are built, and checks where and at
// what cost late building happens. The render function builds one engine, runs a script of idle
// events on it, then plays a fixed sequence of notes and returns each sample it collected. The
// main test does this for each pairing of script and sound with both ways of building, and
// compares the results bit by bit. The remaining tests count allocations and look at the voices
// built ahead by prepare.
constexpr int block = 256;

MidiEvent event(int type, int note, int offset)
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = 1;
    e.velocity = 0.7f;
    // Counted in samples from the start of the block that receives the event, so it must stay
    // below the block size.
    e.sampleOffset = offset;
    return e;
}

MidiEvent stopAll()
{
    MidiEvent e = event(MidiEventType::allNotesOff, 0, 0);
    e.controller = 0; // not the all-notes-off controller: every voice stops at once
    return e;
}

ModulationSlot route(ModSource source, ModDestination destination, float amount)
{
    // The empty braces give the fields not set below their default values instead of leaving them
    // undefined.
    ModulationSlot s {};
    s.enabled = true;
    s.source = source;
    s.destination = destination;
    s.amount = amount;
    return s;
}

// Sounds whose idle intake matters: synced and retriggered voice LFOs, unison
// with detune, the Overtone engine's borrowed state, a higher quality.
struct Sound
{
    const char* name;
    // Applied on top of the record from defaults, so a sound names just what it changes and keeps
    // the voice limit of 16 unless it sets its own.
    std::function<void(SynthParameters&)> edit;
};

const Sound sounds[] = {
    { "default", [](SynthParameters&) {} },
    { "synced LFOs on transport and first note", [](SynthParameters& p) {
         p.lfos[0].tempoSync = true;
         p.lfos[0].syncQuarterNotes = 1.0f;
         p.lfos[0].retriggerMode = LfoRetriggerMode::transport;
         p.lfos[1].rateHz = 3.0f;
         p.lfos[1].retriggerMode = LfoRetriggerMode::firstNote;
         p.lfos[2].rateHz = 0.7f;
         p.lfos[2].retriggerMode = LfoRetriggerMode::freeRunning;
         p.modulationSlots[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
         p.modulationSlots[1] = route(ModSource::lfo2, ModDestination::filter1Cutoff, 0.3f);
         p.modulationSlots[2] = route(ModSource::lfo3, ModDestination::filter1Resonance, 0.4f);
         p.filterPair12.cutoffHz = 900.0f;
     } },
    { "unison copies, detuned, high quality", [](SynthParameters& p) {
         p.unisonVoices = 7;
         p.detuneCents = 25.0f;
         p.qualityMode = 2;
         p.oscillatorEnabled[1] = 1;
         p.oscillatorBasics[1].gain = 0.4f;
     } },
    { "Overtone engine", [](SynthParameters& p) {
         p.oscillatorSources[0].engine = 13;
         p.oscillatorSources[0].synthesisCore = 2;
         p.oscillatorSources[0].zadedModal = true;
         p.oscillatorSources[2].engine = 13;
         p.oscillatorSources[2].detail2 = 0.2f;
         p.oscillatorEnabled[2] = 1;
         p.unisonVoices = 3;
     } },
};

// What happens to the engine before and between the notes; both engines get
// the same calls.
struct Script
{
    const char* name;
    // The idle callback renders the given number of blocks without events and adds them to the
    // compared output, so a difference that shows before the first note is caught as well.
    std::function<void(SynthEngine&, const SynthParameters& sound, std::function<void(int)> idle)> beforeNotes;
};

std::unique_ptr<SynthParameters> defaults()
{
    auto p = std::make_unique<SynthParameters>();
    // Leaves room for the eleven notes that render plays, so none of them has to steal a voice and
    // each can be counted as one built voice.
    p->voiceLimit = 16;
    return p;
}

const Script scripts[] = {
    { "settings, tempo, transport and a stop while idle", [](SynthEngine& e, const SynthParameters& s, auto idle) {
         e.prepare(48000.0, block);
         e.setParameters(*defaults());
         idle(3);
         e.setParameters(s);
         e.setTransportState(97.0, 0.0, true);
         idle(2);
         const MidiEvent stop = stopAll();
         // This block goes to local buffers and is not part of the compared output. It is there
         // for its effect on the engine: the stop arrives while the late-building engine has no
         // voices to receive it.
         float l[block] {}, r[block] {};
         e.process(l, r, block, &stop, 1);
         e.setTempoBpm(131.0);
         idle(2);
     } },
    { "a reset, then an audition", [](SynthEngine& e, const SynthParameters& s, auto idle) {
         e.prepare(48000.0, block);
         e.setParameters(s);
         e.setTempoBpm(88.0);
         idle(2);
         // The parameters are pushed again right after the reset, before the next block is
         // rendered.
         e.reset();
         e.setParameters(s);
         idle(1);
         e.beginAuditionPatch(true);
         idle(2);
         e.setTransportState(88.0, 0.0, true);
         idle(1);
     } },
    { "a preset change, then a second prepare at another rate", [](SynthEngine& e, const SynthParameters& s, auto idle) {
         e.prepare(48000.0, block);
         e.setParameters(*defaults());
         idle(2);
         e.beginPresetTransition(false, 0.0f);
         e.setParameters(s);
         idle(2);
         // From here on the engine runs at 44100 Hz, so a voice built for a later note must start
         // with this rate and not with that of the first prepare.
         e.prepare(44100.0, block);
         e.setParameters(s);
         idle(2);
     } },
    { "banks changed while idle", [](SynthEngine& e, const SynthParameters& s, auto idle) {
         // Static, because the engine is given plain pointers and goes on rendering after the
         // script has returned. A local bank would be gone before the first note.
         static const auto bank = test::sineInstrumentBank(48000.0, 4096);
         e.prepare(48000.0, block);
         e.setParameters(s);
         idle(1);
         e.setWavetableBanks(bank.get(), bank.get(), nullptr, nullptr);
         idle(2);
     } },
};

// The script, then eight notes, three more (voices built later, after more
// intake), releases and a transport start in between; both channels.
std::vector<float> render(SynthEngine::VoiceBuilding building, const Script& script, const Sound& sound, int* builtAtEnd = nullptr)
{
    auto engine = std::make_unique<SynthEngine>(building);
    auto p = defaults();
    sound.edit(*p);
    std::vector<float> out;
    std::vector<float> left(block), right(block);
    auto blocks = [&](int n, const std::vector<MidiEvent>& events) {
        for (int b = 0; b < n; ++b)
        {
            // Cleared so that nothing left from the previous block can end up in the compared
            // output.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            // Pushed before each block, idle ones included, so parameters that a script set itself
            // are replaced by those of the sound at its next idle call.
            engine->setParameters(*p);
            // The events go to the first block alone; passing them again would strike the notes
            // once per block.
            engine->process(left.data(), right.data(), block, b == 0 ? events.data() : nullptr,
                            b == 0 ? static_cast<int>(events.size()) : 0);
            // Each block adds 256 left samples and then 256 right samples, not interleaved pairs.
            // The block number in the failure message depends on this layout.
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
    };
    script.beforeNotes(*engine, *p, [&](int n) { blocks(n, {}); });
    std::vector<MidiEvent> chord;
    // Notes 40, 45 and so on up to 75, at offsets 0 to 119, so the voices start at different
    // samples within one block.
    for (int k = 0; k < 8; ++k)
        chord.push_back(event(MidiEventType::noteOn, 40 + 5 * k, 17 * k));
    blocks(12, chord);
    // Releases the second and third notes of the chord, so the three later notes arrive while
    // other voices are held or released.
    blocks(3, { event(MidiEventType::noteOff, 45, 0), event(MidiEventType::noteOff, 50, 9) });
    engine->setTempoBpm(104.0);
    // Stopped first, so that the next call is a real start and not a repeat of a transport that is
    // already running.
    engine->setTransportState(104.0, 0.0, false);
    engine->setTransportState(104.0, 0.0, true);
    blocks(10, { event(MidiEventType::noteOn, 61, 3), event(MidiEventType::noteOn, 66, 100), event(MidiEventType::noteOn, 71, 200) });
    if (builtAtEnd != nullptr)
        *builtAtEnd = engine->voices().builtCount();
    return out;
}

// Compares bits and not values, so 0.0 and -0.0 count as different and two equal NaN patterns as
// the same. Returns the size of a when no difference is found. A longer b with the same beginning
// would give that result too, so the caller checks the sizes first.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}
} // namespace

TEST(VoicesOnFirstNote, RenderTheBitsOfVoicesBuiltWithTheEngineWhateverTheyMissedWhileIdle)
{
    for (const auto& script : scripts)
        for (const auto& sound : sounds)
        {
            int built = 0;
            const auto all = render(SynthEngine::VoiceBuilding::allAtOnce, script, sound);
            const auto lazy = render(SynthEngine::VoiceBuilding::onFirstNote, script, sound, &built);
            ASSERT_EQ(all.size(), lazy.size());
            float peak = 0.0f;
            for (float v : all)
                peak = std::max(peak, std::abs(v));
            // Two silent renders would also match bit for bit, so the reference must contain sound
            // for the comparison to mean anything.
            EXPECT_GT(peak, 0.0f) << script.name << ", " << sound.name << ": the notes sound";
            const std::size_t at = firstDifference(all, lazy);
            // A block takes 512 values in the output, idle blocks included. Index 1300 gives block
            // 2, and the 276 left over point to sample 20 of the right channel.
            EXPECT_EQ(at, all.size()) << script.name << ", " << sound.name << ": first different sample " << at
                                      << " (block " << at / (2 * block) << ")";
            // Eight notes in the chord and three later ones, each with its own voice.
            EXPECT_EQ(built, 11) << script.name << ", " << sound.name << ": only the voices that sounded are built";
        }
}

TEST(VoicesOnFirstNote, BuildingAVoiceOnTheAudioThreadDoesNotAllocate)
{
    // Without the counting operator new the guard would have nothing to count, and a result of
    // zero would prove nothing.
    ASSERT_TRUE(test::countingOperatorNewInstalled());
    auto engine = std::make_unique<SynthEngine>();
    auto p = defaults();
    engine->prepare(48000.0, block);
    std::vector<float> left(block), right(block);
    engine->setParameters(*p);
    // One empty block runs before counting starts, so work done once in the first block is not
    // charged to the building of voices.
    engine->process(left.data(), right.data(), block, nullptr, 0);
    std::vector<MidiEvent> chord;
    for (int k = 0; k < 12; ++k)
        chord.push_back(event(MidiEventType::noteOn, 40 + 3 * k, 0));
    // Created after the chord vector is filled, since the growth of that vector allocates too.
    test::AllocationGuard guard;
    engine->setParameters(*p);
    engine->process(left.data(), right.data(), block, chord.data(), static_cast<int>(chord.size()));
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_EQ(engine->voices().builtCount(), 12);
}

TEST(VoicesOnFirstNote, VoicesBuiltAheadAreBuiltAtPrepare)
{
    auto engine = std::make_unique<SynthEngine>();
    EXPECT_EQ(engine->voices().builtCount(), 0);
    // Must come before prepare, which is the call that builds these voices; until then the count
    // is 0.
    engine->setVoicesBuiltAhead(8);
    engine->prepare(48000.0, block);
    EXPECT_EQ(engine->voices().builtCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(engine->voices().isBuilt(i)) << i;
}

TEST(VoicesOnFirstNote, VoicesBuiltAheadFillTheFirstHugePageAlone)
{
    // As many as the pool's first huge page holds, and no more: one voice
    // more would make a second 2 MiB page resident in every instance.
    const int n = SynthEngine::voicesInFirstHugePage();
    ASSERT_GE(n, 1);
    auto engine = std::make_unique<SynthEngine>();
    engine->setVoicesBuiltAhead(n);
    engine->prepare(48000.0, block);
    EXPECT_EQ(engine->voices().builtCount(), n);
    const auto first = reinterpret_cast<std::uintptr_t>(&engine->voices().voice(0));
    // The end of the last voice, not its start, so the difference is the full span of n voices.
    const auto end = reinterpret_cast<std::uintptr_t>(&engine->voices().voice(n - 1)) + sizeof(Voice);
#if defined(__linux__)
    EXPECT_EQ(first % LargeZeroedBlock::hugePageBytes, 0u) << "the pool starts on a huge page";
#endif
    EXPECT_LE(end - first, LargeZeroedBlock::hugePageBytes);
    if (n < SynthEngine::maxVoices)
    {
        // Shows that n is the largest count that fits. If a voice took 300 KiB, six would need
        // 1800 of the 2048 KiB and a seventh would bring it to 2100. When n is already the whole
        // pool there is no further voice to test.
        EXPECT_GT(end - first + sizeof(Voice), LargeZeroedBlock::hugePageBytes);
    }
}
