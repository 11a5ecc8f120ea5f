// The extra envelopes panel on a real processor: card layout, the enabled
// states from the mode and loop switches, the AUDIO FOLLOW layout, telemetry
// frames turned into the editor's playback cursor (and refused when they are
// unusable), the panel timer that works only while showing, and the stage
// strip's lit cell.
#include "tests/support/HeadlessWindow.h"
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/Tembra3EnvelopeActivity.h"

#include <limits>

namespace lf = tembra::test::lookandfeel;
using Card = ExtraEnvelopePanel::Card;

namespace
{
// Holds at most one card at a time. makeCard returns a reference into this fixture, so it stays
// valid until the next makeCard call or TearDown.
class ExtraEnvelopes : public tembra::test::ProcessorControlTest
{
protected:
    // The index counts from zero while component and parameter names count from one: makeCard(4)
    // gives "mod.env.card5" and "env5Sustain". The default size of 400 x 380 is the one the pixel
    // checks below are worked out for.
    Card& makeCard(int index, int width = 400, int height = 380)
    {
        card = std::make_unique<Card>(*processor, index);
        card->setSize(width, height);
        return *card;
    }
    // The card was built on the fixture's processor, so it is destroyed here and not left to the
    // fixture's destructor. Clearing the look and feel first does nothing if none was set.
    void TearDown() override
    {
        if (card != nullptr)
            card->setLookAndFeel(nullptr);
        card.reset();
    }

    // Fills one envelope entry and leaves the other entries at their defaults. The index has to
    // match the card under test; the default of 4 belongs to makeCard(4).
    static tembra::VisualTelemetry frame(int voices, int stage, float level, float progress, int index = 4)
    {
        tembra::VisualTelemetry t;
        t.activeVoiceCount = voices;
        // The entry takes level, progress, stage, an order that differs from this helper's
        // parameters.
        t.envelopes[static_cast<size_t>(index)] = { level, progress, stage };
        return t;
    }

    std::unique_ptr<Card> card;
};
} // namespace

TEST_F(ExtraEnvelopes, ACardOfWidth400PlacesItsDialsOn62PixelPitch)
{
    auto& c = makeCard(4);
    EXPECT_EQ(c.getComponentID(), "mod.env.card5");
    EXPECT_EQ(c.getEditor().getComponentID(), "mod.env.graph5");
    EXPECT_EQ(c.getEditor().getBounds(), juce::Rectangle<int>(14, 44, 372, 132));
    // Margins of 14 on both sides leave 400 - 28 = 372 pixels, and six columns of 62 fill that
    // exactly: the last dial runs from 324 to 386.
    const int expectedX[] = { 14, 76, 138, 200, 262, 324 };
    for (int k = 0; k < 6; ++k)
    {
        // Dials 0 to 5 form the upper row and 6 to 11 the lower one. The upper row ends at 180 +
        // 80 = 260, so a gap of 4 remains before 264.
        EXPECT_EQ(c.dial(k).getBounds(), juce::Rectangle<int>(expectedX[k], 180, 62, 80)) << k;
        EXPECT_EQ(c.dial(6 + k).getBounds(), juce::Rectangle<int>(expectedX[k], 264, 62, 80)) << k;
    }
    EXPECT_EQ(c.dial(tembra::ui::sustainDial).getParameter()->getParameterID(), "env5Sustain");
    EXPECT_EQ(c.dial(tembra::ui::baseLevelDial).getCaption(), "BASE LEVEL");
    EXPECT_EQ(c.dial(tembra::ui::attackDial).maximumKnobSize, 42);
    EXPECT_EQ(c.followerDial(0).maximumKnobSize, 48);
    // The header controls line up with the same right margin: 158 + 142 = 300, a gap of 10, then
    // 310 + 76 = 386.
    EXPECT_EQ(c.getModeBox().getBounds(), juce::Rectangle<int>(158, 7, 142, 22));
    EXPECT_EQ(c.getLoopButton().getBounds(), juce::Rectangle<int>(310, 7, 76, 22));
    EXPECT_EQ(c.getRetriggerBox().getBounds(), juce::Rectangle<int>(110, 351, 276, 22));
    EXPECT_EQ(c.getRetriggerBox().getComponentID(), "mod.env.retrigger5");
    EXPECT_EQ(c.getAudioInputBox().getNumItems(), 9);
    EXPECT_EQ(c.getAudioInputBox().getItemText(8), "Source mix");
}

