// The accent publish in a real window: every 50 ms the editor writes the
// breathing accent to the look-and-feel, and the accented controls repaint
// only when the colours they draw with have moved. The breathing takes 48 s,
// so most publishes draw the same 8-bit colours.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "ui/foundation/AccentStyles.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::ShownInHostWindow;

namespace
{
struct CountingSlider : juce::Slider
{
    void paint(juce::Graphics& g) override
    {
        ++paints;
        juce::Slider::paint(g);
    }
    int paints = 0;
};

void turn(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// What the publish compares: the gradient and the breathing colour.
bool accentMoves(double from, double to)
{
    const juce::Rectangle<float> unit { 0.0f, 0.0f, 1.0f, 1.0f };
    return tembra::ui::accentGradient(unit, from, false, false, 1.0f) != tembra::ui::accentGradient(unit, to, false, false, 1.0f)
           || tembra::ui::breathingAccent(from) != tembra::ui::breathingAccent(to);
}
} // namespace

class EditorAccentRepaints : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        editor->stopTimer(); // the test drives the passes with its own clock
        shown = std::make_unique<ShownInHostWindow>(*editor);
        ASSERT_TRUE(editor->isShowing());
        slider.setBounds(editor->getInspectorHost().getLocalBounds().getCentre().x, 40, 40, 40);
        editor->getInspectorHost().addAndMakeVisible(slider);
        turn(300);
        editor->stopTimer();
    }
    void TearDown() override
    {
        editor->getInspectorHost().removeChildComponent(&slider);
        shown.reset();
        EditorFixture::TearDown();
    }

    // Publishes of the accent `count` times, `stepMs` of the clock apart
    // (the phase moves by at most 250 ms a pass); the slider's paints.
    int paintsOver(int count, double stepMs, int& moves)
    {
        turn(100);
        slider.paints = 0;
        moves = 0;
        for (int i = 0; i < count; ++i)
        {
            const double before = editor->getVisualTickState().accentPhase;
            clock.advance(stepMs);
            editor->updateVisualFeedback();
            moves += accentMoves(before, editor->getVisualTickState().accentPhase) ? 1 : 0;
            turn(8);
        }
        return slider.paints;
    }

    std::unique_ptr<ShownInHostWindow> shown;
    CountingSlider slider;
};

TEST_F(EditorAccentRepaints, AccentedControlsRepaintOnlyWhenTheAccentColoursMove)
{
    int moves = 0;
    // Two seconds of publishes at rest: the 8-bit colours move a few times.
    const int restPaints = paintsOver(40, 50.0, moves);
    EXPECT_LE(moves, 12);
    EXPECT_LE(restPaints, moves + 2) << "a publish that draws the same colours repaints nothing";

    // A minute of the breathing, a quarter second a pass: the moves repaint
    // (two moves inside one frame may paint once).
    const int movingPaints = paintsOver(240, 250.0, moves);
    ASSERT_GE(moves, 20);
    EXPECT_GE(movingPaints, moves / 2);
}
