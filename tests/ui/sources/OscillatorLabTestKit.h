// The oscillator lab on a real processor and editor (see SourcePanelTestKit):
// the lab lives inside the editor at the CHARACTER page's lab rectangle, in
// the editor's headless window, so it counts as showing. Also mouse events
// at a point with chosen buttons and keys, for the FM envelope editors.
#pragma once

#include "tests/ui/sources/SourcePanelTestKit.h"
#include "ui/sources/Tembra3OscillatorLabPanel.h"

namespace tembra::test::sources
{
class OscillatorLabFixture : public SourcePanelFixture
{
protected:
    void TearDown() override
    {
        labs.clear();
        SourcePanelFixture::TearDown();
    }

    Tembra3OscillatorLabPanel& makeLab()
    {
        auto lab = std::make_unique<Tembra3OscillatorLabPanel>(*processor);
        editor->addAndMakeVisible(*lab);
        lab->setBounds(20, 110, 1560, 790);
        labs.push_back(std::move(lab));
        return *labs.back();
    }

    static void settle(Tembra3OscillatorLabPanel& lab) { lab.handleUpdateNowIfNeeded(); }

    template <typename Control>
    static Control& part(juce::Component& lab, const juce::String& componentId)
    {
        auto* found = dynamic_cast<Control*>(editor::findById(lab, componentId));
        if (found == nullptr)
            throw std::runtime_error(("no control " + componentId).toStdString());
        return *found;
    }
    static juce::ComboBox& engineMenu(juce::Component& lab, int oscillator)
    {
        return part<juce::ComboBox>(lab, "tone.source.osc" + juce::String(oscillator + 1) + "Engine");
    }
    static juce::ComboBox& zadedMenu(juce::Component& lab, int oscillator)
    {
        return part<juce::ComboBox>(lab, "tone.source.osc" + juce::String(oscillator + 1) + "ZadedMode");
    }
    static juce::ComboBox& shapeMenu(juce::Component& lab, int oscillator)
    {
        return part<juce::ComboBox>(lab, "tone.source.osc" + juce::String(oscillator + 1) + "SourceShape");
    }
    static juce::Label& sourceField(juce::Component& lab, int oscillator)
    {
        return part<juce::Label>(lab, "tone.source.osc" + juce::String(oscillator + 1) + "SourceLabel");
    }
    static juce::TextButton& fmToggle(juce::Component& lab, int oscillator)
    {
        return part<juce::TextButton>(lab, "tone.fm.osc" + juce::String(oscillator + 1));
    }
    // The parameter a dial is bound to ("" when unbound).
    static juce::String boundId(const Tembra3Dial& dial)
    {
        const auto* parameter = dial.getParameter();
        return parameter != nullptr ? parameter->paramID : juce::String();
    }

    // A user's click: a toggling button flips and reports the click, as the
    // button's own click handling does; others report the click.
    static void userClick(juce::Button& button)
    {
        ASSERT_TRUE(button.onClick != nullptr);
        if (button.getClickingTogglesState())
            button.setToggleState(!button.getToggleState(), juce::sendNotificationSync);
        else
            button.onClick();
    }

    // Clears the undo history after pending parameter values reached the state.
    void clearHistory()
    {
        (void) state().copyState();
        undo().clearUndoHistory();
    }

    // The undo history's step names, after pending parameter values reached the state.
    juce::StringArray steps()
    {
        (void) state().copyState();
        return undo().getUndoDescriptions();
    }

    std::vector<std::unique_ptr<Tembra3OscillatorLabPanel>> labs;
};

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, position, now, clicks, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys leftButtonWithShift { juce::ModifierKeys::leftButtonModifier
                                                      | juce::ModifierKeys::shiftModifier };

// Host change gestures as the host sees them, by parameter ID.
class GestureLog : public juce::AudioProcessorListener
{
public:
    explicit GestureLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureLog() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        open.addIfNotAlreadyThere(idOf(index));
        begun.add(idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { open.removeString(idOf(index)); }

    juce::StringArray open, begun;

private:
    juce::String idOf(int index) const
    {
        const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID : juce::String();
    }
    juce::AudioProcessor& processor;
};
} // namespace tembra::test::sources
