// SOURCE FILTER BALANCE pop-over: the law box, six balance dials, layout and
// painting. [message]
#include "ui/routing/Tembra3SourceBalancePanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/routing/RoutingPanelArt.h"
#include "ui/sources/SamplePopOverKit.h"

namespace
{
// A row's position in the table below counts as well as its contents: it picks the dial, its
// component ID and its column. It is not the graph node number, since row 4 (NOISE) drives node 3.
struct BalanceDial
{
    const char* caption;
    const char* parameter;
};

// Graph node 3 is the noise source and node 4 the sub; OSC D's balance is the
// bus routing panel's D FILTER BALANCE.
constexpr std::array<BalanceDial, 6> balanceDials { {
    { "OSC A", "audioGraphNode0Balance" },
    { "OSC B", "audioGraphNode1Balance" },
    { "OSC C", "audioGraphNode2Balance" },
    { "OSC D", "audioGraphDBalanceV59" },
    { "NOISE", "audioGraphNode3Balance" },
    { "SUB", "audioGraphNode4Balance" },
} };

constexpr const char* balanceHelp = "In the source graph, blend this source between Filter 1 (-100%) and Filter 2 "
                                    "(+100%). Its destination must be Filters. OSC D also requires its independent graph "
                                    "route.";
// Root of the component IDs here: the panel carries it bare, the law box adds ".law", and the
// dials run from ".control0" to ".control5".
const juce::String prefix = "fx.sourceBalance";
} // namespace

Tembra3SourceBalancePanel::Tembra3SourceBalancePanel(Tembra3AudioProcessor& processor)
{
    auto& state = processor.getParameterState();
    setComponentID(prefix);
    // Setting the size calls resized() at once, so the box and dials have their bounds before they
    // are bound below.
    setSize(780, 230);

    lawBox.setComponentID(prefix + ".law");
    // Item IDs start at 1 because a ComboBox reserves 0 for "nothing selected".
    lawBox.addItemList({ "Linear", "Curved" }, 1);
    lawBox.setTooltip("Choose the source split between the two filters. Curved gives both filters more signal near the "
                      "centre.");
    addAndMakeVisible(lawBox);
    lawAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, "audioGraphBalanceLawV61", lawBox);

    for (size_t i = 0; i < dials.size(); ++i)
    {
        auto& dial = dials[i];
        tembra::ui::routing::bindPercentDial(*this, dial, state, prefix + ".control" + juce::String(static_cast<int>(i)),
                                             balanceDials[i].parameter, balanceDials[i].caption, static_cast<int>(i));
        // Text and tooltip are touched only when the help differs from what the dial already
        // holds; the tooltip is refreshed after the new text is in.
        if (dial.getHelpText() != balanceHelp)
        {
            dial.setHelpText(balanceHelp);
            dial.updateTooltip();
        }
    }
}

Tembra3SourceBalancePanel::~Tembra3SourceBalancePanel()
{
    lawAttachment.reset(); // before its box
}

void Tembra3SourceBalancePanel::resized()
{
    const int w = getWidth();
    lawBox.setBounds(w - 160, 12, 140, 25);
    // Six equal columns inside 15-pixel side margins. At 780 wide a column is 750 / 6 = 125, so
    // the last dial spans 640 to 765; a remainder from the division would stay empty on the right.
    const int a = (w - 30) / 6;
    for (int i = 0; i < 6; ++i)
        dials[static_cast<size_t>(i)].setBounds(15 + i * a, 56, a, 160);
}

void Tembra3SourceBalancePanel::paint(juce::Graphics& g)
{
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    const int w = getWidth();
    tembra::ui::routing::paintPopOverFrame(g, *this, palette, palette.accent);
    // The heading stops short of the law box: at 780 wide it ends at 18 + 595 = 613 and the box
    // starts at 620.
    tembra::ui::inspector::heading(g, { 18, 11, w - 185, 29 }, palette, palette.accent, "SOURCE FILTER BALANCE", {});
    tembra::ui::module::panel(g, juce::Rectangle<int>(14, 48, w - 28, 166).toFloat(), palette, palette.accent, false,
                              false);
}