TEST_F(ExtraEnvelopes, ADModeDisablesSustainReleaseAndReleaseCurveAndLoopEnablesLoopSpeed)
{
    auto& c = makeCard(5);
    setPlain("env6ADMode", 1.0f);
    // Changing the parameter does not grey out the dials by itself; update reads the switches
    // again. An empty frame is enough, because the enabled states do not depend on telemetry.
    c.update({});
    // Unused dials are greyed but stay visible, so the card keeps its layout when the mode
    // changes.
    for (int k : { tembra::ui::sustainDial, tembra::ui::releaseDial, tembra::ui::releaseCurveDial })
    {
        EXPECT_FALSE(c.dial(k).isEnabled()) << k;
        EXPECT_TRUE(c.dial(k).isVisible()) << k;
    }
    EXPECT_TRUE(c.dial(tembra::ui::decayDial).isEnabled());
    // Loop is still off here, so AD mode alone must not enable the loop speed.
    EXPECT_FALSE(c.dial(tembra::ui::loopSpeedDial).isEnabled());
    // The graph follows the dials: a disabled sustain also makes its drag handle inactive.
    EXPECT_FALSE(c.getEditor().active(Tembra3EnvelopeEditor::sustainHandle));

    setPlain("env6ADMode", 0.0f);
    setPlain("env6Loop", 1.0f);
    c.update({});
    EXPECT_TRUE(c.dial(tembra::ui::sustainDial).isEnabled());
    EXPECT_TRUE(c.dial(tembra::ui::loopSpeedDial).isEnabled());
}

TEST_F(ExtraEnvelopes, AudioFollowSwapsToTheFollowerLayout)
{
    auto& c = makeCard(6);
    setPlain("env7AudioFollowModeV219", 1.0f);
    // Index 6 puts the values into envelope 7's own entry. With the default index this card would
    // find a neutral entry and the level check of 0.4 below would fail.
    c.update(frame(1, 4, 0.4f, 0.0f, 6));
    EXPECT_TRUE(c.isAudioFollowShown());
    EXPECT_FALSE(c.getEditor().isVisible());
    EXPECT_FALSE(c.getModeBox().isVisible());
    EXPECT_FALSE(c.getRetriggerBox().isVisible());
    EXPECT_FALSE(c.getLoopButton().isVisible());
    for (int k : { tembra::ui::delayDial, tembra::ui::releaseDial, tembra::ui::attackCurveDial, tembra::ui::releaseCurveDial, tembra::ui::loopSpeedDial })
        EXPECT_FALSE(c.dial(k).isVisible()) << k;
    EXPECT_TRUE(c.getAudioInputBox().isVisible());
    EXPECT_TRUE(c.getAudioFollowButton().isVisible());
    const int d = 62;
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(c.followerDial(k).isVisible());
        // The follower dials replace the upper row in the same 62 pixel columns, but are 90 high
        // instead of 80.
        EXPECT_EQ(c.followerDial(k).getBounds(), juce::Rectangle<int>(14 + k * d, 180, d, 90));
    }
    // Base level and velocity amount are shared by both layouts. Here they move up behind the four
    // follower dials, to x = 14 + 248 = 262 and 14 + 310 = 324.
    EXPECT_EQ(c.dial(tembra::ui::baseLevelDial).getBounds(), juce::Rectangle<int>(14 + 4 * d, 180, d, 90));
    EXPECT_EQ(c.dial(tembra::ui::velocityAmountDial).getBounds(), juce::Rectangle<int>(14 + 5 * d, 180, d, 90));
    EXPECT_TRUE(c.dial(tembra::ui::baseLevelDial).isVisible());
    EXPECT_FLOAT_EQ(c.getLiveLevel(), 0.4f);
    EXPECT_EQ(c.followerDial(1).getParameter()->getParameterID(), "env7AudioFollowAttackV219");

    setPlain("env7AudioFollowModeV219", 0.0f);
    c.update({});
    EXPECT_FALSE(c.isAudioFollowShown());
    EXPECT_TRUE(c.getEditor().isVisible());
    EXPECT_FALSE(c.getAudioInputBox().isVisible());
    // Back in the envelope layout the dial has to return to the lower row, fourth column (x =
    // 200), with its height of 80. A layout that only toggled visibility would leave it at the
    // follower position.
    EXPECT_EQ(c.dial(tembra::ui::baseLevelDial).getBounds(), juce::Rectangle<int>(14 + 3 * d, 264, d, 80));
}

