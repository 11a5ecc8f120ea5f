// FILTER ROUTING dialog: controls, bindings, input refresh, Escape, layout
// and painting. [message]
#include "ui/routing/Tembra3FilterRoutingPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/Filter34Topology.h"
#include "ui/filters/FilterInputSelection.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/routing/Tembra3FxBusRoutingPanel.h"
#include "ui/sources/SamplePopOverKit.h"

namespace
{
using tembra::ui::FilterInputChoice;

// One combo box row. The key is both the parameter ID and the box's component ID or the tail of
// it, so changing it affects both.
struct ChoiceRow
{
    const char* key;
    const char* caption;
    juce::StringArray items;
};

const juce::String prefix = "filter.routing.";
constexpr int escapeKey = 27;
// Rows per topology block, and also the offset of the source inputs inside gridBoxes: source i
// sits in box 3 + i, so "sub" (index 4) is box 7.
constexpr int topologyRows = 3;

// The filters 1 + 2 topology rows (the key is the parameter).
const std::array<ChoiceRow, topologyRows>& pair12Rows()
{
    // Built on the first call and kept for the life of the program, so callers can hold references
    // to its rows.
    static const std::array<ChoiceRow, topologyRows> rows { {
        { "filterRouting", "FILTER TOPOLOGY", { "Parallel", "Serial 1 -> 2", "Serial 2 -> 1" } },
        { "filterSplitMode", "SPLIT OVERRIDE", { "Off", "On" } },
        { "filterStrictSerial", "SERIAL INPUTS", { "Direct Inputs", "Full Chain" } },
    } };
    return rows;
}

// Row i fills filter34Boxes[i], and that array is later handed whole to refreshFilter34Topology,
// so look at that function before reordering rows.
const std::array<ChoiceRow, topologyRows>& pair34Rows()
{
    static const std::array<ChoiceRow, topologyRows> rows { {
        { "filter34Routing", "FILTER TOPOLOGY", { "Parallel", "Serial 3 to 4", "Serial 4 to 3" } },
        { "filter34SplitMode", "SPLIT OVERRIDE", { "Off", "On" } },
        { "filter34StrictSerial", "SERIAL INPUTS", { "Direct Inputs", "Full Chain" } },
    } };
    return rows;
}

// Runs parallel to sources_: both are read with the same index, so "OSC A" labels "osc1" and a
// change to one order needs the same change to the other.
constexpr std::array<const char*, 6> sourceCaptions { "OSC A", "OSC B", "OSC C", "OSC D", "SUB", "NOISE" };

// Captions let mouse clicks through, so a click on the text reaches the panel behind it. Colours
// and font are left to the look and feel.
void setupCaption(juce::Component& owner, juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredLeft);
    label.setInterceptsMouseClicks(false, false);
    owner.addAndMakeVisible(label);
}
} // namespace

// This order decides which grid box a source gets in the constructor, in refreshInputs and in the
// layout, where neighbouring entries share a row.
const std::array<const char*, 6> Tembra3FilterRoutingPanel::sources_ { "osc1", "osc2", "osc3", "osc4", "sub", "noise" };

