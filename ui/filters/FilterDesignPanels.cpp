/*
 * Builds the pop-over panels that edit one filter's vowel or comb circuit directly in the
 * processor's parameter state. Each constructor derives its parameter IDs from the filter index,
 * fills and attaches the combo boxes, binds four dials and lays everything out once at a fixed
 * size. A dial edit also runs a callback that stores the circuit choice through writeChoice. Both
 * paint methods hand their texts and areas to paintDesignPanel, and the child controls are drawn
 * over the result.
 */
#include "ui/filters/FilterDesignPanels.h"
#include "ui/foundation/StoredParameterValue.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

namespace
{
juce::String prefixOf(int filterIndex)
{
    // The index is clamped before 1 is added: 0 gives "filter1", while 3 and anything above it
    // give "filter4".
    return "filter" + juce::String(juce::jlimit(0, 3, filterIndex) + 1);
}

// One complete host gesture, only when the stored value differs.
void writeChoice(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plain)
{
    // An ID the state doesn't know gives null, and nothing is written. The plain value, such as a
    // choice index, is converted to the 0..1 range the write takes.
    if (auto* p = state.getParameter(id))
        Tembra3ParameterWrites::writeNormalised(p, p->convertTo0to1(plain));
}

float storedValue(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return tembra::ui::storedValueOr(state, id, 0.0f);
}

Tembra3Palette paletteOf(const juce::Component& c)
{
    // A component whose look-and-feel is of another type falls through to the spectral palette, so
    // painting has colours in either case.
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&c.getLookAndFeel()))
        return lnf->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

void fillCombo(juce::ComboBox& box, const juce::String& id, std::initializer_list<const char*> items, int filterIndex)
{
    box.setComponentID(id);
    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected".
    int itemId = 1;
    for (const char* text : items)
        box.addItem(text, itemId++);
    box.getProperties().set("accentRole", filterIndex);
}

void bindDial(Tembra3Dial& dial, juce::AudioProcessorValueTreeState& state, const juce::String& componentId,
              const juce::String& parameterId, const char* caption, const char* unit, int filterIndex, int knobSize)
{
    dial.setComponentID(componentId);
    dial.bind(state, parameterId, caption, unit, filterIndex);
    dial.compactReadout = true;
    dial.maximumKnobSize = knobSize;
}

struct Caption
{
    // A bare pointer, not a copy: the text must last until painting is done, as the string
    // literals passed below do.
    const char* text;
    juce::Rectangle<int> area;
};

// Card, heading, control captions and the dial tray of a design panel, in the
// filter's accent.
void paintDesignPanel(juce::Graphics& g, const juce::Component& panel, int filterIndex, juce::Rectangle<int> headingArea,
                      const char* title, const char* subtitle, std::initializer_list<Caption> captions,
                      juce::Rectangle<float> tray)
{
    const auto palette = paletteOf(panel);
    const auto accent = palette.roleColour(filterIndex);
    // The card comes first because the heading, captions and tray are drawn over it. It leaves 1
    // pixel free at the left, top and right and 4 at the bottom: a panel 202 high gets a card from
    // 1 to 198.
    tembra::ui::module::panel(g, { 1.0f, 1.0f, panel.getWidth() - 2.0f, panel.getHeight() - 5.0f }, palette, accent,
                              true, false);
    tembra::ui::inspector::heading(g, headingArea, palette, accent, title, subtitle);
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, true));
    for (const auto& c : captions)
        tembra::ui::i18n::drawFittedText(g, c.text, c.area, juce::Justification::centredLeft, 1, 0.72f);
    tembra::ui::module::panel(g, tray, palette, accent, false, false);
}
} // namespace

Tembra3SpectrumVowelPanel::Tembra3SpectrumVowelPanel(Tembra3AudioProcessor& processor, int index)
    : filterIndex(juce::jlimit(0, 3, index))
{
    // The dial callbacks keep this reference, so the processor must outlive the panel.
    auto& state = processor.getParameterState();
    const auto prefix = prefixOf(filterIndex);
    const auto circuitId = prefix + "SpectrumP1V54";
    setComponentID("filter.spectrum.design");

    closeButton.setComponentID("filter.spectrum.close");
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    fillCombo(circuit, "filter.spectrum.circuit", { "Standard vowel", "Spectrum vowel" }, filterIndex);
    // Without the parameter the box still shows its items but is attached to nothing.
    if (state.getParameter(circuitId) != nullptr)
        circuitAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, circuitId, circuit);

    static constexpr const char* captions[] = { "MORPH", "SHIFT", "FOCUS", "DRY" };
    static constexpr const char* units[] = { "%", "x", "x", "dB" };
    for (int k = 0; k < 4; ++k)
    {
        auto& dial = dials[static_cast<std::size_t>(k)];
        // P1 is the circuit choice, so the dials start at P2: for the first filter, k = 0 binds
        // "filter1SpectrumP2V54" and k = 3 binds "filter1SpectrumP5V54".
        bindDial(dial, state, "filter.spectrum.control" + juce::String(k + 1),
                 prefix + "SpectrumP" + juce::String(k + 2) + "V54", captions[k], units[k], filterIndex, 64);
        // Value 1 is the second item, "Spectrum vowel". The ID is captured by value because the
        // local string is gone once the constructor returns; repeated calls during a drag write
        // nothing once 1 is stored.
        dial.knob.onValueCallback = [&state, circuitId] { writeChoice(state, circuitId, 1.0f); };
    }

    addAndMakeVisible(closeButton);
    addAndMakeVisible(circuit);
    for (auto& dial : dials)
        addAndMakeVisible(dial);
    closeButton.setBounds(536, 31, 28, 27);
    circuit.setBounds(320, 31, 204, 27);
    // Columns are 142 apart and 136 wide, which leaves gaps of 6; the last one runs from 438 to
    // 574, inside the width of 580.
    for (int k = 0; k < 4; ++k)
        dials[static_cast<std::size_t>(k)].setBounds(12 + 142 * k, 80, 136, 110);
    setSize(panelWidth, panelHeight);
}

