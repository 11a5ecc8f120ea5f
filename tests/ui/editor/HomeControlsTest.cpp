// The HOME controls inside the real editor: the catalogue's IDs, texts,
// roles and bindings; the section and control rectangles at 1600 x 915 and
// at odd sizes; the fresh-state visibility and view settings; the WAVE,
// FX detail and DEZUV EDU callbacks; the SUB / NOISE, DORAZI and SHARED
// UNISON panels and the small widgets. State goes through the processor.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/editor/HomeEditorFixture.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::HomeEditorFixture;
using tembra::test::editor::findById;
using tembra::test::editor::itemIds;

namespace tembra::ui
{
// Checks the HOME page inside a running editor: what its controls are bound to, where they sit,
// and what a press or a parameter change does to them. Most tests find a control by its component
// ID, act through a callback, a synchronous box or slider change, or set(), and read the result
// from the controls, the processor or the stored UI state. Tests on stored settings reopen the
// editor in between, and the last group builds single widgets without an editor. The two Box
// operators sit in the namespace of Box, where the test macros find them by argument lookup.
bool operator==(const Box& a, const Box& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The test framework uses this to print a box when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}
} // namespace tembra::ui

namespace
{
// Keeps the display order, so comparing the result with a literal list checks the order of the
// items as well as their texts.
juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int k = 0; k < box.getNumItems(); ++k)
        texts.add(box.getItemText(k));
    return texts;
}
} // namespace

class HomeControls : public HomeEditorFixture
{
protected:
    // Runs the callback directly instead of sending a mouse event, so it also works on hidden
    // buttons and flips no toggle state itself; a state read afterwards comes from the callback.
    // The assertion leaves just this helper, so a test goes on after a failed press.
    void press(const juce::String& id)
    {
        auto& button = as<juce::Button>(id);
        ASSERT_TRUE(button.onClick != nullptr) << id;
        button.onClick();
    }
    // Replaces the editor, so what the new page shows has to come from stored state. References to
    // controls of the old page must not be used afterwards; look them up again. The startAudio
    // stub is set again because the page it was set on is gone.
    void reopen()
    {
        close();
        open();
        home().getViduduVozor().startAudio = [] { return false; };
    }
    void resizeHome(int w, int h)
    {
        // setSize() lays the page out when the size changes; the explicit resized() makes sure of
        // a layout when the size stays the same.
        home().setSize(w, h);
        home().resized();
    }
};

TEST_F(HomeControls, TheCatalogueGivesEachDialItsIdCaptionAndBinding)
{
    // The parameter is spelled out per row because it cannot be built from the control ID:
    // oscillator 1 uses plain names such as oscillatorGain, while oscillators 2 to 4 carry a
    // prefix such as osc4Pan.
    struct Row
    {
        const char* id;
        const char* parameter;
        const char* caption;
    };
    const Row rows[] = {
        { "home.osc1.wave", "wavetablePosition", "WT POS" },     { "home.osc1.level", "oscillatorGain", "LEVEL" },
        { "home.osc2.fine", "osc2FineCents", "FINE" },         { "home.osc3.tune", "osc3CoarseSemitones", "TUNE" },
        { "home.osc4.drift", "osc4Drift", "DRIFT" },           { "home.osc4.pan", "osc4Pan", "PAN" },
        { "home.sharedUnison", "unisonVoices", "VOICES" },     { "home.sharedDetune", "detuneCents", "DETUNE" },
        { "home.dorazi.doraziSize", "doraziSize", "SIZE" },    { "home.dorazi.doraziTravel", "doraziTravel", "TRAVEL" },
    };
    for (const auto& row : rows)
    {
        // Names the row in a failure message, since the assertions below are shared by all rows.
        SCOPED_TRACE(row.id);
        auto& dial = as<Tembra3Dial>(row.id);
        ASSERT_NE(dial.getParameter(), nullptr);
        EXPECT_EQ(dial.getParameter()->paramID, row.parameter);
        EXPECT_EQ(dial.getCaption(), row.caption);
        // The readout takes its ID from the parameter, not from the dial: home.osc4.pan has the
        // readout home.value.osc4Pan. Other tests rely on this to reach a dial through the parent
        // of its readout.
        EXPECT_EQ(dial.readout.getComponentID(), juce::String("home.value.") + row.parameter);
    }
    // Dials found through their sliders.
    EXPECT_EQ(as<juce::Slider>("home.filter2.spread").getParentComponent(),
              dynamic_cast<Tembra3Dial*>(child("home.value.filter2CutoffSpread")->getParentComponent()));
    // Slider and readout must be children of the same dial, so that finding one leads to the
    // other.
    EXPECT_EQ(as<juce::Slider>("home.subNoise.subGain").getParentComponent(),
              child("home.value.subGain")->getParentComponent());
    EXPECT_NE(child("home.value.macro8"), nullptr);
    EXPECT_NE(child("home.value.vectorAmount"), nullptr);
    EXPECT_NE(child("home.value.filter2KeyTracking"), nullptr);
    EXPECT_TRUE(as<Tembra3Dial>("home.osc1.fine").getHelpText().startsWith("Precise tuning for this oscillator only"));
}

