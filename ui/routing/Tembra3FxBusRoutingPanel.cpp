// FX BUS ROUTING pop-over: controls, attachments, layout and painting.
// [message]
#include "ui/routing/Tembra3FxBusRoutingPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/routing/RoutingPanelArt.h"
#include "ui/routing/Tembra3SourceBalancePanel.h"
#include "ui/sources/SamplePopOverKit.h"

namespace
{
// One choice row. Its index in the table also picks the caption, box and attachment, and an empty
// tooltip means that none is set.
struct Choice
{
    const char* caption;
    const char* parameter;
    juce::StringArray items;
    const char* tooltip;
};

// The order matters to the layout: entry 0 takes the full width and entries 1 to 4 fill a grid of
// two by two. A sixth entry would need larger member arrays and another cell.
const std::array<Choice, 5>& choices()
{
    static const std::array<Choice, 5> table { {
        { "MAIN PATH", "audioGraphMainParallelV37", { "Serial slots", "Parallel A + B" },
          "Parallel sends the input to slot branches A and B and adds their outputs. Post slots process the sum." },
        { "AUX 1 PLACEMENT", "audioGraphAux1AfterV37", { "Before Main", "After Main" }, "" },
        { "AUX 2 PLACEMENT", "audioGraphAux2AfterV37", { "Before Main", "After Main" }, "" },
        { "EMPTY AUX 1 RETURN", "audioGraphAux1PassV37", { "Mute", "Pass" }, "" },
        { "EMPTY AUX 2 RETURN", "audioGraphAux2PassV37", { "Mute", "Pass" }, "" },
    } };
    return table;
}

// One oscillator D dial, shown in percent. An empty tooltip leaves the dial without help text.
struct DialRow
{
    const char* caption;
    const char* parameter;
    const char* tooltip;
};

// The row index is also the dial's accent role and the number in its component ID, so reordering
// rows changes colours and IDs as well as positions.
constexpr std::array<DialRow, 3> dRows { {
    { "D FILTER BALANCE", "audioGraphDBalanceV59",
      "Route D between Filter 1 (-100%) and Filter 2 (+100%). This balance applies when D's destination is Filters." },
    { "D BUS 1 SEND", "audioGraphDSend1V59", "" },
    { "D BUS 2 SEND", "audioGraphDSend2V59", "" },
} };

// Used alone as the panel's own component ID; the controls append a dot and their name to it.
const juce::String prefix = "fx.busRouting";
} // namespace