// Each box gets its items before it is bound, so there is an entry to select from the moment the
// attachment exists. The six source boxes are the exception: bindFilterInput receives them without
// items.
Tembra3FilterRoutingPanel::Tembra3FilterRoutingPanel(Tembra3AudioProcessor& p) : processor(p)
{
    auto& state = processor.getParameterState();
    setComponentID(prefix + "panel");
    // Needed for Escape: keyPressed runs only when the panel or one of its children has the focus.
    setWantsKeyboardFocus(true);

    closeButton.setComponentID(prefix + "close");
    // Hiding keeps the panel, its children and its attachments alive, so the next show reuses them
    // and only refreshes the inputs.
    closeButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(closeButton);
    fxBusesButton.setComponentID(prefix + "fxBuses");
    fxBusesButton.onClick = [this] { openFxBuses(); };
    addAndMakeVisible(fxBusesButton);

    setupCaption(*this, noteStartCaption, "NOTE START");
    noteStartBox.setComponentID(prefix + "noteStart");
    noteStartBox.addItemList({ "Smooth history", "Patch values" }, 1);
    noteStartBox.setTooltip("Patch values starts new voices from the saved source and filter values. Smooth history "
                            "retains the existing transitions. This choice applies to all sources.");
    addAndMakeVisible(noteStartBox);
    noteStartAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, "voiceSnapshotStartV25", noteStartBox);

    // Boxes 0 to 2 take a parameter attachment and leave through the continue; boxes 3 to 8 fall
    // through to the source binding.
    for (size_t i = 0; i < gridBoxes.size(); ++i)
    {
        auto& box = gridBoxes[i];
        auto& caption = gridCaptions[i];
        if (i < topologyRows)
        {
            const auto& row = pair12Rows()[i];
            box.setComponentID(prefix + row.key);
            box.addItemList(row.items, 1);
            setupCaption(*this, caption, row.caption);
            // The suffix tells this block from the one beside it, which has the same captions:
            // "SPLIT OVERRIDE  1 + 2" against "SPLIT OVERRIDE  3 + 4".
            caption.setText(caption.getText() + "  1 + 2", juce::dontSendNotification);
            addAndMakeVisible(box);
            attachments.push_back(std::make_unique<tembra::ui::ParameterComboAttachment>(state, row.key, box));
            continue;
        }
        // For i = 5 this gives sources_[2], "osc3", and the component ID
        // "filter.routing.osc3FilterRoute".
        const juce::String source = sources_[i - topologyRows];
        box.setComponentID(prefix + source + "FilterRoute");
        setupCaption(*this, caption, sourceCaptions[i - topologyRows]);
        addAndMakeVisible(box);
        // No attachment is stored for these boxes, so refreshInputs has to bring their selection
        // up to date.
        tembra::ui::bindFilterInput(processor, box, source);
    }

    for (size_t i = 0; i < filter34Boxes.size(); ++i)
    {
        const auto& row = pair34Rows()[i];
        auto& box = filter34Boxes[i];
        // Unlike the other controls, these boxes use the bare key as component ID, without the
        // dialog's prefix. Code that looks them up by ID depends on that.
        box.setComponentID(row.key);
        box.addItemList(row.items, 1);
        setupCaption(*this, filter34Captions[i], juce::String(row.caption) + "  3 + 4");
        addAndMakeVisible(box);
        attachments.push_back(std::make_unique<tembra::ui::ParameterComboAttachment>(state, row.key, box));
    }

    setupCaption(*this, input34Caption, "FILTERS 3 + 4 INPUT");
    input34Box.setComponentID(prefix + "input34");
    input34Box.setTitle("FILTERS 3 + 4 INPUT");
    input34Box.setTooltip("Process the main voice mix after Filters 1 + 2, including Direct sources, or use individual "
                          "source routes. Separate audio graph sends keep their own paths.");
    input34Box.addItemList({ "Source routes", "Main sum after Filters 1 + 2" }, 1);
    addAndMakeVisible(input34Box);
    attachments.push_back(std::make_unique<tembra::ui::ParameterComboAttachment>(state, "filter34Input", input34Box));
    // The attachment wrote the parameter before this runs (listeners run newest first).
    input34Box.onChange = [this] { refreshInputs(); };

    setupCaption(*this, seriesCaption, "SERIES / PARALLEL");
    seriesSlider.setComponentID(prefix + "seriesBlend");
    seriesSlider.setSliderStyle(juce::Slider::LinearBar);
    seriesSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 65, 22);
    seriesSlider.setTextValueSuffix(" %");
    seriesSlider.getProperties().set("tembraValueReadout", true);
    seriesSlider.setTooltip("In the source graph, blend Filter 1 from Filter 2 (0%) toward the main output (100%).");
    addAndMakeVisible(seriesSlider);
    seriesAttachment = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, "audioGraphSeriesToParallelV24",
                                                                              seriesSlider, " %");
}

Tembra3FilterRoutingPanel::~Tembra3FilterRoutingPanel()
{
    // No attachment outlives its control: NOTE START first, then the rest.
    noteStartAttachment.reset();
    seriesAttachment.reset();
    attachments.clear();
    // The boxes are members and outlive this destructor body, so callbacks are cleared to keep a
    // late change from reaching a panel that is being torn down.
    input34Box.onChange = nullptr;
    for (auto& box : gridBoxes)
        box.onChange = nullptr;
}

