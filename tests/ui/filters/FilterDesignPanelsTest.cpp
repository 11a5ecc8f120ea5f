// The vowel and comb design pop-overs on a real processor: their reviewed
// pictures (filters 1 and 3), the switch to the design circuit while a design
// dial is dragged or a delay response is chosen, and the comb's coloured-mode
// follow-up that only damping and dispersion make.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/filters/FilterDesignPanels.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::leftButton;
using tembra::test::mouseEvent;
using tembra::test::editor::findById;

namespace
{
// Each test creates one pop-over for a zero-based filter index and works its controls with
// synthetic mouse events or menu picks. It then reads the stored parameters to see which design
// switches the gesture changed. The panels are local to the tests, so each test detaches the
// look-and-feel itself before they are destroyed.
class FilterDesignPanels : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        lookAndFeel.setSkin(Tembra3SkinId::spectral);
    }

    template <typename Panel>
    std::unique_ptr<Panel> make(int filterIndex)
    {
        // No bounds are set here: the panels choose their own size, which the picture test checks.
        auto panel = std::make_unique<Panel>(*processor, filterIndex);
        panel->setLookAndFeel(&lookAndFeel);
        return panel;
    }

    static juce::Slider& knobOf(juce::Component& panel, const juce::String& id)
    {
        auto* dial = dynamic_cast<Tembra3Dial*>(findById(panel, id));
        EXPECT_NE(dial, nullptr) << id;
        return dial->knob;
    }

    // Presses the knob in its middle, drags upwards by `pixels` and, after
    // calling `midway` still holding the button, releases.
    template <typename Midway>
    static void dragUp(juce::Slider& knob, float pixels, Midway midway)
    {
        knob.setPopupDisplayEnabled(false, false, nullptr); // a value bubble needs a display
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        // The press position is passed along with every event of the gesture, so the slider can
        // measure the drag from where it began.
        knob.mouseDown(mouseEvent(knob, centre, leftButton, centre));
        // The whole distance arrives in a single drag event. With 0 pixels the knob sees a press,
        // a drag and a release without any movement.
        knob.mouseDrag(mouseEvent(knob, centre.translated(0.0f, -pixels), leftButton, centre));
        // Runs after the value has moved but before the release, the only moment that can tell a
        // mid-drag write from one made on mouse up.
        midway();
        knob.mouseUp(mouseEvent(knob, centre.translated(0.0f, -pixels), juce::ModifierKeys(), centre));
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(FilterDesignPanels, MatchTheirReviewedPictures)
{
    ASSERT_TRUE(fonts.loaded());
    auto vowel = make<Tembra3SpectrumVowelPanel>(0);
    EXPECT_EQ(vowel->getComponentID(), "filter.spectrum.design");
    EXPECT_EQ(vowel->getBounds(), juce::Rectangle<int>(0, 0, 580, 202));
    lf::expectMatchesGolden(lf::paintOver(*vowel, lookAndFeel.getPalette().panel), "filter_vowel_design_1", 40);

    // Index 2 is filter 3, matching the golden's name and the "filter3" ids used further down.
    auto comb = make<Tembra3SpectrumCombPanel>(2);
    EXPECT_EQ(comb->getComponentID(), "filter.comb.design");
    EXPECT_EQ(comb->getBounds(), juce::Rectangle<int>(0, 0, 620, 264));
    lf::expectMatchesGolden(lf::paintOver(*comb, lookAndFeel.getPalette().panel), "filter_comb_design_3", 40);
    comb->setLookAndFeel(nullptr);
    vowel->setLookAndFeel(nullptr);
}

TEST_F(FilterDesignPanels, DraggingADesignDialSwitchesToTheDesignCircuitMidDrag)
{
    auto panel = make<Tembra3SpectrumVowelPanel>(0);
    auto& shift = knobOf(*panel, "filter.spectrum.control2");
    ASSERT_EQ(plain("filter1SpectrumP1V54"), 0.0f);

    dragUp(shift, 0.0f, [] {});
    EXPECT_EQ(plain("filter1SpectrumP1V54"), 0.0f) << "a drag that never moves writes nothing";

    // -1 is neither the off nor the on value of the switch, so the check also fails if the
    // callback never runs.
    float midDrag = -1.0f;
    dragUp(shift, 40.0f, [&] { midDrag = plain("filter1SpectrumP1V54"); });
    EXPECT_EQ(midDrag, 1.0f);
    // The panel was made for filter 1, so the matching switch of filter 2 must not move.
    EXPECT_EQ(plain("filter2SpectrumP1V54"), 0.0f);
    panel->setLookAndFeel(nullptr);
}

TEST_F(FilterDesignPanels, CombModeAndColouringDials)
{
    auto panel = make<Tembra3SpectrumCombPanel>(2);
    auto* mode = dynamic_cast<juce::ComboBox*>(findById(*panel, "filter.comb.mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getNumItems(), 5);

    mode->setSelectedId(4, juce::sendNotificationSync); // "Band 6"
    // The stored mode is the menu id minus one, so id 4 stores 3. Picking a mode also switches the
    // comb design on.
    EXPECT_EQ(plain("filter3CombP2V56"), 3.0f);
    EXPECT_EQ(plain("filter3CombP1V56"), 1.0f);

    // The design switch is turned off again so that the next drag has to turn it on by itself.
    setPlain("filter3CombP1V56", 0.0f);
    setPlain("filter3CombP2V56", 1.0f); // "Feedforward"
    dragUp(knobOf(*panel, "filter.comb.control1"), 40.0f, [] {}); // PITCH
    // PITCH switches the design on but leaves the mode alone, unlike the dispersion dial below.
    EXPECT_EQ(plain("filter3CombP2V56"), 1.0f);
    EXPECT_EQ(plain("filter3CombP1V56"), 1.0f);

    dragUp(knobOf(*panel, "filter.comb.control4"), 40.0f, [] {}); // DISPERSION
    // The mode was still 1, which the dispersion drag changes to 2.
    EXPECT_EQ(plain("filter3CombP2V56"), 2.0f);

    setPlain("filter3CombP2V56", 4.0f); // "High 6" stays
    dragUp(knobOf(*panel, "filter.comb.control3"), 40.0f, [] {}); // DAMPING
    // Mode 4 is kept, so the follow-up must not overwrite a mode of this kind when damping moves.
    EXPECT_EQ(plain("filter3CombP2V56"), 4.0f);
    panel->setLookAndFeel(nullptr);
}
