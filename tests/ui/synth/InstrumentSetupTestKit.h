// The instrument set-up panel and the excitation panel on a real processor
// and editor: panels made here live in the editor's inspector host (its
// look-and-feel, its effective-value frame, its pop-overs) inside a headless
// window, so they count as showing. State is driven through the processor's
// parameters and the panels' own buttons.
#pragma once

#include "tests/ui/sources/SourcePanelTestKit.h"
#include "ui/synth/Tembra3ExcitationPanel.h"
#include "ui/synth/Tembra3InstrumentSetupPanel.h"

namespace tembra::test::synth
{
class InstrumentSetupFixture : public sources::SourcePanelFixture
{
protected:
    using View = Tembra3InstrumentSetupPanel::View;

    void TearDown() override
    {
        if (editor != nullptr)
            editor->getInspectorHost().closeInspectors();
        excitationPanels.clear();
        setupPanels.clear();
        SourcePanelFixture::TearDown();
    }

    // A panel at the size its workspace gives each view.
    Tembra3InstrumentSetupPanel& makeSetup(View view, int width = -1)
    {
        auto panel = std::make_unique<Tembra3InstrumentSetupPanel>(*processor, view);
        editor->getInspectorHost().addAndMakeVisible(*panel);
        const int w = width > 0 ? width : (view == View::unison ? 1560 : view == View::layers ? 1000 : 500);
        panel->setBounds(20, 110, w, view == View::unison ? 448 : view == View::layers ? 470 : 420);
        setupPanels.push_back(std::move(panel));
        return *setupPanels.back();
    }

    Tembra3ExcitationPanel& makeExcitation()
    {
        auto panel = std::make_unique<Tembra3ExcitationPanel>(*processor);
        editor->getInspectorHost().addAndMakeVisible(*panel);
        panel->setTopLeftPosition(20, 110);
        excitationPanels.push_back(std::move(panel));
        return *excitationPanels.back();
    }

    template <typename Control>
    static Control& get(juce::Component& panel, const juce::String& componentId)
    {
        auto* found = dynamic_cast<Control*>(editor::findById(panel, componentId));
        if (found == nullptr)
            throw std::runtime_error(("no control " + componentId).toStdString());
        return *found;
    }
    static Tembra3Dial& setupDial(juce::Component& panel, const juce::String& suffix)
    {
        return get<Tembra3Dial>(panel, "workspace.setup." + suffix);
    }
    static juce::ComboBox& setupBox(juce::Component& panel, const juce::String& parameterId)
    {
        return get<juce::ComboBox>(panel, "workspace.setup." + parameterId);
    }
    static juce::TextButton& setupButton(juce::Component& panel, const juce::String& suffix)
    {
        return get<juce::TextButton>(panel, "workspace.setup." + suffix);
    }
    // Own unison dial `slot` (0..3, or "blend") of oscillator n (1..4).
    static Tembra3Dial& ownDial(juce::Component& panel, int n, const juce::String& slot)
    {
        return setupDial(panel, "oscUnison." + juce::String(n) + "." + slot);
    }
    static juce::String boundId(const Tembra3Dial& dial)
    {
        const auto* parameter = dial.getParameter();
        return parameter != nullptr ? parameter->paramID : juce::String();
    }
    static juce::Slider& exciterKnob(juce::Component& panel, int exciter, int control)
    {
        return get<juce::Slider>(panel, "excitation" + juce::String(exciter) + "P" + juce::String(control + 1) + "V23");
    }

    // A user's click: a toggling button flips and reports the click, as the
    // button's own click handling does; others report the click.
    static void userClick(juce::Button& button)
    {
        if (button.getClickingTogglesState())
            button.setToggleState(!button.getToggleState(), juce::sendNotificationSync);
        else
            button.onClick();
    }

    // The polyphony override of DSP / VOICES (-1 = off).
    void setPolyphonyOverride(int voices) { processor->getProjectOptions().setPolyphonyOverride(voices); }

    std::vector<std::unique_ptr<Tembra3InstrumentSetupPanel>> setupPanels;
    std::vector<std::unique_ptr<Tembra3ExcitationPanel>> excitationPanels;
};
} // namespace tembra::test::synth
