// One modulation target overlay on its own: which drag descriptions name a
// source, what drops and clicks do, and the tooltip that explains the outcome.
#include "ui/modulation/Tembra3ModulationTargetOverlay.h"

#include "engine/modulation/ModDestination.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One recorded assignment, with the arguments in the order the overlay hands them to its callback.
struct Call
{
    int source, destination, fxDestination;
    bool toggle;
};

// Members are destroyed in reverse order, so the overlay goes before the slider it covers and the
// vectors its callbacks write to. The callbacks hold this bench's address, so it must not be
// copied or moved.
struct OverlayBench
{
    juce::Component parent;
    juce::Slider slider;
    std::vector<Call> calls;
    std::vector<bool> completions;
    // The source that the overlay is told is selected when it asks at a click; 0 stands for none.
    int selected = 7;
    std::unique_ptr<Tembra3ModulationTargetOverlay> overlay;

    OverlayBench()
    {
        parent.setSize(200, 200);
        parent.addAndMakeVisible(slider);
        slider.setBounds(10, 10, 80, 80);
        overlay = std::make_unique<Tembra3ModulationTargetOverlay>(
            slider, 5, "OSC A PITCH", [this](int s, int d, int f, bool t) { calls.push_back({ s, d, f, t }); },
            [this] { return selected; }, [this](bool keep) { completions.push_back(keep); }, 0);
        // Added without being made visible. The tests call its handlers directly, so it does not
        // need to be on screen.
        parent.addChildComponent(*overlay);
        overlay->setBounds(slider.getBounds());
    }

    // The modifiers are what the tests vary; the position is fixed at a point inside the overlay.
    juce::MouseEvent mouse(juce::ModifierKeys mods)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 overlay.get(), overlay.get(), juce::Time(), { 5.0f, 5.0f }, juce::Time(), 1, false };
    }
    static juce::DragAndDropTarget::SourceDetails drag(const juce::String& description)
    {
        return { description, nullptr, { 5, 5 } };
    }
};
} // namespace

