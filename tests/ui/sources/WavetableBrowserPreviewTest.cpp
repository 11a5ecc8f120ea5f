// The SOURCES browser's previews and auditions: instrument loads on the
// preview pool behind a gate the test opens (last selection wins, a
// double-click assigns on completion, teardown waits for a running job),
// the zone choice of PLAY PATCH, key-map flashes, sample row titles and the
// replay button.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/sources/WavetableBrowserTestKit.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using tembra::test::browser::BrowserFixture;
namespace fixture = tembra::test::browser;
using Bank = std::shared_ptr<const tembra::WavetableBank>;

namespace
{
// Holds every instrument load until opened; a cancelled load ends at once.
struct Gate
{
    // Guards open only. The counters are atomic, and banks relies on being filled before a load
    // starts.
    std::mutex mutex;
    bool open = false;
    // Written on the preview pool's threads and read by the test on the message thread. Each load
    // adds one to started and one to finished, whichever way it ends, so equal counts mean that no
    // job is still running.
    std::atomic<int> started { 0 }, finished { 0 }, cancelled { 0 };
    std::map<std::string, Bank> banks; // written before the first load only

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    bool isOpen()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return open;
    }
};

// The loader shares ownership of the gate, so a job can still use it after the fixture has moved
// on to another gate.
Tembra3WavetableBrowser::InstrumentLoader gatedLoader(std::shared_ptr<Gate> gate)
{
    return [gate](const juce::File& file, juce::String& error, const std::function<bool()>& isCancelled) -> Bank {
        ++gate->started;
        // Polls every 200 microseconds and looks at the cancel flag each time, so a load can end
        // while the gate is still shut. Teardown depends on this.
        while (!gate->isOpen() && !isCancelled())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto found = gate->banks.find(file.getFullPathName().toStdString());
        // Counted before the exits below, so cancelled, missing and successful loads are all
        // included.
        ++gate->finished;
        // Asked again after the wait, because the loop may have ended through the open gate, the
        // flag or both. A cancelled load hands out no bank even if one was found.
        if (isCancelled())
        {
            ++gate->cancelled;
            return nullptr;
        }
        if (found == gate->banks.end())
        {
            error = "missing";
            return nullptr;
        }
        return found->second;
    };
}
} // namespace

class WavetableBrowserPreview : public BrowserFixture
{
protected:
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // The same banks in index order, so that tests can compare pointers: banks[2] is the bank of
    // "linked:3".
    std::vector<Bank> banks;

    // Three linked instruments whose banks only the gated loader hands out.
    void addUncachedInstruments()
    {
        auto& library = processor->getWavetableLibrary();
        for (int i = 1; i <= 3; ++i)
        {
            const juce::String id = "linked:" + juce::String(i);
            const juce::File sfz("/virtual/linked-" + juce::String(i) + ".sfz");
            auto bank = fixture::keysInstrument();
            banks.push_back(bank);
            gate->banks[sfz.getFullPathName().toStdString()] = bank;
            library.addBank(fixture::instrumentEntry(id, "Linked " + juce::String(i), "Keys", sfz), bank);
            // Adding the instrument put its bank in the cache as well. Dropping it leaves the
            // entry in the list, so that selecting it has to go through the loader.
            library.forgetCachedBank(id);
        }
    }

    // The loader has to be in place before one of the linked instruments is selected, since their
    // files under /virtual are not meant to be read.
    Tembra3WavetableBrowser& openGated()
    {
        auto& b = openBrowser(true);
        b.instrumentLoader = gatedLoader(gate);
        return b;
    }

