// Reviewed pictures of both filter circuit pages, set up through the
// processor: Clean and Formant (filters 1 + 2), Feedback Drive and bypass
// (filters 3 + 4), and a stereo spread with its fold-out open.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/filters/Tembra3FilterCircuitPanel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::findById;

namespace
{
// The tests store a filter setup in the processor first and then call expectPicture(), which
// builds a new panel from it, paints it and compares the image with a golden picture. The font
// scope and the fixed skin keep text and colours repeatable, so a difference comes from the panel
// or its parameters.
class FilterCircuitPanelPictures : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, then the skin is fixed, because the golden pictures hold
        // its colours.
        ProcessorControlTest::SetUp();
        lookAndFeel.setSkin(Tembra3SkinId::spectral);
    }

    // `base` is the zero-based first filter of the page: 0 shows filters 1 and 2, and 2 shows
    // filters 3 and 4. `open` runs before the refresh, so the picture includes whatever it
    // unfolds.
    void expectPicture(int base, const char* golden, const std::function<void(Tembra3FilterCircuitPanel&)>& open = {})
    {
        Tembra3FilterCircuitPanel panel(*processor, base);
        panel.setLookAndFeel(&lookAndFeel);
        panel.setBounds(0, 0, 1120, 782);
        if (open)
            open(panel);
        panel.refresh();
        lf::expectMatchesGolden(lf::paintOver(panel, lookAndFeel.getPalette().panel), golden, 60);
        panel.setLookAndFeel(nullptr);
    }

    static void set(const juce::String& id, float value)
    {
        ASSERT_NE(state().getParameter(id), nullptr) << id;
        setPlain(id, value);
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(FilterCircuitPanelPictures, CleanAndFormant)
{
    // Substitute fonts would change the text pixels, so the test stops here instead of reporting a
    // misleading picture difference.
    ASSERT_TRUE(fonts.loaded());
    processor->setFilterCharacterModel(0, 0);
    set("filter1ResponseV2", 1.0f);
    set("filterCutoffHz", 1200.0f);
    set("filterResonance", 45.0f);
    processor->setFilterCharacterModel(1, 5);
    set("filter2VowelB", 3.0f);
    set("filter2VowelMorph", 40.0f);
    expectPicture(0, "filter_circuits_12_clean_formant");
}

TEST_F(FilterCircuitPanelPictures, FeedbackDriveAndBypass)
{
    ASSERT_TRUE(fonts.loaded());
    // The model call counts filters from 0 while the ids count from 1: index 2 belongs with the
    // "filter3" ids.
    processor->setFilterCharacterModel(2, 1);
    set("filter3FeedbackDrive", 1.0f);
    set("sourceFilter3Cutoff", 800.0f);
    set("sourceFilter3Resonance", 60.0f);
    processor->setFilterCharacterModel(3, 4);
    set("filter4ResponseV2", 9.0f);
    expectPicture(2, "filter_circuits_34_feedback_bypass");
}

TEST_F(FilterCircuitPanelPictures, StereoSpreadWithTheFoldOutOpen)
{
    ASSERT_TRUE(fonts.loaded());
    processor->setFilterCharacterModel(0, 4);
    set("filter1ResponseV2", 3.0f);
    set("filterCutoffHz", 1000.0f);
    set("filterResonance", 70.0f);
    set("filter1StereoEnabled", 1.0f);
    set("filter1CutoffSpread", 12.0f);
    processor->setFilterCharacterModel(1, 7);
    expectPicture(0, "filter_circuits_12_stereo", [](Tembra3FilterCircuitPanel& panel) {
        auto* toggle = dynamic_cast<juce::Button*>(findById(panel, "tone.filterCircuits.filter1.advanced"));
        // A failure here leaves only the lambda; expectPicture() still goes on to compare the
        // picture.
        ASSERT_NE(toggle, nullptr);
        // The toggle changes without notifying its listeners, so the display relies on
        // focusFilter() and the refresh that follows this callback.
        toggle->setToggleState(true, juce::dontSendNotification);
        panel.focusFilter(0);
    });
}