Tembra3SpectrumVowelPanel::~Tembra3SpectrumVowelPanel()
{
    // The attachment links the parameter to the box, so it is released while the box still exists.
    circuitAttachment.reset();
}

void Tembra3SpectrumVowelPanel::paint(juce::Graphics& g)
{
    paintDesignPanel(g, *this, filterIndex, { 16, 11, 294, 29 }, "FOUR-BAND VOWEL CIRCUIT", "",
                     { { "VOWEL CIRCUIT", { 320, 12, 204, 17 } } }, { 12.0f, 73.0f, 556.0f, 115.0f });
}

Tembra3SpectrumCombPanel::Tembra3SpectrumCombPanel(Tembra3AudioProcessor& processor, int index)
    : filterIndex(juce::jlimit(0, 3, index))
{
    auto& state = processor.getParameterState();
    const auto prefix = prefixOf(filterIndex);
    const auto circuitId = prefix + "CombP1V56";
    const auto modeId = prefix + "CombP2V56";
    setComponentID("filter.comb.design");

    closeButton.setComponentID("filter.comb.close");
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    fillCombo(circuit, "filter.comb.circuit", { "Standard comb", "Spectrum comb" }, filterIndex);
    fillCombo(mode, "filter.comb.mode", { "Feedback", "Feedforward", "Low 6", "Band 6", "High 6" }, filterIndex);
    if (state.getParameter(circuitId) != nullptr)
        circuitAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, circuitId, circuit);
    if (state.getParameter(modeId) != nullptr)
        modeAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, modeId, mode);
    // A chosen delay response switches to the design circuit.
    mode.onChange = [&state, circuitId] { writeChoice(state, circuitId, 1.0f); };

    static constexpr const char* captions[] = { "PITCH", "FEEDBACK", "DAMPING", "DISPERSION" };
    static constexpr const char* units[] = { "Hz", "%", "Hz", "%" };
    for (int k = 0; k < 4; ++k)
    {
        auto& dial = dials[static_cast<std::size_t>(k)];
        // P1 and P2 hold the circuit and the delay response, so the dials take P3 to P6.
        bindDial(dial, state, "filter.comb.control" + juce::String(k + 1),
                 prefix + "CombP" + juce::String(k + 3) + "V56", captions[k], units[k], filterIndex, 68);
        // Dials 2 and 3 are DAMPING and DISPERSION, which need a coloured mode.
        const bool coloursMode = k >= 2;
        dial.knob.onValueCallback = [&state, circuitId, modeId, coloursMode] {
            writeChoice(state, circuitId, 1.0f);
            // Modes 0 and 1 are the plain feedback and feedforward combs. A stored 1 moves to 2,
            // "Low 6", while a stored 4, "High 6", is left alone so the user's coloured mode
            // survives.
            if (coloursMode && state.getParameter(modeId) != nullptr && storedValue(state, modeId) < 2.0f)
                writeChoice(state, modeId, 2.0f);
        };
    }

    addAndMakeVisible(closeButton);
    addAndMakeVisible(circuit);
    addAndMakeVisible(mode);
    for (auto& dial : dials)
        addAndMakeVisible(dial);
    closeButton.setBounds(576, 20, 28, 27);
    circuit.setBounds(16, 90, 280, 27);
    mode.setBounds(316, 90, 288, 27);
    for (int k = 0; k < 4; ++k)
        dials[static_cast<std::size_t>(k)].setBounds(12 + 150 * k, 132, 146, 120);
    setSize(panelWidth, panelHeight);
}

Tembra3SpectrumCombPanel::~Tembra3SpectrumCombPanel()
{
    modeAttachment.reset();
    circuitAttachment.reset();
}

void Tembra3SpectrumCombPanel::paint(juce::Graphics& g)
{
    // Each caption shares its box's left edge and width and ends 2 pixels above it: 70 + 18 = 88,
    // with the boxes at 90.
    paintDesignPanel(g, *this, filterIndex, { 16, 11, 548, 52 }, "DISPERSIVE DELAY CIRCUIT",
                     "Damping and dispersion apply to the three coloured modes.",
                     { { "COMB CIRCUIT", { 16, 70, 280, 18 } }, { "DELAY RESPONSE", { 316, 70, 288, 18 } } },
                     { 12.0f, 129.0f, 596.0f, 121.0f });
}
