// SUB / NOISE panel of HOME: bindings, power texts, Escape and layout.
// [message]
#include "ui/home/HomeSubNoisePanel.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/foundation/Typography.h"
#include "ui/home/HomeControlTables.h"
#include "ui/home/HomePaintKit.h"
#include "ui/sources/SamplePopOverKit.h"

#include <algorithm>
#include <tuple>

namespace tembra::ui::home::paint
{
// Builds a two-column panel, sub on the left and noise on the right, and ties its sound controls
// to their parameters. The constructor fills a combo before attaching it and labels the power
// buttons last, through refreshPower, which later runs on each button state change. The two quiet
// buttons and Escape hand over to the owner through onClose and onOpenDorazi. resized works from
// fixed offsets, and paint draws the frame through subPanelFrame, whose titleInset reserves room
// on the right for those quiet buttons.
void subPanelFrame(juce::Graphics& g, juce::Rectangle<int> bounds, const Tembra3Palette& palette, juce::Colour accent,
                   const juce::String& title, int titleInset)
{
    auto r = bounds.toFloat().reduced(1.0f);
    r.setWidth(std::max(static_cast<float>(bounds.getWidth()) - 2.0f, 0.0f));
    // The frame gives up 5 pixels of height against 2 of width, leaving a wider strip below; both
    // clamp at zero for tiny bounds.
    r.setHeight(std::max(static_cast<float>(bounds.getHeight()) - 5.0f, 0.0f));
    style::panelSurface(g, r, palette, accent, true, true);
    style::sectionIdentity(g, r.withWidth(std::max(r.getWidth() - static_cast<float>(titleInset), 0.0f)), palette, accent,
                           title, {}, true);
}
} // namespace tembra::ui::home::paint

namespace
{
namespace tables = tembra::ui::home::controls;
using tembra::ui::style::ButtonRole;

void setupLabel(juce::Component& owner, juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(tembra::ui::style::font(11.0f));
    label.setInterceptsMouseClicks(false, false);
    owner.addAndMakeVisible(label);
}

// Fills and attaches a combo from a choice parameter; anything else leaves it empty.
std::unique_ptr<tembra::ui::ParameterComboAttachment> attachChoices(juce::AudioProcessorValueTreeState& state,
                                                                     const juce::String& id, juce::ComboBox& box)
{
    const auto* choices = tembra::choiceTextsOf(state.getParameter(id));
    if (choices == nullptr)
        return {};
    // Item ids start at 1 because a combo box uses 0 for no selection. The list is filled first so
    // that the attachment finds entries to select.
    box.addItemList(*choices, 1);
    return std::make_unique<tembra::ui::ParameterComboAttachment>(state, id, box);
}
} // namespace

Tembra3SubNoisePanel::Tembra3SubNoisePanel(juce::AudioProcessorValueTreeState& state)
{
    setComponentID("home.subNoise.panel");
    setOpaque(false);
    setWantsKeyboardFocus(true);

    for (auto [dial, id, caption] : { std::tuple { &subLevel, "subGain", "SUB LEVEL" },
                                      std::tuple { &noiseLevel, "noiseGain", "NOISE LEVEL" } })
    {
        dial->bind(state, id, caption, "dB", 2);
        tembra::ui::configureLevelInteraction(dial->knob, id);
        dial->knob.setComponentID("home.subNoise." + juce::String(id));
        dial->maximumKnobSize = 78;
        addAndMakeVisible(*dial);
    }

    int index = 0;
    for (auto [button, attachment, id] : { std::tuple { &subPower, &subPowerAttachment, "subEnabled" },
                                           std::tuple { &noisePower, &noisePowerAttachment, "noiseEnabled" } })
    {
        button->setClickingTogglesState(true);
        button->setComponentID("home.subNoise." + juce::String(id));
        tembra::ui::style::setButtonRole(*button, ButtonRole::normal);
        // Without the parameter the button stays unattached: it still toggles and relabels itself
        // but drives nothing.
        if (state.getParameter(id) != nullptr)
            *attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, id, *button);
        // index is captured by value, so each button keeps its own 0 or 1 while the counter moves
        // on.
        button->onStateChange = [this, index] { refreshPower(index); };
        addAndMakeVisible(*button);
        ++index;
    }

    dnaButton.setComponentID("home.subNoise.close");
    dnaButton.setTooltip("Return to DEZUV EDU");
    // onClose is tested at click time, so it can be assigned after construction or left empty.
    dnaButton.onClick = [this] { if (onClose) onClose(); };
    doraziButton.setComponentID("home.subNoise.dorazi");
    doraziButton.setTooltip("Open DORAZI CLOUD controls in HOME");
    doraziButton.onClick = [this] { if (onOpenDorazi) onOpenDorazi(); };
    for (auto* button : { &dnaButton, &doraziButton })
    {
        tembra::ui::style::setButtonRole(*button, ButtonRole::quiet);
        addAndMakeVisible(*button);
    }

    subWaveformBox.setComponentID("home.subNoise.subWaveform");
    subWaveformBox.setTooltip("SUB WAVE");
    subWaveformAttachment = attachChoices(state, "subWaveform", subWaveformBox);
    setupLabel(*this, subWaveformLabel, "SUB WAVE");
    subOctaveBox.setComponentID("home.subNoise.subOctave");
    subOctaveBox.setTooltip("SUB OCTAVE");
    subOctaveAttachment = attachChoices(state, "subOctave", subOctaveBox);
    setupLabel(*this, subOctaveLabel, "SUB OCTAVE");
    addAndMakeVisible(subWaveformBox);
    addAndMakeVisible(subOctaveBox);

    noiseTexture.setComponentID("home.subNoise.noiseType");
    noiseTexture.bind(state);
    addAndMakeVisible(noiseTexture);
    setupLabel(*this, noiseTextureLabel, "NOISE TEXTURE");

    for (auto [box, label, attachment, id, caption] :
         { std::tuple { &subRoute, &subRouteLabel, &subRouteAttachment, "subFilterRoute", "SUB FILTER" },
           std::tuple { &noiseRoute, &noiseRouteLabel, &noiseRouteAttachment, "noiseFilterRoute", "NOISE FILTER" } })
    {
        for (const auto& item : tables::filterRoutes)
            box->addItem(item.text, item.id);
        box->setComponentID("home.subNoise." + juce::String(id));
        box->setTooltip(tables::routeTooltip);
        if (state.getParameter(id) != nullptr)
            *attachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, id, *box);
        addAndMakeVisible(*box);
        setupLabel(*this, *label, caption);
    }

    // Needed for the first labels, because the callbacks were installed after the attachments had
    // set the buttons.
    refreshPower(0);
    refreshPower(1);
}

