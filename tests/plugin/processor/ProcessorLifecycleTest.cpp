// Processor construction and lifecycle: instance numbers and the diagnostic
// records every instance leaves.
#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/WavetableBank.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using tembra::services::diagnostics::Event;

// Numbering belongs to a service shared by the live instances, so the expected values hold only if
// no other processor is alive in the process when the test begins.
TEST(ProcessorLifecycle, InstanceNumbersCountFromOneWhileInstancesLive)
{
    auto first = std::make_unique<Tembra3AudioProcessor>();
    auto second = std::make_unique<Tembra3AudioProcessor>();
    EXPECT_EQ(first->getInstanceNumber(), 1u);
    EXPECT_EQ(second->getInstanceNumber(), 2u);
    // The first instance goes while the second keeps the service alive. Its number is not given
    // out again, so the third instance gets 3.
    first.reset();
    auto third = std::make_unique<Tembra3AudioProcessor>();
    EXPECT_EQ(third->getInstanceNumber(), 3u) << "the service lives while any instance does";
    // Both remaining instances are released before `fresh` is built; if either survived, the count
    // would go on at 4.
    second.reset();
    third.reset();

    Tembra3AudioProcessor fresh;
    EXPECT_EQ(fresh.getInstanceNumber(), 1u) << "a new service after every instance was gone";
}

TEST(ProcessorLifecycle, RecordsCreationPreparationAndRelease)
{
    Tembra3AudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    processor.releaseResources();
    const auto records = processor.getDiagnostics().recentRecords();
    // The count is exact, so a lifecycle step that began to log one more record would fail here
    // before the entries are indexed.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].event, Event::instanceCreated);
    EXPECT_EQ(records[1].event, Event::prepared);
    EXPECT_EQ(records[1].a, 48000.0);
    EXPECT_EQ(records[1].b, 512.0);
    EXPECT_EQ(records[2].event, Event::released);
    for (const auto& r : records)
        EXPECT_EQ(r.instance, processor.getInstanceNumber());
    // The text name is what appears in the log file, so renaming it changes the log's format.
    EXPECT_STREQ(tembra::services::diagnostics::eventName(Event::soundStateApplied), "sound_state_applied");
}

TEST(ProcessorLifecycle, DiagnosticHistoryKeepsTheNewestRecords)
{
    // Declared outside the inner scope so that the service, which is given a directory in this
    // folder, is destroyed before the folder is.
    tembra::test::ScratchUserDataFolder scratch;
    {
        tembra::services::diagnostics::DiagnosticService service(scratch.folder().getChildFile("Diagnostics"));
        // Each record carries its index in `a`, which shows which ones were dropped. Of 300
        // records the newest 256 stay, so the oldest one left is 300 - 256 = 44. `recordedCount`
        // still counts the dropped ones.
        for (int i = 0; i < 300; ++i)
            service.record(Event::stateSaved, 1, i, 0);
        const auto records = service.recentRecords();
        EXPECT_EQ(records.size(), 256u);
        EXPECT_EQ(records.front().a, 44.0);
        EXPECT_EQ(service.recordedCount(), 300u);
    }
}

