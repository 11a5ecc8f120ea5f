/*
 * Small helpers for drawing a pop-over and reaching its parameters by ID. Functions taking an
 * oscillator index clamp it to 0..3, so a bad index falls on the nearest oscillator. paintChrome
 * resolves the palette and accent once and returns both, letting the caller paint the rest of its
 * content in the same colours.
 */
#include "ui/sources/SamplePopOverKit.h"

#include "plugin/processor/operations/Tembra3ParameterWrites.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <array>

namespace tembra::ui::sampleinspector
{
juce::String prefixOf(int oscillator)
{
    // IDs count from 1: index 0 gives "osc1" and 3 gives "osc4".
    return "osc" + juce::String(juce::jlimit(0, 3, oscillator) + 1);
}

int frameRole(int oscillator) noexcept
{
    static constexpr std::array<int, 4> roles { 0, 4, 1, 2 };
    return roles[static_cast<std::size_t>(juce::jlimit(0, 3, oscillator))];
}

Tembra3Palette paletteOf(const juce::Component& component)
{
    // A component under some other look-and-feel has no palette to ask for, so the spectral skin
    // stands in.
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&component.getLookAndFeel()))
        return lnf->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

float rawValue(juce::AudioProcessorValueTreeState& state, const juce::String& id, float fallback)
{
    // The cell holds the plain value in the parameter's own units, not 0..1; an unknown ID yields
    // the fallback.
    const auto* cell = state.getRawParameterValue(id);
    return cell == nullptr ? fallback : cell->load();
}

void writePlain(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    // Takes a plain value and normalises it before writing. An unknown ID is ignored silently.
    if (auto* p = state.getParameter(id))
        Tembra3ParameterWrites::writeNormalised(p, p->convertTo0to1(value));
}

Chrome paintChrome(juce::Graphics& g, const juce::Component& panel, int accentRole, juce::Rectangle<int> headingArea,
    const juce::String& title, const juce::String& subtitle)
{
    Chrome chrome { paletteOf(panel), {} };
    chrome.accent = chrome.palette.roleColour(accentRole);
    // Clamped at 0 so that a panel not yet sized gives an empty frame and no negative size.
    const float w = static_cast<float>(juce::jmax(0, panel.getWidth() - 2));
    const float h = static_cast<float>(juce::jmax(0, panel.getHeight() - 5));
    module::panel(g, { 1.0f, 1.0f, w, h }, chrome.palette, chrome.accent, true, false);
    inspector::heading(g, headingArea, chrome.palette, chrome.accent, title, subtitle);
    return chrome;
}

void paintNote(juce::Graphics& g, const Tembra3Palette& palette, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour(palette.textSecondary);
    g.setFont(style::font(11.0f, true));
    i18n::drawFittedText(g, text, area, juce::Justification::centredLeft, 1, 0.72f);
}

juce::String oscillatorName(int oscillator)
{
    // Shown names use letters, unlike the numbered IDs: index 2 is "OSC C" here but "osc3" in
    // prefixOf.
    return "OSC " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + juce::jlimit(0, 3, oscillator)));
}

void styleDial(Tembra3Dial& dial, int knobSize)
{
    dial.compactReadout = true;
    dial.maximumKnobSize = knobSize;
}

void fillCombo(juce::ComboBox& box, const juce::StringArray& items)
{
    // Item IDs start at 1 because a ComboBox reserves 0 for "nothing selected". Items are
    // appended, so the box should be empty beforehand.
    for (int i = 0; i < items.size(); ++i)
        box.addItem(items[i], i + 1);
}
} // namespace tembra::ui::sampleinspector
