// The editor opened on the current state with the game kept silent, and the
// HOME page's controls reached by component ID: the base of the HOME
// control tests. Parameters are set and read in their own units.
#pragma once

#include "tests/ui/editor/EditorTestKit.h"

#include "ui/home/Tembra3Dashboard.h"

#include <stdexcept>

namespace tembra::test::editor
{
class HomeEditorFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        home().getViduduVozor().startAudio = [] { return false; };
    }
    Tembra3Dashboard& home() { return editor->getDashboard(); }
    juce::AudioProcessorValueTreeState& tree() { return processor->getParameterState(); }
    void set(const juce::String& id, float plain)
    {
        auto* p = tree().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    // The parameter's value in its own units; a marker for an unknown ID.
    float get(const juce::String& id)
    {
        auto* p = tree().getParameter(id);
        return p != nullptr ? p->convertFrom0to1(p->getValue()) : -12345.0f;
    }
    juce::Component* child(const juce::String& id) { return findById(home(), id); }
    template <typename T>
    T& as(const juce::String& id)
    {
        auto* c = dynamic_cast<T*>(child(id));
        if (c == nullptr)
            throw std::runtime_error(("no control " + id).toStdString());
        return *c;
    }
};
} // namespace tembra::test::editor