Tembra3SubNoisePanel::~Tembra3SubNoisePanel()
{
    // The callbacks go first so that releasing the attachments cannot reach refreshPower. The
    // attachments are then dropped while the buttons and boxes they refer to still exist.
    subPower.onStateChange = nullptr;
    noisePower.onStateChange = nullptr;
    subPowerAttachment.reset();
    noisePowerAttachment.reset();
    subWaveformAttachment.reset();
    subOctaveAttachment.reset();
    subRouteAttachment.reset();
    noiseRouteAttachment.reset();
}

void Tembra3SubNoisePanel::refreshPower(int index)
{
    auto& button = index == 0 ? subPower : noisePower;
    const juce::String name = index == 0 ? "SUB" : "NOISE";
    const bool on = button.getToggleState();
    const juce::String text = name + (on ? " ON" : " OFF");
    // Hover and press changes also land here, so the text is replaced only when it differs.
    if (button.getButtonText() != text)
        button.setButtonText(text);
    button.setTooltip(name + (on ? " is on. Click to mute." : " is off. Click to enable.")
                      + " The saved level and sound settings are retained.");
}

bool Tembra3SubNoisePanel::keyPressed(const juce::KeyPress& key)
{
    // Without onClose the key is reported as unused, so a parent component can still handle
    // Escape.
    if (key == juce::KeyPress::escapeKey && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

void Tembra3SubNoisePanel::paint(juce::Graphics& g)
{
    const auto palette = tembra::ui::sampleinspector::paletteOf(*this);
    // An inset of 169 pixels ends the title area at w - 170, left of the DORAZI button at w - 150.
    tembra::ui::home::paint::subPanelFrame(g, getLocalBounds(), palette,
                                           tembra::ui::home::paint::categoryAccent(palette, 3), "SUB / NOISE", 169);
}

void Tembra3SubNoisePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    dnaButton.setBounds(w - 66, 6, 52, 22);
    doraziButton.setBounds(w - 150, 6, 76, 22);
    // Two columns of width b with a 10 pixel gap and 14 pixel margins. At w = 438, b is 200 and c
    // is 224: the left column spans 14 to 214, the right one 224 to 424.
    const int b = (w - 38) / 2, c = b + 24;
    // The sub column is split again: with b = 200 the wave box ends at 150 and the octave box runs
    // from 154 to 214.
    subWaveformLabel.setBounds(14, 40, b - 64, 16);
    subWaveformBox.setBounds(14, 59, b - 64, 25);
    // Replaces the longer caption from the constructor, as this column is only 60 pixels wide.
    subOctaveLabel.setText("OCT", juce::dontSendNotification);
    subOctaveLabel.setBounds(b - 46, 40, 60, 16);
    subOctaveBox.setBounds(b - 46, 59, 60, 25);
    noiseTextureLabel.setBounds(c, 40, b, 16);
    noiseTexture.setBounds(c, 59, b, 25);
    subRouteLabel.setBounds(14, 87, b, 15);
    subRoute.setBounds(14, 104, b, 23);
    noiseRouteLabel.setBounds(c, 87, b, 15);
    noiseRoute.setBounds(c, 104, b, 23);
    const int e = (w - 28) / 2;
    subPower.setBounds(20, 130, e - 12, 22);
    noisePower.setBounds(e + 20, 130, e - 12, 22);
    // In a low panel the dials shrink so that they end at h - 5. At h = 259 both branches give
    // 100; at h = 239 the height is 80.
    const int d = h < 259 ? h - 159 : 100;
    subLevel.setBounds(14, 154, e, d);
    noiseLevel.setBounds(e + 14, 154, e, d);
}
