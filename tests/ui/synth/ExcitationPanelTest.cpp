// The EXCITERS pop-over on a real processor and editor: mode-dependent
// greying, typed and shown choice texts, the page grid, double-click reset,
// the on/off boxes and page switching.
#include "tests/ui/synth/InstrumentSetupTestKit.h"

#include "engine/oscillators/ExcitationControls.h"

using tembra::test::synth::InstrumentSetupFixture;

namespace
{
using Control = Tembra3ExcitationPanel::Control;
using enum Tembra3ExcitationPanel::Control;

// The order must match the columns of the enabled table in the first test, which pairs the two by
// index. toneQ is left out because it follows toneMode, not mode.
constexpr int modeDependent[] = { decay, fmIndex, modRatio, modDecay, pitchDrop, dropTime, noiseColour };

// The text box of a slider, as the user types into it.
juce::Label& textBox(juce::Slider& slider)
{
    // A JUCE Slider keeps its text box as a child Label without a public getter, so it is found by
    // type. The first Label among the direct children wins.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    // Throwing makes GoogleTest report a failed test, where a function returning a reference would
    // have nothing valid to return.
    throw std::runtime_error("slider without a text box");
}

void type(juce::Slider& slider, const juce::String& text)
{
    // The synchronous notification runs the slider's text handler before setText() returns, so a
    // test can read the parameter on its next line. A Label ignores text equal to what it already
    // holds, so the typed text has to differ from the shown one.
    textBox(slider).setText(text, juce::sendNotificationSync);
}
} // namespace

class ExcitationPanel : public InstrumentSetupFixture
{
protected:
    juce::String id(int exciter, int control)
    {
        // Control indexes start at 0 but the parameter numbers start at 1: control 0 of exciter 2
        // gives "excitation2P1V23". The on/off switches have their own IDs, such as
        // "excitation1EnabledV23".
        return "excitation" + juce::String(exciter) + "P" + juce::String(control + 1) + "V23";
    }
};

TEST_F(ExcitationPanel, ModeGreysTheControlsItDoesNotUse)
{
    auto& panel = makeExcitation();
    const struct
    {
        float mode;
        std::array<bool, 7> enabled; // DECAY, FM INDEX, MOD RATIO, MOD DECAY, PITCH DROP, DROP TIME, NOISE COLOUR
    } cases[] = {
        { 0.0f, { false, false, false, false, false, false, true } }, // Noise
        { 1.0f, { true, true, true, true, true, true, false } },      // FM Impact
        { 2.0f, { true, false, false, false, true, true, false } },   // Modal
        { 3.0f, { true, false, false, false, false, false, true } },  // Noise Hit
        { 4.0f, { false, true, true, false, false, false, false } },  // FM Tone
    };
    for (const auto& c : cases)
    {
        // Only exciter 2 changes mode, so exciter 1 can show afterwards that greying is decided
        // per exciter.
        setPlain(id(2, mode), c.mode);
        panel.refresh();
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(exciterKnob(panel, 2, modeDependent[i]).isEnabled(), c.enabled[i])
                << "mode " << c.mode << " control " << modeDependent[i];
        // These stay usable in each of the five modes. toneQ is missing here because its state
        // hangs on toneMode, which is checked separately below.
        for (int always : { mode, level, trim, coarse, fine, keyFollow, tone, toneMode, pan, route, levelRange })
            EXPECT_TRUE(exciterKnob(panel, 2, always).isEnabled()) << always;
    }
    // Exciter 1 keeps its own mode (Noise by default).
    EXPECT_FALSE(exciterKnob(panel, 1, decay).isEnabled());

    // Tone mode 0 greys toneQ and tone mode 3 frees it, while the exciter's own mode stays
    // untouched.
    setPlain(id(1, toneMode), 0.0f);
    panel.refresh();
    EXPECT_FALSE(exciterKnob(panel, 1, toneQ).isEnabled());
    setPlain(id(1, toneMode), 3.0f);
    panel.refresh();
    EXPECT_TRUE(exciterKnob(panel, 1, toneQ).isEnabled());
    // The on/off state disables nothing.
    setPlain("excitation1EnabledV23", 0.0f);
    panel.refresh();
    EXPECT_TRUE(exciterKnob(panel, 1, trim).isEnabled());
}

TEST_F(ExcitationPanel, ChoiceKnobsShowAndTakeNames)
{
    auto& panel = makeExcitation();
    auto& colour = exciterKnob(panel, 1, noiseColour);
    // Typed in lower case on purpose: names match regardless of case, the parameter gets the index
    // 16, and the shown text returns to the listed spelling "Metal".
    type(colour, "metal");
    EXPECT_EQ(plain(id(1, noiseColour)), 16.0f);
    EXPECT_EQ(colour.getTextFromValue(colour.getValue()), "Metal");
    // Digits are taken as the plain value itself, so "7" stores 7 without a name lookup failing.
    type(colour, "7");
    EXPECT_EQ(plain(id(1, noiseColour)), 7.0f);

    auto& routeKnob = exciterKnob(panel, 2, route);
    // getTextFromValue() formats a number without moving the slider. A value between steps still
    // gets a name (2.4 reads as 2), and values beyond either end get the name at that end instead
    // of an empty text.
    EXPECT_EQ(routeKnob.getTextFromValue(2.4), "Both");
    EXPECT_EQ(routeKnob.getTextFromValue(7.0), "Direct");
    EXPECT_EQ(routeKnob.getTextFromValue(-3.0), "Filter 1");
    EXPECT_EQ(exciterKnob(panel, 1, mode).getTextFromValue(4.0), "FM Tone");
    EXPECT_EQ(exciterKnob(panel, 1, toneMode).getTextFromValue(2.0), "High-pass");

    // Numbers carry the row's precision and unit.
    auto& trimKnob = exciterKnob(panel, 1, trim);
    EXPECT_EQ(trimKnob.getTextFromValue(-12.0), "-12 dB");
    EXPECT_EQ(exciterKnob(panel, 1, modRatio).getTextFromValue(0.05), "0.05");
    EXPECT_EQ(exciterKnob(panel, 1, modRatio).getTextValueSuffix(), "");
}

