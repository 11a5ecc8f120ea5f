// The MSEG graph on a real processor: the drawn shape against an engine MSEG
// prepared from the processor's own parameter snapshot, point drags (end
// points, grid, neighbour margins, instant edges, the 3-pixel threshold, one
// undo step) and a graph too small to have a plot area.
#include "engine/modulation/Mseg.h"
#include "engine/records/SynthParameters.h"
#include "tests/ui/ControlTestKit.h"
#include "ui/modulation/MsegGraph.h"

#include <cmath>

using tembra::test::leftButton;
using tembra::test::mouseEvent;

namespace
{
class MsegGraph : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        graph = std::make_unique<tembra::ui::MsegGraph>(state());
        graph->setSize(420, 236); // plot 384 x 200 at (18, 18)
    }

    // The engine's MSEG for MSEG `index`, set from the parameters the
    // processor hands to the engine in one rendered block.
    tembra::MSEG engineMseg(int index)
    {
        (void) state().copyState();
        processor->setPlayConfigDetails(0, 2, 48000.0, 64);
        processor->prepareToPlay(48000.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        tembra::MSEG mseg;
        mseg.prepare(48000.0);
        mseg.setParameters(processor->getSnapshot().msegs[static_cast<size_t>(index)]);
        return mseg;
    }

    juce::Point<float> at(float fx, float fy) const
    {
        const auto plot = graph->plotArea();
        return { plot.getX() + plot.getWidth() * fx, plot.getY() + plot.getHeight() * fy };
    }

    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        graph->mouseDown(mouseEvent(*graph, from, leftButton, from));
        graph->mouseDrag(mouseEvent(*graph, to, leftButton, from));
        graph->mouseUp(mouseEvent(*graph, to, {}, from));
    }

    std::unique_ptr<tembra::ui::MsegGraph> graph;
};

struct ShapeCase
{
    const char* name;
    int mseg; // 0..3
    std::vector<std::pair<const char*, float>> settings;
};

// Every shape the engine can play: both curve laws, linear, step, evenly
// spaced, custom times (one out of order) and instant edges.
const ShapeCase shapeCases[] = {
    { "power law", 0, { { "PointCount", 6.0f }, { "Curve1", 60.0f }, { "Curve2", -40.0f }, { "Curve5", 100.0f } } },
    { "exponential law", 2,
      { { "CurveLawV27", 1.0f }, { "Curve1", 50.0f }, { "Curve2", -70.0f }, { "Curve3", 0.3f }, { "Curve4", 45.0f } } },
    { "linear and step", 1,
      { { "PointCount", 3.0f }, { "SegmentType1", 1.0f }, { "SegmentType2", 2.0f }, { "SegmentType4", 2.0f } } },
    { "custom times", 3,
      { { "UsePointTimes", 1.0f }, { "Time2", 5.0f }, { "Time3", 4.0f }, { "Time4", 61.0f }, { "Time5", 62.0f },
        { "Time6", 99.99f }, { "Curve3", 35.0f }, { "SegmentType5", 2.0f } } },
    { "instant edges", 0,
      { { "UsePointTimes", 1.0f }, { "InstantTimesV27", 1.0f }, { "Time2", 30.0f }, { "Time3", 30.0f }, { "Time4", 30.0f },
        { "Time5", 70.0f }, { "Curve4", -55.0f }, { "SegmentType2", 2.0f } } },
};
} // namespace

