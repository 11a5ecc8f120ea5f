// The LFO designer on a real processor: rate contour laws and sync
// positions, the rate mode change in free and synced LFOs, what its timer
// enables, the wave box's curve and texts, one undo step per action, and the
// reviewed pictures of LFO 1 and LFO 5.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/modulation/LfoRateContour.h"
#include "ui/modulation/LfoDesignerPanel.h"

#include <cmath>

namespace lf = tembra::test::lookandfeel;
namespace contour = tembra::ui::lfo;
using tembra::test::editor::findById;

namespace
{
// The look and feel belongs to the fixture and outlives the panels. Tests detach it from a panel
// before that panel is destroyed.
class SpectrumLfoPanel : public tembra::test::ProcessorControlTest
{
protected:
    // lfoIndex counts from zero while the parameters count from one, so make(0) works on
    // "lfo1...". The caller owns the panel.
    std::unique_ptr<Tembra3SpectrumLfoPanel> make(int lfoIndex)
    {
        auto panel = std::make_unique<Tembra3SpectrumLfoPanel>(*processor, lfoIndex);
        panel->setLookAndFeel(&lookAndFeel);
        return panel;
    }
    // Looks a control up by component ID and casts it; an ID that exists with a different type is
    // reported too. The reference belongs to the panel and ends with it.
    template <typename T>
    static T& child(juce::Component& panel, const juce::String& id)
    {
        auto* c = dynamic_cast<T*>(findById(panel, id));
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace

TEST(LfoRateContour, LawsAndTheirInversesMeetAtTheStatedPoints)
{
    // The vector law is 100 x position^4 Hz: 0.5^4 = 0.0625 gives 6.25 Hz, and the inverse takes
    // the fourth root.
    EXPECT_DOUBLE_EQ(contour::vectorPosition(6.25), 0.5);
    EXPECT_DOUBLE_EQ(contour::vectorRateHz(0.5), 6.25);
    EXPECT_NEAR(contour::vectorPosition(1.0), std::pow(0.01, 0.25), 1.0e-12);
    // The zaded law is exponential between 0.01 and 200 Hz. For 1 Hz, 0.99 / 199.99 x (e^8 - 1) is
    // about 14.75, and ln(15.75) / 8 is about 0.345.
    EXPECT_NEAR(contour::zadedPosition(1.0), std::log(1.0 + 0.99 * std::expm1(8.0) / 199.99) / 8.0, 1.0e-12);
    EXPECT_NEAR(contour::zadedPosition(1.0), 0.345, 0.001);
    EXPECT_DOUBLE_EQ(contour::zadedPosition(200.0), 1.0);
    // Rates outside the range stick to the nearer end, and NaN counts as the lowest position, so a
    // position never leaves 0 to 1.
    EXPECT_DOUBLE_EQ(contour::zadedPosition(1000.0), 1.0);
    EXPECT_DOUBLE_EQ(contour::zadedPosition(0.005), 0.0);
    EXPECT_DOUBLE_EQ(contour::zadedPosition(std::nan("")), 0.0);
    // A fractional power of a negative number is NaN, so negative rates have to be caught before
    // the root is taken.
    EXPECT_DOUBLE_EQ(contour::vectorPosition(-3.0), 0.0);
    // The ends 0 and 1 are included, because that is where clamping could break the round trip.
    for (const double b : { 0.0, 0.2, 0.61, 1.0 })
    {
        EXPECT_NEAR(contour::zadedPosition(contour::zadedRateHz(b)), b, 1.0e-9) << b;
        EXPECT_NEAR(contour::vectorPosition(contour::vectorRateHz(b)), b, 1.0e-9) << b;
    }
}

TEST(LfoRateContour, SyncPositionsPickTheNearestLengthLowerOnATie)
{
    EXPECT_DOUBLE_EQ(contour::syncDivisionBeats(12), 1.0);  // 1/4
    EXPECT_DOUBLE_EQ(contour::syncDivisionBeats(13), 1.5);  // 1/4 D
    // The triplet of a 64 beat length: two thirds of it, about 42.67 beats.
    EXPECT_NEAR(contour::syncDivisionBeats(40), 64.0 * 2.0 / 3.0, 1.0e-5);
    // A position is the index within the grid divided by the grid's last index. Long lengths come
    // first: on grid 1 one beat is at 5/8, while four beats are at 3/8 in the synced LFO test
    // below.
    EXPECT_DOUBLE_EQ(contour::nearestSyncPosition(1.0, 1), 5.0 / 8.0);
    EXPECT_DOUBLE_EQ(contour::nearestSyncPosition(1.0, 0), 16.0 / 26.0);
    EXPECT_DOUBLE_EQ(contour::nearestSyncPosition(24.0, 0), 2.0 / 26.0);
    // One beat is a third of a beat away from both neighbours, so only the tie rule decides.
    EXPECT_DOUBLE_EQ(contour::nearestSyncPosition(1.0, 2), 4.0 / 8.0) << "2/3 and 4/3 are equally near: the lower wins";
    EXPECT_DOUBLE_EQ(contour::nearestSyncPosition(-2.0, 1), 5.0 / 8.0) << "a bad length counts as one beat";
    // A length beyond the longest entry lands on the first position.
    EXPECT_DOUBLE_EQ(contour::nearestSyncPosition(1000.0, 3), 0.0);
}

TEST_F(SpectrumLfoPanel, RateModesInAFreeLfo)
{
    // These two settings make the current rate a plain 1 Hz, which the mode changes below must
    // carry over.
    setPlain("lfo1UseRateHz2", 1.0f);
    setPlain("lfo1RateHz2", 1.0f);
    auto panel = make(0);
    auto& mode = child<juce::ComboBox>(*panel, "lfo.spectrum.rateMode");
    auto& position = child<juce::Slider>(*panel, "lfo.spectrum.ratePosition");
    EXPECT_EQ(mode.getSelectedId(), 1);
    EXPECT_FALSE(position.isEnabled());

    mode.setSelectedId(2, juce::sendNotificationSync);
    // Position 0.316 plays 100 x 0.316^4 = 1 Hz, so entering the contour does not change the
    // speed.
    EXPECT_NEAR(plain("lfo1RateBaseV6"), std::pow(0.01, 0.25), 1.0e-5);
    EXPECT_EQ(plain("lfo1RateLawV199"), 0.0f);
    EXPECT_TRUE(position.isEnabled());

    // From a contour the current rate comes from the contour's own law.
    mode.setSelectedId(3, juce::sendNotificationSync);
    // The rate is read back through the vector law, 0.316 to 1 Hz, and then placed by the zaded
    // law at 0.345. Copying the position across would have changed the speed.
    EXPECT_NEAR(plain("lfo1RateBaseV6"), 0.345, 0.001);
    EXPECT_EQ(plain("lfo1RateLawV199"), 1.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Change LFO rate mode");

    mode.setSelectedId(1, juce::sendNotificationSync);
    // A base of -1 marks the contour as off; real positions lie between 0 and 1.
    EXPECT_EQ(plain("lfo1RateBaseV6"), -1.0f);
    EXPECT_EQ(plain("lfo1RateLawV199"), 1.0f) << "Normal rate leaves the law";
    // Calling the timer by hand brings the enabled states up to date without waiting for it to
    // fire.
    panel->timerCallback();
    EXPECT_FALSE(position.isEnabled());
    panel->setLookAndFeel(nullptr);
}

TEST_F(SpectrumLfoPanel, RateModesInASyncedLfo)
{
    setPlain("lfo6TempoSyncV7", 1.0f);
    setPlain("lfo6SyncDivisionV7", 12.0f); // 1/4
    setPlain("lfo6SyncGridV200", 1.0f);    // Straight
    auto panel = make(5);
    // Index 5 gets the short panel, like index 4 in the picture test, whereas index 0 gets the
    // tall one.
    EXPECT_EQ(panel->getHeight(), Tembra3SpectrumLfoPanel::shortHeight);
    auto& mode = child<juce::ComboBox>(*panel, "lfo.spectrum.rateMode");
    auto& grid = child<juce::ComboBox>(*panel, "lfo.spectrum.rateGrid");
    EXPECT_FALSE(grid.isEnabled());

    mode.setSelectedId(3, juce::sendNotificationSync);
    // Division 12 is one beat, and one beat on the straight grid is position 5/8.
    EXPECT_DOUBLE_EQ(plain("lfo6RateBaseV6"), 5.0 / 8.0);
    EXPECT_TRUE(grid.isEnabled());

    // An exact beat count wins over the division.
    setPlain("lfo6VectorSyncBeatsV88", 4.0f);
    mode.setSelectedId(3, juce::dontSendNotification);
    // Mode 3 is already selected, so choosing it again would send no change message; the handler
    // is called directly instead.
    panel->rateModeChanged(3);
    // Four beats are two halvings away from one beat, so the position is two places lower than
    // 5/8.
    EXPECT_DOUBLE_EQ(plain("lfo6RateBaseV6"), 3.0 / 8.0);

    // The Vector contour keeps a position it already has, else takes the middle.
    mode.setSelectedId(2, juce::sendNotificationSync);
    // Only the law changes here, the position stays; in the free LFO the same step recomputes it
    // from the rate in Hz.
    EXPECT_DOUBLE_EQ(plain("lfo6RateBaseV6"), 3.0 / 8.0);
    setPlain("lfo6RateBaseV6", -1.0f);
    panel->rateModeChanged(2);
    EXPECT_DOUBLE_EQ(plain("lfo6RateBaseV6"), 0.5);
    EXPECT_EQ(plain("lfo6RateLawV199"), 0.0f);
    panel->setLookAndFeel(nullptr);
}

TEST_F(SpectrumLfoPanel, EveryDesignerActionIsAnUndoStepOfItsOwn)
{
    auto panel = make(2);
    auto& undo = processor->getUndoManager();
    // An edit elsewhere, left in an open transaction.
    undo.beginNewTransaction("Select filter circuit");
    setPlain("filterCutoffHz", 800.0f);
    (void) state().copyState();

    // copyState above pushes the cutoff edit into the transaction that is still open. If the
    // designer did not start its own, undoing the mode change would take the cutoff back too.
    panel->rateModeChanged(2);
    EXPECT_EQ(undo.getUndoDescription(), "Change LFO rate mode");
    undo.undo();
    EXPECT_EQ(plain("lfo3RateBaseV6"), -1.0f);
    EXPECT_EQ(plain("filterCutoffHz"), 800.0f) << "the earlier action keeps its own step";

    // A typed rate position is its own step.
    panel->rateModeChanged(3);
    auto& position = child<juce::Slider>(*panel, "lfo.spectrum.ratePosition");
    // A synchronous notification runs the slider's change handling before the next line, as a
    // typed value would.
    position.setValue(0.75, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(plain("lfo3RateBaseV6"), 0.75);
    EXPECT_EQ(undo.getUndoDescription(), "Set LFO rate position");
    undo.undo();
    EXPECT_NE(plain("lfo3RateBaseV6"), 0.75f);
    // Undo removes the new position only. The law from the earlier mode change is still 1, so that
    // change sits in a separate step.
    EXPECT_EQ(plain("lfo3RateLawV199"), 1.0f);
    panel->setLookAndFeel(nullptr);
}

TEST_F(SpectrumLfoPanel, TimerEnablesWhatTheSettingsUse)
{
    auto panel = make(0);
    auto& circuit = child<juce::ComboBox>(*panel, "lfo.spectrum.circuit");
    EXPECT_TRUE(circuit.isEnabled());
    setPlain("lfo1ZadedShapeV221", 1.5f);
    setPlain("lfo1ShiftBitsV215", 0.0f);
    // The circuit box changes only when the timer runs, whereas the text and curve below are
    // worked out from the parameters at each call.
    panel->timerCallback();
    EXPECT_FALSE(circuit.isEnabled());
    // Text and curve take turns in these checks: an empty text comes with 257 curve points, and a
    // sample and hold text with no curve.
    EXPECT_EQ(panel->waveBoxText(), "");
    EXPECT_EQ(panel->waveCurve().size(), 257u);

    setPlain("lfo1ZadedShapeV221", 3.0f);
    EXPECT_EQ(panel->waveBoxText(), "Seeded Sample & Hold: two values per cycle.");
    EXPECT_TRUE(panel->waveCurve().empty());
    setPlain("lfo1ShiftBitsV215", 8.0f);
    // The shape is still 3 here, so an active shift register takes precedence over the sample and
    // hold message.
    EXPECT_EQ(panel->waveBoxText(), "Shift register advances at the current rate.");
    setPlain("lfo1ShiftBitsV215", 0.0f);
    setPlain("lfo1ZadedShapeV221", -1.0f);
    // A shape of -1 means no morph is active, so the box shows how to switch it on.
    EXPECT_EQ(panel->waveBoxText(), "Edit SHAPE MORPH to activate Zaded morph.");
    panel->setLookAndFeel(nullptr);
}

TEST_F(SpectrumLfoPanel, TheWaveCurveFollowsMorphAndSymmetry)
{
    setPlain("lfo5ShapeCircuitV55", 1.0f);
    auto panel = make(4);
    // Morph 0, symmetry 0: one cycle of -cos from the bottom through the top.
    auto v = panel->waveCurve();
    // 257 points make 256 steps with both ends included, so index 64 is a quarter of the cycle and
    // 192 three quarters.
    ASSERT_EQ(v.size(), 257u);
    EXPECT_NEAR(v[0], 0.0f, 1.0e-6f);  // phase starts a quarter in: -cos(pi/2)
    EXPECT_NEAR(v[64], 1.0f, 1.0e-6f);
    EXPECT_NEAR(v[192], -1.0f, 1.0e-6f);
    // Morph 1: the triangle.
    setPlain("lfo5ShapeMorphV55", 1.0f);
    v = panel->waveCurve();
    // Halfway up the first rise a triangle reads 0.5, where the sine would read about 0.71, so
    // this sample tells the two shapes apart.
    EXPECT_NEAR(v[32], 0.5f, 1.0e-6f);
    panel->setLookAndFeel(nullptr);
}

TEST_F(SpectrumLfoPanel, MatchesItsReviewedPictures)
{
    ASSERT_TRUE(fonts.loaded());
    // Parameters are set before the panel is built, so its controls start from them and no timer
    // call is needed before painting.
    setPlain("lfo1ZadedShapeV221", 1.4f);
    setPlain("lfo1RateBaseV6", 0.4f);
    auto first = make(0);
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(0, 0, 540, 704));
    lf::expectMatchesGolden(lf::paintOver(*first, lookAndFeel.getPalette().background), "lfo_designer_1", 60);

    setPlain("lfo5ShapeCircuitV55", 1.0f);
    // Values between the pure shapes, plus a skew, make the picture depend on both settings.
    setPlain("lfo5ShapeMorphV55", 0.35f);
    setPlain("lfo5SkewV7", 30.0f);
    auto fifth = make(4);
    EXPECT_EQ(fifth->getBounds(), juce::Rectangle<int>(0, 0, 540, 594));
    lf::expectMatchesGolden(lf::paintOver(*fifth, lookAndFeel.getPalette().background), "lfo_designer_5", 60);
    fifth->setLookAndFeel(nullptr);
    first->setLookAndFeel(nullptr);
}

TEST_F(SpectrumLfoPanel, TypingSavedRestoresTheSavedWaveAndSmoothing)
{
    setPlain("lfo2ZadedShapeV221", 2.0f);
    setPlain("lfo2ZadedSmoothV221", 120.0f);
    auto panel = make(1);
    // Searches the panel's direct children by caption, since these dials are told apart here by
    // their text and not by an ID. The returned reference belongs to the panel.
    const auto dial = [&](const juce::String& caption) -> Tembra3Dial& {
        for (auto* c : panel->getChildren())
            if (auto* d = dynamic_cast<Tembra3Dial*>(c); d != nullptr && d->getCaption() == caption)
                return *d;
        // There is no dial to return, so throwing ends the test, and the message names the
        // caption.
        throw std::runtime_error("no dial " + caption.toStdString());
    };
    auto& wave = dial("ZADED WAVE");
    // Typing goes through the readout's synchronous change message. Lower case is accepted, while
    // the display uses the fixed spelling "Saved".
    wave.readout.setText("saved", juce::sendNotificationSync);
    // -1 stands for the saved setting in both dials, outside the values that a typed number
    // selects.
    EXPECT_EQ(plain("lfo2ZadedShapeV221"), -1.0f);
    EXPECT_EQ(wave.formattedValue(), "Saved");
    auto& smooth = dial("SMOOTH");
    smooth.readout.setText("Saved (slew)", juce::sendNotificationSync);
    EXPECT_EQ(plain("lfo2ZadedSmoothV221"), -1.0f);
    // A number typed after "Saved" must lead back to an ordinary value, so the special state is
    // not a dead end.
    smooth.readout.setText("40", juce::sendNotificationSync);
    EXPECT_NEAR(plain("lfo2ZadedSmoothV221"), 40.0f, 0.05f);
    panel->setLookAndFeel(nullptr);
}
