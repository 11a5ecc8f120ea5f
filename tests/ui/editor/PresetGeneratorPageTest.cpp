// The PRESET GENERATOR page in a real editor with a test clock: reproducible
// variations, the option rules, the seed field, what a selected variation
// auditions (checked on the processor's slots and, through real processBlock
// calls, on the notes it plays), the 350 ms variation switch, refused
// auditions, SAVE PATCH, the layout of both drawer sizes and golden pictures
// of the page expanded and docked.
#include "content/presets/generator/PresetGenerator.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/processor/audition/Tembra3PresetAudition.h"
#include "engine/effects/FxCatalogue.h"
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/AuditionTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/presets/Tembra3PresetGeneratorPanel.h"

#include <set>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using tembra::test::editor::OwnUserData;
using Audition = Tembra3PresetAudition;
using Option = Tembra3PresetGeneratorPanel::Option;
using Rect = juce::Rectangle<int>;

namespace
{
constexpr int bassItem = 1, padItem = 3;
} // namespace

class PresetGeneratorPage : private OwnUserData, public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        click("preset.init");
        click("preset.browse");
        click("preset.generator.open");
        ASSERT_TRUE(page().isVisible());
        page().seed.setText("20261215", false);
    }

    Tembra3PresetGeneratorPanel& page() { return editor->getPresetGenerator(); }
    Audition& slots() { return processor->getPresetAudition(); }
    Tembra3PresetManager& manager() { return processor->getPresetManager(); }
    juce::String status() { return page().status.getText(); }
    std::uint32_t low() { return static_cast<std::uint32_t>(slots().word.load() & 0xffffffffull); }
    void choose(Option which, int id) { page().option(which).setSelectedId(id, juce::sendNotificationSync); }
    void tick(double ms = 0.0)
    {
        clock.advance(ms);
        editor->updatePresetAuditions(clock.nowMs);
    }
    void renderUntilReady()
    {
        tembra::test::editor::renderUntilAuditionReady(slots(), [this] { renderBlocks(1); });
    }
    std::set<int> notesOnChannel16() { return tembra::test::editor::auditionNotesOn(*processor); }
};

TEST_F(PresetGeneratorPage, EqualSettingsAndSeedGiveEqualVariationsAndNewSeedRegeneratesAtOnce)
{
    page().generate();
    ASSERT_TRUE(page().hasGeneratedResults());
    std::array<tembra::preset::generator::Patch, 3> first;
    for (int i = 0; i < 3; ++i)
        first[static_cast<size_t>(i)] = page().getPatch(i);
    EXPECT_NE(first[0].name, first[1].name) << "variations differ by their index";

    page().seed.onReturnKey(); // Return generates again
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(page().getPatch(i).name, first[static_cast<size_t>(i)].name);
        EXPECT_EQ(page().getPatch(i).values, first[static_cast<size_t>(i)].values);
        EXPECT_EQ(page().results[static_cast<size_t>(i)].getButtonText(), first[static_cast<size_t>(i)].name);
        EXPECT_TRUE(page().results[static_cast<size_t>(i)].isEnabled());
    }
    EXPECT_EQ(status(), "Select a variation to hear it.");
    EXPECT_FALSE(page().save.isEnabled());

    click("preset.generator.reroll");
    EXPECT_NE(page().seed.getText(), "20261215");
    const auto settings = page().readSettings();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page().getPatch(i).values,
                  tembra::preset::generator::makePatch(settings, i, processor->getWavetableLibrary()).values);

    // Escape goes back to the browser.
    EXPECT_TRUE(page().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(page().isVisible());
    EXPECT_TRUE(editor->getPresetBrowser().isVisible());
}

TEST_F(PresetGeneratorPage, DryDisablesFirstEffectAndChangedOptionsKeepTheOldVariations)
{
    EXPECT_EQ(tembra::test::editor::itemIds(page().option(Option::firstEffect)).size(), 1 + 3 + 43);
    EXPECT_EQ(page().option(Option::firstEffect).getItemText(4), juce::String(tembra::expandedFxSpec(14).displayName));
    EXPECT_EQ(page().option(Option::firstEffect).getItemId(4), 16);
    choose(Option::fxSlots, 1);
    EXPECT_FALSE(page().option(Option::firstEffect).isEnabled());
    choose(Option::fxSlots, 5);
    EXPECT_TRUE(page().option(Option::firstEffect).isEnabled());

    page().generate();
    choose(Option::character, 3);
    EXPECT_EQ(status(), "Settings changed. Generate to apply them.");
    EXPECT_TRUE(page().results[1].isEnabled());
}

TEST_F(PresetGeneratorPage, SeedZeroIsValidAndSeedsAboveTheRangeClamp)
{
    page().seed.setText("0", false);
    EXPECT_EQ(page().readSeed(), 0u);
    page().generate();
    EXPECT_TRUE(page().hasGeneratedResults());
    EXPECT_EQ(page().seed.getText(), "0");

    page().seed.setText("9999999999", false);
    EXPECT_EQ(page().readSeed(), 4294967295u);
    EXPECT_EQ(page().seed.getText(), "4294967295");
    page().seed.setText("4294967296", false);
    EXPECT_EQ(page().readSeed(), 4294967295u);
}

