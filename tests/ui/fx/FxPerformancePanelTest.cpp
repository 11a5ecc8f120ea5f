// The FX page's performance panel through the real processor and editor:
// HOLD (momentary, latched, released on a slot change), the MIDI controller
// text, the circuit choice's writes, EQ grabs and drags, the PRESETS menu and
// its results, ".tbfx" files through scripted dialogs, and pictures of the
// panel's own views.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/foundation/ScriptedDialogs.h"
#include "ui/fx/FxMenus.h"
#include "ui/fx/FxPageShell.h"
#include "ui/fx/FxPerformancePanel.h"

#include <vector>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using tembra::ui::fx::FxPerformancePanel;

namespace
{
// A copy of the two fields the tests compare, independent of the menu's lifetime.
struct MenuItem
{
    int id;
    juce::String text;
};

// Separators are dropped so that sizes count real entries. With recursive set, nested entries are
// included and the entry that opens a submenu is listed as well, so recursive sizes are larger
// than the number of choices.
std::vector<MenuItem> items(const juce::PopupMenu& menu, bool recursive)
{
    std::vector<MenuItem> result;
    for (juce::PopupMenu::MenuItemIterator it(menu, recursive); it.next();)
        if (!it.getItem().isSeparator)
            result.push_back({ it.getItem().itemID, it.getItem().text });
    return result;
}

class FxPerformancePanelTest : public EditorFixture
{
protected:
    // The editor has to be open before shell() or panel() is called, as both dereference what it
    // creates.
    FxPerformancePanelTest() { open(); }

    tembra::ui::fx::FxPageShell& shell() { return *editor->getFxPageShell(); }
    FxPerformancePanel& panel() { return *shell().performancePanel(); }
    // Gives the actual value, not the normalised 0..1 one. An unknown id yields a null pointer
    // here, so a misspelt suffix crashes instead of failing an expectation.
    float raw(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    // Takes the value in the same units that raw() returns.
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }
    // Slots count from 0 but parameter ids count from 1: slot 0 with "Mix" gives "fxSlot1Mix".
    juce::String id(int slot, const char* suffix) { return "fxSlot" + juce::String(slot + 1) + suffix; }

    // Selects the new slot as well, because the panel works on the selected slot. After two calls
    // the second slot is the one shown.
    int add(int type, int variant = 0)
    {
        const int slot = processor->addFxEffect(type, variant);
        shell().selectFxSlot(slot);
        return slot;
    }

    // Builds a left-button event in the panel's own coordinates, to be handed straight to its
    // mouse handlers. The press position equals the current one in every event, so a drag built
    // here carries no trace of where the button went down; the grabbed band has to be remembered
    // by the panel.
    juce::MouseEvent mouse(juce::Point<float> at)
    {
        auto& target = panel();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
    }
};
} // namespace

TEST_F(FxPerformancePanelTest, MomentaryHoldIsReleasedBeforeAnotherSlotIsShown)
{
    // Both slots have the same type, so a hold carried over by mistake would show up in the second
    // slot's SpaceP7.
    const int first = add(14);
    const int second = add(14);
    // add() left the second slot selected, so the first one has to be chosen again before it can
    // be held.
    shell().selectFxSlot(first);
    ASSERT_EQ(panel().holdSuffix(), "SpaceP7");
    EXPECT_EQ(panel().hold.getButtonText(), "FREEZE");

    panel().hold.setState(juce::Button::buttonDown);
    EXPECT_EQ(raw(id(first, "SpaceP7")), 1.0f);
    // The button is still down here; the change of slot alone has to end the hold, with no release
    // event.
    shell().selectFxSlot(second);
    EXPECT_EQ(panel().getSlot(), second);
    EXPECT_EQ(raw(id(first, "SpaceP7")), 0.0f) << "the hold ends with the old slot";
    EXPECT_EQ(raw(id(second, "SpaceP7")), 0.0f);
}

TEST_F(FxPerformancePanelTest, LatchedHoldTogglesOnPressesAndIgnoresReleases)
{
    const int slot = add(14);
    // The synchronous notification makes the panel write HoldLatch before the next line reads it.
    panel().latch.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(raw(id(slot, "HoldLatch")), 1.0f);
    // Two full presses in order. The first press turns the hold on and its release leaves it on;
    // the second press turns it off and its release leaves it off.
    const std::pair<juce::Button::ButtonState, float> steps[] = {
        { juce::Button::buttonDown, 1.0f }, { juce::Button::buttonNormal, 1.0f },
        { juce::Button::buttonDown, 0.0f }, { juce::Button::buttonNormal, 0.0f } };
    for (const auto& [state, expected] : steps)
    {
        panel().hold.setState(state);
        EXPECT_EQ(raw(id(slot, "SpaceP7")), expected);
    }
}

