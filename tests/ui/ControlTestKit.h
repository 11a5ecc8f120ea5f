// Shared pieces of the control tests: one real processor per test suite (its
// parameter layout is large), plain-value access, a gesture counter on a
// parameter and synthetic mouse events for driving a control headlessly.
#pragma once

#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace tembra::test
{
class ProcessorControlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<Tembra3AudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    void SetUp() override
    {
        for (auto* p : processor->getParameters())
            if (p->getValue() != p->getDefaultValue())
                p->setValueNotifyingHost(p->getDefaultValue());
        (void) state().copyState();
        processor->getUndoManager().clearUndoHistory();
    }

    static juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }

    static float plain(const juce::String& id)
    {
        auto* p = state().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    static void setPlain(const juce::String& id, float value)
    {
        auto* p = state().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // A write as the editor's own controls make it (inside a change gesture),
    // so it is an undo step; setPlain's host writes never are.
    static void editPlain(const juce::String& id, float value)
    {
        auto* p = state().getParameter(id);
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(value));
        p->endChangeGesture();
    }

    static inline std::unique_ptr<Tembra3AudioProcessor> processor;
};

// Counts change gestures on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0;
    int ends = 0;
};

inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                   juce::Point<float> downPosition, int clicks = 1,
                                   juce::Time now = juce::Time::getCurrentTime())
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, downPosition, now, clicks, position != downPosition);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys leftButtonShift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
} // namespace tembra::test
