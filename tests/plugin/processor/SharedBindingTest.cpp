// The parameter snapshot's families bind once per process and every later
// processor takes that binding: each must still read its own parameters,
// whichever processor made the binding and whenever that one goes away, and
// processors built on several threads at once must bind alike.
#include "plugin/processor/PluginProcessor.h"
#include "engine/records/SynthParameters.h"
#include "plugin/processor/snapshot/FilterSnapshot.h"
#include "plugin/processor/snapshot/FxPerformanceSnapshot.h"
#include "plugin/processor/snapshot/ModulatorSnapshot.h"
#include "plugin/processor/snapshot/OscillatorSnapshot.h"
#include "plugin/processor/snapshot/SceneSnapshot.h"
#include "plugin/processor/snapshot/VoiceSnapshot.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
using namespace tembra::snapshot;

void forgetKeptBindings()
{
    SharedFamilyBinding<OscillatorSnapshot>::forget();
    SharedFamilyBinding<ModulatorSnapshot>::forget();
    SharedFamilyBinding<FxPerformanceSnapshot>::forget();
    SharedFamilyBinding<FilterSnapshot>::forget();
    SharedFamilyBinding<SceneSnapshot>::forget();
    SharedFamilyBinding<VoiceSnapshot>::forget();
}

int replays()
{
    return SharedFamilyBinding<OscillatorSnapshot>::replays() + SharedFamilyBinding<ModulatorSnapshot>::replays()
           + SharedFamilyBinding<FxPerformanceSnapshot>::replays() + SharedFamilyBinding<FilterSnapshot>::replays()
           + SharedFamilyBinding<SceneSnapshot>::replays() + SharedFamilyBinding<VoiceSnapshot>::replays();
}

std::unique_ptr<Tembra3AudioProcessor> prepared()
{
    auto p = std::make_unique<Tembra3AudioProcessor>();
    p->setPlayConfigDetails(0, 2, 48000.0, 64);
    p->prepareToPlay(48000.0, 64);
    return p;
}

// A different legal value for every parameter (by list position and seed),
// written as a host writes it.
void writeValues(Tembra3AudioProcessor& p, int seed)
{
    const auto& list = p.getParameters();
    for (int i = 0; i < list.size(); ++i)
        list[i]->setValueNotifyingHost(std::fmod(0.137f + 0.6180339f * (float) (i + seed), 1.0f));
}

void block(Tembra3AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}

// Both processors hold the same values: every cache index reads the same, and
// the record fields of each shared family agree.
void expectSameReads(Tembra3AudioProcessor& a, Tembra3AudioProcessor& b)
{
    const auto& ca = a.getRawParameterCache();
    const auto& cb = b.getRawParameterCache();
    ASSERT_EQ(ca.size(), cb.size());
    EXPECT_EQ(ca.missingIds(), cb.missingIds());
    int differing = 0, firstDiffering = -1;
    for (int i = 0; i < ca.size(); ++i)
        if (ca.read(i) != cb.read(i) && differing++ == 0)
            firstDiffering = i;
    EXPECT_EQ(differing, 0) << "first at cache index " << firstDiffering;

    block(a);
    block(b);
    const auto& ra = a.getSnapshot();
    const auto& rb = b.getSnapshot();
    for (size_t k = 0; k < ra.fx.slots.size(); ++k)
        EXPECT_EQ(ra.fx.slots[k].chorus.rateHz, rb.fx.slots[k].chorus.rateHz) << "FX slot " << k + 1;
    for (size_t k = 0; k < ra.lfos.size(); ++k)
        EXPECT_EQ(ra.lfos[k].rateHz, rb.lfos[k].rateHz) << "LFO " << k + 1;
    for (size_t k = 0; k < ra.oscillatorBasics.size(); ++k)
    {
        EXPECT_EQ(ra.oscillatorBasics[k].gain, rb.oscillatorBasics[k].gain) << "OSC " << k + 2;
        EXPECT_EQ(ra.oscillatorBasics[k].fineCents, rb.oscillatorBasics[k].fineCents) << "OSC " << k + 2;
    }
    // Filters 3 / 4 read through bindings of their own, which must read this
    // processor's cache whoever made the binding.
    ASSERT_TRUE(ra.filter34Input == 1 || ra.filter34InUse) << "the filters 3 + 4 pair is filled";
    const auto& fa = ra.filterPair34;
    const auto& fb = rb.filterPair34;
    EXPECT_EQ(fa.cutoffHz, fb.cutoffHz);
    for (size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(fa.outputGain[k], fb.outputGain[k]) << "filter " << k + 3;
        EXPECT_EQ(fa.inputGain[k], fb.inputGain[k]) << "filter " << k + 3;
        EXPECT_EQ(fa.lowHighBalance[k], fb.lowHighBalance[k]) << "filter " << k + 3;
    }
    EXPECT_EQ(ra.filterPair12.cutoffHz, rb.filterPair12.cutoffHz);
    EXPECT_EQ(ra.sourceFilter3Cutoff, rb.sourceFilter3Cutoff);
    EXPECT_EQ(ra.vectorPitchOffset, rb.vectorPitchOffset);
    EXPECT_EQ(ra.masterGain, rb.masterGain);
    EXPECT_EQ(ra.ampOutputDb, rb.ampOutputDb);
}
} // namespace

// A processor that took the binding keeps reading its own parameters after the
// processor that made the binding is gone, and the one that made it keeps
// working after the one that took it is gone.
TEST(SharedBinding, EachProcessorReadsItsOwnParametersWhicheverIsDestroyedFirst)
{
    for (const bool makerFirst : { true, false })
    {
        SCOPED_TRACE(makerFirst ? "the maker destroyed first" : "the taker destroyed first");
        forgetKeptBindings();
        const int before = replays();
        auto maker = prepared();
        auto taker = prepared();
        EXPECT_EQ(replays() - before, 6) << "the second processor took all six families' binding";
        // Binds afresh; made while both live, so it cannot take the memory of
        // the one destroyed (a survivor reading that would then pass).
        forgetKeptBindings();
        auto reference = prepared();
        writeValues(*maker, 1);
        writeValues(*taker, 2);
        (makerFirst ? maker : taker).reset();
        auto& survivor = makerFirst ? *taker : *maker;

        writeValues(*reference, 3);
        writeValues(survivor, 3);
        expectSameReads(*reference, survivor);
    }
}

// Hosts build instances on several threads at once: each binds (or takes the
// kept binding) and reads like an instance bound on its own.
TEST(SharedBinding, ProcessorsBuiltOnTwoThreadsAtOnceBindAlike)
{
    auto* manager = juce::MessageManager::getInstance();
    ASSERT_TRUE(manager->isThisTheMessageThread());
    forgetKeptBindings();

    std::unique_ptr<Tembra3AudioProcessor> built[2];
    std::atomic<int> done { 0 };
    auto build = [&](int k) {
        built[k] = std::make_unique<Tembra3AudioProcessor>();
        done.fetch_add(1);
    };
    std::thread first(build, 0), second(build, 1);
    while (done.load() < 2)
        manager->runDispatchLoopUntil(5);
    first.join();
    second.join();

    forgetKeptBindings();
    auto reference = prepared();
    writeValues(*reference, 5);
    for (auto& p : built)
    {
        p->setPlayConfigDetails(0, 2, 48000.0, 64);
        p->prepareToPlay(48000.0, 64);
        writeValues(*p, 5);
        expectSameReads(*reference, *p);
    }
}