TEST_F(FxPerformancePanelTest, MidiControllerTextFollowsTheStoredController)
{
    const int slot = add(14);
    // The stored value is the controller number plus one, with 0 kept for off: 1 is CC 0 and 128
    // is CC 127.
    const std::pair<float, const char*> cases[] = { { 0.0f, "MIDI: OFF" }, { 1.0f, "CC 0" }, { 128.0f, "CC 127" } };
    for (const auto& [stored, text] : cases)
    {
        set(id(slot, "HoldCc"), stored);
        // The button text is refreshed by the panel's timer, which is called by hand here so that
        // the test need not wait for it.
        panel().timerCallback();
        EXPECT_EQ(panel().midiCc.getButtonText(), text);
    }
    // Menu results sit one above the stored value, because 0 has to mean dismissed: 129 stores
    // 128, which is shown as CC 127, and 1 stores 0, which is off.
    panel().handleMidiCcResult(129); // "CC 127"
    EXPECT_EQ(raw(id(slot, "HoldCc")), 128.0f);
    panel().handleMidiCcResult(1); // "Off"
    EXPECT_EQ(raw(id(slot, "HoldCc")), 0.0f);
    panel().handleMidiCcResult(0); // dismissed
    EXPECT_EQ(raw(id(slot, "HoldCc")), 0.0f);
}

TEST_F(FxPerformancePanelTest, CircuitChoiceWritesTheTypesOwnFields)
{
    const int drive = add(34);
    EXPECT_EQ(panel().circuit.getNumItems(), 8);
    // getItemText() takes a zero-based index while setSelectedId() takes the item's id, so index 2
    // and id 3 are the same entry.
    EXPECT_EQ(panel().circuit.getItemText(2), "3 drive stages");
    panel().circuit.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(raw(id(drive, "OverdriveStagesV160")), 3.0f) << "item 3 writes 3 stages, not 2";

    // Adding the slot also selects it, so the circuit box now offers the choices of type 14
    // instead of those of type 34.
    const int space = add(14);
    // One choice writes several parameters together, and the tank switch has to be off for this
    // one. Choosing item 3 below sets that switch and its width law instead.
    panel().circuit.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(raw(id(space, "ShimmerWidthLawV224")), 1.0f);
    EXPECT_EQ(raw(id(space, "SpaceMode")), 6.0f);
    EXPECT_EQ(raw(id(space, "TankCircuitV42")), 0.0f);
    // circuitItem() and the hold button are checked after a timer tick, so they show what the
    // panel makes of the stored parameters.
    panel().timerCallback();
    EXPECT_EQ(panel().circuitItem(), 4);
    EXPECT_EQ(panel().hold.getButtonText(), "HOLD 150 ms");
    panel().circuit.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(raw(id(space, "TankCircuitV42")), 1.0f);
    EXPECT_EQ(raw(id(space, "TankWidthLawV202")), 1.0f);
    panel().timerCallback();
    EXPECT_FALSE(panel().hold.isVisible()) << "the tank has nothing to hold";
}

