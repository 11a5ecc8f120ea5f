/*
 * Gives the tab pages one way to adopt controls and one way to position them. The attach functions
 * parent a control and set its ID, with knob and choice cells first passing through the editor's
 * configure functions. The place functions only set bounds, so they can run again on every layout,
 * which starts with setSections.
 */
#include "ui/pages/PageKit.h"

#include "ui/PluginEditor.h"
#include "ui/foundation/Typography.h"

namespace tembra::ui::pages
{
void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page, KnobCell& cell, const juce::String& id,
            const juce::String& caption, const juce::String& suffix)
{
    editor.configureKnob(page, cell.knob, cell.caption, caption, suffix);
    cell.knob.setNumDecimalPlacesToDisplay(2);
    cell.knob.setComponentID(id);
    cell.caption.setComponentID(id + ".caption");
}

// The editor parameter is unnamed because configureChoice is static; it keeps the call shape equal
// to the knob overload.
void attach(Tembra3AudioProcessorEditor&, juce::Component& page, ChoiceCell& cell, const juce::String& id,
            const juce::String& caption)
{
    Tembra3AudioProcessorEditor::configureChoice(page, cell.combo, cell.caption, caption, {});
    cell.combo.setComponentID(id);
    cell.caption.setComponentID(id + ".caption");
}

void attach(juce::Component& page, juce::Component& control, const juce::String& id, bool visible)
{
    control.setComponentID(id);
    if (visible)
        page.addAndMakeVisible(control);
    else
        page.addChildComponent(control);
}

void attachLabel(juce::Component& page, juce::Label& label, const juce::String& id, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(style::font(11.0f, true));
    attach(page, label, id);
}

void place(KnobCell& cell, Rect caption, Rect knob)
{
    cell.caption.setBounds(caption);
    cell.knob.setBounds(knob);
}

void place(ChoiceCell& cell, Rect caption, Rect combo)
{
    cell.caption.setBounds(caption);
    cell.combo.setBounds(combo);
}

void placeKnob(KnobCell& cell, Rect area)
{
    Tembra3AudioProcessorEditor::placeKnob(cell.knob, cell.caption, area);
}

void placeChoice(ChoiceCell& cell, Rect area)
{
    Tembra3AudioProcessorEditor::placeChoice(cell.combo, cell.caption, area);
}

void setSections(Tembra3PageBackground& background, std::vector<Section> sections)
{
    background.setBounds(0, 0, pageWidth, pageHeight);
    background.sections = std::move(sections);
    // Replacing the list does not redraw by itself.
    background.repaint();
}
} // namespace tembra::ui::pages
