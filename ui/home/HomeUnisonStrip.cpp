// SHARED UNISON strip: bindings, the mask's captions and help texts,
// painting and layout. [message]
#include "ui/home/HomeUnisonStrip.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SamplePopOverKit.h"

#include <algorithm>

namespace
{
// Own-unison mask with all four oscillator bits set (8 + 4 + 2 + 1), so no oscillator is left on
// the shared bank.
constexpr int allOwn = 15;
constexpr const char* unusedHelp = "No oscillators use Shared Unison. Change the assignment in SOURCES.";
} // namespace

Tembra3SharedUnisonPanel::Tembra3SharedUnisonPanel()
{
    setComponentID("home.sharedVoicePanel");
    setTitle("Shared Unison");
    voicesDial.setComponentID("home.sharedUnison");
    detuneDial.setComponentID("home.sharedDetune");
    for (auto* dial : { &voicesDial, &detuneDial })
    {
        dial->sideLayout = true;
        dial->maximumKnobSize = 34;
        addAndMakeVisible(*dial);
    }
}

Tembra3SharedUnisonPanel::~Tembra3SharedUnisonPanel()
{
    // The callback given in bind captures this panel, so it is dropped before the members are
    // destroyed and a late mask change has nothing to call.
    unisonBank.onChange = nullptr;
}

void Tembra3SharedUnisonPanel::bind(juce::AudioProcessorValueTreeState& state)
{
    voicesDial.bind(state, "unisonVoices", "VOICES", {}, 0);
    detuneDial.bind(state, "detuneCents", "DETUNE", "ct", 0);
    // Bound after the dials, because maskChanged writes their help text and enabled state.
    unisonBank.bind(state, [this](int mask) { maskChanged(mask); });
}

void Tembra3SharedUnisonPanel::maskChanged(int mask)
{
    sharedCaption = Tembra3UnisonBankState::sharedSources(mask);
    // Only the full mask counts as unused. With 7, for example, one bit is clear, so the dials
    // stay enabled and the help texts name the sharing sources.
    const bool unused = mask == allOwn;
    setDescription(unused ? "No oscillators use Shared Unison. Values are stored." : sharedCaption);
    const juce::String voicesHelp = unused ? juce::String(unusedHelp) : "Voice count for " + sharedCaption + ". Modulation is sampled at note start.";
    const juce::String detuneHelp = unused ? juce::String(unusedHelp) : "Detune for " + sharedCaption + ".";
    for (auto [dial, help] : { std::pair { &voicesDial, voicesHelp }, std::pair { &detuneDial, detuneHelp } })
        if (dial->getHelpText() != help)
            dial->setHelpText(help);
    // Disabling only blocks the controls. No parameter is written here, so both values are still
    // there when an oscillator returns to the shared bank.
    voicesDial.setEnabled(!unused);
    detuneDial.setEnabled(!unused);
    repaint();
}

void Tembra3SharedUnisonPanel::paint(juce::Graphics& g)
{
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    const auto b = getLocalBounds();
    // The half-pixel offset and the size less one centre the 1 px outline on whole pixels; a 300
    // px wide strip gets edges at 0.5 and 299.5. The clamp keeps an empty component from giving a
    // negative size.
    const juce::Rectangle<float> r { 0.5f, 0.5f, static_cast<float>(std::max(b.getWidth() - 1, 0)),
                                     static_cast<float>(std::max(b.getHeight() - 1, 0)) };
    g.setGradientFill({ palette.surface, 0.0f, 0.0f, palette.panelRaised, 0.0f, static_cast<float>(b.getHeight()), false });
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(palette.outline.withAlpha(0.85f));
    g.drawRoundedRectangle(r, 6.0f, 1.0f);

    const auto left = juce::Justification::centredLeft;
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(13.0f, true));
    tembra::ui::i18n::drawFittedText(g, "SHARED UNISON", { 12, 9, 101, 16 }, left, 1, 0.72f);
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f));
    tembra::ui::i18n::drawFittedText(g, sharedCaption, { 12, 27, 101, 14 }, left, 1, 0.72f);

    g.setColour(palette.outline.withAlpha(0.65f));
    // Sits between the text column, which ends at 12 + 101 = 113, and the first dial at 123.
    g.drawVerticalLine(116, 11.0f, static_cast<float>(b.getHeight() - 11));
}

void Tembra3SharedUnisonPanel::resized()
{
    voicesDial.setBounds(123, 3, 104, 44);
    // Takes the width left after a 12 px right margin: 360 gives 112, ending at 348. Below 249 the
    // width is 0 rather than negative.
    detuneDial.setBounds(236, 3, getWidth() < 249 ? 0 : getWidth() - 248, 44);
}