TEST_F(FxPerformancePanelTest, EqGrabsOnlyNearAvailableBandsAndDragsClamp)
{
    const int slot = add(26);
    auto& p = panel();
    // The search below needs a gap between the four handles, and a narrow panel could crowd them
    // too closely to leave one.
    ASSERT_GT(p.getWidth(), 900);
    // Bands count from 0, so this is the handle of band 2, whose frequency and gain are ParamEQP4
    // and ParamEQP5.
    const auto handle = p.bandPoint(1);

    // The origin stands for "nothing found yet": the loop stops at the first hit, and the
    // assertion after it fails if there was none.
    juce::Point<float> away;
    for (float x = 0.0f; x < static_cast<float>(p.getWidth()) && away.isOrigin(); x += 5.0f)
    {
        // The spot has to be clear of all four handles, not just the one under test, or a
        // neighbour would be grabbed. The limit of 35.5 keeps half a unit beyond the grab radius
        // of 35.
        bool clear = true;
        for (int b = 0; b < 4; ++b)
            clear = clear && p.bandPoint(b).getDistanceFrom({ x, handle.y }) > 35.5f;
        // Staying within 60 units of the handle makes this a near miss, which tests the radius
        // more closely than a point far away.
        if (clear && std::abs(x - handle.x) < 60.0f)
            away = { x, handle.y };
    }
    ASSERT_FALSE(away.isOrigin());
    p.mouseDown(mouse(away));
    EXPECT_EQ(p.getDragBand(), -1) << "farther than 35 units grabs nothing";
    p.mouseDown(mouse({ handle.x, 20.0f }));
    EXPECT_EQ(p.getDragBand(), -1) << "the control row is no picture";

    set(id(slot, "ParamEQMode"), 2.0f); // bypasses band 2 (index 1)
    // Another available band may lie within reach of the same point, so the check is only that
    // band index 1 was not taken, not that nothing was.
    p.mouseDown(mouse(handle));
    EXPECT_NE(p.getDragBand(), 1);
    // Ends whatever grab the last press may have started, so the next one begins from a clean
    // state.
    p.mouseUp(mouse(handle));

    set(id(slot, "ParamEQMode"), 0.0f);
    // Three units off the centre is well inside the radius. The assertion stops the test if the
    // grab failed, since the drags below would then move nothing.
    p.mouseDown(mouse(handle + juce::Point<float>(3.0f, 0.0f)));
    ASSERT_EQ(p.getDragBand(), 1);
    // The band's own gain parameter then limits the drag's +-24 dB.
    const auto* gain = processor->getParameterState().getParameter(id(slot, "ParamEQP5"));
    // Converting the normalised ends 0 and 1 gives the parameter's own limits in decibels. The
    // expected gain is whichever is tighter, these or the drag's 24 dB.
    const float top = gain->convertFrom0to1(1.0f), bottom = gain->convertFrom0to1(0.0f);
    // Far beyond the left and top edges, so both axes clamp: the frequency to 20 Hz and the gain
    // to its upper limit.
    p.mouseDrag(mouse({ -50.0f, -4000.0f }));
    EXPECT_NEAR(raw(id(slot, "ParamEQP4")), 20.0f, 0.01f);
    EXPECT_NEAR(raw(id(slot, "ParamEQP5")), std::min(top, 24.0f), 0.01f);
    p.mouseDrag(mouse({ 5000.0f, 9000.0f }));
    EXPECT_NEAR(raw(id(slot, "ParamEQP5")), std::max(bottom, -24.0f), 0.01f);
    p.mouseUp(mouse({ 0.0f, 0.0f }));
    EXPECT_EQ(p.getDragBand(), -1);
}

// eqDragTarget() is static and gets the panel's size as arguments, so the mapping is tested
// without an editor and with round numbers.
TEST(FxPerformancePanelEq, DragTargetClampsToTwentyHertzAndTwentyFourDecibels)
{
    struct Case
    {
        juce::Point<float> at;
        // Frequency is logarithmic across the width, 20 * 1000^(x / 1000) Hz here, so x = 500
        // gives about 632 Hz. Gain is 24 dB per 100 units above the centre, divided by divisor: y
        // = 85 is 50 units up and gives 12 dB. One unit up gives 0.24 dB, which a divisor of 0.01
        // raises to 24.
        float divisor, frequency, gain;
    };
    // A panel 1000 x 235: the picture spans y = 35..235, centre 135.
    const Case cases[] = {
        { { -20.0f, 135.0f }, 1.0f, 20.0f, 0.0f },
        { { 0.0f, 35.0f }, 1.0f, 20.0f, 24.0f },
        { { 1000.0f, 235.0f }, 1.0f, 20000.0f, -24.0f },
        { { 5000.0f, -900.0f }, 1.0f, 20000.0f, 24.0f },
        { { 500.0f, 85.0f }, 1.0f, 20.0f * std::sqrt(1000.0f), 12.0f },
        { { 500.0f, 134.0f }, 0.01f, 20.0f * std::sqrt(1000.0f), 24.0f },
    };
    for (const auto& c : cases)
    {
        const auto target = FxPerformancePanel::eqDragTarget(c.at, 1000, 235, c.divisor);
        // The frequency tolerance is relative because the values span three decades; at 632 Hz it
        // allows about 0.06 Hz.
        EXPECT_NEAR(target.x, c.frequency, c.frequency * 1.0e-4f) << c.at.toString();
        EXPECT_NEAR(target.y, c.gain, 1.0e-3f) << c.at.toString();
    }
}

