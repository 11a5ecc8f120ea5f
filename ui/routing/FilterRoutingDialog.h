// The editor's one FILTER ROUTING dialog: built at start-up as a hidden child
// of the editor (which moves it onto its canvas layer) and deleted by the
// editor's destructor; found again as the child with the dialog's component
// ID. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessorEditor;
class Tembra3FilterRoutingPanel;

namespace tembra::ui::routing
{
// Among the direct children of the editor's canvas layer or of the editor
// itself (before the layer takes them); null when there is none.
Tembra3FilterRoutingPanel* findFilterRoutingDialog(Tembra3AudioProcessorEditor& editor);
// Made visible and brought to the front with keyboard focus.
void showFilterRoutingDialog(Tembra3AudioProcessorEditor& editor);
// Deletes the dialog (the editor's destructor, once its tabs forgot their pages).
void deleteFilterRoutingDialog(Tembra3AudioProcessorEditor& editor);
} // namespace tembra::ui::routing