TEST_F(PresetGeneratorPage, ABassPlaysThreeNotesInOctaveTwoForThreeSecondsAPadAChordInOctaveThreeForFour)
{
    prepare();
    choose(Option::type, bassItem);
    page().generate();
    page().selectVariation(0);
    ASSERT_TRUE(page().isAuditioning()) << status();
    EXPECT_EQ(low(), 0x3221u) << "voicing 1, \"3 Notes\", octave 2, 3 s";
    EXPECT_EQ(slots().state.load(), Audition::play);
    EXPECT_EQ(manager().currentName, page().getPatch(0).name);
    EXPECT_EQ(status(), "Auditioning " + page().getPatch(0).name);
    renderBlocks(1);
    EXPECT_EQ(notesOnChannel16(), (std::set<int> { 36 })) << "the phrase's first step on octave 2";

    choose(Option::type, padItem);
    page().generate();
    EXPECT_FALSE(page().isAuditioning());
    EXPECT_EQ(low(), 0u);
    page().selectVariation(1);
    EXPECT_EQ(low(), 0x4311u) << "voicing 1, \"Chord\", octave 3, 4 s";
    renderBlocks(1);
    EXPECT_EQ(notesOnChannel16(), (std::set<int> { 48, 52, 55 }));
}

TEST_F(PresetGeneratorPage, ASecondPickWithin350MsSwitchesAndPlaysTheLastPick)
{
    prepare();
    page().generate();
    page().selectVariation(0);
    renderBlocks(1);
    ASSERT_EQ(slots().startedGeneration.load(), Audition::generationOf(slots().word.load()));

    page().selectVariation(1);
    EXPECT_EQ(status(), "Switching variation...");
    EXPECT_EQ(slots().state.load(), Audition::prepare);
    tick(100.0);
    page().selectVariation(2);
    EXPECT_EQ(status(), "Switching variation...");
    EXPECT_TRUE(page().isSwitching());
    renderUntilReady();
    tick(16.0);
    EXPECT_FALSE(page().isSwitching());
    EXPECT_TRUE(page().isAuditioning());
    EXPECT_EQ(manager().currentName, page().getPatch(2).name);
    EXPECT_EQ(status(), "Auditioning " + page().getPatch(2).name);
    EXPECT_EQ(slots().state.load(), Audition::play);
}

TEST_F(PresetGeneratorPage, ASwitchTheEngineDoesNotAnswerIn350MsStops)
{
    prepare();
    page().generate();
    page().selectVariation(0);
    page().selectVariation(1);
    tick(349.0);
    EXPECT_TRUE(page().isSwitching());
    tick(1.0);
    EXPECT_EQ(status(), "Audio engine inactive. Select a variation to retry.");
    EXPECT_FALSE(page().isAuditioning());
    EXPECT_EQ(low(), 0u);
    EXPECT_EQ(slots().state.load(), Audition::idle);
}

TEST_F(PresetGeneratorPage, RefusedAuditionsStillShowTheVariationAndEnableSavePatch)
{
    // Not prepared: auditions that need running audio are refused.
    page().generate();
    const auto loaded = manager().currentName;
    page().selectVariation(1);
    EXPECT_EQ(status(), "Audition unavailable while playing or with audio inactive.");
    EXPECT_TRUE(page().save.isEnabled());
    EXPECT_TRUE(page().artwork.hasPatchShown());
    EXPECT_EQ(manager().currentName, loaded);
    EXPECT_EQ(low(), 0u);

    click("preset.generator.save");
    EXPECT_EQ(manager().currentName, page().getPatch(1).name);
    auto* name = dynamic_cast<juce::TextEditor*>(find("preset.save.name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(visible("preset.save.drawer"));
    EXPECT_EQ(name->getText(), page().getPatch(1).name);
    EXPECT_FALSE(editor->getPresetBrowser().isVisible());
}

TEST_F(PresetGeneratorPage, ExpandedAndDockedLayoutsMatchTheirGoldenPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    page().generate();
    page().selectVariation(0);
    EXPECT_EQ(page().getBounds(), Rect(0, 0, 1310, 790));
    EXPECT_EQ(page().getVariationCard(1), Rect(456, 190, 836, 104));
    EXPECT_EQ(page().artwork.getBounds(), Rect(18, 420, 1274, 283));
    EXPECT_EQ(page().status.getBounds(), Rect(18, 703, 1274, 31));
    EXPECT_EQ(page().save.getBounds(), Rect(978, 739, 154, 34));
    EXPECT_EQ(page().close.getBounds(), Rect(1140, 739, 152, 34));
    EXPECT_EQ(page().captions[1].getBounds().getX(), 229);
    lf::expectMatchesGolden(picture(), "preset_generator_expanded");

    editor->getPresetBrowser().setDock(Tembra3PresetBrowserDrawer::Dock::left);
    EXPECT_EQ(page().getBounds(), Rect(0, 0, 442, 790));
    EXPECT_EQ(page().option(Option::type).getY(), 78 + 17);
    EXPECT_EQ(page().reroll.getBounds(), Rect(18, 282, 115, 35));
    EXPECT_EQ(page().getVariationCard(2), Rect(18, 505, 406, 76));
    EXPECT_EQ(page().artwork.getBounds(), Rect(18, 595, 406, 108));
    EXPECT_EQ(page().save.getBounds(), Rect(174, 739, 126, 34));
    EXPECT_EQ(page().close.getBounds(), Rect(308, 739, 116, 34));
    lf::expectMatchesGolden(picture(), "preset_generator_docked");
}