TEST_F(FxPerformancePanelTest, FactoryPresetIdsLoadTheVariantWithItsVoicing)
{
    // The slot starts at variant 0, so reading mode 2 afterwards proves that the preset changed
    // it.
    const int slot = add(35);
    const auto plain = items(FxPerformancePanel::factoryPresets(35, 2), false);
    ASSERT_EQ(plain.size(), 2u);
    // Preset ids pack type and variant as base + 32 * type + variant. Base 1000 is the plain
    // preset and base 11000 its voicing: type 35, variant 2 gives 2122 and 12122.
    EXPECT_EQ(plain[0].id, 1000 + 32 * 35 + 2);
    EXPECT_EQ(plain[1].id, 11000 + 32 * 35 + 2);
    EXPECT_TRUE(plain[1].text.endsWith(" / Long Diffusion")) << plain[1].text;

    panel().handlePresetsResult(11000 + 32 * 35 + 2);
    EXPECT_EQ(processor->getFxSlotType(slot), 35);
    EXPECT_EQ(tembra::ui::selectedFxMode(processor->getParameterState(), slot, 35), 2);
}

TEST_F(FxPerformancePanelTest, PresetsMenuOfACoreSlotListsOnlyItsVariant)
{
    add(34, 3);
    const auto menu = panel().presetsMenu();
    std::vector<MenuItem> top;
    juce::PopupMenu first;
    // Only the first entry with a submenu is kept; top.empty() turns the later ones away. Its
    // submenu is copied out so that it can be listed on its own.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().subMenu != nullptr && top.empty())
        {
            top.push_back({ 0, it.getItem().text });
            first = *it.getItem().subMenu;
        }
    const auto presets = items(first, false);
    ASSERT_EQ(presets.size(), 2u);
    // The plain preset repeats the submenu's title and the voicing adds its name after a slash, so
    // both expected texts derive from that title.
    EXPECT_EQ(presets[0].text, top[0].text);
    EXPECT_EQ(presets[1].text, top[0].text + " / Narrow Sweep");

    std::vector<int> ids;
    for (const auto& item : items(menu, true))
        ids.push_back(item.id);
    // Only presence is checked, so further entries can be added without breaking this. Ids 1 to 4
    // are the file commands: save effect, load effect, save rack and load rack.
    for (int expected : { 20, 21, 22, 1, 2, 3, 4 })
        EXPECT_NE(std::find(ids.begin(), ids.end(), expected), ids.end()) << expected;
}

TEST_F(FxPerformancePanelTest, AddPresetMenuIsTheGroupedFactoryMenuAndAddsTheVoicing)
{
    // Compares the number of entries only, submenus included.
    EXPECT_EQ(items(shell().addMenu(true), true).size(), items(FxPerformancePanel::groupedFactoryPresets(), true).size());
    // The flag says that the result came from the preset form of the add menu, the one
    // addMenu(true) builds.
    shell().applyAddResult(true, 11000 + 32 * 35 + 2);
    // The rack was empty before, so a count of one shows that exactly one slot was added.
    ASSERT_EQ(processor->getActiveFxSlotCount(), 1);
    const int slot = processor->getActiveFxSlotAtIndex(0);
    EXPECT_EQ(processor->getFxSlotType(slot), 35);
    EXPECT_EQ(tembra::ui::selectedFxMode(processor->getParameterState(), slot, 35), 2);
}