Tembra3FxBusRoutingPanel::Tembra3FxBusRoutingPanel(Tembra3AudioProcessor& p) : processor(p)
{
    namespace routing = tembra::ui::routing;
    auto& state = processor.getParameterState();
    setComponentID(prefix);
    // This calls resized at once, before any child is added. That works because the controls are
    // members and already constructed, so their bounds are in place when they become children.
    setSize(620, 714);

    enabledToggle.setComponentID(prefix + ".enabled");
    addAndMakeVisible(enabledToggle);
    sourceBalanceButton.setComponentID(prefix + ".sourceBalance");
    tembra::ui::style::setButtonRole(sourceBalanceButton, tembra::ui::style::ButtonRole::quiet);
    sourceBalanceButton.onClick = [this] { inspectorOpenBalance(processor); };
    addAndMakeVisible(sourceBalanceButton);
    enabledAttachment = std::make_unique<ButtonAttachment>(state, "audioGraphEnabled", enabledToggle);

    // Captions, boxes and attachments are made in three passes, so every box is filled and visible
    // before the first one is bound.
    for (size_t i = 0; i < choices().size(); ++i)
    {
        const auto& c = choices()[i];
        auto& caption = choiceCaptions[i];
        caption.setText(c.caption, juce::dontSendNotification);
        caption.setFont(tembra::ui::style::font(11.0f, true));
        caption.setJustificationType(juce::Justification::centredLeft);
        caption.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(caption);
    }
    for (size_t i = 0; i < choices().size(); ++i)
    {
        const auto& c = choices()[i];
        auto& box = choiceBoxes[i];
        // The ID carries the table index, so EMPTY AUX 1 RETURN is "fx.busRouting.choice3"; moving
        // a row changes the ID of its box.
        box.setComponentID(prefix + ".choice" + juce::String(static_cast<int>(i)));
        box.addItemList(c.items, 1);
        box.setTitle(c.caption);
        if (juce::String(c.tooltip).isNotEmpty())
            box.setTooltip(c.tooltip);
        addAndMakeVisible(box);
    }
    for (size_t i = 0; i < choices().size(); ++i)
        choiceAttachments[i] = std::make_unique<ComboAttachment>(state, choices()[i].parameter, choiceBoxes[i]);

    // The last argument is the accent role, 0 here and 1 for the post send. The dials bind
    // themselves to the state, so this panel holds no attachment for them.
    routing::bindPercentDial(*this, voiceSend, state, prefix + ".voiceSend", "audioGraphVoiceSendV37", "VOICE SEND", 0);
    voiceSend.setHelpText("Send the final voice branches to Aux 1 before Main effects. Zero is silent.");
    routing::bindPercentDial(*this, postSend, state, prefix + ".postSend", "audioGraphPostSendV37", "POST MAIN SEND", 1);
    postSend.setHelpText("Send the processed Main output to Aux 1, returning after Main. Zero is silent.");

    postSendLawBox.setComponentID(prefix + ".postSendLaw");
    // The first item gets ID 1, since JUCE reserves 0 for no selection.
    postSendLawBox.addItemList({ "Post send: curved gain", "Post send: linear gain" }, 1);
    postSendLawBox.setTooltip("Set how the Post Main Send control changes the level reaching Aux 1.");
    addAndMakeVisible(postSendLawBox);
    postSendLawAttachment = std::make_unique<ComboAttachment>(state, "audioGraphPostSendLawV204", postSendLawBox);

    dEnabledToggle.setComponentID(prefix + ".dEnabled");
    dEnabledToggle.setTooltip("Enable a separate source-graph route for oscillator D. Saved route preserves the earlier "
                              "graph behavior.");
    addAndMakeVisible(dEnabledToggle);
    dSendOnlyToggle.setComponentID(prefix + ".dSendOnly");
    addAndMakeVisible(dSendOnlyToggle);
    dDestinationBox.setComponentID(prefix + ".dDestination");
    dDestinationBox.addItemList({ "Main FX", "Filters 1 + 2", "Direct output", "Bus 1", "Bus 2" }, 1);
    addAndMakeVisible(dDestinationBox);
    // Bound only once the five destinations are in the box, so the attachment has entries to
    // select from.
    dDestinationAttachment = std::make_unique<ComboAttachment>(state, "audioGraphDDestinationV59", dDestinationBox);
    dEnabledAttachment = std::make_unique<ButtonAttachment>(state, "audioGraphDEnabledV59", dEnabledToggle);
    dSendOnlyAttachment = std::make_unique<ButtonAttachment>(state, "audioGraphDSendOnlyV59", dSendOnlyToggle);

    for (size_t i = 0; i < dControls.size(); ++i)
    {
        const auto& row = dRows[i];
        // For i = 2 this binds D BUS 2 SEND as "fx.busRouting.dControl2" with accent role 2.
        routing::bindPercentDial(*this, dControls[i], state, prefix + ".dControl" + juce::String(static_cast<int>(i)),
                                 row.parameter, row.caption, static_cast<int>(i));
        if (juce::String(row.tooltip).isNotEmpty())
            dControls[i].setHelpText(row.tooltip);
    }

    cascadeBox.setComponentID(prefix + ".cascade");
    cascadeBox.addItemList({ "Saved bus returns", "Main into Bus 2" }, 1);
    cascadeBox.setTooltip("Process Main, combine its output with sources sent directly to Bus 2, then process Bus 2. "
                          "The post-Main send follows the complete cascade.");
    addAndMakeVisible(cascadeBox);
    cascadeAttachment = std::make_unique<ComboAttachment>(state, "audioGraphCascadeV231", cascadeBox);
}

Tembra3FxBusRoutingPanel::~Tembra3FxBusRoutingPanel()
{
    // Each attachment goes before its control.
    cascadeAttachment.reset();
    dSendOnlyAttachment.reset();
    dEnabledAttachment.reset();
    dDestinationAttachment.reset();
    postSendLawAttachment.reset();
    // Explicit resets keep this order whatever the order in which the members are declared. A new
    // attachment on this panel belongs in this list too.
    for (auto& a : choiceAttachments)
        a.reset();
    enabledAttachment.reset();
}