TEST_F(ExtraEnvelopes, OnlyUsableFramesLightThePlaybackCursor)
{
    auto& c = makeCard(4);
    auto& e = c.getEditor();
    // A finite level above the range is limited to 1 and the frame is still used; progress and
    // stage pass through unchanged.
    c.update(frame(2, 3, 1.7f, 0.25f));
    EXPECT_TRUE(e.isLive());
    EXPECT_FLOAT_EQ(e.getLiveLevel(), 1.0f) << "clamped";
    EXPECT_FLOAT_EQ(e.getLiveProgress(), 0.25f);
    EXPECT_EQ(e.getLiveStage(), 3);

    // NaN makes every ordered comparison false, so range checks alone can let it through. That is
    // why non-finite values get cases of their own.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        tembra::VisualTelemetry t;
    };
    // Apart from the neutral frame, each case spoils one value of an otherwise usable frame, so a
    // failure points at one condition. Stage 7 is one past 6, the delay stage in the strip test
    // below.
    const Case refused[] = { { "no voice", frame(0, 3, 0.5f, 0.5f) },     { "idle", frame(1, 0, 0.5f, 0.5f) },
                             { "stage 7", frame(1, 7, 0.5f, 0.5f) },      { "NaN level", frame(1, 3, nan, 0.5f) },
                             { "infinite progress", frame(1, 3, 0.5f, inf) }, { "neutral", tembra::VisualTelemetry {} } };
    for (const auto& r : refused)
    {
        // A good frame goes in first, so the refused one must actively clear the cursor. Without
        // it, an editor that merely ignored bad frames would pass while still showing an old
        // position.
        c.update(frame(1, 2, 0.5f, 0.5f));
        ASSERT_TRUE(e.isLive());
        c.update(r.t);
        EXPECT_FALSE(e.isLive()) << r.what;
        EXPECT_FLOAT_EQ(e.getLiveLevel(), 0.0f) << r.what;
        EXPECT_FLOAT_EQ(e.getLiveProgress(), 0.0f) << r.what;
    }
}

