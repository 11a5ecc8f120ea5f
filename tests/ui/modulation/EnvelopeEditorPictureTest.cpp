// Pictures of the envelope editor and of an extra envelope card on a real
// processor, compared with reviewed golden PNGs: an AHDSR shape with curves
// and a playback cursor, AD mode, a bipolar (inverted) level, a narrow
// editor, and a card in its envelope and follower layouts.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"

namespace lf = tembra::test::lookandfeel;

namespace
{
// Fixture for the pictures. The components are locals of the test bodies, so they go before the
// look-and-feel held here.
class EnvelopePicture : public tembra::test::ProcessorControlTest
{
protected:
    template <typename C>
    juce::Image picture(C& component, int width, int height)
    {
        // Set before the size, so that layout as well as painting uses this look.
        component.setLookAndFeel(&lookAndFeel);
        component.setSize(width, height);
        auto image = lf::paintOver(component, lookAndFeel.getPalette().background);
        // Detached again because the component must not keep a pointer to the fixture's look after
        // the picture is taken.
        component.setLookAndFeel(nullptr);
        return image;
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(EnvelopePicture, EditorShapes)
{
    // Text drawn in another font would not match the golden images, so the test stops here if the
    // fonts are not loaded.
    ASSERT_TRUE(fonts.loaded());
    {
        setPlain("env2DelayMs", 40.0f);
        setPlain("env2AttackMs", 120.0f);
        setPlain("env2HoldMs", 60.0f);
        setPlain("env2DecayMs", 600.0f);
        setPlain("env2Sustain", 55.0f);
        setPlain("env2ReleaseMs", 1500.0f);
        setPlain("env2AttackCurve", 40.0f);
        setPlain("env2DecayCurve", -60.0f);
        // The index counts from zero while the parameter names count from one: index 1 shows env2.
        Tembra3EnvelopeEditor e(state(), processor->getUndoManager(), 1);
        e.setLive(0.8f, 0.5f, 3, true);
        lf::expectMatchesGolden(picture(e, 520, 170), "envelope_editor_ahdsr");
    }
    {
        setPlain("env5ADMode", 1.0f);
        setPlain("env5AttackMs", 30.0f);
        setPlain("env5DecayMs", 900.0f);
        setPlain("env5DecayCurve", 70.0f);
        setPlain("envelopeCurveLaw", 1.0f);
        Tembra3EnvelopeEditor e(state(), processor->getUndoManager(), 4);
        lf::expectMatchesGolden(picture(e, 520, 170), "envelope_editor_ad");
        // The law has no envelope prefix and the later blocks use the same processor, so it is put
        // back to 0 before they draw.
        setPlain("envelopeCurveLaw", 0.0f);
    }
    {
        // With velocity at 0 the amount is -50 / 100 = -0.5, which moves the baseline to the
        // middle of the plot.
        setPlain("env3LevelV47", -50.0f);
        setPlain("env3Velocity", 0.0f);
        setPlain("env3Sustain", 40.0f);
        Tembra3EnvelopeEditor e(state(), processor->getUndoManager(), 2);
        lf::expectMatchesGolden(picture(e, 520, 170), "envelope_editor_bipolar");
    }
    {
        // Index 0 is the amplitude envelope, whose parameters no block above has touched.
        Tembra3EnvelopeEditor e(state(), processor->getUndoManager(), 0);
        lf::expectMatchesGolden(picture(e, 300, 132), "envelope_editor_narrow");
    }
}

TEST_F(EnvelopePicture, CardInBothLayouts)
{
    ASSERT_TRUE(fonts.loaded());
    ExtraEnvelopePanel::Card card(*processor, 5);
    tembra::VisualTelemetry t;
    t.activeVoiceCount = 1;
    // Slot 5 matches the card's index, and so the env6 parameter set further down.
    t.envelopes[5] = { 0.6f, 0.4f, 2 };
    card.setSize(770, 386);
    card.update(t);
    lf::expectMatchesGolden(picture(card, 770, 386), "extra_envelope_card");

    // The same card is used again, so this picture also covers a change of layout after the first
    // painting.
    setPlain("env6AudioFollowModeV219", 1.0f);
    t.envelopes[5].level = 1.7f; // fills the whole meter
    card.update(t);
    lf::expectMatchesGolden(picture(card, 770, 386), "extra_envelope_card_follower");
}
