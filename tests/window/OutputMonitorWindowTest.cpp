// The OUTPUT page in a real window while a released chord fades: with the
// meters at their floor, a tick repaints only the RMS readings that moved;
// while the meters move, only the bars and texts that moved, over the page's
// kept picture and, in the header, the band's. What the window shows after
// those ticks is what a whole repaint draws.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/pages/Tembra3OutputFinishPanel.h"
#include "tests/support/TestPaths.h"

#include <functional>
#include <optional>
#include <utility>

using tembra::test::editor::EditorFixture;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
void turnTheLoop(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// The monitor's readings as the screen shows them: the meter rows, the
// correlation and the fold-down reading.
juce::Image readingsOnScreen(const Tembra3OutputFinishPanel& panel)
{
    const auto screen = tembra::screengrab::captureScreen();
    const auto area = panel.localAreaToGlobal(juce::Rectangle<int>(1016, 150, 532, 462)).getIntersection(screen.getBounds());
    return area.isEmpty() ? juce::Image() : screen.getClippedImage(area).createCopy();
}

// Pixels apart by more than a few levels in a channel: a repaint whose
// clip edge falls between device pixels may round an edge a level apart.
int pixelsApart(const juce::Image& a, const juce::Image& b, juce::Rectangle<int>& where)
{
    const auto apart = [](juce::Colour p, juce::Colour q) {
        return std::abs(p.getRed() - q.getRed()) > 3 || std::abs(p.getGreen() - q.getGreen()) > 3
               || std::abs(p.getBlue() - q.getBlue()) > 3;
    };
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (apart(a.getPixelAt(x, y), b.getPixelAt(x, y)))
                where = count++ == 0 ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
    return count;
}

// Shows the OUTPUT page of a shown editor and waits until its panel shows.
Tembra3OutputFinishPanel& showOutputPage(Tembra3AudioProcessorEditor& e)
{
    e.showEditorPage(static_cast<int>(Tab::output));
    e.resized();
    auto& panel = e.getOutputFinishPanel();
    tembra::test::window::runLoopUntil([&] { return panel.isShowing(); });
    return panel;
}
} // namespace

class OutputMonitorWindow : public EditorFixture
{
protected:
    // Opens the editor in a window with the test's clock driving its ticks,
    // and shows the OUTPUT page.
    void openOutputPage()
    {
        auto& e = open();
        e.stopTimer();
        shown.emplace(e);
        ASSERT_TRUE(e.isShowing());
        outputPanel = &showOutputPage(e);
        ASSERT_TRUE(outputPanel->isPageShowing());
    }

    // Three blocks, then one tick of the editor's timer.
    void tick()
    {
        renderBlocks(3);
        clock.advance(16.0);
        editor->timerCallback();
        turnTheLoop(4);
    }

    std::optional<ShownInHostWindow> shown;
    Tembra3OutputFinishPanel* outputPanel = nullptr;
};

TEST_F(OutputMonitorWindow, AFadingTailRepaintsItsReadingsAsAWholeRepaintDraws)
{
    ASSERT_NO_FATAL_FAILURE(openOutputPage());
    auto& e = *editor;
    auto& panel = *outputPanel;

    juce::MidiBuffer on, off;
    for (int note : { 48, 55, 60, 64 })
    {
        on.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(110)), 0);
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    }
    renderBlocks(1, on);
    for (int i = 0; i < 30; ++i)
        tick();
    ASSERT_NE(panel.correlationText(), "--") << "the monitor measures the chord";
    renderBlocks(1, off);

    // Until the meters and their held peaks lie at the floor, then ticks of
    // the tail alone, counting those whose RMS text moved.
    using Levels = std::array<float, 4>;
    const auto meterKey = [&] {
        const auto& m = panel.getMeter();
        return Levels { m.level[0], m.level[1], m.held[0], m.held[1] };
    };
    constexpr float floor = tembra::ui::meterFloorDb;
    for (int i = 0; i < 900 && meterKey() != Levels { floor, floor, floor, floor }; ++i)
        tick();
    int readingTicks = 0;
    for (int i = 0; i < 40; ++i)
    {
        const auto key = meterKey();
        const auto rms = panel.rmsText(0) + panel.rmsText(1);
        tick();
        readingTicks += key == meterKey() && rms != panel.rmsText(0) + panel.rmsText(1) ? 1 : 0;
    }
    ASSERT_GE(readingTicks, 5) << "the tail moves the RMS readings alone";
    turnTheLoop(150);

    const auto kept = readingsOnScreen(panel);
    ASSERT_TRUE(kept.isValid());
    e.repaint();
    turnTheLoop(150);
    const auto fresh = readingsOnScreen(panel);
    ASSERT_EQ(kept.getBounds(), fresh.getBounds());
    juce::Rectangle<int> where;
    const int differing = pixelsApart(kept, fresh, where);
    if (differing != 0)
    {
        const auto output = juce::File(TEMBRA_TEST_OUTPUT_DIR);
        tembra::screengrab::savePng(kept, output.getChildFile("window_output_tail_kept.png"));
        tembra::screengrab::savePng(fresh, output.getChildFile("window_output_tail_fresh.png"));
    }
    EXPECT_EQ(differing, 0) << "within " << where.toString();
    close();
}

