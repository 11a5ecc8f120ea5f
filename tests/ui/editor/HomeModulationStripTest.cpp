// The HOME modulation strip inside the real editor: the shortcut list and
// its restore menu, the bindings of LFOs 5 to 8, the wave, retrigger, mode
// and sync boxes, and the rate-law sync list named from the divisions.
// State goes through the processor.
#include "tests/ui/editor/HomeEditorFixture.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/modulation/LfoRateContour.h"
#include "ui/modulation/LfoDesignerPanel.h"

using tembra::test::editor::HomeEditorFixture;
using tembra::test::editor::findById;

// Drives the modulation strip of a real HOME page and reads the outcome back from parameters and
// components. A test picks a source by zero-based index, acts through a combo box or a button's
// handler, and then checks the stored value, the dial bound to it and what the strip shows.
// Shortcut IDs are one-based, so restoring ID 12 and selecting index 11 both mean LFO 6.
// Parameters written with set() reach the strip on a refresh, which some tests call by hand before
// reading a box.
class HomeStrip : public HomeEditorFixture
{
protected:
    // Gives the ID of the parameter the dial is attached to. An unattached dial gives an empty
    // string, so a lost binding fails as a readable mismatch and not as a null access.
    juce::String bound(const juce::String& dialId)
    {
        const auto* p = as<Tembra3Dial>(dialId).getParameter();
        return p != nullptr ? p->getParameterID() : juce::String();
    }
    // Takes the zero-based item index, while the checks read the one-based item ID: index 6 shows
    // as ID 7. The synchronous notification runs the box's handler before this returns, so
    // parameters can be checked on the next line.
    void choose(const juce::String& boxId, int itemIndex)
    {
        as<juce::ComboBox>(boxId).setSelectedItemIndex(itemIndex, juce::sendNotificationSync);
    }
    // Counts by component ID over the one-based range 1 to 20, so the result is the number of
    // shortcuts on screen, whatever their order.
    int shownShortcuts()
    {
        int n = 0;
        for (int s = 1; s <= 20; ++s)
            n += visible("homeModSource" + juce::String(s)) ? 1 : 0;
        return n;
    }
};

TEST_F(HomeStrip, AFreshStateShowsTwelveShortcutsAndRestoringAllHidesAddSourceAndLengthensTheList)
{
    EXPECT_EQ(shownShortcuts(), 12);
    EXPECT_TRUE(visible("home.modulation.pin"));
    const int listHeight = as<juce::Viewport>("home.modulation.sourcesViewport").getHeight();
    // Twelve shown and eight in the menu account for all twenty shortcuts.
    EXPECT_EQ(home().hiddenSourceMenu().getNumItems(), 8);

    // These are the eight IDs hidden in a fresh state. Each restore also selects its source, so
    // the last one, ID 18, leaves index 17 selected.
    for (int id = 11; id <= 18; ++id)
        home().restoreModulationSource(id);
    EXPECT_EQ(shownShortcuts(), 20);
    EXPECT_FALSE(visible("home.modulation.pin"));
    EXPECT_EQ(as<juce::Viewport>("home.modulation.sourcesViewport").getHeight(), listHeight + 26);
    EXPECT_EQ(home().getSelectedModSource(), 17); // the last restored is selected
    EXPECT_TRUE(static_cast<bool>(uiState().getProperty("uiHomeModVisible17")));

    // Out-of-range menu results are ignored.
    home().restoreModulationSource(0);
    // 0 and 21 sit just outside the valid IDs 1 to 20, so both ends of the range check are
    // covered.
    home().restoreModulationSource(21);
    EXPECT_EQ(home().getSelectedModSource(), 17);
}

TEST_F(HomeStrip, RestoringLfosFiveToEightSwitchesThemOnAndTheLastShortcutSitsMidSpectrum)
{
    set("lfo5EnabledV6", 0);
    // ID 11 is LFO 5. It was switched off above, so the 1 read below can come only from the
    // restore.
    home().restoreModulationSource(11);
    EXPECT_EQ(get("lfo5EnabledV6"), 1.0f);
    EXPECT_TRUE(visible("homeModSource11"));

    // Hiding every other shortcut leaves one in the middle of the spectrum;
    // hiding the selected source keeps it selected.
    home().selectModulationSource(3);
    // Only hide buttons that are on screen are clicked, since most of LFOs 5 to 8 are still
    // hidden. Shortcut 4 is spared; it belongs to index 3, the selected LFO 1.
    for (int s = 1; s <= 20; ++s)
        if (s != 4 && visible("home.modulation.hide" + juce::String(s)))
            as<juce::Button>("home.modulation.hide" + juce::String(s)).onClick();
    EXPECT_EQ(shownShortcuts(), 1);
    // A lone shortcut has no neighbours to be spread between, so its expected position is the
    // centre, 0.5.
    EXPECT_DOUBLE_EQ(static_cast<double>(as<juce::Button>("homeModSource4").getProperties()["sourceSpectrumPosition"]), 0.5);
    as<juce::Button>("home.modulation.hide4").onClick();
    EXPECT_EQ(home().getSelectedModSource(), 3);
    // The dials still edit LFO 1 although its shortcut is gone: hiding changes the list, not the
    // binding.
    EXPECT_EQ(bound("home.modulation.dial1"), "lfo1PhaseDegrees");
}