TEST(ModulationTargetOverlay, DragDescriptionsNameSourcesOneToFortyEight)
{
    // After the prefix there must be one or two digits and nothing else, giving 1 to 48. "07"
    // passes but "001" does not, and 4294967297 would become 1 if it wrapped to 32 bits.
    const struct
    {
        const char* description;
        int source;
    } cases[] = {
        { "tembra-mod-source:1", 1 },   { "tembra-mod-source:48", 48 }, { "tembra-mod-source:07", 7 },
        { "tembra-mod-source:49", -1 }, { "tembra-mod-source:0", -1 },  { "tembra-mod-source:", -1 },
        { "tembra-mod-source:3a", -1 }, { "tembra-mod-source:-3", -1 }, { "tembra-mod-source: 3", -1 },
        { "other:3", -1 },              { "", -1 },
        // Longer digit strings are refused before they are read as a number.
        { "tembra-mod-source:001", -1 }, { "tembra-mod-source:4294967297", -1 },
        { "tembra-mod-source:99999999999999999999999999999999", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tembra3ModulationTargetOverlay::sourceFromDescription(c.description), c.source) << c.description;
}

TEST(ModulationTargetOverlay, DropsNamingNoValidSourceAreIgnored)
{
    OverlayBench bench;
    auto& overlay = *bench.overlay;
    EXPECT_FALSE(overlay.isInterestedInDragSource(OverlayBench::drag("tembra-mod-source:49")));
    // The drop is delivered although interest was refused, so itemDropped has to check the
    // description for itself.
    overlay.itemDropped(OverlayBench::drag("tembra-mod-source:49"));
    overlay.itemDropped(OverlayBench::drag("tembra-mod-source:1x"));
    EXPECT_TRUE(bench.calls.empty());

    EXPECT_TRUE(overlay.isInterestedInDragSource(OverlayBench::drag("tembra-mod-source:12")));
    overlay.itemDragEnter(OverlayBench::drag("tembra-mod-source:12"));
    EXPECT_TRUE(overlay.isDragHover());
    overlay.itemDropped(OverlayBench::drag("tembra-mod-source:12"));
    // The drop must clear the hover state, since no separate exit call is made here.
    EXPECT_FALSE(overlay.isDragHover());
    ASSERT_EQ(bench.calls.size(), 1u);
    EXPECT_EQ(bench.calls[0].source, 12);
    EXPECT_EQ(bench.calls[0].destination, 5);
    // A drop adds the route and does not toggle it, so dropping the same source twice is not a
    // request to remove it.
    EXPECT_FALSE(bench.calls[0].toggle);
    EXPECT_EQ(bench.completions.size(), 1u);
}

TEST(ModulationTargetOverlay, ACtrlClickActsOnceAtThePress)
{
    OverlayBench bench;
    auto& overlay = *bench.overlay;
    const juce::ModifierKeys ctrlLeft(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

    // Not armed: clicks do nothing.
    overlay.mouseDown(bench.mouse(ctrlLeft));
    overlay.mouseUp(bench.mouse(juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE(bench.calls.empty());

    overlay.setClickArmed(true);
    overlay.mouseDown(bench.mouse(ctrlLeft));
    // With Ctrl held the overlay acts on the press, before any release arrives.
    ASSERT_EQ(bench.calls.size(), 1u);
    EXPECT_TRUE(bench.calls[0].toggle);
    EXPECT_EQ(bench.calls[0].source, 7);
    // True means the assignment stays open for more targets, as Ctrl is still down.
    EXPECT_EQ(bench.completions, std::vector<bool> { true });
    overlay.mouseUp(bench.mouse(juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(bench.calls.size(), 1u); // the release does nothing

    // A plain click acts at the release and ends the assignment (no Ctrl held).
    overlay.mouseDown(bench.mouse(juce::ModifierKeys::leftButtonModifier));
    // Without Ctrl the press alone records nothing; the call is made on the release.
    EXPECT_EQ(bench.calls.size(), 1u);
    overlay.mouseUp(bench.mouse({}));
    ASSERT_EQ(bench.calls.size(), 2u);
    EXPECT_EQ(bench.completions.back(), false);

    // No selected source: nothing.
    bench.selected = 0;
    // The overlay was armed above and is not disarmed by the bench, so the missing source is what
    // stops this click.
    overlay.mouseDown(bench.mouse(juce::ModifierKeys::leftButtonModifier));
    overlay.mouseUp(bench.mouse({}));
    EXPECT_EQ(bench.calls.size(), 2u);
}

TEST(ModulationTargetOverlay, TheTooltipExplainsTheOutcome)
{
    OverlayBench bench;
    auto& overlay = *bench.overlay;
    overlay.setAssignmentSource("LFO 1", true);
    EXPECT_EQ(overlay.getTooltip(), "LFO 1 > OSC A PITCH. Release here to assign, or click. Hold Ctrl to add more "
                                    "targets; release Ctrl to finish.");
    bench.slider.setEnabled(false);
    // The text is built in setAssignmentSource, so the tests call it again after each change of
    // state before they read the tooltip.
    overlay.setAssignmentSource("LFO 1", true);
    EXPECT_TRUE(overlay.getTooltip().endsWith(". This control is inactive in the current mode."));
    // This property makes a disabled control a valid target again. The slider stays disabled for
    // the rest of the test.
    bench.slider.getProperties().set("allowInactiveModTarget", true);
    overlay.setAssignmentSource("LFO 1", true);
    EXPECT_TRUE(overlay.isAvailable());

    // The first flag says that the chosen source already drives this target and is published as a
    // property; the second turns on the unassign wording.
    overlay.setAssignmentState(true, false);
    EXPECT_TRUE(static_cast<bool>(overlay.getProperties()["modAssignedFromSource"]));
    overlay.setAssignmentSource("LFO 1", true);
    EXPECT_TRUE(overlay.getTooltip().startsWith("LFO 1 > OSC A PITCH. Assigned."));
    overlay.setAssignmentState(false, true);
    overlay.setAssignmentSource("LFO 1", true);
    EXPECT_TRUE(overlay.getTooltip().endsWith("Select a green destination to unassign it."));

    overlay.setAssignmentState(false, false);
    // With an FX target set, the tooltip names the FX destination and not the name given to the
    // constructor. The false on the next line marks the source as not usable for FX.
    overlay.setFxTarget(3);
    overlay.setAssignmentSource("Velocity", false);
    EXPECT_EQ(overlay.getTooltip(), "Velocity > " + juce::String(tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(3))) + ". FX requires a Global source. Set the "
                                    "LFO/MSEG Scope to Global in MOD, or select a Macro/Mod Wheel.");
    EXPECT_FALSE(static_cast<bool>(overlay.getProperties()["scopeCompatible"]));
}

TEST(ModulationTargetOverlay, ADeadControlLeavesTheOverlayInert)
{
    OverlayBench bench;
    juce::Component holder;
    auto dying = std::make_unique<juce::Slider>();
    holder.addAndMakeVisible(*dying);
    // The overlay is built on a slider that dies first, as happens when a page deletes its
    // controls. The callback would record a call, so an empty list proves that nothing got
    // through.
    Tembra3ModulationTargetOverlay orphan(
        *dying, 5, "X", [&bench](int s, int d, int f, bool t) { bench.calls.push_back({ s, d, f, t }); },
        [] { return 3; }, [](bool) {}, 0);
    // Armed, and with a selected source of 3, so the dead control is the one thing left to block
    // the click.
    orphan.setClickArmed(true);
    dying.reset();
    EXPECT_EQ(orphan.getTargetControl(), nullptr);
    orphan.itemDropped(OverlayBench::drag("tembra-mod-source:3"));
    orphan.mouseUp(bench.mouse({}));
    orphan.setAssignmentSource("LFO 1", true);
    EXPECT_TRUE(orphan.getTooltip().isEmpty());
    EXPECT_TRUE(bench.calls.empty());
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    {
        // The inner block ends the Graphics object before the pixel is read, so that all drawing
        // has reached the image.
        juce::Graphics g(image);
        orphan.setSize(20, 20);
        orphan.paint(g);
    }
    // The image started fully transparent, so an alpha of 0 means that paint left this pixel
    // alone.
    EXPECT_EQ(image.getPixelAt(2, 10).getAlpha(), 0);
}