TEST_F(OutputMonitorWindow, MovingMetersRepaintWhatAWholeRepaintDraws)
{
    ASSERT_NO_FATAL_FAILURE(openOutputPage());
    auto& e = *editor;
    auto& panel = *outputPanel;
    auto* headerMeter = &e.getOutputMeter();

    // The header from the preset box to the meter, as the screen shows it.
    const auto headerOnScreen = [&] {
        const auto screen = tembra::screengrab::captureScreen();
        const auto meter = headerMeter->getScreenBounds();
        const auto top = e.getScreenBounds();
        const auto area = juce::Rectangle<int>(top.getX() + top.getWidth() / 3, top.getY(), top.getWidth() * 2 / 3,
                                               meter.getBottom() + 8 - top.getY())
                              .getIntersection(screen.getBounds());
        return area.isEmpty() ? juce::Image() : screen.getClippedImage(area).createCopy();
    };
    const auto expectAsAWholeRepaint = [&](const char* when) {
        turnTheLoop(150);
        const auto keptReadings = readingsOnScreen(panel);
        const auto keptHeader = headerOnScreen();
        ASSERT_TRUE(keptReadings.isValid() && keptHeader.isValid());
        e.repaint();
        turnTheLoop(150);
        const auto freshReadings = readingsOnScreen(panel);
        const auto freshHeader = headerOnScreen();
        ASSERT_EQ(keptReadings.getBounds(), freshReadings.getBounds());
        ASSERT_EQ(keptHeader.getBounds(), freshHeader.getBounds());
        juce::Rectangle<int> where;
        EXPECT_EQ(pixelsApart(keptReadings, freshReadings, where), 0) << when << ", monitor, within " << where.toString();
        EXPECT_EQ(pixelsApart(keptHeader, freshHeader, where), 0) << when << ", header, within " << where.toString();
    };

    juce::MidiBuffer on, off;
    for (int note : { 36, 48, 55, 60, 64, 67 })
    {
        on.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(120)), 0);
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    }
    renderBlocks(1, on);
    int barTicks = 0;
    for (int i = 0; i < 40; ++i)
    {
        const auto level = panel.getMeter().level;
        tick();
        barTicks += level != panel.getMeter().level ? 1 : 0;
    }
    ASSERT_GE(barTicks, 10) << "the chord moves the bars";
    expectAsAWholeRepaint("a chord held");

    renderBlocks(1, off);
    for (int i = 0; i < 25; ++i)
        tick();
    ASSERT_GT(panel.getMeter().held[0], tembra::ui::meterFloorDb) << "the held peaks are still falling";
    expectAsAWholeRepaint("a chord released");
    close();
}

// At rest the meters and the analysis hold still and a tick makes none of the
// monitor's texts; a turned tone dial or the finish switch still repaint the
// page, as a whole repaint then draws it.
TEST_F(OutputMonitorWindow, AtRestATurnedToneDialAndTheFinishSwitchRepaintAsAWholeRepaintDraws)
{
    ASSERT_NO_FATAL_FAILURE(openOutputPage());
    auto& e = *editor;
    auto& panel = *outputPanel;

    const auto pageOnScreen = [&] {
        const auto screen = tembra::screengrab::captureScreen();
        const auto area = panel.getScreenBounds().getIntersection(screen.getBounds());
        return area.isEmpty() ? juce::Image() : screen.getClippedImage(area).createCopy();
    };
    for (int i = 0; i < 20; ++i)
        tick();

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a turned tone dial", [&] { panel.getDials()[0].knob.setValue(panel.getDials()[0].knob.getValue() + 3.0); } },
        { "the finish switch",
          [&] {
              auto* finish = processor->getParameterState().getParameter("finishEnabled");
              finish->setValueNotifyingHost(finish->getValue() < 0.5f ? 1.0f : 0.0f);
          } },
    };
    for (const auto& [what, change] : changes)
    {
        turnTheLoop(150);
        const auto before = pageOnScreen();
        change();
        for (int i = 0; i < 3; ++i)
            tick();
        turnTheLoop(150);
        const auto kept = pageOnScreen();
        e.repaint();
        turnTheLoop(150);
        const auto fresh = pageOnScreen();
        ASSERT_TRUE(before.isValid() && kept.isValid() && fresh.isValid());
        ASSERT_EQ(kept.getBounds(), fresh.getBounds());
        juce::Rectangle<int> where;
        EXPECT_GT(pixelsApart(before, kept, where), 0) << what << " shows";
        EXPECT_EQ(pixelsApart(kept, fresh, where), 0) << what << ", within " << where.toString();
    }
    close();
}
