// The fixture of the source inspector tests: one real processor whose banks
// are cleared around each test, the pinned font and the look-and-feel,
// panels built for an oscillator, user gestures on sliders, and an
// inspector host layer to open a panel in the way the editor does.
#pragma once

#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3Dial.h"

#include <stdexcept>

namespace tembra::test
{
class SourceInspectorTest : public ProcessorControlTest
{
protected:
    using Choice = Tembra3OscillatorEngineSelection::Choice;

    void SetUp() override
    {
        for (int k = 0; k < 4; ++k)
            processor->publishOscillatorWavetableBank(k, nullptr);
        ProcessorControlTest::SetUp();
    }

    void TearDown() override
    {
        for (int k = 0; k < 4; ++k)
            processor->publishOscillatorWavetableBank(k, nullptr);
    }

    static void selectChoice(int oscillator, int choice)
    {
        processor->selectOscillatorEngineChoice(oscillator, choice);
        ASSERT_EQ(processor->getOscillatorEngineChoice(oscillator), choice);
    }

    template <typename Panel, typename... Args> std::unique_ptr<Panel> make(Args... args)
    {
        auto panel = std::make_unique<Panel>(*processor, args...);
        panel->setLookAndFeel(&lookAndFeel);
        return panel;
    }

    template <typename Panel> void release(std::unique_ptr<Panel>& panel)
    {
        if (panel == nullptr)
            return;
        panel->setLookAndFeel(nullptr);
        panel.reset();
    }

    template <typename T> static T& child(juce::Component& root, const juce::String& id)
    {
        auto* c = dynamic_cast<T*>(editor::findById(root, id));
        if (c == nullptr)
            throw std::runtime_error("no child " + id.toStdString());
        return *c;
    }

    // The dial whose knob has this component ID.
    static Tembra3Dial& dialOfKnob(juce::Component& root, const juce::String& knobId)
    {
        auto* dial = dynamic_cast<Tembra3Dial*>(child<juce::Slider>(root, knobId).getParentComponent());
        if (dial == nullptr)
            throw std::runtime_error("no dial around " + knobId.toStdString());
        return *dial;
    }

    static juce::TextButton& buttonWithText(juce::Component& panel, const juce::String& text)
    {
        for (auto* c : panel.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getButtonText() == text)
                return *b;
        throw std::runtime_error("no button " + text.toStdString());
    }

    static void choose(juce::ComboBox& box, int itemId) { box.setSelectedId(itemId, juce::sendNotificationSync); }

    // A value the user sets on a slider inside one of its own gestures.
    static void setByUser(juce::Slider& slider, double value)
    {
        const juce::Slider::ScopedDragNotification gesture(slider);
        slider.setValue(value, juce::sendNotificationSync);
    }

    // A host layer like the editor's, with an anchor to open pop-overs at.
    struct Layer
    {
        Layer()
        {
            root.setSize(1600, 1000);
            host.setBounds(root.getLocalBounds());
            root.addAndMakeVisible(host);
            anchor.setBounds(40, 40, 20, 20);
            host.addAndMakeVisible(anchor);
        }
        ~Layer() { host.closeInspectors(); }

        juce::Component root;
        ui::inspector::Host host;
        juce::Component anchor;
    };

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    lookandfeel::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace tembra::test