TEST_F(MsegGraph, DrawnShapeAndPointTimesEqualTheEngine)
{
    for (const auto& shape : shapeCases)
    {
        SCOPED_TRACE(shape.name);
        SetUp();
        const juce::String prefix = "mseg" + juce::String(shape.mseg + 1);
        for (const auto& [suffix, value] : shape.settings)
            setPlain(prefix + suffix, value);
        graph->setMsegIndex(shape.mseg);
        const auto engine = engineMseg(shape.mseg);

        const int n = graph->pointCount();
        ASSERT_EQ(n, engine.getParameters().pointCount);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(graph->pointTime(i), engine.pointTime(i), 1.0e-6) << "point " << i;
        for (int k = 0; k <= 1000; ++k)
        {
            const float x = static_cast<float>(k) / 1000.0f;
            EXPECT_NEAR(graph->valueAtPhase(x), engine.valueAtPhase(x) * 100.0f, 2.0e-3f) << "phase " << x;
        }

        // Every vertex of the drawn path lies on the engine's line, or on a
        // vertical edge (a step, or points sharing a time) between the values
        // it joins.
        const auto plot = graph->plotArea();
        const auto path = graph->curvePath(plot);
        juce::Path::Iterator vertex(path);
        int vertices = 0;
        while (vertex.next())
        {
            const double phase = (vertex.x1 - plot.getX()) / plot.getWidth();
            const float value = (plot.getBottom() - vertex.y1) / plot.getHeight() * 200.0f - 100.0f;
            const float here = engine.valueAtPhase(phase) * 100.0f;
            const float before = engine.valueAtPhase(phase - 1.0e-6) * 100.0f;
            float low = std::min(here, before), high = std::max(here, before);
            for (int i = 0; i < n; ++i) // points that share this time draw their edge through every value
                if (std::abs(engine.pointTime(i) - phase) < 1.0e-6)
                {
                    low = std::min(low, graph->pointValue(i));
                    high = std::max(high, graph->pointValue(i));
                }
            EXPECT_GE(value, low - 0.05f) << "vertex at " << phase;
            EXPECT_LE(value, high + 0.05f) << "vertex at " << phase;
            ++vertices;
        }
        EXPECT_GT(vertices, n);
    }
}

TEST_F(MsegGraph, EndPointsChangeOnlyTheirValue)
{
    drag(at(0.0f, 0.5f), at(0.3f, 0.25f));
    EXPECT_NEAR(plain("mseg1Point1"), 50.0f, 0.01f);
    EXPECT_EQ(graph->pointTime(0), 0.0f);
    EXPECT_EQ(plain("mseg1Time1"), 0.0f);

    drag(at(1.0f, 0.5f), at(0.6f, 1.0f));
    EXPECT_NEAR(plain("mseg1Point8"), -100.0f, 0.01f);
    EXPECT_EQ(graph->pointTime(7), 1.0f);
}

TEST_F(MsegGraph, HorizontalDragSnapsToTheGridAndKeepsClearOfNeighbours)
{
    // Point 4 (index 3) sits at 3/7 with neighbours at 2/7 and 4/7.
    const auto point = graph->pointPosition(3, graph->plotArea());
    struct Case
    {
        float grid, toX, expectedPercent;
    };
    const Case cases[] = {
        { 2.0f, 0.40f, 37.5f },                              // 1/8 grid
        { 0.0f, 0.40f, 40.0f },                              // no grid
        { 0.0f, 0.05f, 100.0f * 2.0f / 7.0f + 0.1f },        // held 0.1 % after the previous point
        { 0.0f, 0.95f, 100.0f * 4.0f / 7.0f - 0.1f },        // and before the next
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expectedPercent);
        SetUp();
        setPlain("mseg1Grid", c.grid);
        drag(point, { at(c.toX, 0.0f).x, point.y });
        EXPECT_NEAR(plain("mseg1Time4"), c.expectedPercent, 0.002f);
        EXPECT_EQ(plain("mseg1UsePointTimes"), 1.0f);
    }
}

TEST_F(MsegGraph, InstantEdgesLetAPointShareItsNeighboursTime)
{
    setPlain("mseg1InstantTimesV27", 1.0f);
    const auto point = graph->pointPosition(3, graph->plotArea());
    drag(point, { at(0.05f, 0.0f).x, point.y });
    EXPECT_FLOAT_EQ(graph->pointTime(3), graph->pointTime(2));
}

TEST_F(MsegGraph, TheTimingMenuTogglesInstantEdgesInItsOwnStep)
{
    auto& undo = processor->getUndoManager();
    graph->applyTimingMenuResult(0, false, "mseg1InstantTimesV27"); // dismissed
    EXPECT_FALSE(undo.canUndo());
    graph->applyTimingMenuResult(1, false, "mseg1InstantTimesV27");
    EXPECT_TRUE(graph->usesInstantTimes());
    EXPECT_EQ(undo.getUndoDescription(), "Change MSEG point timing");
    graph->applyTimingMenuResult(1, true, "mseg1InstantTimesV27");
    EXPECT_FALSE(graph->usesInstantTimes());
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(graph->usesInstantTimes());
}

