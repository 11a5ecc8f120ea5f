// Portable pack export and import from a real editor with scripted file
// choosers on a redirected user data folder: one operation per editor (the
// OPTIONS items disabled meanwhile), the pack extension, a worker whose
// result finds no editor after it closed, and a processor that waits for a
// running worker before it goes.
#include "tests/ui/editor/EditorTestKit.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "content/presets/PortablePack.h"
#include "services/platform/WorkerThreads.h"
#include "ui/foundation/ScriptedDialogs.h"

#include <atomic>
#include <thread>

using tembra::test::editor::EditorFixture;
namespace dialogs = tembra::ui::dialogs;
namespace portable = tembra::portable;

namespace
{
// Holds an export just before it publishes until released.
class ExportGate
{
public:
    ExportGate()
    {
        // The probe is one shared hook, so only one gate can be active at a time. It blocks
        // whichever thread runs the export, so an export on the test thread under a gate would
        // hang unless another thread released it.
        portable::detail::exportProbe = [this](const char*) {
            reached.store(true);
            while (!released.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
    ~ExportGate()
    {
        // A failed ASSERT leaves a test before its own release(). Releasing here too frees a
        // worker that would otherwise keep spinning in the probe and block whoever waits for it.
        release();
        portable::detail::exportProbe = nullptr;
    }
    void release() { released.store(true); }
    bool waitUntilReached()
    {
        for (int i = 0; i < 10000 && !reached.load(); ++i) // at most 20 s
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The loop also ends on time-out, so false tells the caller that no export got as far as
        // its probe.
        return reached.load();
    }

private:
    // Shared between two threads: the exporting thread sets reached and polls released, the test
    // does the reverse.
    std::atomic<bool> reached { false }, released { false };
};

bool itemEnabled(const juce::PopupMenu& menu, int itemId)
{
    // The true makes the iterator descend into submenus, so an item is found however deeply it is
    // nested.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == itemId)
            return it.getItem().isEnabled;
    // A missing item fails the test by itself. Returning just false would let an EXPECT_FALSE pass
    // for an item that has vanished from the menu.
    ADD_FAILURE() << "no item " << itemId;
    return false;
}
} // namespace

class PortablePackDialogs : public EditorFixture
{
protected:
    PortablePackDialogs()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("tembra3-packs-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~PortablePackDialogs() override { folder.deleteRecursively(); }
    void SetUp() override { open(); }

    Tembra3PresetManager& manager() { return processor->getPresetManager(); }

    // Pumps the message loop until the editor's pack operation is over (at most 20 s).
    bool deliverUntilIdle()
    {
        // The worker's result comes back through the message queue, so sleeping instead of pumping
        // would never see the busy flag drop. An editor that is already idle skips the loop and
        // returns true at once.
        for (int turn = 0; turn < 1000 && editor->isPortablePackBusy(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return !editor->isPortablePackBusy();
    }

    // Builds a script that records each file request and answers it with the given file; an empty
    // File acts as a cancelled chooser. The file is captured by value because callers pass
    // temporaries, while the requests go into the fixture and outlive the script.
    dialogs::Script choosing(const juce::File& file)
    {
        return { [this, file](const dialogs::FileRequest& request) {
                    requests.push_back(request);
                    return file;
                },
                 {} };
    }

    juce::File folder;
    // Grows over the whole test and is never cleared, so index 0 is the first chooser shown, index
    // 1 the second.
    std::vector<dialogs::FileRequest> requests;
};

TEST_F(PortablePackDialogs, ATypedNameWithoutExtensionGetsThePackExtension)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // Only a name without an extension is completed; "Carry.zip" already has one and keeps it.
    // Both cases share one editor, so the first export must be idle again before the second
    // starts.
    for (const auto& c : { Case { "Night Glass", "Night Glass.tembra3pack" }, Case { "Carry.zip", "Carry.zip" } })
    {
        dialogs::ScopedScript script(choosing(folder.getChildFile(c.typed)));
        editor->exportPortablePreset();
        // This text can be checked without a race: the closing message arrives only when
        // deliverUntilIdle pumps the queue.
        EXPECT_EQ(editor->getHeaderStatusMessage(), "Exporting preset and wavetables...");
        ASSERT_TRUE(deliverUntilIdle());
        EXPECT_TRUE(folder.getChildFile(c.written).existsAsFile()) << c.typed;
        EXPECT_FALSE(editor->isHeaderStatusError()) << editor->getHeaderStatusMessage();
        EXPECT_EQ(editor->getHeaderStatusMessage(), "Exported current sound with 0 custom wavetable(s).");
    }
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].title, "Export current preset and wavetables");
    EXPECT_EQ(requests[0].patterns, "*.tembra3pack;*.zip");
    EXPECT_TRUE(requests[0].save);
}

TEST_F(PortablePackDialogs, TheDefaultNameIsALegalFreeNameInTheDocumentsFolder)
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    // Every chooser is cancelled here, so the test sees the proposed name and no pack is written.
    dialogs::ScopedScript script(choosing({}));
    // A hostile name never leads the proposal out of the documents folder.
    manager().currentName = "../../etc/pass*wd:";
    editor->exportPortablePreset();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].initialFile.getParentDirectory(), documents);
    EXPECT_EQ(requests[0].initialFile.getFileExtension(), ".tembra3pack");
    EXPECT_FALSE(requests[0].initialFile.getFileName().containsAnyOf("/\\:*"));
    EXPECT_FALSE(editor->isPortablePackBusy()) << "a cancelled chooser ends the operation";
    EXPECT_TRUE(editor->getHeaderStatusMessage().isEmpty()) << "and shows nothing";

