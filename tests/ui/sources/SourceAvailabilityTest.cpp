// Which source controls matter and what the status line says: power, the
// DORAZI cloud (effective values, as modulation leaves them), the FM index
// path, Crosswind's second oscillator, Ember's accent and slide, Reed's sub,
// warp, Vector Table and Prism's full table.
#include "tests/ui/sources/SourcePanelTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

using tembra::test::sources::SourcePanelFixture;
using tembra::test::sources::reedChoice;
using tembra::test::sources::emberChoice;
using tembra::test::sources::crosswindChoice;
using tembra::test::sources::fmChoice;
using tembra::test::sources::prismChoice;
using tembra::test::sources::vectorTableChoice;

// Adds no members of its own: panels, parameter writes and lookups by role come from the shared
// fixture, and the class only gives these tests their suite name.
class SourceAvailability : public SourcePanelFixture
{
};

// Builds the compact rack and the full panel on the same processor and switches the source off
// once, so both forms must describe the same state in their own wording.
TEST_F(SourceAvailability, PowerOffKeepsTheDialsAndSaysSoInCellAndFullForm)
{
    auto& rack = makePanel(true);
    auto& full = makePanel();
    setPlain("osc1Enabled", 0.0f);
    settle(rack);
    settle(full);
    rack.refreshVisuals(nullptr); // the visual tick brings the focused cell's state onto the rack

    auto& cell = *rack.rackCell(0);
    EXPECT_EQ(status(cell).getText(), "SOURCE OFF / stored settings retained");
    EXPECT_EQ(control<juce::TextButton>(cell, "power").getButtonText(), "ENABLE");
    // The rack carries a copy of the focused cell's state in its properties. A missing property
    // would also read as false here.
    EXPECT_FALSE(static_cast<bool>(rack.getProperties()["sourceEnabled"]));
    EXPECT_TRUE(status(full).getText().contains(" is switched off."));
    EXPECT_EQ(status(full).getText(), "OSC A / Wavetable is switched off. Enable this source to hear its saved settings.");
    // The narrow cell shows a short line and keeps the full sentence in its tooltip, which has to
    // match the full panel word for word.
    EXPECT_EQ(status(cell).getTooltip(), status(full).getText());
    EXPECT_EQ(control<juce::TextButton>(full, "power").getButtonText(), "ENABLE SOURCE");
    // An off source can still be edited: greying these dials would stop the user from preparing a
    // sound before enabling it.
    for (const auto* role : { "wave", "character", "drift", "coarse", "level" })
        EXPECT_TRUE(dial(full, role).isEnabled()) << role;

    // Cell B is on.
    EXPECT_EQ(status(*rack.rackCell(1)).getText(), "SOURCE / before cloud, filters and effects");
    EXPECT_EQ(control<juce::TextButton>(*rack.rackCell(1), "power").getButtonText(), "ON");
}

// Checks both sides of the 100% boundary. The amount is raised only as an effective value, so the
// texts, colour and flags must come from modulation and not from the stored parameter.
TEST_F(SourceAvailability, DoraziAtFullAmountReplacesTheDrySource)
{
    auto& rack = makePanel(true);
    auto& full = makePanel();
    int opened = 0;
    rack.onOpenDorazi = [&] { ++opened; };
    auto& cell = *rack.rackCell(0);
    const auto& palette = editor->getTembraLookAndFeel().getPalette();
    EXPECT_EQ(status(cell).findColour(juce::Label::textColourId), palette.textSecondary);

    // Modulated to 100 while the stored amount stays 0.
    setEffective("doraziAmount", 100.0);
    // Writing an effective value does not redraw anything in this test; both panels pick it up on
    // their visual tick.
    rack.refreshVisuals(nullptr);
    full.refreshVisuals(nullptr);
    EXPECT_EQ(status(cell).getText(), "DORAZI 100% / dry source replaced");
    EXPECT_TRUE(static_cast<bool>(cell.getProperties()["doraziReplacement"]));
    EXPECT_TRUE(static_cast<bool>(rack.getProperties()["doraziReplacement"]));
    EXPECT_EQ(status(cell).findColour(juce::Label::textColourId), palette.roleColour(3));
    EXPECT_TRUE(status(full).getText().endsWith("replaces the dry source with its table cloud. A/B ring can remain audible."));
    auto& dorazi = control<juce::TextButton>(cell, "dorazi");
    EXPECT_TRUE(dorazi.isVisible());
    EXPECT_EQ(dorazi.getButtonText(), "DORAZI");
    // Calls the handler directly, so the callback has run by the next line without waiting for
    // messages.
    dorazi.onClick();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(control<juce::TextButton>(full, "dorazi").isVisible()) << "no host callback, no button";

    // Just below the full amount it is a blend, rounded to one decimal.
    setEffective("doraziAmount", 99.99);
    rack.refreshVisuals(nullptr);
    full.refreshVisuals(nullptr);
    // 99.99 rounds to 100.0 at one decimal, yet it is still a blend. The replacement decision
    // therefore has to use the unrounded amount, while exactly 100 prints without a decimal.
    EXPECT_EQ(status(cell).getText(), "DORAZI 100.0% / table cloud active");
    EXPECT_EQ(status(full).getText(), "OSC A / Wavetable / DORAZI 100.0% table-cloud blend is active.");
    EXPECT_FALSE(static_cast<bool>(rack.getProperties()["doraziReplacement"]));
    // A stored amount that followed the modulation would turn a passing value into a saved
    // setting.
    EXPECT_EQ(plain("doraziAmount"), 0.0f) << "availability never writes";
}