    // Runs the message loop in slices of 5 ms instead of sleeping, because a finished load is
    // handed back on the message thread, which is the thread that waits here. After the limit the
    // condition is checked one last time.
    bool waitFor(const std::function<bool()>& condition, int ms = 5000)
    {
        for (int waited = 0; waited < ms; waited += 5)
        {
            if (condition())
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return condition();
    }

    void doubleClick(const juce::String& id)
    {
        auto& b = browser();
        // Calls the list's handler directly with the row of this ID, so the instrument has to be
        // in the current list.
        b.listBoxItemDoubleClicked(rowOf(id), tembra::test::mouseEvent(b.wavetableList, {}, tembra::test::leftButton, {}));
    }
};

TEST_F(WavetableBrowserPreview, FastSuccessiveSelectionsApplyOnlyTheLastLoad)
{
    addUncachedInstruments();
    auto& b = openGated();
    ASSERT_TRUE(selectId("linked:1"));
    EXPECT_TRUE(b.isPreviewLoading());
    EXPECT_EQ(b.statusLabel.getText(), "Loading instrument samples...");
    // Makes sure that the first load is really running inside the gate. Otherwise it could be
    // dropped from the queue and its cancel flag would not be tested.
    ASSERT_TRUE(waitFor([this] { return gate->started.load() == 1; }));
    ASSERT_TRUE(selectId("linked:2"));
    ASSERT_TRUE(selectId("linked:3"));
    gate->release();
    ASSERT_TRUE(waitFor([&b] { return !b.isPreviewLoading(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // any late hand-back
    EXPECT_EQ(b.getPreviewBank(), banks[2]);
    auto& library = processor->getWavetableLibrary();
    EXPECT_EQ(library.findCachedBank("linked:3"), banks[2]);
    EXPECT_EQ(library.findCachedBank("linked:1"), nullptr) << "an abandoned load is never applied";
    EXPECT_EQ(library.findCachedBank("linked:2"), nullptr);
    // Only the first load is certain to have started before it was abandoned. The second may be
    // dropped before it runs, so the count can be 1 or more.
    EXPECT_GE(gate->cancelled.load(), 1) << "the running job ended on its flag";
    EXPECT_EQ(b.statusLabel.getText(), "Instrument ready: 3 zones.");

    // Selecting it again reuses the cached bank without a load.
    ASSERT_TRUE(selectId("linked:1"));
    // The selection in between made another instrument current, so coming back to "linked:3" is a
    // real change of selection, served from the cache.
    ASSERT_TRUE(selectId("linked:3"));
    EXPECT_FALSE(b.isPreviewLoading());
    EXPECT_EQ(b.getPreviewBank(), banks[2]);
}

TEST_F(WavetableBrowserPreview, ADoubleClickMidLoadAssignsOnCompletionUnlessTheTargetChanged)
{
    addUncachedInstruments();
    processor->setOscillatorEngine(0, 11);
    auto& b = openGated();
    const auto oscB = processor->getOscillatorWavetableId(1);
    ASSERT_TRUE(selectId("linked:1"));
    doubleClick("linked:1");
    // The target is remembered as an oscillator index, 0 for OSC A, and is -1 again once nothing
    // is waiting to be assigned.
    EXPECT_EQ(b.getAssignWhenReadyTarget(), 0);
    EXPECT_NE(processor->getOscillatorWavetableId(0), "linked:1") << "nothing is assigned before the load ends";
    gate->release();
    ASSERT_TRUE(waitFor([&b] { return !b.isPreviewLoading(); }));
    EXPECT_EQ(processor->getOscillatorWavetableId(0), "linked:1");
    EXPECT_EQ(processor->getOscillatorEngine(0), 0) << "an instrument plays on the Wavetable engine";
    EXPECT_EQ(b.statusLabel.getText(), "Assigned Linked 1 to OSC A.");
    EXPECT_EQ(b.getAssignWhenReadyTarget(), -1);

    // The target moves to OSC B while the next load runs: nothing is assigned.
    {
        // The gate was opened for the first load and has to be shut again, or the second could end
        // before the target changes.
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = false;
    }
    ASSERT_TRUE(selectId("linked:2"));
    doubleClick("linked:2");
    // The change is made silently, so no handler can withdraw the waiting assignment. The
    // completed load itself has to compare the current target with the one remembered at the
    // double-click.
    b.targetCombo.setSelectedId(2, juce::dontSendNotification);
    gate->release();
    ASSERT_TRUE(waitFor([&b] { return !b.isPreviewLoading(); }));
    // Only the assignment is dropped. The bank is still shown as the preview, as the instrument is
    // still selected.
    EXPECT_EQ(b.getPreviewBank(), banks[1]);
    EXPECT_EQ(processor->getOscillatorWavetableId(0), "linked:1");
    EXPECT_EQ(processor->getOscillatorWavetableId(1), oscB);
}

TEST_F(WavetableBrowserPreview, TeardownCancelsAndWaitsForTheRunningJob)
{
    addUncachedInstruments();
    openGated();
    ASSERT_TRUE(selectId("linked:1"));
    // The job is now waiting at a shut gate, so only its cancel flag can end it. If the destructor
    // did not set the flag, or did not wait, the counts read right after close would show it.
    ASSERT_TRUE(waitFor([this] { return gate->started.load() == 1; }));
    close();
    EXPECT_EQ(gate->finished.load(), 1) << "the destructor returned before its job ended";
    EXPECT_EQ(gate->cancelled.load(), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // nothing is handed back to a gone browser
}

TEST_F(WavetableBrowserPreview, OpeningSelectingAndClosingInALoopLeavesNoJobBehind)
{
    addUncachedInstruments();
    // A fixed seed repeats the same choices in each run, although thread timing still differs.
    juce::Random random(83);
    for (int round = 0; round < 24; ++round)
    {
        // A new gate starts its counters at 0 for this round. Its banks are filled before the
        // browser opens, as the loader reads them without a lock.
        gate = std::make_shared<Gate>();
        for (int i = 0; i < 3; ++i)
            gate->banks["/virtual/linked-" + std::to_string(i + 1) + ".sfz"] = banks[static_cast<std::size_t>(i)];
        // Loads that completed in an earlier round left their banks in the cache, and a cached
        // bank would bypass the loader.
        for (int i = 1; i <= 3; ++i)
            processor->getWavetableLibrary().forgetCachedBank("linked:" + juce::String(i));
        if (random.nextBool())
            gate->release();
        openGated();
        for (int i = 0; i < 6; ++i)
        {
            selectId("linked:" + juce::String(1 + random.nextInt(3)));
            // A pause of 0 to 3 ms, sometimes left out, lets loads be handed back at varying
            // points between the selections.
            if (random.nextBool())
                juce::MessageManager::getInstance()->runDispatchLoopUntil(random.nextInt(4));
            if (random.nextInt(4) == 0)
                doubleClick(browser().getSelectedId());
        }
        // About half of the rounds that began with a shut gate close without opening it, so
        // teardown is tried both with blocked and with free loads.
        if (random.nextBool())
            gate->release();
        close();
        // Jobs that never left the queue count in neither number. A difference would mean a load
        // still running after the browser was destroyed.
        EXPECT_EQ(gate->started.load(), gate->finished.load()) << round;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST_F(WavetableBrowserPreview, PlayPatchWithoutARowPlaysTheZoneNearestMiddleCAtVelocity90)
{
    auto& library = processor->getWavetableLibrary();
    library.addBank(fixture::instrumentEntry("i:high", "High Zones", "Keys", juce::File("/virtual/high.sfz")),
                    fixture::instrumentWith({ fixture::zone(90, 100, 95, 1, 127), fixture::zone(64, 72, 68, 1, 127) }));
    auto& b = openBrowser(true);
    prepare();
    ASSERT_TRUE(selectId("i:high"));
    // A selected row would decide the note, so none may be left for the choice by distance to
    // middle C.
    b.sampleList.deselectAllRows();
    click("instrument.audition.patch");
    EXPECT_EQ(b.statusLabel.getText(), "Playing instrument preview  /  E4  /  VEL 90");
    // Middle C is key 60. The zone from 64 to 72 is 4 keys away and the one from 90 to 100 is 30,
    // so the second zone wins although it is listed later. The note is its nearest key, 64 or E4,
    // and not its root 68.
    EXPECT_EQ(b.getFlashNote(), 64);
    EXPECT_DOUBLE_EQ(b.getFlashUntilMs() - clock.nowMs, 1800.0);

    // Assigned and sounding on OSC A, the note goes through the patch.
    click("wavetable.load");
    ASSERT_TRUE(b.canPlaySelectedThroughPatch());
    renderBlocks(2);
    b.playPatchButton.onClick();
    EXPECT_EQ(b.statusLabel.getText(), "Playing patch  /  E4  /  VEL 90");

    // A selected row plays its root, clamped into the zone.
    b.sampleList.selectRow(0);
    b.rawSampleButton.onClick();
    // Row 0 is the zone from 90 to 100 with root 95, which lies inside it and is played as it is.
    EXPECT_EQ(b.getFlashNote(), 95);
}

TEST_F(WavetableBrowserPreview, RawZonesFlashForTheirLengthAndLoopsForTheLongestFlash)
{
    auto looped = fixture::zone(60, 72, 66, 10, 30);
    // With loop points the zone has no end of its own, so its length cannot give the flash time.
    looped.loopStart = 1000;
    looped.loopEnd = 20000;
    auto& library = processor->getWavetableLibrary();
    library.addBank(fixture::instrumentEntry("i:loop", "Loop Zones", "Keys", juce::File("/virtual/loop.sfz")),
                    fixture::instrumentWith({ fixture::zone(36, 48, 40, 1, 127), looped }));
    auto& b = openBrowser(true);
    prepare();
    ASSERT_TRUE(selectId(fixture::keysId));
    b.auditionRegion(0); // half a second of audio
    EXPECT_EQ(b.statusLabel.getText(), "Raw sample preview");
    EXPECT_EQ(b.getFlashNote(), 48);
    EXPECT_EQ(b.getFlashVelocity(), 40);
    EXPECT_DOUBLE_EQ(b.getFlashUntilMs() - clock.nowMs, 500.0);

    ASSERT_TRUE(selectId("i:loop"));
    b.auditionRegion(-1); // the looping zone lies nearest middle C
    // The zone from 60 to 72 contains middle C, while the other ends at 48. A raw sample flashes
    // at its root, here 66, where the patch preview above used the key nearest middle C.
    EXPECT_EQ(b.getFlashNote(), 66);
    // The middle of the zone's velocity range: 10 and 30 give 20.
    EXPECT_EQ(b.getFlashVelocity(), 20);
    EXPECT_DOUBLE_EQ(b.getFlashUntilMs() - clock.nowMs, 1800.0);

    // A held key blocks the raw preview, and the status line says why. It is released below so
    // that no note stays held after the test.
    processor->getKeyboardState().noteOn(1, 40, 0.8f);
    b.auditionRegion(0);
    EXPECT_EQ(b.statusLabel.getText(), "Stop transport and release held notes to preview a sample.");
    processor->getKeyboardState().allNotesOff(1);
}

TEST_F(WavetableBrowserPreview, HashNamedSamplesShowTheInstrumentAndRootInstead)
{
    auto& library = processor->getWavetableLibrary();
    library.addBank(fixture::instrumentEntry("i:hash", "Felt Piano", "Keys", juce::File("/virtual/hash.sfz")),
                    fixture::instrumentWith({ fixture::zone(36, 59, 48, 1, 127), fixture::zone(60, 96, 72, 1, 127),
                                              fixture::zone(97, 108, 100, 1, 127) },
                                            { "0123456789abcdef0123456789ABCDEF.wav", "0123456789abcde.wav" }));
    auto& b = openBrowser(true);
    ASSERT_TRUE(selectId("i:hash"));
    // The file name is 32 hexadecimal digits in mixed case and says nothing to a user, so the
    // instrument name and the zone's root are shown instead: key 48 is C3.
    EXPECT_EQ(b.sampleTitle(0), "Felt Piano / C3");
    // With only 15 digits the name does not count as a hash and is shown unchanged.
    EXPECT_EQ(b.sampleTitle(1), "0123456789abcde.wav");
    EXPECT_EQ(b.sampleTitle(2), "3") << "a zone without a name shows its number";
    EXPECT_EQ(b.sampleList.getModel()->getNumRows(), 3);
}

TEST_F(WavetableBrowserPreview, ReplayStaysDisabledWhileAutomaticAuditionIsOff)
{
    auto& b = openBrowser(false);
    ASSERT_TRUE(selectId(fixture::glassId));
    EXPECT_TRUE(b.replayButton.isEnabled());
    EXPECT_EQ(b.statusLabel.getText(), "Preview ready: 8 frames.");
    const auto toggleSpeaker = [&b] {
        // The state is flipped silently and the handler then called once by hand, the same order
        // as in a real click.
        b.autoAuditionButton.setToggleState(!b.autoAuditionButton.getToggleState(), juce::dontSendNotification);
        b.autoAuditionButton.onClick();
    };
    toggleSpeaker();
    EXPECT_FALSE(processor->isWavetableAuditionEnabled());
    EXPECT_FALSE(b.replayButton.isEnabled());
    EXPECT_EQ(b.autoAuditionButton.getTooltip(), "Auto audition OFF. Click the crossed-out speaker to enable previews.");
    ASSERT_TRUE(selectId(fixture::reedId));
    EXPECT_FALSE(b.replayButton.isEnabled()) << "a table is selected, but auto audition is off";
    toggleSpeaker();
    // Turning auto audition on enables the button at once for the table already selected, with no
    // new selection needed.
    EXPECT_TRUE(b.replayButton.isEnabled());
}