TEST_F(ExcitationPanel, PagesPlaceBothExcitersOnTheirGrid)
{
    auto& panel = makeExcitation();
    EXPECT_EQ(panel.getWidth(), 1040);
    EXPECT_EQ(panel.getHeight(), 510);
    EXPECT_EQ(static_cast<int>(panel.getProperties()["selectedPage"]), 0);
    EXPECT_TRUE(exciterKnob(panel, 1, trim).isVisible());
    EXPECT_FALSE(exciterKnob(panel, 1, coarse).isVisible());

    // Calling onClick directly runs the handler at once, whereas JUCE's triggerClick() only posts
    // a message. The button is numbered from 1 and the selectedPage property from 0, so page2
    // gives 1.
    get<juce::TextButton>(panel, "source.excitations.page2").onClick();
    EXPECT_EQ(static_cast<int>(panel.getProperties()["selectedPage"]), 1);
    const int upper[] = { coarse, fine, keyFollow }, lower[] = { fmIndex, modRatio, modDecay };
    // Columns are 149 wide with gaps of 10, hence steps of 159. Exciter 2 repeats exciter 1's
    // columns 510 further right: 28 + 510 = 538.
    const int x1[] = { 28, 187, 346 }, x2[] = { 538, 697, 856 };
    for (int col = 0; col < 3; ++col)
    {
        EXPECT_EQ(exciterKnob(panel, 1, upper[col]).getBounds(), juce::Rectangle<int>(x1[col], 200, 149, 94));
        EXPECT_EQ(exciterKnob(panel, 1, lower[col]).getBounds(), juce::Rectangle<int>(x1[col], 333, 149, 94));
        EXPECT_EQ(exciterKnob(panel, 2, upper[col]).getBounds(), juce::Rectangle<int>(x2[col], 200, 149, 94));
        EXPECT_TRUE(exciterKnob(panel, 2, lower[col]).isVisible());
    }
    EXPECT_FALSE(exciterKnob(panel, 1, trim).isVisible());
    // The on/off boxes belong to the panel, not to a page, so they stay visible after the switch.
    // They keep the same offset between exciters: 359 + 510 = 869.
    EXPECT_TRUE(get<juce::ComboBox>(panel, "excitation1.enabled").isVisible());
    EXPECT_EQ(get<juce::ComboBox>(panel, "excitation1.enabled").getBounds(), juce::Rectangle<int>(359, 120, 143, 27));
    EXPECT_EQ(get<juce::ComboBox>(panel, "excitation2.enabled").getBounds(), juce::Rectangle<int>(869, 120, 143, 27));
    EXPECT_EQ(get<juce::TextButton>(panel, "source.excitations.close").getBounds(),
              juce::Rectangle<int>(996, 20, 28, 27));

    // Every control sits on exactly one page.
    for (int i = 0; i < tembra::excitationControlCount; ++i)
        EXPECT_GE(Tembra3ExcitationPanel::pageOf(i), 0) << i;
}

TEST_F(ExcitationPanel, DoubleClickRestoresTheRowDefault)
{
    auto& panel = makeExcitation();
    auto& trimKnob = exciterKnob(panel, 1, trim);
    EXPECT_TRUE(trimKnob.isDoubleClickReturnEnabled());
    EXPECT_EQ(trimKnob.getDoubleClickReturnValue(), -12.0);
    // Moves the parameter off its default first, otherwise the reset would have nothing to change
    // and the last check would pass by itself.
    setPlain(id(1, trim), 3.0f);
    const auto centre = trimKnob.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A hand-built event with a click count of 2, handed straight to the slider, so the test needs
    // no real mouse.
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), centre,
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &trimKnob,
                                 &trimKnob, now, centre, now, 2, false);
    trimKnob.mouseDoubleClick(click);
    EXPECT_FLOAT_EQ(plain(id(1, trim)), -12.0f);
}

TEST_F(ExcitationPanel, EnabledBoxesFollowAndWriteTheSwitch)
{
    // Set before the panel is built, so the box has to pick up the stored state on its own and not
    // from a later change.
    setPlain("excitation2EnabledV23", 1.0f);
    auto& panel = makeExcitation();
    auto& box1 = get<juce::ComboBox>(panel, "excitation1.enabled");
    auto& box2 = get<juce::ComboBox>(panel, "excitation2.enabled");
    // ComboBox item IDs start at 1 because JUCE uses 0 for no selection. ID 1 is off and ID 2 is
    // on, so choosing 2 below writes 1.0.
    EXPECT_EQ(box1.getSelectedId(), 1);
    EXPECT_EQ(box2.getSelectedId(), 2);
    EXPECT_EQ(static_cast<int>(box2.getProperties()["accentRole"]), 1);
    choose(box1, 2);
    EXPECT_EQ(plain("excitation1EnabledV23"), 1.0f);
}