// The index dial is useful when some operator modulates another or itself, so the test removes
// both paths and then restores one through feedback.
TEST_F(SourceAvailability, FmIndexNeedsAModulationPath)
{
    auto& panel = makePanel();
    choose(engineBox(panel), fmChoice);
    auto& index = dial(panel, "p1");
    EXPECT_TRUE(index.isEnabled());
    EXPECT_EQ(control<juce::Label>(panel, "sourceInfo").getText(), "Four sine operators / SHARED");
    EXPECT_FALSE(control<juce::ComboBox>(panel, "warpMode").isEnabled());
    EXPECT_FALSE(dial(panel, "warpAmount").isEnabled());

    setAndSettle(panel, "fm4Algorithm", 5.0f); // Four Carriers, feedback 0
    EXPECT_FALSE(index.isEnabled());
    EXPECT_TRUE(index.getHelpText().startsWith("Parallel carriers with no feedback"));

    // Written without settling, so the next refresh alone must notice that feedback has reopened
    // the path.
    setPlain("fm4Feedback", 10.0f);
    panel.refreshVisuals(nullptr); // the next visual tick
    EXPECT_TRUE(index.isEnabled());
    EXPECT_TRUE(index.getHelpText().startsWith("Phase modulation depth"));
}

TEST_F(SourceAvailability, EmberSlideOnlyInLegatoPaths)
{
    auto& panel = makePanel();
    choose(engineBox(panel), emberChoice);
    // One combination of voice mode and retrigger mode, with the slide state expected from the
    // pair.
    struct Case
    {
        float voiceMode, retrigger;
        bool slide;
    };
    // Mode 0 never slides, mode 1 slides only with retrigger 2, and mode 2 slides already with
    // retrigger 0. The rows with mode 0 and retrigger 2, and mode 1 and retrigger 2, show that
    // neither value decides alone.
    const Case cases[] = {
        { 0.0f, 2.0f, false }, { 1.0f, 0.0f, false }, { 1.0f, 1.0f, false },
        { 1.0f, 2.0f, true },  { 2.0f, 0.0f, true },  { 0.0f, 0.0f, false },
    };
    auto& slide = dial(panel, "p3");
    for (const auto& c : cases)
    {
        setPlain("voiceMode", c.voiceMode);
        setAndSettle(panel, "retriggerMode", c.retrigger);
        EXPECT_EQ(slide.isEnabled(), c.slide) << "voice mode " << c.voiceMode << " retrigger " << c.retrigger;
        // Checks the hint in both directions: it must be there when the dial is grey and gone when
        // it is not.
        EXPECT_EQ(slide.getHelpText().startsWith("Choose Voice Mode Legato"), !c.slide);
    }

    // ACCENT DECAY follows the effective ACCENT.
    auto& decay = dial(panel, "p1");
    EXPECT_TRUE(decay.isEnabled()); // ACCENT defaults to 35 %
    setEffective("osc1Architecture8P2", 0.0);
    panel.refreshVisuals(nullptr);
    EXPECT_FALSE(decay.isEnabled());
    EXPECT_TRUE(decay.getHelpText().startsWith("Add ACCENT"));
}

