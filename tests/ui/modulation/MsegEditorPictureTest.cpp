// Pictures of the MSEG editor page built on a real processor, compared with
// reviewed golden PNGs: a loop with mixed segments, a poly envelope with its
// sustain line, a function-synced MSEG 2 with custom times, and the compact
// HOME form.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/modulation/MsegEditor.h"

namespace lf = tembra::test::lookandfeel;

namespace
{
// Sets MSEG parameters first and then renders the page once, so a test is a list of plain values
// followed by one picture call. That call builds a new page on the fixture's processor, applies
// the look and feel, form and size, selects the generator by zero-based index and syncs the
// controls before painting. The page is kept in the fixture so that TearDown can detach the look
// and feel before destroying it.
class MsegEditorPicture : public tembra::test::ProcessorControlTest
{
protected:
    void TearDown() override
    {
        if (page != nullptr)
            page->setLookAndFeel(nullptr);
        page.reset();
    }

    juce::Image picture(int width, int height, bool compactForm, int mseg)
    {
        // A clock fixed at zero and a stopped timer keep the image independent of when the test
        // runs.
        page = std::make_unique<Tembra3MsegEditor>(*processor, [] { return 0.0; });
        page->stopTimer();
        page->setLookAndFeel(&lookAndFeel);
        // The form is chosen before the size, so the layout that setSize triggers already works on
        // the compact form.
        if (compactForm)
            page->setCompactHomeMode();
        page->setSize(width, height);
        page->selectGenerator(mseg);
        page->syncCombinedControls();
        return lf::paintOver(*page, lookAndFeel.getPalette().background);
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
    std::unique_ptr<Tembra3MsegEditor> page;
};
} // namespace

TEST_F(MsegEditorPicture, LoopWithMixedSegments)
{
    setPlain("mseg1Mode", 1.0f);
    setPlain("mseg1LoopStart", 2.0f);
    setPlain("mseg1LoopEnd", 6.0f);
    setPlain("mseg1Grid", 2.0f);
    setPlain("mseg1Curve1", 60.0f);
    setPlain("mseg1Curve3", -45.0f);
    setPlain("mseg1SegmentType4", 1.0f);
    setPlain("mseg1SegmentType6", 2.0f);
    lf::expectMatchesGolden(picture(1600, 915, false, 0), "mseg_page_loop", 120);
}

TEST_F(MsegEditorPicture, PolyEnvelopeWithSustain)
{
    setPlain("mseg1EnvelopeMode", 1.0f);
    setPlain("mseg1Scope", 1.0f);
    setPlain("mseg1SustainPoint", 3.0f);
    setPlain("mseg1CurveLawV27", 1.0f);
    setPlain("mseg1Curve2", 40.0f);
    setPlain("mseg1Curve5", -35.0f);
    lf::expectMatchesGolden(picture(1600, 915, false, 0), "mseg_page_envelope", 120);
}

TEST_F(MsegEditorPicture, FunctionSyncWithCustomTimes)
{
    setPlain("mseg2RateMode", 1.0f);
    setPlain("mseg2FunctionSyncV225", 0.5f);
    // The parameter stores the number of points minus two.
    setPlain("mseg2PointCount", 4.0f); // 6 points
    setPlain("mseg2UsePointTimes", 1.0f);
    setPlain("mseg2InstantTimesV27", 1.0f);
    // Points 3 and 4 share 40 %, which puts a vertical jump in the picture.
    const float times[] = { 0.0f, 12.0f, 40.0f, 40.0f, 72.0f, 100.0f };
    for (int k = 0; k < 6; ++k)
        setPlain("mseg2Time" + juce::String(k + 1), times[k]);
    setPlain("mseg2SegmentType3", 2.0f);
    lf::expectMatchesGolden(picture(1600, 915, false, 1), "mseg_page_function_sync", 120);
}

TEST_F(MsegEditorPicture, CompactHomeForm)
{
    setPlain("mseg1Curve2", -50.0f);
    setPlain("mseg1Mode", 1.0f);
    lf::expectMatchesGolden(picture(620, 300, true, 0), "mseg_compact_home", 80);
}
