// The source design inspectors opened from the CHARACTER page's source rack
// in a real window (Xvfb): the Overtone design of OSC A with its HARMONIC
// LEVELS pop-over on top, and the Vector Table design of OSC B. Both show at
// their sizes, screenshots are saved for review, and the spectrum closes
// from its button.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/ShownPanel.h"
#include "tests/window/SourceRackClick.h"
#include "tests/window/WindowTestKit.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::clickSourceRackButton;
using tembra::test::window::runLoopUntil;
using tembra::test::window::shownPanel;
using tembra::test::window::saveScreenOncePainted;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;
using Choice = Tembra3OscillatorEngineSelection::Choice;

using SourceDesignWindow = EditorFixture;

TEST_F(SourceDesignWindow, OpensFromTheSourceRack)
{
    processor->selectOscillatorEngineChoice(0, Choice::overtone);
    processor->selectOscillatorEngineChoice(1, Choice::vectorTable);
    auto& e = open();
    // Held in an optional so that the window can be destroyed at a chosen point before the test
    // ends.
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());
    e.showEditorPage(static_cast<int>(Tab::character));
    auto* rack = e.getSourcePanel();
    ASSERT_NE(rack, nullptr);
    runLoopUntil([&] { return rack->isShowing(); });

    // The helper's ASSERTs return only from the helper. After a failed click the test goes on
    // until shownPanel times out with null and the next ASSERT stops it.
    const auto clickDesign = [&](int oscillator) { clickSourceRackButton(*rack, oscillator, "design"); };

    clickDesign(0);
    auto* design = shownPanel(e, "source.design");
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(design->getWidth(), 960);
    EXPECT_EQ(design->getHeight(), 440);
    saveScreenOncePainted("source_design_overtone_window.png");

    // The button is found by its label among the design's direct children, so renaming it or
    // nesting it deeper makes the assert below fail.
    juce::Button* levels = nullptr;
    for (auto* c : design->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getButtonText() == "HARMONIC LEVELS")
            levels = b;
    ASSERT_NE(levels, nullptr);
    levels->triggerClick();
    auto* spectrum = shownPanel(e, "overtone.spectrum");
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->getWidth(), 960);
    EXPECT_EQ(spectrum->getHeight(), 510);
    EXPECT_TRUE(design->isShowing()) << "the design stays open beneath";
    saveScreenOncePainted("overtone_spectrum_window.png");

    // Closing may delete the spectrum, which would leave the raw pointer dangling. The SafePointer
    // turns null in that case, and the wait accepts either a deleted or a hidden panel.
    juce::Component::SafePointer<juce::Component> spectrumAlive(spectrum);
    auto* close = dynamic_cast<juce::Button*>(findById(*spectrum, "overtone.spectrum.close"));
    ASSERT_NE(close, nullptr);
    close->triggerClick();
    runLoopUntil([&] { return spectrumAlive == nullptr || !spectrumAlive->isShowing(); });
    EXPECT_TRUE(spectrumAlive == nullptr || !spectrumAlive->isShowing());

    // Looked up through the design while that is still open; after closeInspectors the design
    // pointer may no longer be valid.
    auto* host = design->findParentComponentOfClass<tembra::ui::inspector::Host>();
    ASSERT_NE(host, nullptr);
    host->closeInspectors();
    // Both oscillators' designs use the ID "source.design". Without this wait, the next shownPanel
    // could return the Overtone design that is still closing.
    runLoopUntil([&] { return host->openCount() == 0; });

    clickDesign(1);
    auto* vector = shownPanel(e, "source.design");
    ASSERT_NE(vector, nullptr);
    // The height also tells the two designs apart: 370 here against 440 for the Overtone design.
    EXPECT_EQ(vector->getHeight(), 370);
    saveScreenOncePainted("source_design_vector_window.png");

    // Destroys the window while the fixture's editor still exists, then lets the loop handle what
    // that posted.
    shown.reset();
    runLoopUntil([] { return false; });
}