// The balance pop-over is tied to the button that opened it, and each click builds a new one.
void Tembra3FxBusRoutingPanel::inspectorOpenBalance(Tembra3AudioProcessor& owner)
{
    // A panel no host takes stays with the unique pointer and is deleted here.
    tembra::ui::inspector::open(sourceBalanceButton, std::make_unique<Tembra3SourceBalancePanel>(owner));
}

void Tembra3FxBusRoutingPanel::resized()
{
    // Widths follow the panel, but vertical positions are fixed numbers that match the boxes drawn
    // in paint; a row moved here needs its frame moved there.
    const int w = getWidth();
    enabledToggle.setBounds(20, 12, 230, 25);
    sourceBalanceButton.setBounds(260, 12, 140, 25);
    choiceCaptions[0].setBounds(20, 54, w - 40, 18);
    choiceBoxes[0].setBounds(20, 76, w - 40, 28);
    // At the constructor's width of 620, b is 280 and c is 320, so the columns span 20 to 300 and
    // 320 to 600.
    const int b = (w - 60) / 2, c = b + 40;
    // Read in table order from entry 1: both placements on the first row and both empty returns on
    // the second, so Aux 1 keeps the left column and Aux 2 the right.
    const std::array<juce::Point<int>, 4> cells { { { 20, 124 }, { c, 124 }, { 20, 196 }, { c, 196 } } };
    for (size_t i = 0; i < cells.size(); ++i)
    {
        choiceCaptions[i + 1].setBounds(cells[i].x, cells[i].y, b, 18);
        choiceBoxes[i + 1].setBounds(cells[i].x, cells[i].y + 22, b, 28);
    }
    voiceSend.setBounds(70, 280, 200, 137);
    // Shorter than the voice send dial, to leave room for the send law box: the dial ends at 396
    // and the box starts at 397.
    postSend.setBounds(w - 270, 278, 200, 118);
    postSendLawBox.setBounds(w - 270, 397, 200, 25);
    dEnabledToggle.setBounds(20, 439, 235, 25);
    dDestinationBox.setBounds(270, 439, 180, 25);
    dSendOnlyToggle.setBounds(465, 439, 140, 25);
    // At a width of 620 this is 193, and the integer division leaves one spare pixel at the right.
    const int d = (w - 40) / 3;
    for (int i = 0; i < 3; ++i)
        dControls[static_cast<size_t>(i)].setBounds(20 + i * d, 482, d, 150);
    cascadeBox.setBounds(20, 669, w - 40, 28);
}

void Tembra3FxBusRoutingPanel::paint(juce::Graphics& g)
{
    namespace module = tembra::ui::module;
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    const int w = getWidth();
    // The frame goes first because the section panels and texts are painted over it.
    tembra::ui::routing::paintPopOverFrame(g, *this, palette, palette.accent);
    // Placed from the right edge: at a width of 620 the heading starts at 421, clear of the source
    // balance button that ends at 400.
    tembra::ui::inspector::heading(g, { w - 199, 11, 181, 27 }, palette, palette.accent, "FX BUS ROUTING", {});
    // Four section frames, from top to bottom: main path and aux choices, the two sends,
    // oscillator D, and the cascade. Each encloses the controls placed by resized; the third spans
    // 433 to 635 around dials that end at 632.
    module::panel(g, juce::Rectangle<int>(12, 47, w - 24, 219).toFloat(), palette, palette.accent, false, false);
    module::panel(g, juce::Rectangle<int>(12, 273, w - 24, 153).toFloat(), palette, palette.accent, false, false);
    // The second accent colour sets the oscillator D section apart from the bus sections.
    module::panel(g, juce::Rectangle<int>(12, 433, w - 24, 202).toFloat(), palette, palette.roleAccent2, false, false);
    module::panel(g, juce::Rectangle<int>(12, 641, w - 24, 62).toFloat(), palette, palette.accent, false, false);
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, true));
    // This caption is painted rather than held in a label, so it has to keep its place above the
    // cascade box, which starts at 669.
    tembra::ui::i18n::drawFittedText(g, "BUS CASCADE", { 20, 645, w - 40, 18 }, juce::Justification::centredLeft, 1, 0.72f);
}