TEST_F(SourceAvailability, CrosswindSecondTuneAndReedSubRangeFollowTheirSources)
{
    auto& panel = makePanel();
    choose(engineBox(panel), crosswindChoice);
    auto& tune = dial(panel, "p1");
    EXPECT_TRUE(tune.isEnabled()); // OSC BALANCE defaults to 50 %
    // All three effective values go to zero together, because any one left up could keep the
    // second oscillator audible and its tune dial enabled.
    setEffective("osc1Architecture9Character", 0.0);
    setEffective("osc1Architecture9P2", 0.0);
    setEffective("osc1Architecture9P3", 0.0);
    panel.refreshVisuals(nullptr);
    EXPECT_FALSE(tune.isEnabled());
    setEffective("osc1Architecture9P3", 1.0); // SYNC alone brings it back
    panel.refreshVisuals(nullptr);
    EXPECT_TRUE(tune.isEnabled());

    choose(engineBox(panel), reedChoice);
    auto& subRange = control<juce::ComboBox>(panel, "p2Choice");
    EXPECT_TRUE(subRange.isEnabled());
    // The range box stays in place and is only disabled, so its tooltip has to tell the user which
    // control brings it back.
    setAndSettle(panel, "osc1Architecture7P1", 0.0f);
    EXPECT_FALSE(subRange.isEnabled());
    EXPECT_EQ(subRange.getTooltip(), "Add SUB LEVEL to hear and edit the clock-divided sub oscillator's range.");
    EXPECT_TRUE(control<juce::ComboBox>(panel, "shape").isVisible());
    EXPECT_FALSE(control<juce::Label>(panel, "sourceInfo").isVisible());
}

TEST_F(SourceAvailability, WarpAmountNeedsAWarpModeAndVectorTableKeepsToItsDesign)
{
    auto& panel = makePanel();
    auto& amount = dial(panel, "warpAmount");
    EXPECT_FALSE(amount.isEnabled());
    EXPECT_TRUE(amount.getHelpText().startsWith("Warp is Off."));
    // Combo box ids start at one because JUCE reserves zero for no selection, so choosing id 3
    // stores warp mode 2.
    choose(control<juce::ComboBox>(panel, "warpMode"), 3);
    EXPECT_EQ(plain("osc1WarpMode"), 2.0f);
    panel.refreshVisuals(nullptr);
    EXPECT_TRUE(amount.isEnabled());

    choose(engineBox(panel), vectorTableChoice);
    // These four dials do nothing for this engine, so they share one text that points to the
    // DESIGN page.
    for (const auto* role : { "character", "drift", "p1", "p2" })
    {
        EXPECT_FALSE(dial(panel, role).isEnabled()) << role;
        EXPECT_EQ(dial(panel, role).getHelpText(), "Vector Table uses its wavetable position and the two warp stages in DESIGN.");
    }
    EXPECT_TRUE(dial(panel, "wave").isEnabled()) << "the factory table has many frames";
    EXPECT_FALSE(control<juce::ComboBox>(panel, "shape").isVisible()) << "a table source shows its table instead";
    EXPECT_TRUE(control<juce::Label>(panel, "sourceInfo").isVisible());
}

// At 100 the whole table is in use, so the base wave selector gives way to the table's name.
TEST_F(SourceAvailability, PrismWithTheWholeTableHidesTheBaseWave)
{
    auto& panel = makePanel();
    choose(engineBox(panel), prismChoice);
    EXPECT_TRUE(control<juce::ComboBox>(panel, "shape").isVisible());
    setAndSettle(panel, "osc1Architecture11P3", 100.0f);
    EXPECT_TRUE(panel.isFullTable());
    EXPECT_FALSE(control<juce::ComboBox>(panel, "shape").isVisible());
    auto& info = control<juce::Label>(panel, "sourceInfo");
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.getText(), processor->getOscillatorWavetableName(0));
    // The expectation is taken from the loaded bank instead of a fixed answer: one frame leaves
    // nothing to scan and disables the dial, two or more enable it.
    EXPECT_EQ(dial(panel, "wave").isEnabled(), processor->getOscillatorWavetableBank(0)->frameCount() > 1);
}