TEST_F(MsegGraph, ADragUnderThreePixelsWritesNothingAndOpensNoStep)
{
    auto& undo = processor->getUndoManager();
    const auto point = graph->pointPosition(2, graph->plotArea());
    tembra::test::GestureCounter gestures(*state().getParameter("mseg1Point3"));
    drag(point, point + juce::Point<float>(2.0f, 1.0f));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(gestures.begins, 0);
    EXPECT_FLOAT_EQ(plain("mseg1Point3"), 60.0f);
    EXPECT_EQ(plain("mseg1UsePointTimes"), 0.0f);
}

TEST_F(MsegGraph, AFullDragIsOneUndoStep)
{
    auto& undo = processor->getUndoManager();
    // Out-of-order custom times: the drag starts with a repair, which joins its step.
    setPlain("mseg1UsePointTimes", 1.0f);
    setPlain("mseg1Time3", 90.0f);
    (void) state().copyState();
    undo.clearUndoHistory();

    const auto point = graph->pointPosition(3, graph->plotArea());
    tembra::test::GestureCounter gestures(*state().getParameter("mseg1Point4"));
    graph->mouseDown(mouseEvent(*graph, point, leftButton, point));
    for (int step = 1; step <= 5; ++step)
    {
        const auto to = point + juce::Point<float>(6.0f * static_cast<float>(step), -8.0f * static_cast<float>(step));
        graph->mouseDrag(mouseEvent(*graph, to, leftButton, point));
    }
    graph->mouseUp(mouseEvent(*graph, point, {}, point));
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_NE(plain("mseg1Point4"), 20.0f);
    EXPECT_NEAR(plain("mseg1Time3"), 100.0f * 2.0f / 7.0f, 0.01f) << "the invalid set was reset to even spacing";

    EXPECT_EQ(undo.getUndoDescription(), "Move MSEG point");
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FLOAT_EQ(plain("mseg1Point4"), 20.0f);
    EXPECT_FLOAT_EQ(plain("mseg1Time3"), 90.0f);
}

TEST_F(MsegGraph, ClickingEmptySpaceSelectsTheSegmentUnderTheMouse)
{
    int calls = 0;
    graph->onSelectionChanged = [&](int point, int segment) {
        ++calls;
        EXPECT_EQ(point, 4);
        EXPECT_EQ(segment, 4);
    };
    // Between points 5 and 6 (times 4/7 and 5/7), far from both.
    const auto click = at(0.64f, 0.98f);
    graph->mouseDown(mouseEvent(*graph, click, leftButton, click));
    graph->mouseUp(mouseEvent(*graph, click, {}, click));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(processor->getUndoManager().canUndo());
}

TEST_F(MsegGraph, AGraphWithNoPlotAreaNeverWritesNonFiniteValues)
{
    graph->setSize(30, 30); // the 18-pixel inset leaves no plot
    ASSERT_TRUE(graph->plotArea().isEmpty());
    const juce::Point<float> from { 18.0f, 18.0f };
    tembra::test::GestureCounter gestures(*state().getParameter("mseg1Point1"));
    graph->mouseDown(mouseEvent(*graph, from, leftButton, from));
    // At the plot's top edge the value would be 0 / 0.
    graph->mouseDrag(mouseEvent(*graph, { 25.0f, 18.0f }, leftButton, from));
    graph->mouseUp(mouseEvent(*graph, { 25.0f, 18.0f }, {}, from));
    EXPECT_EQ(gestures.begins, 0);
    EXPECT_EQ(plain("mseg1Point1"), 0.0f);
    for (int k = 1; k <= 8; ++k)
    {
        EXPECT_TRUE(std::isfinite(plain("mseg1Point" + juce::String(k))));
        EXPECT_TRUE(std::isfinite(plain("mseg1Time" + juce::String(k))));
    }
    EXPECT_FALSE(processor->getUndoManager().canUndo());

    // A non-finite write is dropped before it reaches the host.
    graph->setParameterActual("mseg1Point2", std::numeric_limits<float>::quiet_NaN());
    graph->setParameterActual("mseg1Time2", std::numeric_limits<float>::infinity());
    EXPECT_FALSE(graph->isEditing());
    EXPECT_FLOAT_EQ(plain("mseg1Point2"), 100.0f);
}