    // A name of blanks leaves nothing to build a file name from, so the fixed fallback is
    // proposed. This second request exists only because the cancelled one ended its operation.
    manager().currentName = "   ";
    editor->exportPortablePreset();
    EXPECT_EQ(requests[1].initialFile.getFileName(), "Tembra3 Preset.tembra3pack");
}

TEST_F(PortablePackDialogs, OneOperationPerEditorWithTheMenuItemsDisabled)
{
    // Checked while idle first, so that the disabled state below is known to come from the running
    // export.
    ASSERT_TRUE(itemEnabled(editor->buildToolsMenu(), 1100));
    // The gate has to be in place before the export starts, or the worker could pass the probe
    // unheld and finish before the busy checks.
    ExportGate gate;
    dialogs::ScopedScript script(choosing(folder.getChildFile("First")));
    editor->exportPortablePreset();
    ASSERT_TRUE(gate.waitUntilReached());
    EXPECT_TRUE(editor->isPortablePackBusy());
    const auto menu = editor->buildToolsMenu();
    EXPECT_FALSE(itemEnabled(menu, 1100));
    EXPECT_FALSE(itemEnabled(menu, 1101));

    // A second export or an import meanwhile asks for nothing.
    editor->exportPortablePreset();
    editor->importPortablePreset();
    EXPECT_EQ(requests.size(), 1u);

    gate.release();
    ASSERT_TRUE(deliverUntilIdle());
    EXPECT_TRUE(folder.getChildFile("First.tembra3pack").existsAsFile());
    EXPECT_TRUE(itemEnabled(editor->buildToolsMenu(), 1101));
}

TEST_F(PortablePackDialogs, AWorkerThatCannotStartIsReported)
{
    // Launches are refused for this processor's workers only. The chooser still answers, so the
    // failure comes after a file was picked.
    tembra::platform::WorkerThreads::of(processor.get()).refuseLaunches(true);
    dialogs::ScopedScript script(choosing(folder.getChildFile("Never")));
    editor->exportPortablePreset();
    // No pumping here: a refused launch must clear the busy flag within the call. If it stayed
    // set, the import below would return silently and the export message would remain.
    EXPECT_FALSE(editor->isPortablePackBusy());
    EXPECT_TRUE(editor->isHeaderStatusError());
    EXPECT_EQ(editor->getHeaderStatusMessage(), "Could not start the preset export worker.");
    editor->importPortablePreset();
    EXPECT_EQ(editor->getHeaderStatusMessage(), "Could not start the preset import worker.");
    EXPECT_FALSE(editor->isPortablePackBusy());
    tembra::platform::WorkerThreads::of(processor.get()).refuseLaunches(false);
}

