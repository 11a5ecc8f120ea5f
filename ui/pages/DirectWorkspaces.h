// What the direct workspaces (FILTERS, SOURCE SETUP, VOICE / KEYBOARD) own
// beyond the controls they borrow from other pages: the filters 3 + 4
// topology and input boxes, the two instrument set-up panels and the EDIT
// MACRO ASSIGNMENTS button. The editor builds and places them
// (ui/pages/DirectWorkspaces.cpp).
#pragma once

#include "ui/foundation/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Tembra3InstrumentSetupPanel;

namespace tembra::ui::pages
{
struct DirectWorkspaces
{
    DirectWorkspaces();
    ~DirectWorkspaces();

    // FILTER ROUTING, SPLIT OVERRIDE, SERIAL INPUTS of filters 3 + 4.
    std::array<juce::ComboBox, 3> filter34Boxes;
    std::array<juce::Label, 3> filter34Captions;
    std::array<std::unique_ptr<ParameterComboAttachment>, 3> filter34Attachments;
    // FILTERS 3 + 4 INPUT.
    juce::ComboBox inputBox;
    juce::Label inputCaption;
    std::unique_ptr<ParameterComboAttachment> inputAttachment;

    // The set-up view (SOURCE SETUP) and the voice view (VOICE / KEYBOARD,
    // or beside the set-up view while SOURCE SETUP shows its layers).
    std::unique_ptr<Tembra3InstrumentSetupPanel> sourceSetupPanel, voicePanel;
    juce::TextButton editMacros { "EDIT MACRO ASSIGNMENTS" };
};
} // namespace tembra::ui::pages
