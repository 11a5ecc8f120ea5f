// The FX page's impulse controls and view buttons through the real processor
// and editor: the impulse menu's texts and its result rules, IMPORT IR through
// a scripted dialog, and the MAIN / DETAIL / TONE flags.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/foundation/ScriptedDialogs.h"
#include "ui/fx/FxPageShell.h"

using tembra::test::editor::EditorFixture;

namespace
{
// Constructed before the processor, so the impulse library is this folder's.
struct OwnUserData
{
    // Held by a base class rather than as a member of the fixture, because members are constructed
    // only after all the bases, which would be too late for the processor.
    tembra::test::ScratchUserDataFolder scratch;
};

// Writes a mono 24-bit WAV of 4800 samples at 48 kHz, a tenth of a second, and creates the parent
// folders first. The writer takes over the stream and is destroyed on return, which finishes the
// file before the caller uses it.
juce::File writeWav(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> buffer(1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, std::exp(-0.002f * static_cast<float>(i)) * (i % 7 == 0 ? 0.5f : -0.2f));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

// Holds copies of the entry's fields, so results stay valid after the menu they came from is gone.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Looks through the top level only and matches the title exactly. A title that is absent gives an
// empty vector, so the callers' size checks also prove that the submenu exists. Separators inside
// the submenu would be counted too.
std::vector<Item> submenu(const juce::PopupMenu& menu, const juce::String& name)
{
    std::vector<Item> result;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub(*it.getItem().subMenu); sub.next();)
                result.push_back({ sub.getItem().itemID, sub.getItem().text, sub.getItem().isEnabled, sub.getItem().isTicked });
    return result;
}

// The order of the bases matters: OwnUserData is constructed before EditorFixture and destroyed
// after it, so the scratch folder exists for the fixture's whole life.
class FxPageActions : protected OwnUserData, public EditorFixture
{
protected:
    void SetUp() override { open(); }
    tembra::ui::fx::FxPageShell& shell() { return *editor->getFxPageShell(); }
    tembra::ui::pages::FxPage& page() { return editor->getTabPageControls().fx; }
};
} // namespace

TEST_F(FxPageActions, ImpulseMenuListsFactoryAndUserImpulses)
{
    const int slot = processor->addFxEffect(32, 0);
    // importImpulse() takes no slot, so the selection made here decides which slot receives the
    // imported file.
    shell().selectFxSlot(slot);
    // impulseMenu() fills this with the impulse behind each entry: item id n stands for ids[n -
    // 1], which leaves 0 free for a dismissed menu. Item 10 is therefore ids[9].
    juce::StringArray ids;
    auto user = submenu(shell().impulseMenu(slot, ids), "User");
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].text, "No imported impulse responses");
    EXPECT_FALSE(user[0].enabled);
    const auto factory = submenu(shell().impulseMenu(slot, ids), "Factory");
    ASSERT_EQ(factory.size(), 10u);
    EXPECT_EQ(factory[0].text, "Close Booth");
    EXPECT_EQ(factory[9].id, 10);
    EXPECT_EQ(ids[9], "factory:ir:v1:reverse-bloom");

    const auto source = writeWav(scratch.folder().getChildFile("takes").getChildFile("Warehouse Clap.wav"));
    // The script has to be alive while importImpulse() runs, since it answers the file request in
    // place of a real dialog.
    tembra::ui::dialogs::ScopedScript script({ [&](const tembra::ui::dialogs::FileRequest& request) {
                                                  EXPECT_EQ(request.title, "Import an impulse response");
                                                  EXPECT_EQ(request.patterns, "*.wav;*.flac;*.aif;*.aiff");
                                                  return source;
                                              },
                                              {} });
    shell().importImpulse();
    ASSERT_TRUE(processor->getFxImpulseId(slot).endsWith("-Warehouse Clap.wav"));
    user = submenu(shell().impulseMenu(slot, ids), "User");
    ASSERT_EQ(user.size(), 1u);
    // Imported files are numbered on from the ten factory entries, so the first one gets 11.
    EXPECT_EQ(user[0].id, 11);
    EXPECT_EQ(user[0].text, "Warehouse Clap.wav") << "the file name alone, without its digest";
    // The import also assigns the file to the selected slot, which is why its entry is ticked at
    // once.
    EXPECT_TRUE(user[0].ticked);
    EXPECT_EQ(page().impulseChooser.getButtonText(), processor->getFxImpulseLabel(slot));
}

TEST_F(FxPageActions, ImpulseResultAppliesOnlyWhileItsSlotIsSelected)
{
    const int first = processor->addFxEffect(32, 0);
    const int second = processor->addFxEffect(32, 0);
    shell().selectFxSlot(first);
    juce::StringArray ids;
    // Called only to fill ids; the menu itself is dropped.
    shell().impulseMenu(first, ids);
    const auto before = processor->getFxImpulseId(first);

    shell().selectFxSlot(second);
    // Result 4 is a valid entry, so the changed selection is the one reason left for ignoring it.
    shell().applyImpulseResult(first, ids, 4);
    EXPECT_EQ(processor->getFxImpulseId(first), before) << "another slot was selected meanwhile";

    shell().selectFxSlot(first);
    // Both ends just outside the valid range 1..ids.size(): 0 is a dismissed menu, size + 1 is one
    // past the last entry.
    shell().applyImpulseResult(first, ids, 0);
    shell().applyImpulseResult(first, ids, ids.size() + 1);
    EXPECT_EQ(processor->getFxImpulseId(first), before);
    // The same result now takes effect, which shows that the rejections above came from the
    // selection and the range. It picks ids[3].
    shell().applyImpulseResult(first, ids, 4);
    EXPECT_EQ(processor->getFxImpulseId(first), "factory:ir:v1:stone-chamber");
}

TEST_F(FxPageActions, CancelledImportChangesNothing)
{
    const int slot = processor->addFxEffect(32, 0);
    shell().selectFxSlot(slot);
    const auto before = processor->getFxImpulseId(slot);
    // An empty juce::File is the scripted form of a cancelled dialog.
    tembra::ui::dialogs::ScopedScript script({ [](const tembra::ui::dialogs::FileRequest&) { return juce::File(); }, {} });
    shell().importImpulse();
    EXPECT_EQ(processor->getFxImpulseId(slot), before);
}

TEST_F(FxPageActions, ToneThenMainClearsBothViewFlags)
{
    const int slot = processor->addFxEffect(14, 6);
    shell().selectFxSlot(slot);
    // TONE raises both flags, so MAIN has to clear both; clearing showDetail alone would leave
    // showTone set. The handlers are called directly and finish before the checks.
    page().toneView.onClick();
    EXPECT_TRUE(page().showDetail);
    EXPECT_TRUE(page().showTone);
    page().mainView.onClick();
    EXPECT_FALSE(page().showDetail);
    EXPECT_FALSE(page().showTone);
}