void Tembra3FilterRoutingPanel::refreshInputs()
{
    const auto* input = processor.getParameterState().getRawParameterValue("filter34Input");
    // The raw value of a choice is its index: 0 is "Source routes" and 1 is "Main sum after
    // Filters 1 + 2", with 0.5 as the dividing line. A missing parameter counts as source routes,
    // which leaves the items enabled.
    const bool sourceRoutes = input == nullptr || input->load() < 0.5f;
    for (size_t i = 0; i < sources_.size(); ++i)
    {
        auto& box = gridBoxes[topologyRows + i];
        // The enum values serve as item IDs, not list positions, so they must match the IDs the
        // source boxes were filled with.
        for (const auto item : { FilterInputChoice::filter3, FilterInputChoice::filter4, FilterInputChoice::both34 })
            box.setItemEnabled(static_cast<int>(item), sourceRoutes);
        // Selected without notification, so showing the current route does not count as a user
        // change and is not written back.
        box.setSelectedId(tembra::ui::selectedFilterInput(processor, sources_[i]), juce::dontSendNotification);
    }
    tembra::ui::refreshFilter34Topology(processor, filter34Boxes);
}

void Tembra3FilterRoutingPanel::visibilityChanged()
{
    // Shown inside the editor (a headless editor counts): the host may have
    // moved a route while it was hidden.
    if (isVisible())
        refreshInputs();
}

bool Tembra3FilterRoutingPanel::keyPressed(const juce::KeyPress& key)
{
    // Other keys return false, so JUCE offers them to the parent components.
    if (key.getKeyCode() != escapeKey)
        return false;
    setVisible(false);
    return true;
}

void Tembra3FilterRoutingPanel::openFxBuses()
{
    // A new pop-over is built on each click and its ownership moves into the open call; this
    // dialog keeps no pointer to it.
    auto panel = std::make_unique<Tembra3FxBusRoutingPanel>(processor);
    tembra::ui::inspector::open(fxBusesButton, std::move(panel));
}

void Tembra3FilterRoutingPanel::resized()
{
    // The two buttons hang off the right edge: at a width of 600, CLOSE spans 502 to 580 and FX
    // BUSES 414 to 494.
    const int w = getWidth();
    closeButton.setBounds(w - 98, 17, 78, 25);
    fxBusesButton.setBounds(w - 186, 17, 80, 25);
    noteStartCaption.setBounds(24, 50, 130, 22);
    noteStartBox.setBounds(164, 50, w - 188, 22);
    input34Caption.setBounds(24, 83, 130, 22);
    input34Box.setBounds(164, 83, w - 188, 22);

    // Two equal columns with a 24 pixel margin and a 12 pixel gap: at a width of 600, b is 270,
    // the left column spans 24 to 294 and the right 306 to 576.
    const int b = (w - 60) / 2;
    for (int r = 0; r < topologyRows; ++r)
    {
        const auto i = static_cast<size_t>(r);
        gridCaptions[i].setBounds(24, 116 + 65 * r, b, 17);
        gridBoxes[i].setBounds(24, 136 + 65 * r, b, 28);
        filter34Captions[i].setBounds(b + 36, 116 + 65 * r, b, 17);
        filter34Boxes[i].setBounds(b + 36, 136 + 65 * r, b, 28);
    }

    const int c = (w - 60) / 2;
    // At a width of 600 this is 306, the same left edge as the filters 3 + 4 column above.
    const int e = (w - 36) / 2 + 24;
    for (int r = 0; r < 3; ++r)
    {
        // Sources are laid out in pairs: r = 1 gives boxes 5 and 6, "osc3" on the left and "osc4"
        // on the right. The last row ends at 514, just above the blend slider at 520.
        const auto left = static_cast<size_t>(topologyRows + 2 * r);
        gridCaptions[left].setBounds(24, 330 + 68 * r, c, 17);
        gridBoxes[left].setBounds(24, 350 + 68 * r, c, 28);
        gridCaptions[left + 1].setBounds(e, 330 + 68 * r, c, 17);
        gridBoxes[left + 1].setBounds(e, 350 + 68 * r, c, 28);
    }

    seriesCaption.setBounds(24, 522, 160, 22);
    seriesSlider.setBounds(186, 520, w - 210, 26);
}

void Tembra3FilterRoutingPanel::paint(juce::Graphics& g)
{
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(palette.panelRaised);
    g.fillRoundedRectangle(bounds, 9.0f);
    g.setColour(palette.accent.withAlpha(0.8f));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 9.0f, 1.0f); // reduced() stops at an empty rectangle
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(13.0f, false));
    tembra::ui::i18n::drawFittedText(g, "FILTER ROUTING", { 24, 20, getWidth() - 130, 24 },
                                     juce::Justification::centredLeft, 1, 1.0f);
}