TEST_F(ExtraEnvelopes, ThePanelTicksAt20HzAndOnlyWhileShowing)
{
    ExtraEnvelopePanel panel(*processor);
    // The cards form a two by two grid: (1560 - 20) / 2 = 770 wide and (786 - 14) / 2 = 386 high,
    // which puts the last card at x = 770 + 20 and y = 386 + 14.
    panel.setSize(1560, 786);
    EXPECT_EQ(panel.getComponentID(), "mod.env.extraPage");
    EXPECT_EQ(panel.card(0).getBounds(), juce::Rectangle<int>(0, 0, 770, 386));
    EXPECT_EQ(panel.card(3).getBounds(), juce::Rectangle<int>(790, 400, 770, 386));
    EXPECT_EQ(panel.card(3).getEnvelopeIndex(), 7);
    EXPECT_EQ(panel.tickIntervalMs(), 0) << "a panel on no visible page does not tick";

    // Not showing: a tick copies nothing and leaves the cards as they are.
    setPlain("env5ADMode", 1.0f);
    // AD mode is now on, so a tick that did reach the card would disable its sustain dial.
    panel.tick();
    EXPECT_TRUE(panel.card(0).dial(tembra::ui::sustainDial).isEnabled());

    // JUCE counts a component as showing only when its whole chain of parents is visible too, so
    // the panel needs a shown window and not just its own visible flag.
    tembra::test::HeadlessWindow window { 1600, 900 };
    window.addAndMakeVisible(panel);
    window.show();
    EXPECT_EQ(panel.tickIntervalMs(), 50) << "20 Hz while it shows";
    // Lights the cursor by hand so that the following tick has something to clear.
    panel.card(0).getEditor().setLive(0.5f, 0.5f, 1, true);
    panel.tick();
    EXPECT_FALSE(panel.card(0).dial(tembra::ui::sustainDial).isEnabled());
    EXPECT_FALSE(panel.card(0).getEditor().isLive()) << "telemetry off gives the neutral frame";

    // The AUDIO FOLLOW switch changes the layout at once, without a tick.
    setPlain("env6AudioFollowModeV219", 1.0f);
    EXPECT_TRUE(panel.card(1).isAudioFollowShown());
    // Visibility changes alone stop and restart the timer; nothing calls tick in between.
    panel.setVisible(false);
    EXPECT_EQ(panel.tickIntervalMs(), 0) << "hidden, it stops";
    panel.setVisible(true);
    EXPECT_EQ(panel.tickIntervalMs(), 50);
    window.removeChildComponent(&panel);
    window.hide();

    // Hiding the editor clears its live flag.
    auto& e = panel.card(2).getEditor();
    // No update follows, so the flag can only be cleared by the change from visible to hidden.
    e.setLive(0.5f, 0.5f, 1, true);
    e.setVisible(false);
    EXPECT_FALSE(e.isLive());
}

TEST_F(ExtraEnvelopes, TheLiveStageCellFillsWithItsProgress)
{
    lf::PinnedFontScope fonts;
    // Declared before the strip and therefore destroyed after it, because the strip points to it
    // while painting.
    Tembra3LookAndFeel look;
    Tembra3EnvelopeActivity strip;
    strip.setLookAndFeel(&look);
    strip.setSize(600, 14);
    // Both start as true, so a false afterwards is the strip's own answer. Clicks pass through it
    // to whatever lies beneath.
    bool clicks = true, childClicks = true;
    strip.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    // The colour is resolved through the look and feel, so it has to be read before that is
    // detached.
    const auto thumb = strip.findColour(juce::Slider::thumbColourId, true);

    const auto image = [&] { return lf::paintOver(strip, juce::Colours::black); };
    // The untouched strip serves as the reference picture; it shows that the coloured pixel below
    // comes from the live state and not from the idle drawing.
    const auto dim = image();
    strip.live = true;
    strip.stage = 6; // delay: the first cell
    strip.progress = 0.5f;
    strip.level = 1.0f;
    const auto lit = image();
    strip.setLookAndFeel(nullptr);

    // The progress line along the bottom: under the first half of DELAY only.
    const int bottom = 13;
    // Row 13 is the last of the 14 rows. The samples bracket the fill: x = 20 is covered, x = 80
    // is still inside DELAY but past half progress, and x = 120 is already in ATTACK.
    EXPECT_EQ(lit.getPixelAt(20, bottom).getARGB(), thumb.getARGB());
    EXPECT_NE(lit.getPixelAt(80, bottom).getARGB(), thumb.getARGB());
    EXPECT_NE(dim.getPixelAt(20, bottom).getARGB(), thumb.getARGB());
    EXPECT_NE(lit.getPixelAt(120, bottom).getARGB(), thumb.getARGB()) << "ATTACK stays dark";
    lf::expectMatchesGolden(lit, "envelope_activity_delay_half");
}