TEST(ProcessorLifecycle, StartsWithTheInitSoundAndTheFactoryBanks)
{
    Tembra3AudioProcessor processor;
    auto& state = processor.getParameterState();
    struct Expect { const char* id; float value; };
    const Expect expected[] = {
        { "fxRackMode", 1.0f }, { "vectorAmount", 100.0f }, { "sceneOwnXY", 1.0f }, { "sceneLayered", 1.0f },
        { "sceneLayerDepth0", 100.0f }, { "filterRouting", 1.0f },
        { "masterGain", 0.0f }, { "osc1Enabled", 1.0f }, { "oscillatorGain", -6.0f }, { "osc4Enabled", 1.0f },
        { "osc4Gain", -6.0f },
    };
    for (const auto& e : expected)
    {
        // An unknown id yields a null pointer, so the cell is checked before it is loaded; the id
        // in the message names the entry that failed.
        const auto* cell = state.getRawParameterValue(e.id);
        ASSERT_NE(cell, nullptr) << e.id;
        EXPECT_NEAR(cell->load(), e.value, 1.0e-3f) << e.id;
    }
    // The wavetable choices are text properties on the state tree, not parameters, so they are
    // read from the tree itself.
    for (const char* key : { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" })
        EXPECT_EQ(state.state.getProperty(key).toString(), "factory:core");
    // Then its performance controls and macros: the custom scene with lane 8
    // on "Stereo Spread" (no FX slot to ride), the wheel on both cutoffs and
    // every macro named after its proposal.
    EXPECT_EQ(state.getRawParameterValue("sceneCustomEnabled")->load(), 1.0f);
    EXPECT_EQ(state.getRawParameterValue("sceneCustom8Target")->load(), 20.0f);
    EXPECT_EQ(state.getRawParameterValue("mod1Source")->load(), 6.0f);
    EXPECT_EQ(state.getRawParameterValue("mod1Destination")->load(), 36.0f);
    EXPECT_EQ(state.getRawParameterValue("mod64Source")->load(), 8.0f);
    for (int m = 0; m < 8; ++m)
        EXPECT_FALSE(processor.getMacroName(m).startsWith("Macro ")) << m;
    // Pointers are compared, not contents: all four oscillators must share the one factory bank
    // and not hold copies of it.
    const auto bank = processor.getOscillatorWavetableBank(0);
    for (int osc = 1; osc < 4; ++osc)
        EXPECT_EQ(processor.getOscillatorWavetableBank(osc), bank);
    EXPECT_EQ(bank.get(), &tembra::WavetableBank::factory());
}

TEST(ProcessorLifecycle, VectorCursorFoldsOrClampsAtTheEdges)
{
    // Folding mirrors the overshoot back inside: 0.9 + 0.3 = 1.2 becomes 2 - 1.2 = 0.8, and 0.2 -
    // 0.5 = -0.3 becomes 0.3. Clamping stops at 1 and 0 instead. A NaN base gives the centre, 0.5.
    struct Case { float base, offset; bool fold; float expected; };
    const Case cases[] = {
        { 0.9f, 0.3f, false, 1.0f }, { 0.9f, 0.3f, true, 0.8f },  { 0.2f, -0.5f, true, 0.3f },
        { 0.2f, -0.5f, false, 0.0f }, { 0.5f, 0.0f, true, 0.5f }, { std::numeric_limits<float>::quiet_NaN(), 0.1f, false, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Tembra3AudioProcessor::vectorCursorAxis(c.base, c.offset, c.fold), c.expected, 1.0e-6f)
            << c.base << " + " << c.offset << (c.fold ? " folded" : " clamped");

    Tembra3AudioProcessor processor;
    Tembra3AudioProcessor::VectorCursor cursor;
    // The return value tells whether a cursor has been published, so a reader must check it before
    // using the coordinates.
    EXPECT_FALSE(processor.readVectorCursor(cursor)) << "nothing published before the first block";
    processor.setPlayConfigDetails(0, 2, 48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(processor.readVectorCursor(cursor));
    EXPECT_TRUE(std::isfinite(cursor.x) && std::isfinite(cursor.y));
}

// A host without a run loop builds and releases instances on its own thread
// while the plug-in's message thread dispatches: the processor keeps that
// thread out for the duration, then lets it go on (no deadlock, no lock left).
TEST(ProcessorLifecycle, BuildsAndReleasesOnAHostThreadWhileTheMessageThreadDispatches)
{
    auto* manager = juce::MessageManager::getInstance();
    // Dispatching below is only allowed on the message thread, so the test cannot go on from
    // another one.
    ASSERT_TRUE(manager->isThisTheMessageThread());

    std::atomic<int> built { 0 };
    std::atomic<bool> done { false };
    // Building, preparing and destroying all happen on this thread. Three rounds also show that
    // the end of one instance leaves nothing that blocks the next.
    std::thread host([&] {
        for (int i = 0; i < 3; ++i)
        {
            auto processor = std::make_unique<Tembra3AudioProcessor>();
            processor->prepareToPlay(48000.0, 256);
            built.fetch_add(1);
            processor.reset();
        }
        done.store(true);
    });

    // Dispatching goes on in slices of 5 ms until the host thread is done. Going straight to
    // `join` would stop the message thread from dispatching, and the host thread could then wait
    // for it for ever.
    while (!done.load())
        manager->runDispatchLoopUntil(5);
    host.join();
    EXPECT_EQ(built.load(), 3);

    // The callback sets a local variable by reference, so it has to run before the test returns.
    // The 50 ms of dispatching after the call give it the time.
    bool delivered = false;
    juce::MessageManager::callAsync([&] { delivered = true; });
    manager->runDispatchLoopUntil(50);
    EXPECT_TRUE(delivered) << "the message thread runs again once the instances are gone";
}

TEST(ProcessorLifecycle, TwoInstancesLogIntoOneSessionFile)
{
    // Kept outside the scope because the file is read after both instances are gone.
    juce::File log;
    {
        auto first = std::make_unique<Tembra3AudioProcessor>();
        auto second = std::make_unique<Tembra3AudioProcessor>();
        log = first->getDiagnostics().getLogFile();
        EXPECT_EQ(second->getDiagnostics().getLogFile(), log);
        first->prepareToPlay(48000.0, 512);
        // The order matters: the second instance leaves while the first still holds the session,
        // and releasing the first then closes it.
        second.reset();
        first.reset();
    } // the last instance ends the session: everything queued is written
    EXPECT_EQ(log.getParentDirectory(), tembra::services::diagnostics::DiagnosticService::installedDirectory());
    juce::StringArray lines;
    lines.addLines(log.loadFileAsString());
    juce::StringArray created;
    for (const auto& line : lines)
        if (line.contains("event=instance_created"))
            created.add(line.fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" event", false, false));
    // The comparison covers the number of entries and their order, so creation records from any
    // other session in the same file would fail it.
    EXPECT_EQ(created, juce::StringArray("instance=1", "instance=2"));
    EXPECT_TRUE(lines.joinIntoString("\n").contains(" instance=1 event=prepared a=48000.00 b=512.00"));
}
