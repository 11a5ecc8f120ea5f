// Text boxes that sliders and combo boxes own and rebuild on every
// look-and-feel or hierarchy change. A label's text is a value the label
// listens to, so each text it is given posts a message to the message queue;
// nobody else refers to these boxes' text values, so their texts are kept in
// a value that tells no one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
class SilentTextSource final : public juce::Value::ValueSource
{
public:
    juce::var getValue() const override { return text; }
    void setValue(const juce::var& newValue) override { text = newValue; }

private:
    juce::var text;
};

// Call before the label is given any text.
inline juce::Label* withSilentText(juce::Label* label)
{
    if (label != nullptr)
        label->getTextValue().referTo(juce::Value(new SilentTextSource()));
    return label;
}
} // namespace tembra::ui