TEST_F(FxPerformancePanelTest, EffectFilesRoundTripAndARackLoadRefusesThem)
{
    // TemporaryFile only supplies an unused path; the test makes a folder there, and removes it
    // with its contents at the end.
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("Warm.tbfx");
    std::vector<tembra::ui::dialogs::FileRequest> requests;
    std::vector<juce::String> alerts;
    // The script captures this by reference, so assigning it later changes the reply to the
    // requests that follow.
    juce::File answer = file;
    tembra::ui::dialogs::ScopedScript script({ [&](const tembra::ui::dialogs::FileRequest& r) {
                                                  requests.push_back(r);
                                                  return answer;
                                              },
                                              [&](const juce::String& title, const juce::String& text) {
                                                  alerts.push_back(title + ": " + text);
                                              } });
    const int slot = add(15);
    set(id(slot, "Mix"), 37.0f);
    panel().handlePresetsResult(1); // Save effect...
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].patterns, "*.tbfx");
    EXPECT_EQ(requests[0].initialFile.getFileName(), "Tembra3 Effect.tbfx");
    ASSERT_TRUE(alerts.empty());
    ASSERT_TRUE(file.existsAsFile());

    juce::MemoryBlock bytes;
    // Reads the bytes as they are on disk, so that a byte order mark and the exact line ends can
    // be checked.
    file.loadFileAsData(bytes);
    const auto text = bytes.toString();
    EXPECT_FALSE(text.startsWith("\xef\xbb\xbf"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    // Once every CR LF pair is removed, any LF or CR still present must have stood alone.
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1) << "every line ends in CR LF";
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\r'), -1);
    // The one file left has to be Warm.tbfx itself.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file is left";

    // The whole slot is captured as XML, so a refused load that changed even one captured value
    // would be noticed.
    const auto before = processor->captureFxPreset(slot, true).toXmlString();
    panel().handlePresetsResult(4); // Load rack...
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "FX preset: The preset could not be saved or loaded. Check the file and its format.");
    EXPECT_EQ(processor->captureFxPreset(slot, true).toXmlString(), before);

    set(id(slot, "Mix"), 80.0f);
    // Mix was moved to 80 first, so reading 37 again shows that the value came from the file. The
    // alert count stays at the one from the refused load.
    panel().handlePresetsResult(2); // Load effect...
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_NEAR(raw(id(slot, "Mix")), 37.0f, 0.01f);

    // With an empty answer, neither saving nor loading a rack may raise an alert: cancelling is
    // not an error.
    answer = juce::File(); // cancelled
    panel().handlePresetsResult(3);
    panel().handlePresetsResult(4);
    EXPECT_EQ(alerts.size(), 1u);
    folder.deleteRecursively();
}

TEST_F(FxPerformancePanelTest, RackFilesLoadOnlyAsRacks)
{
    juce::TemporaryFile holder(".tbfx");
    const auto file = holder.getFile();
    std::vector<juce::String> alerts;
    // The same file answers every request, so the save writes it and both loads read it.
    tembra::ui::dialogs::ScopedScript script({ [&](const tembra::ui::dialogs::FileRequest&) { return file; },
                                              [&](const juce::String&, const juce::String& text) { alerts.push_back(text); } });
    const int slot = add(28);
    panel().handlePresetsResult(3); // Save rack...
    ASSERT_TRUE(alerts.empty());
    // Emptying the rack lets the refused load be seen as a count of 0, and makes the later load
    // bring the slot back by itself.
    processor->clearFxSlotRack();
    panel().handlePresetsResult(2); // Load effect... with a rack
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(processor->getActiveFxSlotCount(), 0);
    // The same file is accepted by the rack command, so the earlier refusal was about the kind of
    // preset and not a damaged file.
    panel().handlePresetsResult(4);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(processor->getFxSlotType(slot), 28);
}

TEST_F(FxPerformancePanelTest, PicturesOfThePanelsOwnViews)
{
    // Declared first so that it stays in force until the last snapshot is compared; the goldens
    // contain text.
    lf::PinnedFontScope fonts;
    struct Case
    {
        const char* golden;
        int type, variant;
        // Parameter suffixes with actual values, applied after the slot is added; an empty list
        // leaves the slot as the effect was created.
        std::vector<std::pair<const char*, float>> values;
    };
    const Case cases[] = {
        { "fx_performance_eq", 26, 0, { { "ParamEQP2", 9.0f }, { "ParamEQP5", -12.0f }, { "ParamEQMode", 3.0f } } },
        { "fx_performance_reverb", 14, 0, {} },
        { "fx_performance_core", 36, 0, {} },
        { "fx_performance_bands", 27, 0, { { "BandsCircuitV43", 1.0f }, { "Mix", 100.0f } } },
        { "fx_performance_stereo_level", 17, 0, { { "MixerCircuitV45", 1.0f } } },
        { "fx_performance_response", 19, 0, {} },
    };
    for (const auto& c : cases)
    {
        // Each picture starts from an empty rack, so neither the slot number nor any value depends
        // on the cases before it.
        processor->clearFxSlotRack();
        const int slot = add(c.type, c.variant);
        for (const auto& [suffix, value] : c.values)
            set(id(slot, suffix), value);
        // Lets the panel take up the values just written before it is drawn.
        panel().timerCallback();
        // Adds the golden's name to any failure, since all the cases share one expectation.
        SCOPED_TRACE(c.golden);
        lf::expectMatchesGolden(panel().createComponentSnapshot(panel().getLocalBounds(), true, 1.0f), c.golden);
    }
}