TEST_F(PortablePackDialogs, ImportAddsThePresetAndKeepsTheCurrentSound)
{
    const auto pack = folder.getChildFile("Carried.tembra3pack");
    {
        // A hostile name inside the pack never steers where the preset lands.
        manager().currentName = "../../Carried:Sound";
        auto snapshot = manager().createPortablePresetSnapshot();
        ASSERT_NE(snapshot, nullptr);
        // Runs on the test thread and bypasses the editor, so no chooser is asked and requests[0]
        // below belongs to the import.
        const auto made = portable::exportBundle(*snapshot, Tembra3WavetableLibrary::userDirectory(), pack);
        ASSERT_TRUE(made.success) << made.message;
    }
    click("preset.init");
    // The baseline is taken after the init click, so the comparisons below measure the import
    // alone: one more entry and the same loaded preset.
    const auto loaded = manager().currentPresetId;
    const auto before = manager().entries.size();

    dialogs::ScopedScript script(choosing(pack));
    editor->importPortablePreset();
    EXPECT_EQ(requests[0].title, "Import portable preset pack");
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(editor->getHeaderStatusMessage(), "Checking and importing portable preset pack...");
    ASSERT_TRUE(deliverUntilIdle());
    EXPECT_FALSE(editor->isHeaderStatusError()) << editor->getHeaderStatusMessage();
    EXPECT_TRUE(editor->getHeaderStatusMessage().startsWith("Imported into User / Imported Packs"))
        << editor->getHeaderStatusMessage();
    EXPECT_EQ(manager().entries.size(), before + 1);
    EXPECT_EQ(manager().currentPresetId, loaded);
    const auto bank = manager().userPresetDirectory().getChildFile("Imported Packs");
    int imported = 0;
    // Two checks in one pass: every user preset file must lie inside the user folder, which a name
    // with "../../" could break, and exactly one of them must lie in the import bank.
    for (const auto& entry : manager().entries)
        if (entry.source == Tembra3PresetManager::Source::User && entry.file.existsAsFile())
        {
            EXPECT_TRUE(entry.file.isAChildOf(manager().userPresetDirectory())) << entry.file.getFullPathName();
            imported += entry.file.isAChildOf(bank) ? 1 : 0;
        }
    EXPECT_EQ(imported, 1);
}

TEST_F(PortablePackDialogs, ADamagedPackFailsAndLeavesTheListAlone)
{
    const auto pack = folder.getChildFile("Damaged.tembra3pack");
    // The text begins with "PK" as a real zip does, so looking at the first two bytes is not
    // enough to reject it.
    ASSERT_TRUE(pack.replaceWithText("PK not really a zip"));
    const auto before = manager().entries.size();
    dialogs::ScopedScript script(choosing(pack));
    editor->importPortablePreset();
    ASSERT_TRUE(deliverUntilIdle());
    EXPECT_TRUE(editor->isHeaderStatusError());
    EXPECT_FALSE(editor->getHeaderStatusMessage().isEmpty());
    EXPECT_EQ(manager().entries.size(), before);
}

TEST_F(PortablePackDialogs, ClosingTheEditorMidWorkShowsNothing)
{
    ExportGate gate;
    {
        dialogs::ScopedScript script(choosing(folder.getChildFile("Orphan")));
        editor->exportPortablePreset();
    }
    ASSERT_TRUE(gate.waitUntilReached());
    close();
    gate.release();
    // Must follow release(): with the worker still held in the probe, this wait would never
    // return.
    tembra::platform::WorkerThreads::of(processor.get()).waitForAll();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // the posted result finds no editor
    EXPECT_TRUE(folder.getChildFile("Orphan.tembra3pack").existsAsFile()) << "the worker still finishes";
    open();
    EXPECT_TRUE(editor->getHeaderStatusMessage().isEmpty());
    EXPECT_FALSE(editor->isPortablePackBusy());
}

TEST_F(PortablePackDialogs, DestroyingTheProcessorWaitsForARunningWorker)
{
    ExportGate gate;
    {
        dialogs::ScopedScript script(choosing(folder.getChildFile("Last")));
        editor->exportPortablePreset();
    }
    ASSERT_TRUE(gate.waitUntilReached());
    close();
    // processor.reset() blocks the test thread until the worker is done, so the release has to
    // come from another thread. The 200 ms delay gives the reset time to begin waiting first.
    std::thread releaser([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.release();
    });
    processor.reset();
    // Only a joined worker can have published by now.
    EXPECT_TRUE(folder.getChildFile("Last.tembra3pack").existsAsFile());
    // A std::thread destroyed while joinable terminates the program, and the thread also refers to
    // the gate. That is why the check above is an EXPECT: an ASSERT would return before this join.
    releaser.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    processor = std::make_unique<Tembra3AudioProcessor>(); // the fixture's teardown expects one
}