TEST_F(HomeStrip, LfoSixBindsItsLaterFieldsAndItsScopeBoxWritesScopeV7)
{
    home().restoreModulationSource(12);
    home().selectModulationSource(11);
    // LFO 6 keeps its rate and phase in fields ending in V6 and its skew in one ending in V7,
    // while LFO 1 uses lfo1PhaseDegrees for the same phase dial. One common ID pattern would
    // therefore bind the wrong field.
    EXPECT_EQ(bound("home.modulation.dial0"), "lfo6RateV6");
    EXPECT_EQ(bound("home.modulation.dial1"), "lfo6PhaseV6");
    EXPECT_EQ(bound("home.modulation.dial3"), "lfo6SkewV7");
    EXPECT_EQ(as<Tembra3Dial>("home.modulation.dial2").getCaption(), "SRC LEVEL");
    EXPECT_FALSE(as<Tembra3Dial>("home.modulation.dial4").isVisible());
    // Index 1 is stored as 1 and shown as ID 2, so IDs run one above the stored value.
    choose("home.modulation.scope", 1);
    EXPECT_EQ(get("lfo6ScopeV7"), 1.0f);
    EXPECT_EQ(as<juce::ComboBox>("home.modulation.scope").getSelectedId(), 2);
}

TEST_F(HomeStrip, ContinuousMorphOpensTheDesignerAndLorenzFreezesPhaseAndSkew)
{
    std::unique_ptr<juce::Component> opened;
    // Replaces the call-out launcher, so no window appears and the panel handed over stays alive
    // in opened for the type check below.
    home().launchCallOut = [&opened](std::unique_ptr<juce::Component> content, juce::Rectangle<int>) {
        opened = std::move(content);
    };
    home().selectModulationSource(3); // LFO 1
    set("lfo1Wave", 2);
    // Continuous morph is held in a flag of its own. The plain wave field must keep its 2, and the
    // box must then show the flag's entry, ID 7, and not the stored wave.
    choose("home.modulation.wave", 6);
    EXPECT_EQ(get("lfo1ShapeCircuitV55"), 1.0f);
    EXPECT_EQ(get("lfo1Wave"), 2.0f);
    // The designer opens from the message loop; wait for it, but not forever.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (opened == nullptr && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_NE(opened, nullptr) << "the wave designer did not open within 2 s";
    EXPECT_NE(dynamic_cast<Tembra3SpectrumLfoPanel*>(opened.get()), nullptr);
    EXPECT_EQ(as<juce::ComboBox>("home.modulation.wave").getSelectedId(), 7);

    // With Lorenz chosen, the phase dial (1) and the skew dial (3) can no longer be edited.
    choose("home.modulation.wave", 7);
    EXPECT_EQ(get("lfo1LorenzV73"), 1.0f);
    EXPECT_TRUE(as<Tembra3Dial>("home.modulation.dial1").isReadOnly());
    EXPECT_TRUE(as<Tembra3Dial>("home.modulation.dial3").isReadOnly());

    choose("home.modulation.wave", 4); // Saw Down: an extension wave
    // Choosing an ordinary wave has to clear both flags, or the box would go on showing Lorenz or
    // morph in place of ID 5.
    EXPECT_EQ(get("lfo1LorenzV73"), 0.0f);
    EXPECT_EQ(get("lfo1ShapeCircuitV55"), 0.0f);
    EXPECT_EQ(get("lfo1WaveExtension"), 1.0f);
    EXPECT_FALSE(as<Tembra3Dial>("home.modulation.dial1").isReadOnly());
    EXPECT_EQ(as<juce::ComboBox>("home.modulation.wave").getSelectedId(), 5);
}

TEST_F(HomeStrip, TransportLeavesTheRetriggerFieldAndAdDisablesSustainAndRelease)
{
    home().selectModulationSource(4); // LFO 2
    set("lfo2Retrigger", 1);
    choose("home.modulation.retrigger", 2);
    // The old retrigger value stays at 1 beside the transport flag, so the box must give the flag
    // priority to read "Transport".
    EXPECT_EQ(get("lfo2Retrigger"), 1.0f);
    EXPECT_EQ(get("lfo2TransportRetrigger"), 1.0f);
    EXPECT_EQ(get("lfo2FirstNoteV205"), 0.0f);
    EXPECT_EQ(as<juce::ComboBox>("home.modulation.retrigger").getText(), "Transport");

    home().selectModulationSource(1); // ENV 2
    set("env2Sustain", 40);
    set("env2ReleaseMs", 300);
    EXPECT_EQ(bound("home.envelope.dial4"), "env2Sustain");
    choose("home.envelope.mode", 1);
    EXPECT_EQ(get("env2ADMode"), 1.0f);
    EXPECT_FALSE(as<Tembra3Dial>("home.envelope.dial4").isEnabled());
    EXPECT_FALSE(as<Tembra3Dial>("home.envelope.dial5").isEnabled());
    // AD mode only disables the two dials. The stored sustain and release survive, ready for the
    // return to the first mode.
    EXPECT_NEAR(get("env2Sustain"), 40.0f, 0.01f);
    EXPECT_NEAR(get("env2ReleaseMs"), 300.0f, 0.5f);
    choose("home.envelope.mode", 0);
    EXPECT_TRUE(as<Tembra3Dial>("home.envelope.dial4").isEnabled());
}

