// The sampled-source inspectors opened from the CHARACTER page's source rack
// in a real window (Xvfb): the sample transport of a Vector Table sample with
// its ratio tuning and spectral mask pop-overs on top, and the resonator and
// contour of a Zaded Sample source and an instrument. Screenshots of each
// are saved for review; closing the editor closes them all.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/ShownPanel.h"
#include "tests/window/SourceRackClick.h"
#include "tests/window/WindowTestKit.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include <cmath>
#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::clickSourceRackButton;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreenOncePainted;
using tembra::test::window::shownPanel;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;
using Choice = Tembra3OscillatorEngineSelection::Choice;

namespace
{
std::shared_ptr<const tembra::WavetableBank> sampleBank(int mode, bool analysed)
{
    tembra::SamplePlaybackData d;
    d.sampleMode = mode;
    d.spectralAnalysis = analysed;
    d.left.resize(8192);
    for (std::size_t i = 0; i < d.left.size(); ++i)
        d.left[i] = 0.5f * std::sin(0.031f * static_cast<float>(i));
    d.right = d.left;
    if (mode == 4)
    {
        tembra::SampleRegion region;
        region.end = 8192;
        d.regions = { region };
        d.regionNames = { "tone.wav" };
    }
    return tembra::WavetableBank::fromSample(std::move(d), "Window test sample");
}

} // namespace

using SampleInspectorsWindow = EditorFixture;

TEST_F(SampleInspectorsWindow, OpenOverTheCharacterPage)
{
    processor->selectOscillatorEngineChoice(1, Choice::vectorTable);
    processor->publishOscillatorWavetableBank(1, sampleBank(3, true));
    processor->selectOscillatorEngineChoice(2, Choice::zadedSample);
    processor->publishOscillatorWavetableBank(2, sampleBank(2, false));
    processor->publishOscillatorWavetableBank(3, sampleBank(4, false));

    auto& e = open();
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());
    e.showEditorPage(static_cast<int>(Tab::character));
    auto* rack = e.getSourcePanel();
    ASSERT_NE(rack, nullptr);
    runLoopUntil([&] { return rack->isShowing(); });

    const auto clickIn = [&](int oscillator, const char* button) { clickSourceRackButton(*rack, oscillator, button); };

    // OSC B: a Vector Table sample; DESIGN opens its transport, which opens tuning and mask on top.
    clickIn(1, "design");
    auto* transport = shownPanel(e, "source.sampleTransport");
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->getWidth(), 720);
    EXPECT_EQ(transport->getHeight(), 455);
    dynamic_cast<juce::Button*>(findById(*transport, "source.sampleTransport.tuning"))->triggerClick();
    auto* tuning = shownPanel(e, "source.ratioTuning");
    ASSERT_NE(tuning, nullptr);
    saveScreenOncePainted("sample_inspectors_tuning_window.png");
    dynamic_cast<juce::Button*>(findById(*transport, "source.sampleTransport.mask"))->triggerClick();
    auto* mask = shownPanel(e, "source.spectralMask");
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(transport->isShowing()) << "the transport stays open beneath";
    saveScreenOncePainted("sample_inspectors_mask_window.png");

    auto* host = transport->findParentComponentOfClass<tembra::ui::inspector::Host>();
    ASSERT_NE(host, nullptr);
    host->closeInspectors();
    runLoopUntil([&] { return host->openCount() == 0; });

    // OSC C: a Zaded grain source; LEVELS opens the transport on its Zaded page, DESIGN the resonator.
    clickIn(2, "partials");
    transport = shownPanel(e, "source.sampleTransport");
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(findById(*transport, "source.sampleTransport.levelLaw")->isShowing());
    saveScreenOncePainted("sample_inspectors_zaded_window.png");
    host->closeInspectors();
    runLoopUntil([&] { return host->openCount() == 0; });
    clickIn(2, "design");
    auto* resonator = shownPanel(e, "zaded.sample.resonator");
    ASSERT_NE(resonator, nullptr);
    saveScreenOncePainted("sample_inspectors_resonator_window.png");
    host->closeInspectors();
    runLoopUntil([&] { return host->openCount() == 0; });

    // OSC D: an instrument; DESIGN opens its contour.
    clickIn(3, "design");
    auto* contour = shownPanel(e, "source.sampleContour");
    ASSERT_NE(contour, nullptr);
    EXPECT_EQ(contour->getWidth(), 620);
    saveScreenOncePainted("sample_inspectors_contour_window.png");

    shown.reset();
    runLoopUntil([] { return false; });
}
