#include "ui/vector/Tembra3MidiXYPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/dialogs/DialogSurface.h"

namespace
{
juce::String axisText(const char* name, const tembra::MidiXYController::Axis& axis)
{
    return juce::String(name) + ": CC " + juce::String(axis.controller)
           + (axis.channel == 0 ? juce::String(" / any channel") : " / channel " + juce::String(axis.channel));
}
} // namespace

Tembra3MidiXYPanel::Tembra3MidiXYPanel(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("midixy.panel");
    title.setText("MIDI XY", juce::dontSendNotification);
    title.setFont(juce::Font(16.0f, juce::Font::bold));
    status.setJustificationType(juce::Justification::topLeft);
    close.setComponentID("midixy.close");
    close.onClick = [this] { setVisible(false); };
    for (auto* c : std::initializer_list<juce::Component*> { &title, &status, &close })
        addAndMakeVisible(c);
    setWantsKeyboardFocus(true);
}

void Tembra3MidiXYPanel::refresh()
{
    const auto& xy = processor.getMidiXYController();
    juce::String text = xy.isEnabled() ? "Controller ON" : "Controller OFF";
    if (const int axis = xy.learningAxis(); axis >= 0)
        text << "  /  learning " << (axis == 0 ? "X" : "Y");
    if (xy.isCalibrating())
        text << "  /  calibrating";
    text << "\n" << axisText("X", xy.axis(0)) << "\n" << axisText("Y", xy.axis(1));
    status.setText(text, juce::dontSendNotification);
}

void Tembra3MidiXYPanel::paint(juce::Graphics& g)
{
    tembra::ui::paintDialogSurface(g, *this, 1.0f, 2.0f, 1.0f);
}

void Tembra3MidiXYPanel::resized()
{
    auto area = getLocalBounds().reduced(18);
    auto top = area.removeFromTop(28);
    close.setBounds(top.removeFromRight(90));
    title.setBounds(top);
    area.removeFromTop(10);
    status.setBounds(area.removeFromTop(80));
}