TEST_F(HomeControls, TheCatalogueGivesEachButtonItsTextRoleTooltipAndVisibility)
{
    // A null text, a null tooltip start or a false quiet flag means that the row does not check
    // that property, not that the button lacks it. The shown flag is compared for each row.
    struct Row
    {
        const char* id;
        const char* text;
        bool quiet;
        const char* tooltipStart;
        bool shown;
    };
    const Row rows[] = {
        { "home.osc2.enabled", "OSC B power", true, "OSC B is on. Click to mute", true },
        { "home.osc1.engine", "ENGINE", true, "Open and focus the sound engine for OSC A on TONE.", true },
        { "home.osc4.edit", "WAVE", true, "Open the wavetable browser for OSC D.", true },
        { "home.filter2.details", "CHARACTER", true, "Open Filter 2 model, response", true },
        { "home.filter1.stereo", nullptr, true, "Stereo cutoff separation.", true },
        { "home.routing", "ROUTING", true, "Open the dedicated filter topology", true },
        { "home.vector.motion", "MOTION", true, "Open Vector Motion controls", true },
        { "home.vector.liveTest", "1 / SURFACE", true, "Cycle Surface views", false },
        { "home.vector.view.vizer", "VIZER", true, "Colour organ driven by", false },
        { "home.vector.atmosphere.2", "TRAIL", true, "Soft sinusoidal smoke", false },
        { "home.dorazi.toggle", "DORAZI", true, "Granular wavetable cloud.", true },
        { "home.subNoise.toggle", "SUB / NOISE", true, "Show Sub / Noise controls in DEZUV EDU.", true },
        { "home.modulation.pin", "+ ADD SOURCE", false, "Restore a hidden modulation source", true },
        { "home.modulation.hide20", "X", true, "Hide this shortcut.", true },
        { "home.mseg.tab3", "3", false, "MSEG 3", false },
        { "home.envelope.loop", "LOOP", true, "Repeat attack, hold and decay", true },
        { "home.fx.power16", "I/O", false, nullptr, false },
        { "home.fx.rackEnabled", "RACK OFF", false, nullptr, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        auto& button = as<juce::Button>(row.id);
        if (row.text != nullptr)
        {
            EXPECT_EQ(button.getButtonText(), row.text);
        }
        if (row.quiet)
        {
            EXPECT_TRUE(static_cast<bool>(button.getProperties()["quiet"]));
        }
        if (row.tooltipStart != nullptr)
        {
            EXPECT_TRUE(button.getTooltip().startsWith(row.tooltipStart)) << button.getTooltip();
        }
        EXPECT_EQ(button.isVisible(), row.shown);
    }
    // The number in the ID starts at 1 and oscillatorIndex at 0, so osc3 carries index 2.
    EXPECT_TRUE(as<juce::Button>("home.osc3.enabled").getClickingTogglesState());
    EXPECT_EQ(as<Tembra3OscillatorPowerButton>("home.osc3.enabled").oscillatorIndex, 2);
    EXPECT_EQ(as<juce::Button>("home.osc2.preview").getTooltip(),
              juce::String("Click to pause or resume the waveform animation."));
    EXPECT_TRUE(child("home.envelope.editor")->isVisible()); // ENV 1 is selected
    EXPECT_FALSE(child("home.mseg.editor")->isVisible());
    EXPECT_FALSE(child("home.subNoise.panel")->isVisible());
    EXPECT_FALSE(child("home.dorazi.panel")->isVisible());
    EXPECT_TRUE(child("home.pageHeader")->isVisible());
    EXPECT_TRUE(child("home.sharedVoicePanel")->isVisible());
    EXPECT_TRUE(child("home.fixedVelocity")->isVisible());

    // The power toggle follows its parameter.
    set("osc3Enabled", 0);
    EXPECT_FALSE(as<juce::Button>("home.osc3.enabled").getToggleState());
    set("osc3Enabled", 1);
    EXPECT_TRUE(as<juce::Button>("home.osc3.enabled").getToggleState());
}

TEST_F(HomeControls, TheFilterModelBoxHoldsTwelveModelsWithCombAndOtaBetweenVoltageLpAndPalisade)
{
    for (const char* id : { "home.filter1.model", "home.filter2.model" })
    {
        SCOPED_TRACE(id);
        const auto& box = as<juce::ComboBox>(id);
        // Item IDs do not follow the list: OTA 12 has ID 3 and stands seventh, between 106 and
        // 107. Code that handles a choice has to go by ID, not by row.
        EXPECT_EQ(itemIds(box), (juce::Array<int> { 101, 102, 103, 104, 105, 106, 3, 107, 108, 109, 110, 111 }));
        EXPECT_EQ(itemTexts(box), (juce::StringArray { "Clean / Multi", "Ladder", "State Variable", "Formant", "Comb",
                                                       "Voltage LP", "OTA 12", "Palisade", "Contour", "Cinder",
                                                       "Compass", "Prism" }));
    }
    EXPECT_EQ(itemTexts(as<juce::ComboBox>("home.filter1.response")),
              (juce::StringArray { "LP", "HP", "BP", "Bypass", "Notch", "Peak", "Vowel", "Comb +", "Comb -" }));

    // Choosing OTA 12 selects the circuit of that name.
    as<juce::ComboBox>("home.filter2.model").setSelectedId(3, juce::sendNotificationSync);
    // The synchronous notification runs the change handler before setSelectedId() returns, so the
    // model can be read at once. ID 3 gives model 2, and ID 108 below gives model 8.
    EXPECT_EQ(processor->getFilterCharacterModel(1), 2);
    as<juce::ComboBox>("home.filter2.model").setSelectedId(108, juce::sendNotificationSync);
    EXPECT_EQ(processor->getFilterCharacterModel(1), 8);
}

TEST_F(HomeControls, TheModulationSourceBoxListsEnvelopesThenLfosThenMsegs)
{
    const auto& box = as<juce::ComboBox>("home.modulation.source");
    // Rows are grouped by kind while the IDs keep the source numbering, which mixes the kinds. ENV
    // 4 is row 3 with ID 8, and LFO 1 is row 8 with ID 4, so a row number must not be used as a
    // source number.
    EXPECT_EQ(itemIds(box), (juce::Array<int> { 1, 2, 3, 8, 15, 16, 17, 18, 4, 5, 9, 10, 11, 12, 13, 14, 6, 7, 19, 20 }));
    EXPECT_EQ(box.getItemText(0), "ENV 1");
    EXPECT_EQ(box.getItemText(4), "ENV 5");
    EXPECT_EQ(box.getItemText(8), "LFO 1");
    EXPECT_EQ(box.getItemText(19), "MSEG 4");
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(itemTexts(as<juce::ComboBox>("home.modulation.wave")),
              (juce::StringArray { "Sine", "Triangle", "Saw Up", "Square", "Saw Down", "Sample & Hold", "Continuous Morph",
                                   "Lorenz" }));
}

TEST_F(HomeControls, AtThePageSizeTheSectionBoxesAreThoseOfTheTable)
{
    // The expected boxes hold for this page size alone, so a different size stops the test here
    // instead of failing box by box.
    ASSERT_EQ(home().getWidth(), 1600);
    ASSERT_EQ(home().getHeight(), 915);
    using tembra::ui::Box;
    // The side columns are (1600 - 24) x 0.275 = 433.4, rounded to 433. With 12 pixel margins and
    // gaps the middle starts at 12 + 433 + 12 = 457 and is 1600 - 2 x 433 - 48 = 686 wide. Boxes 0
    // to 3 are the oscillator cards, 5 and 6 the filters; the last two entries hold the same
    // rectangle.
    const std::array<Box, 11> expected { Box { 12, 72, 433, 131 },    Box { 12, 215, 433, 131 },  Box { 12, 358, 433, 131 },
                                         Box { 12, 501, 433, 132 },   Box { 457, 72, 686, 561 },  Box { 1155, 72, 433, 274 },
                                         Box { 1155, 358, 433, 275 }, Box { 12, 645, 350, 258 },  Box { 374, 645, 852, 258 },
                                         Box { 1238, 645, 350, 258 }, Box { 1238, 645, 350, 258 } };
    const auto boxes = home().sectionBoxes();
    for (size_t k = 0; k < boxes.size(); ++k)
        EXPECT_EQ(boxes[k], expected[k]) << "box " << k;
    // The fourth card is one pixel taller than the others so that the column ends level with the
    // middle box: 501 + 132 = 72 + 561 = 633.
    EXPECT_EQ(boxes[3].y + boxes[3].h, boxes[4].y + boxes[4].h);

    home().setVectorWorkspace(true);
    const auto workspace = home().sectionBoxes();
    // Boxes 4 and 8 take the workspace side by side: 20 + 927 + 14 = 961, and 961 + 619 = 1580
    // leaves 20 at the right edge.
    EXPECT_EQ(workspace[4], (Box { 20, 110, 927, 780 }));
    EXPECT_EQ(workspace[8], (Box { 961, 110, 619, 780 }));
    // Boxes 0 and 7 keep their HOME rectangles in the workspace, so a rectangle from
    // sectionBoxes() does not tell whether its section is showing.
    EXPECT_EQ(workspace[0], expected[0]);
    EXPECT_EQ(workspace[7], expected[7]);
    home().setVectorWorkspace(false);
}

TEST_F(HomeControls, ControlsSitWhereTheLayoutPutsThem)
{
    const auto at = [this](const char* id) { return child(id)->getBounds(); };
    // Oscillator C card {12, 358, 433, 131}: H0 = 12 + 201 - 3, cw = (445 - 210 - 12) / 3 - 5, rh = 48.
    EXPECT_EQ(at("home.osc3.engine"), juce::Rectangle<int>(275, 360, 76, 22));
    // The two header buttons are 6 apart, 275 + 76 + 6 = 357, and end at 433, 12 inside the card's
    // right edge at 445.
    EXPECT_EQ(at("home.osc3.edit"), juce::Rectangle<int>(357, 360, 76, 22));
    EXPECT_EQ(at("home.osc3.enabled"), juce::Rectangle<int>(20, 358, 28, 26));
    EXPECT_EQ(at("home.osc3.preview"), juce::Rectangle<int>(25, 417, 174, 62));
    // The column width is 223 / 3 - 5 = 69.3, cut to 69. TUNE stands in the second column, hence
    // 210 + 69; DRIFT is in the first column one row of 48 further down.
    EXPECT_EQ(at("home.osc3.tune"), juce::Rectangle<int>(210 + 69, 387, 69, 48));
    EXPECT_EQ(at("home.osc3.drift"), juce::Rectangle<int>(210, 387 + 48, 69, 48));
    // Filter 1 {1155, 72, 433, 274}.
    EXPECT_EQ(at("home.filter1.model"), juce::Rectangle<int>(1171, 112, 299, 25));
    // The model box starts 16 inside the card at 1171; after its 299 and a gap of 8 the response
    // box starts at 1478 and ends at 1572, again 16 from the card's edge.
    EXPECT_EQ(at("home.filter1.response"), juce::Rectangle<int>(1478, 112, 94, 25));
    EXPECT_EQ(at("home.filter1.details"), juce::Rectangle<int>(1484, 78, 90, 22));
    EXPECT_EQ(at("home.routing"), juce::Rectangle<int>(1392, 78, 86, 22));
    // DEZUV EDU, the strip header and the shared unison strip.
    EXPECT_EQ(at("home.subNoise.toggle"), juce::Rectangle<int>(234, 651, 114, 22));
    EXPECT_EQ(at("home.dorazi.toggle"), juce::Rectangle<int>(152, 651, 76, 22));
    // The panel fills box 7 completely, so while it is open it covers the whole section, header
    // included.
    EXPECT_EQ(at("home.subNoise.panel"), juce::Rectangle<int>(12, 645, 350, 258));
    EXPECT_EQ(at("home.fixedVelocity"), juce::Rectangle<int>(374 + 217, 651, 178, 22));
    EXPECT_EQ(at("home.sharedVoicePanel"), juce::Rectangle<int>(1220, 4, 368, 50));
    EXPECT_EQ(at("home.pageHeader"), juce::Rectangle<int>(0, 0, 1600, 60));
    // MACRO 6: column 1 of the second row in {1248, 677, 330, 216}.
    EXPECT_EQ(child("home.value.macro6")->getParentComponent()->getBounds(), juce::Rectangle<int>(1330, 785, 83, 108));
    // Ruvoro Vovo {457, 72, 686, 561}: views 72 wide on a 74 pitch, MORPH V.w - 366.
    EXPECT_EQ(at("home.vector.view.orbit"), juce::Rectangle<int>(549, 587, 72, 27));
    // The MORPH dial is reached through its readout; its width is 686 - 366 = 320.
    EXPECT_EQ(child("home.value.vectorAmount")->getParentComponent()->getBounds(), juce::Rectangle<int>(601, 570, 320, 44));
    EXPECT_EQ(at("home.vector.display"), juce::Rectangle<int>(985, 77, 144, 24));
    EXPECT_EQ(at("home.vector.sculpt.amount"), juce::Rectangle<int>(643, 517, 288, 22));
}

TEST_F(HomeControls, SmallPagesCountAsTwentyFiveByEightyFiveAndTheUpperBandKeepsItsFloor)
{
    resizeHome(10, 10);
    auto boxes = home().sectionBoxes();
    EXPECT_EQ(boxes[0].w, 0); // rnd((25 - 24) x 0.275)
    EXPECT_EQ(boxes[4].h, 520);
    // The middle width is the page width less both side columns and 48 for margins and gaps. With
    // side columns of 0 that is -23, which the layout keeps as a negative width, so code that uses
    // this box cannot assume a positive one.
    EXPECT_EQ(boxes[4].w, 25 - 48);

    resizeHome(1600, 300);
    boxes = home().sectionBoxes();
    EXPECT_EQ(boxes[4].h, 520);
    // The lower band follows the floor and not the page height: 72 + 520 + 12 = 604, which lies
    // below the end of a page 300 high.
    EXPECT_EQ(boxes[7].y, 604);

    // A narrow Ruvoro Vovo: MORPH 100 wide, sculpt amount 80, views narrower than 74.
    resizeHome(900, 915);
    boxes = home().sectionBoxes();
    // Guards the three checks below: up to a width of 466, V.w - 366 is at most 100, so the MORPH
    // dial has to be at its minimum width.
    ASSERT_LT(boxes[4].w, 467);
    EXPECT_EQ(child("home.value.vectorAmount")->getParentComponent()->getWidth(), 100);
    EXPECT_EQ(child("home.vector.sculpt.amount")->getWidth(), 80);
    // Six view buttons share the width left after 130 is taken off, with 2 pixels between them. A
    // box 370 wide gives a pitch of 40 and buttons of 38.
    const int pitch = (boxes[4].w - 130) / 6;
    EXPECT_EQ(child("home.vector.view.scope")->getWidth(), pitch - 2);

    // On a very wide page the share would be far larger, but the buttons stop growing at 72 on a
    // pitch of 74.
    resizeHome(4000, 915);
    EXPECT_EQ(child("home.vector.view.surface")->getWidth(), 72);
    EXPECT_EQ(child("home.vector.view.wave")->getX() - child("home.vector.view.orbit")->getX(), 74);
}

TEST_F(HomeControls, TheWorkspaceHidesHomeControlsAndGivesThemBack)
{
    home().setVectorWorkspace(true);
    // Lay the page out after the switch, before visibility is read.
    home().resized();
    EXPECT_FALSE(child("home.osc1.engine")->isVisible());
    EXPECT_FALSE(child("home.routing")->isVisible());
    EXPECT_FALSE(child("home.vector.motion")->isVisible()) << "motion has its own editor";
    home().setVectorWorkspace(false);
    home().resized();
    EXPECT_TRUE(child("home.osc1.engine")->isVisible());
    EXPECT_TRUE(child("home.routing")->isVisible());
    // Leaving the workspace must bring back what was shown before, not everything: panels and
    // editors that were closed on HOME stay closed.
    EXPECT_FALSE(child("home.subNoise.panel")->isVisible());
    EXPECT_FALSE(child("home.mseg.editor")->isVisible());
}

TEST_F(HomeControls, AFreshStateShowsTwelveShortcutsAndTheDefaultViewSettings)
{
    for (int s = 0; s < 20; ++s)
    {
        // The numbering follows the source numbers, not the kinds: ENV 1-4 are 0, 1, 2 and 7, LFO
        // 1-4 are 3, 4, 8 and 9, and MSEG 1-4 are 5, 6, 18 and 19. The IDs add 1, so ENV 4 is
        // homeModSource8.
        const bool shown = s <= 9 || s >= 18; // ENV 1-4, LFO 1-4, MSEG 1-4
        EXPECT_EQ(visible("homeModSource" + juce::String(s + 1)), shown) << s;
        EXPECT_EQ(visible("home.modulation.hide" + juce::String(s + 1)), shown) << s;
    }
    EXPECT_EQ(as<juce::ComboBox>("home.vector.vizerMode").getText(), "Colour organ");
    EXPECT_DOUBLE_EQ(as<juce::Slider>("home.vector.terrainRate").getValue(), 2.0);
    EXPECT_EQ(as<juce::Button>("home.vector.liveTest").getButtonText(), "1 / SURFACE");
    EXPECT_TRUE(as<juce::Button>("home.vector.view.surface").getToggleState());

    // Hiding a shortcut is stored and survives a new editor.
    press("home.modulation.hide4");
    EXPECT_FALSE(visible("homeModSource4"));
    reopen();
    EXPECT_FALSE(visible("homeModSource4"));
    // The neighbour is still there, so the stored setting hides one shortcut and does not shift
    // the others.
    EXPECT_TRUE(visible("homeModSource5"));
}

TEST_F(HomeControls, StoredVizerModesAndTerrainRatesAreClampedOnOpen)
{
    // -3 lies below the range and gives the first mode, 9 lies above it and gives the last, and 3
    // is in range and is taken as it stands.
    for (const auto& [stored, expected] : { std::pair { -3, "Colour organ" }, std::pair { 9, "Live Wave Terrain" },
                                            std::pair { 3, "Energy bars" } })
    {
        // The property is written before the editor is rebuilt, because the stored mode is tested
        // as it is read on opening.
        uiState().setProperty("uiVizerMode", stored, nullptr);
        reopen();
        EXPECT_EQ(as<juce::ComboBox>("home.vector.vizerMode").getText(), expected) << stored;
    }
    uiState().setProperty("uiTerrainResponseHz", 5.5, nullptr);
    reopen();
    EXPECT_DOUBLE_EQ(as<juce::Slider>("home.vector.terrainRate").getValue(), 5.5);
    // The other direction: moving the slider writes the new rate to the stored state at once,
    // without closing the editor.
    as<juce::Slider>("home.vector.terrainRate").setValue(3.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiTerrainResponseHz")), 3.0);
}

TEST_F(HomeControls, WaveOpensTheBrowserOnlyForATableAndFxDetailFallsBackToTheFxPage)
{
    std::vector<int> targets;
    home().onNavigate = [&targets](int target) { targets.push_back(target); };
    // Makes sure of the starting condition; the same button does nothing for an oscillator that
    // uses no table, as the second half shows.
    ASSERT_TRUE(processor->oscillatorUsesTable(0));
    press("home.osc1.edit");
    EXPECT_EQ(targets, std::vector<int> { 10 });

    set("osc2Engine", 2);
    ASSERT_FALSE(processor->oscillatorUsesTable(1));
    // Drop the target recorded by the first press, so that an empty list proves the second press
    // navigated nowhere.
    targets.clear();
    press("home.osc2.edit");
    EXPECT_TRUE(targets.empty());

    // Without a handler for a single slot the detail button must still lead somewhere: it
    // navigates to target 5.
    home().onOpenFxSlot = nullptr;
    press("home.fx.detail1");
    EXPECT_EQ(targets, std::vector<int> { 5 });
    press("home.routing");
    EXPECT_EQ(targets.back(), 3);

    std::vector<int> engines;
    home().onOpenEngine = [&engines](int i) { engines.push_back(i); };
    press("home.osc4.engine");
    // The callback receives an index counted from 0, so the button of osc4 passes 3.
    EXPECT_EQ(engines, std::vector<int> { 3 });
}

TEST_F(HomeControls, DoraziOverSubNoiseClosesItAndClearsItsToggle)
{
    auto& subToggle = as<juce::Button>("home.subNoise.toggle");
    press("home.subNoise.toggle");
    EXPECT_TRUE(home().getSubNoisePanel().isVisible());
    EXPECT_TRUE(subToggle.getToggleState());
    // While a panel is open both toggles in the section header are hidden, yet the SUB / NOISE
    // toggle keeps its on state.
    EXPECT_FALSE(subToggle.isVisible());
    EXPECT_FALSE(visible("home.dorazi.toggle"));

    press("home.subNoise.dorazi");
    EXPECT_TRUE(home().getDoraziPanel().isVisible());
    EXPECT_FALSE(home().getSubNoisePanel().isVisible());
    // The state has to be cleared although the button is hidden; otherwise it would come back lit
    // once DORAZI closes.
    EXPECT_FALSE(subToggle.getToggleState());
    EXPECT_FALSE(subToggle.isVisible());
    EXPECT_FALSE(visible("home.dorazi.toggle"));

    // Escape returns to DNA; the DORAZI panel's SUB / NOISE button swaps back.
    EXPECT_TRUE(home().getDoraziPanel().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(home().getDoraziPanel().isVisible());
    EXPECT_TRUE(subToggle.isVisible());
    EXPECT_TRUE(visible("home.dorazi.toggle"));
    press("home.dorazi.toggle");
    press("home.dorazi.subNoise");
    EXPECT_TRUE(home().getSubNoisePanel().isVisible());
    EXPECT_FALSE(home().getDoraziPanel().isVisible());
    EXPECT_TRUE(home().getSubNoisePanel().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(home().getSubNoisePanel().isVisible());

    // The toggle twice returns to DNA; switching changes no parameter.
    press("home.subNoise.toggle");
    // The second press works although the button is hidden by now, since press() calls the
    // callback directly.
    press("home.subNoise.toggle");
    EXPECT_FALSE(home().getSubNoisePanel().isVisible());
    EXPECT_FALSE(subToggle.getToggleState());
    // Compares addresses, so the lookup must return the panel's own knob and not another slider
    // with the same value. Index 0 is the sub level and 7 the noise level.
    EXPECT_EQ(&home().subNoiseModulationSlider(0), &home().getSubNoisePanel().subLevel.knob);
    EXPECT_EQ(&home().subNoiseModulationSlider(7), &home().getSubNoisePanel().noiseLevel.knob);
}

TEST_F(HomeControls, EscapeWithoutACloseCallbackIsNotConsumed)
{
    // These panels are built on their own, so no page has set their onClose. Returning false then
    // lets the key press travel on to a parent component.
    Tembra3SubNoisePanel subNoise(tree());
    Tembra3DoraziPanel dorazi(tree());
    EXPECT_FALSE(subNoise.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dorazi.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    int closes = 0;
    subNoise.onClose = [&closes] { ++closes; };
    // A key other than Escape is passed on even with a callback set, and it does not close the
    // panel; the count of 1 below confirms that.
    EXPECT_FALSE(subNoise.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(subNoise.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
}

TEST_F(HomeControls, SubPowerTextAndTooltipFollowTheParameterFromAnySource)
{
    // The parameter is changed here and the button is never pressed, so text and tooltip must
    // follow the parameter itself. A text updated just in the click handler would go stale after
    // automation.
    auto& panel = home().getSubNoisePanel();
    set("subEnabled", 1);
    EXPECT_EQ(panel.subPower.getButtonText(), "SUB ON");
    EXPECT_EQ(panel.subPower.getTooltip(), "SUB is on. Click to mute. The saved level and sound settings are retained.");
    set("subEnabled", 0); // as a host would
    EXPECT_EQ(panel.subPower.getButtonText(), "SUB OFF");
    EXPECT_EQ(panel.subPower.getTooltip(), "SUB is off. Click to enable. The saved level and sound settings are retained.");
    set("noiseEnabled", 1);
    EXPECT_EQ(panel.noisePower.getButtonText(), "NOISE ON");

    EXPECT_EQ(itemTexts(panel.subRoute), (juce::StringArray { "Filter 1", "Filter 2", "Both", "Direct" }));
    EXPECT_GT(panel.noiseTexture.getNumItems(), 0);
    EXPECT_EQ(panel.subOctaveLabel.getText(), "OCT");
}

TEST_F(HomeControls, LowSubNoisePanelsShrinkTheLevelDials)
{
    auto& panel = home().getSubNoisePanel();
    // The dials are the panel height less 159, with a ceiling of 100: 240 gives 81, 258 gives 99,
    // and from 259 upwards they stay at 100.
    for (const auto& [height, dial] : { std::pair { 240, 81 }, std::pair { 258, 99 }, std::pair { 259, 100 }, std::pair { 400, 100 } })
    {
        panel.setSize(350, height);
        EXPECT_EQ(panel.subLevel.getHeight(), dial) << height;
        EXPECT_EQ(panel.noiseLevel.getHeight(), dial) << height;
    }
    // The loop leaves the panel at 350 x 400. The right-hand dial ends at 175 + 161 = 336, 14
    // inside the panel's edge.
    EXPECT_EQ(panel.noiseLevel.getBounds(), juce::Rectangle<int>(175, 154, 161, 100));
}

TEST_F(HomeControls, TheSharedUnisonStripNamesItsOscillatorsAndDisablesWhenNoneShares)
{
    auto& strip = home().getSharedUnison();
    set("oscillatorOwnUnisonMaskV16", 15);
    // Each set bit of the mask gives one oscillator its own unison. 15 sets all four bits, so
    // nobody is left to share, and the dials are disabled while their values stay stored.
    EXPECT_EQ(strip.sharedCaption, "NO SHARED OSC");
    EXPECT_FALSE(strip.voicesDial.isEnabled());
    EXPECT_FALSE(strip.detuneDial.isEnabled());
    EXPECT_EQ(strip.getDescription(), "No oscillators use Shared Unison. Values are stored.");
    EXPECT_EQ(strip.voicesDial.getHelpText(), "No oscillators use Shared Unison. Change the assignment in SOURCES.");

    set("oscillatorOwnUnisonMaskV16", 0);
    EXPECT_EQ(strip.sharedCaption, "OSC A-D");
    EXPECT_TRUE(strip.voicesDial.isEnabled());
    EXPECT_EQ(strip.voicesDial.getHelpText(), "Voice count for OSC A-D. Modulation is sampled at note start.");
    EXPECT_EQ(strip.detuneDial.getHelpText(), "Detune for OSC A-D.");

    set("oscillatorOwnUnisonMaskV16", 5);
    // 5 sets two of the four bits, so two oscillators still share and the dials stay enabled. The
    // caption is compared with the helper's result, so the strip and the helper cannot drift
    // apart.
    EXPECT_EQ(strip.sharedCaption, Tembra3UnisonBankState::sharedSources(5));
    EXPECT_TRUE(strip.detuneDial.isEnabled());

    strip.setSize(240, 50);
    // The detune dial starts at x 236 and keeps 12 free on the right. A width of 240 would leave
    // -8, which becomes 0, while 368 leaves 120.
    EXPECT_EQ(strip.detuneDial.getWidth(), 0);
    strip.setSize(368, 50);
    EXPECT_EQ(strip.detuneDial.getBounds(), juce::Rectangle<int>(236, 3, 120, 44));
}

TEST(HomeWidgets, OscillatorsAAndBShareTheirPowerAccent)
{
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    EXPECT_EQ(Tembra3OscillatorPowerButton::accentFor(palette, 0), Tembra3OscillatorPowerButton::accentFor(palette, 1));
    EXPECT_NE(Tembra3OscillatorPowerButton::accentFor(palette, 1), Tembra3OscillatorPowerButton::accentFor(palette, 2));
    EXPECT_NE(Tembra3OscillatorPowerButton::accentFor(palette, 2), Tembra3OscillatorPowerButton::accentFor(palette, 3));
    // An index past the fourth oscillator falls back to the last accent instead of failing.
    EXPECT_EQ(Tembra3OscillatorPowerButton::accentFor(palette, 3), Tembra3OscillatorPowerButton::accentFor(palette, 7));
}

TEST(HomeWidgets, ADisabledPowerSymbolDrawsAtThirtyFivePercent)
{
    // Draws one button and returns its highest alpha. Searching the whole image keeps the test
    // independent of where the symbol's stroke lies.
    const auto strongestAlpha = [](bool enabled) {
        Tembra3OscillatorPowerButton button;
        button.setSize(28, 26);
        button.setToggleState(false, juce::dontSendNotification); // one stroke, no glow
        button.setEnabled(enabled);
        juce::Image image(juce::Image::ARGB, 28, 26, true);
        juce::Graphics g(image);
        // Painted directly with hover and press both off, so neither state can change the measured
        // strength.
        button.paintButton(g, false, false);
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = std::max(strongest, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
        return strongest;
    };
    const int on = strongestAlpha(true), off = strongestAlpha(false);
    // A strong enabled stroke is needed before dividing: it rules out zero and keeps the rounding
    // of alpha to whole steps small. With 255, for example, 35 percent is 89, a ratio of 0.349.
    ASSERT_GT(on, 120);
    EXPECT_NEAR(static_cast<double>(off) / on, 0.35, 0.03);
}

TEST(HomeWidgets, ARightClickOnAPreviewOnlyAsksForTheMenu)
{
    Tembra3Dashboard::OscillatorPreviewButton preview;
    preview.setSize(100, 60);
    preview.setVisible(true);
    int clicks = 0, menus = 0;
    preview.onClick = [&clicks] { ++clicks; };
    // Press and release use the same point, so the pair counts as a click and not as a drag.
    const juce::Point<float> p { 20.0f, 20.0f };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    preview.mouseDown(tembra::test::mouseEvent(preview, p, right, p));
    preview.mouseUp(tembra::test::mouseEvent(preview, p, right, p));
    // A right click must not fall through to onClick even when nobody handles the menu; falling
    // through would pause or resume the animation.
    EXPECT_EQ(clicks, 0); // no menu callback set: nothing happens
    preview.onPopupMenu = [&menus] { ++menus; };
    preview.mouseDown(tembra::test::mouseEvent(preview, p, right, p));
    preview.mouseUp(tembra::test::mouseEvent(preview, p, right, p));
    // A left click with Ctrl held asks for the menu as well. The count reaches 2 because each
    // press and release pair asks once, and the first right click came before the callback was
    // set.
    const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
    preview.mouseDown(tembra::test::mouseEvent(preview, p, ctrlClick, p));
    preview.mouseUp(tembra::test::mouseEvent(preview, p, ctrlClick, p));
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(clicks, 0);

    // A plain left click is the opposite case: it raises the click count and leaves the menu count
    // alone.
    preview.mouseDown(tembra::test::mouseEvent(preview, p, tembra::test::leftButton, p));
    preview.mouseUp(tembra::test::mouseEvent(preview, p, tembra::test::leftButton, p));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(menus, 2);
}

TEST(HomeWidgets, AMotionStatusWithoutTheFixedFlagShowsItsOwnText)
{
    // Paints the status into a fresh transparent image, so that two drawings can be compared
    // without traces of an earlier one.
    const auto draw = [](Tembra3Dashboard::FixedMotionStatus& status) {
        juce::Image image(juce::Image::ARGB, 320, 18, true);
        juce::Graphics g(image);
        status.paintEntireComponent(g, false);
        return image;
    };
    Tembra3Dashboard::FixedMotionStatus status;
    status.setSize(320, 18);
    status.setText("MOTION OFF", juce::dontSendNotification);
    // A plain label with the same size and text serves as the reference: without the flag, the
    // status must look exactly like it.
    juce::Label plain;
    plain.setSize(320, 18);
    plain.setText("MOTION OFF", juce::dontSendNotification);
    juce::Image expected(juce::Image::ARGB, 320, 18, true);
    {
        juce::Graphics g(expected);
        plain.paintEntireComponent(g, false);
    }
    const auto shown = draw(status);
    // The assertion stops at the first differing pixel; otherwise one mismatch could print up to
    // 320 x 18 = 5760 failures.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(shown.getPixelAt(x, y), expected.getPixelAt(x, y)) << x << "," << y;

    // This flag switches to the fixed display, which takes its content from the three properties
    // below. The label's own text is left at MOTION OFF, so a change in the picture comes from the
    // properties.
    status.getProperties().set("fixedMotionStatus", true);
    status.getProperties().set("motionShape", "SINE");
    status.getProperties().set("motionClock", "1/4");
    status.getProperties().set("motionDegrees", "270");
    const auto fixed = draw(status);
    // One differing pixel is enough; the test asks that the fixed display looks different, not how
    // it looks.
    bool differs = false;
    for (int x = 0; x < 320 && !differs; ++x)
        for (int y = 0; y < 18 && !differs; ++y)
            differs = fixed.getPixelAt(x, y) != expected.getPixelAt(x, y);
    EXPECT_TRUE(differs);
}
