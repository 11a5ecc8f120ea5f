// DORAZI CLOUD panel of HOME: four bound dials, two header buttons, Escape
// and layout. [message]
#include "ui/home/HomeDoraziPanel.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"
#include "ui/home/HomeControlTables.h"
#include "ui/home/HomePaintKit.h"
#include "ui/sources/SamplePopOverKit.h"

namespace
{
namespace tables = tembra::ui::home::controls;
// One accent role per dial, read with the same index as the parameter, caption, unit and help
// tables, so the order must match theirs and there must be at least as many entries as dials.
constexpr int doraziAccentRoles[] = { 0, 0, 1, 1 };
} // namespace

Tembra3DoraziPanel::Tembra3DoraziPanel(juce::AudioProcessorValueTreeState& state)
{
    setComponentID("home.dorazi.panel");
    // Escape reaches keyPressed directly only while the panel can hold keyboard focus; otherwise
    // it would arrive only from a focused child that left it unhandled.
    setWantsKeyboardFocus(true);
    for (size_t k = 0; k < dials.size(); ++k)
    {
        auto& dial = dials[k];
        const juce::String id = tables::doraziParameters[k];
        dial.bind(state, id, tables::doraziCaptions[k], tables::doraziUnits[k], doraziAccentRoles[k]);
        dial.setComponentID("home.dorazi." + id);
        dial.maximumKnobSize = 64;
        // Compared after bind, so a dial that already carries the table's text is left alone;
        // updateTooltip runs only after a change.
        if (dial.getHelpText() != tables::doraziHelp[k])
        {
            dial.setHelpText(tables::doraziHelp[k]);
            dial.updateTooltip();
        }
        addAndMakeVisible(dial);
    }
    dnaButton.setComponentID("home.dorazi.close");
    dnaButton.setTooltip("Return to DEZUV EDU");
    // onClose is looked up at click time, so the owner may assign it after construction; while it
    // is empty a click does nothing.
    dnaButton.onClick = [this] { if (onClose) onClose(); };
    subNoiseButton.setComponentID("home.dorazi.subNoise");
    subNoiseButton.setTooltip("Open SUB / NOISE controls in HOME");
    subNoiseButton.onClick = [this] { if (onOpenSubNoise) onOpenSubNoise(); };
    for (auto* button : { &dnaButton, &subNoiseButton })
    {
        tembra::ui::style::setButtonRole(*button, tembra::ui::style::ButtonRole::quiet);
        addAndMakeVisible(*button);
    }
}

Tembra3DoraziPanel::~Tembra3DoraziPanel() = default;

// Escape counts as handled only when onClose is set; without it the key is returned as unused and
// can travel on to the parent.
bool Tembra3DoraziPanel::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

void Tembra3DoraziPanel::paint(juce::Graphics& g)
{
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    tembra::ui::home::paint::subPanelFrame(g, getLocalBounds(), palette,
                                           tembra::ui::home::paint::categoryAccent(palette, 2), "DORAZI CLOUD", 184);
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f));
    const auto left = juce::Justification::centredLeft;
    tembra::ui::i18n::drawText(g, "OSC A-D / GRANULAR WAVETABLE", { 16, 37, getWidth() - 32, 16 }, left);
    tembra::ui::i18n::drawText(g, "0% BYPASS / ECO: FEWER GRAINS", { 16, getHeight() - 27, getWidth() - 32, 16 }, left);
}

void Tembra3DoraziPanel::resized()
{
    // The header buttons hang from the right edge, 8 px apart. The dials fill a two by two grid
    // with 14 px side margins, starting at 56 below the header texts and leaving 26 px for the
    // bottom line. At 400 by 300 each dial gets 186 by 109, the second column starts at 200 and
    // the second row at 165.
    const int w = getWidth(), h = getHeight();
    dnaButton.setBounds(w - 66, 6, 52, 22);
    subNoiseButton.setBounds(w - 172, 6, 98, 22);
    const int a = (w - 28) / 2, b = (h - 82) / 2;
    dials[0].setBounds(14, 56, a, b);
    dials[1].setBounds(a + 14, 56, a, b);
    dials[2].setBounds(14, b + 56, a, b);
    dials[3].setBounds(a + 14, b + 56, a, b);
}