TEST_F(HomeStrip, WithTheRateLawGridZeroOffersTwentySevenDivisionsByName)
{
    home().selectModulationSource(3); // LFO 1
    set("lfo1TempoSync", 1);
    set("lfo1RateBaseV6", 0.5f);
    set("lfo1RateLawV199", 1);
    set("lfo1SyncGridV200", 0);
    // The writes above change parameters only; the refresh rebuilds the sync box from them.
    home().refreshModulationControls();
    auto& rates = as<juce::ComboBox>("home.modulation.syncRate");
    ASSERT_TRUE(rates.isVisible());
    ASSERT_EQ(rates.getNumItems(), 27);
    const auto* division = tembra::choiceTextsOf(tree().getParameter("lfo1SyncDivision"));
    ASSERT_NE(division, nullptr);
    for (int k = 0; k < 27; ++k)
    {
        // Each position is matched to a division by its length in beats, because the order of the
        // grid need not be the order of the parameter's choices. The first match within 0.0001
        // beat supplies the expected name.
        const double beats = tembra::ui::lfo::syncPositionBeats(k, 0);
        int named = -1;
        for (int j = 0; j < 32 && named < 0; ++j)
            if (std::abs(tembra::ui::lfo::syncDivisionBeats(j) - beats) <= 1.0e-4)
                named = j;
        ASSERT_GE(named, 0) << k;
        EXPECT_EQ(rates.getItemText(k), (*division)[named]) << k;
    }
    // 27 entries span 26 steps: 0.5 x 26 = 13, the zero-based position, which is item ID 14.
    EXPECT_EQ(rates.getSelectedId(), 14); // 0.5 of 26 positions
    EXPECT_EQ(as<Tembra3Dial>("home.modulation.dial0").getCaption(), "RATE POS");
    EXPECT_FALSE(as<Tembra3Dial>("home.modulation.dial0").isReadOnly());

    // The way back: the last item is position 26, and 26 / 26 stores 1.0.
    rates.setSelectedId(27, juce::sendNotificationSync);
    EXPECT_NEAR(get("lfo1RateBaseV6"), 1.0f, 1.0e-5f);

    // A straight grid: nine positions from 32 beats to an eighth.
    set("lfo1SyncGridV200", 1);
    home().refreshModulationControls();
    EXPECT_EQ(rates.getNumItems(), 9);

    // Without the rate law the box lists the division choices and RATE is read-only.
    set("lfo1RateLawV199", 0);
    home().refreshModulationControls();
    EXPECT_EQ(rates.getNumItems(), division->size());
    set("lfo1RateBaseV6", -1.0f);
    // Read-only is checked with the law off and the base at -1, outside the 0 to 1 positions used
    // above.
    home().refreshModulationControls();
    EXPECT_TRUE(as<Tembra3Dial>("home.modulation.dial0").isReadOnly());
    EXPECT_EQ(rates.getBounds().getY(), home().sectionBoxes()[8].y + 6); // the top row
}

TEST_F(HomeStrip, MsegSourcesShowTheirEditorAndTabs)
{
    home().selectModulationSource(18); // MSEG 3
    EXPECT_TRUE(visible("home.mseg.editor"));
    EXPECT_TRUE(as<juce::Button>("home.mseg.tab3").getToggleState());
    EXPECT_FALSE(visible("home.modulation.syncRate"));
    EXPECT_FALSE(visible("home.envelope.editor"));
    // MSEG 1 is index 5 while MSEG 3 is index 18, so a tab cannot find its source by adding to a
    // fixed base.
    as<juce::Button>("home.mseg.tab1").onClick();
    EXPECT_EQ(home().getSelectedModSource(), 5);
    home().selectModulationSource(99);
    // Selecting clamps an index that is too high to the last one, 19, unlike restoring, which
    // ignores a bad ID.
    EXPECT_EQ(home().getSelectedModSource(), 19);
}

TEST_F(HomeStrip, TheStripRefreshReBindsNothingWhenNothingChanged)
{
    for (const int s : { 0, 3, 11, 5 })
    {
        home().selectModulationSource(s);
        // The counts are copied after the selection, whose own re-binding is allowed. Five
        // refreshes with nothing changed must then leave both counters where they were.
        const auto counts = home().getRefreshCounts();
        for (int frame = 0; frame < 5; ++frame)
            home().refreshModulationControls();
        EXPECT_EQ(home().getRefreshCounts().rebinds, counts.rebinds) << s;
        EXPECT_EQ(home().getRefreshCounts().tooltips, counts.tooltips) << s;
    }
}
