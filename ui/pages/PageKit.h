// Shared pieces of the tab page layouts: a knob or choice with its caption,
// the placement helpers that set their rectangles, and the start of every
// page layout (background bounds and a fresh section list).
#pragma once

#include "ui/foundation/PageBackgrounds.h"
#include "ui/foundation/ParameterSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Tembra3AudioProcessorEditor;

namespace tembra::ui::pages
{
using Rect = juce::Rectangle<int>;
using Section = Tembra3PageBackground::Section;

constexpr int pageWidth = 1600;
constexpr int pageHeight = 915;

struct KnobCell
{
    ParameterSlider knob;
    juce::Label caption;
};

struct ChoiceCell
{
    juce::ComboBox combo;
    juce::Label caption;
};

// Adding controls to a page: the control gets `id`, its caption `id` + ".caption".
void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page, KnobCell& cell, const juce::String& id,
            const juce::String& caption, const juce::String& suffix = {});
void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page, ChoiceCell& cell, const juce::String& id,
            const juce::String& caption);
void attach(juce::Component& page, juce::Component& control, const juce::String& id, bool visible = true);
void attachLabel(juce::Component& page, juce::Label& label, const juce::String& id, const juce::String& text);

// Explicit rectangles (caption, control).
void place(KnobCell& cell, Rect caption, Rect knob);
void place(ChoiceCell& cell, Rect caption, Rect combo);
// The shell's knob and choice cell rules.
void placeKnob(KnobCell& cell, Rect area);
void placeChoice(ChoiceCell& cell, Rect area);

// Shows or hides a control with its caption.
inline void show(KnobCell& cell, bool shown)
{
    cell.knob.setVisible(shown);
    cell.caption.setVisible(shown);
}
inline void show(ChoiceCell& cell, bool shown)
{
    cell.combo.setVisible(shown);
    cell.caption.setVisible(shown);
}

// Page background at the page's local bounds with a new section list, repainted.
void setSections(Tembra3PageBackground& background, std::vector<Section> sections);
} // namespace tembra::ui::pages
