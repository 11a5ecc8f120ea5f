// PERFORMANCE page set-up: binds the macro strips and the MIDI controls,
// fills the macro editor's lists and wires every handler of the page. The
// controls and rectangles are PerformancePageLayout.cpp's; the macro editor's
// refreshes are ui/modulation/MacroAssignments.cpp's.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Typography.h"
#include "ui/modulation/ModulationRouteEncoding.h"

namespace
{
// Fills the performance page's lists, sets slider ranges and looks, ties the macro and MIDI
// controls to parameters and installs the click and change handlers. The handlers share
// page.selectedMacro, a 0-based macro index, and page.selectedMacroRoute, where -1 means no route:
// the two list handlers set them, and the slider and button handlers read them to find what to
// edit. Edits go to the processor, and a refresh call then brings the controls back in line with
// it. The lambdas hold page by reference, so the page controls must outlive them.
constexpr const char* colourNames[] = { "Cyan", "Magenta", "Orange", "Blue", "Green", "Yellow", "Violet", "White" };
// Item ids of pageChooser, not zero-based positions. They must agree with the ids the chooser was
// filled with.
constexpr int homeMenuItem = 1;
constexpr int modulationMenuItem = 4;
constexpr int matrixView = 2;
// Route source number of the first macro, so macro index 2 is source 10. The same macro in
// quickModSource has the combo id 11, because combo ids start one higher.
constexpr int firstMacroSource = 8;

// Ids are position + 1, since a JUCE combo box uses id 0 for "nothing selected". Clearing without
// a notification keeps a refill from running the box's onChange.
void fill(juce::ComboBox& box, const juce::StringArray& items)
{
    box.clear(juce::dontSendNotification);
    for (int i = 0; i < items.size(); ++i)
        box.addItem(items[i], i + 1);
}

// numbers(16) gives "1" to "16", so after fill() the item id equals the number shown. A last below
// 1 gives an empty list.
juce::StringArray numbers(int last)
{
    juce::StringArray items;
    for (int n = 1; n <= last; ++n)
        items.add(juce::String(n));
    return items;
}

// Minimum, maximum and curve share one bipolar percent range. Nothing here ties minimum to
// maximum, so an inverted pair can be entered.
void rangeSlider(juce::Slider& slider, const juce::String& tooltip)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 66, 22);
    slider.setRange(-100.0, 100.0, 0.01);
    slider.setTextValueSuffix(" %");
    slider.setTooltip(tooltip);
}
} // namespace

void Tembra3AudioProcessorEditor::setupPerformancePage()
{
    auto& page = tabPageControls.performance;
    auto& state = processor.getParameterState();
    const auto& palette = lookAndFeel.getPalette();

    page.editAssignments.setTooltip(
        "Switch between playing macros and editing names, colours, assignments and MIDI Learn.");
    // The branch taken depends on isConfiguring() at the time of the click. One side loads the
    // stored name silently and drops the sliders' number boxes, the other brings the boxes back.
    // resized() comes last so that the layout works with the new slider style.
    page.editAssignments.onClick = [this, &page] {
        if (!page.isConfiguring())
        {
            page.nameEditor.setText(processor.getMacroName(page.selectedMacro), false);
            for (auto* slider : { &page.minSlider, &page.maxSlider, &page.curveSlider })
                slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        }
        else
        {
            // The same 66 x 22 box that rangeSlider() sets up. Change both together, or the
            // sliders look different after the first switch.
            for (auto* slider : { &page.minSlider, &page.maxSlider, &page.curveSlider })
                slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 66, 22);
        }
        resized();
    };

    page.summary.setFont(tembra::ui::style::font(15.0f, false));
    page.summary.setMultiLine(true, true);
    page.summary.setReadOnly(true);
    page.summary.setCaretVisible(false);
    page.summary.setScrollbarsShown(true);
    page.summary.setJustification(juce::Justification::topLeft);
    page.summary.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    page.summary.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    page.summary.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    // Element 0 of pageBackgrounds belongs to the tab with enum value 3, hence the subtraction. A
    // tab below 3 would wrap round to a huge index.
    auto& background = pageBackgrounds[static_cast<size_t>(Tab::performance) - 3];
    background.setComponentID("macro.background");
    background.title = "MACROS / MIDI";
    background.subtitle = "Eight performance macros with MIDI Learn plus expressive controller settings.";

    for (size_t i = 0; i < page.macros.size(); ++i)
    {
        // Parameter ids count macros from 1 while the processor's learn and clear calls count from
        // 0. The lambdas copy n, so each card keeps its own number after the loop ends.
        const int n = static_cast<int>(i) + 1;
        auto& card = page.macros[i];
        card.knob.setTextValueSuffix(" %");
        card.attachment = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, "macro" + juce::String(n), card.knob, " %");
        // Grabbing a knob also selects its macro for editing. The asynchronous notification lets
        // the drag start finish before macroChoice.onChange rebuilds the editor.
        card.knob.onDragStart = [&page, n] { page.macroChoice.setSelectedId(n, juce::sendNotificationAsync); };
        card.learn.onClick = [this, n] {
            // Comes before beginMacroMidiLearn, so that switching the flags off cannot undo the
            // learn that starts on the next line.
            setMidiLearnFlagsOff();
            processor.beginMacroMidiLearn(n - 1);
            updatePerformanceUi();
        };
        card.clearCc.onClick = [this, n] {
            processor.clearMacroMidiMapping(n - 1);
            updatePerformanceUi();
        };
        card.status.setJustificationType(juce::Justification::centred);
        card.status.setColour(juce::Label::textColourId, palette.textSecondary);
    }

    for (auto& caption : page.captions)
    {
        caption.setJustificationType(juce::Justification::centredLeft);
        caption.setColour(juce::Label::textColourId, palette.textSecondary);
    }
    juce::StringArray macroItems;
    for (int n = 1; n <= 8; ++n)
        macroItems.add("Macro " + juce::String(n));
    fill(page.macroChoice, macroItems);
    // Silent, because macroChoice.onChange is assigned further down and the refresh at the end of
    // this method brings the editor up to date.
    page.macroChoice.setSelectedId(1, juce::dontSendNotification);
    page.macroChoice.setTooltip("Select which performance macro is edited below.");
    // The position in colourNames is the index that setMacroColourIndex receives, so reordering
    // the names would change what a saved index looks like. The 8 is passed by hand and must match
    // the length of the array.
    fill(page.colourChoice, juce::StringArray(colourNames, 8));
    page.colourChoice.setTooltip("Visual colour stored with the preset. It does not change the Macro parameter ID.");
    page.nameEditor.setSelectAllWhenFocused(true);
    // Limits the length alone; with no character list given, any character may be typed.
    page.nameEditor.setInputRestrictions(Tembra3MacroState::maximumNameLength);
    page.nameEditor.setTooltip("Preset-scoped display name. Host automation remains Macro 1-8.");
    page.routeChoice.setTooltip("Select which Macro assignment is edited by MIN / MAX / CURVE below. All assignments "
                                "remain active at the same time; changing this list does not solo or enable a route.");
    rangeSlider(page.minSlider, "Route contribution when the Macro is at 0%. Min may be greater than Max for an "
                                "inverted assignment.");
    rangeSlider(page.maxSlider, "Route contribution when the Macro is at 100%. Min > Max creates an inverted assignment.");
    rangeSlider(page.curveSlider, "Curve intensity. 0% is linear; positive/negative values change the response shape.");
    // The order matters: curveTypeChoice.onChange hands the item's position, 0 to 2, to
    // setMacro20CurveType.
    fill(page.curveTypeChoice, { "Linear", "Exponential", "S-Curve" });
    page.curveTypeChoice.setTooltip("Uses the same Curve fields as the selected Matrix route.");
    for (auto* button : { &page.assignTarget, &page.showMatrix, &page.removeRoute, &page.resetValue, &page.clearAssignments })
        tembra::ui::style::setButtonRole(*button, tembra::ui::style::ButtonRole::quiet);
    page.assignTarget.setTooltip("Arm the selected Macro as the global DRAG MOD source and return to HOME to choose a target.");
    page.info.setFont(tembra::ui::style::font(9.0f, false));
    page.info.setJustificationType(juce::Justification::centred);
    page.info.setColour(juce::Label::textColourId, palette.textSecondary);

    page.macroChoice.onChange = [this, &page] {
        // Item id 3 gives index 2. With nothing selected the id is 0, and the clamp turns the
        // resulting -1 into macro 0, so selectedMacro stays within 0 to 7.
        page.selectedMacro = juce::jlimit(0, 7, page.macroChoice.getSelectedId() - 1);
        // The old route number belongs to the previous macro. At -1 the curve and remove handlers
        // do nothing until a route is chosen.
        page.selectedMacroRoute = -1;
        page.clearConfirmCountdown = 0; // a pending clear belongs to the previous macro
        page.clearAssignments.setButtonText("CLEAR ASSIGNMENTS");
        refreshMacro20Ui(true);
    };
    page.nameEditor.onReturnKey = [this, &page] {
        processor.setMacroName(page.selectedMacro, page.nameEditor.getText());
        refreshMacro20Ui(false);
        // Giving up the focus also sets off onFocusLost below, which stores the name again.
        page.nameEditor.giveAwayKeyboardFocus();
    };
    // Stores the name when the user leaves the field without pressing Return.
    page.nameEditor.onFocusLost = [this, &page] {
        processor.setMacroName(page.selectedMacro, page.nameEditor.getText());
        refreshMacro20Ui(false);
    };
    page.colourChoice.onChange = [this, &page] {
        const int id = page.colourChoice.getSelectedId();
        // Ids 0 (nothing selected) and 1 both give colour 0; id 5 gives colour 4.
        processor.getMacroState().setMacroColourIndex(page.selectedMacro, id < 2 ? 0 : id - 1);
        refreshMacro20Ui(false);
    };
    page.routeChoice.onChange = [this, &page] {
        // List ids are route number + 1, so an empty selection (id 0) becomes -1, the mark for no
        // route.
        page.selectedMacroRoute = page.routeChoice.getSelectedId() - 1;
        refreshMacro20Ui(false);
    };
    page.minSlider.onValueChange = [this] { applyMacro20RangeFromUi(); };
    page.maxSlider.onValueChange = [this] { applyMacro20RangeFromUi(); };
    // A refresh that moves this slider must do so without a notification, or the value is written
    // straight back to the route through this handler.
    page.curveSlider.onValueChange = [this, &page] {
        if (page.selectedMacroRoute < 0)
            return;
        processor.setParameterActualValueOnMessageThread(tembra::ui::modulationRoutePrefix(page.selectedMacroRoute) + "Curve",
                                                         static_cast<float>(page.curveSlider.getValue()));
        refreshModulationTargetRanges();
    };
    page.curveTypeChoice.onChange = [this, &page] { setMacro20CurveType(page.curveTypeChoice.getSelectedItemIndex()); };
    page.assignTarget.onClick = [this, &page] {
        // Selects the macro as quick source, for example index 2 as id 11. The change is silent,
        // so quickModSource's own handler does not run and arming is left to the next line.
        quickModSource.setSelectedId(page.selectedMacro + 9, juce::dontSendNotification);
        setQuickModAssignmentArmed(true);
        pageChooser.setSelectedId(homeMenuItem, juce::sendNotificationAsync);
    };
    page.showMatrix.onClick = [this, &page] {
        if (page.selectedMacroRoute >= 0)
            revealMatrixRoute(page.selectedMacroRoute, true);
        // The page change is posted, so selectModulationView below runs before the chooser's
        // handler does.
        pageChooser.setSelectedId(modulationMenuItem, juce::sendNotificationAsync);
        selectModulationView(matrixView);
    };
    page.removeRoute.onClick = [this, &page] {
        // A copy, because selectedMacroRoute is set to -1 further down while the edits still need
        // the number.
        const int route = page.selectedMacroRoute;
        if (route < 0)
            return;
        auto& parameters = processor.getParameterState();
        const auto prefix = tembra::ui::modulationRoutePrefix(route);
        // A macro can drive a route as its main source or as its via source. As the main source
        // the whole route is cleared. Otherwise just the via source is set to 0, and the route
        // goes on working with its main source.
        if (tembra::ui::readRouteSource(parameters, prefix, false) == firstMacroSource + page.selectedMacro)
            clearMatrixRoute(route);
        else
            tembra::ui::editModulationRoute(parameters, route, "Remove Macro via",
                                            [](tembra::ui::ModulationRouteEdit& edit, const juce::String& p) {
                                                tembra::ui::writeRouteSource(edit, p, 0, true);
                                            });
        page.selectedMacroRoute = -1;
        refreshMacro20Ui(true);
        refreshModulationMatrixBank();
        refreshModulationTargetRanges();
    };
    page.resetValue.onClick = [this, &page] {
        processor.setParameterActualValueOnMessageThread("macro" + juce::String(page.selectedMacro + 1), 0.0f);
    };
    // Clearing takes two clicks. The first arrives with the countdown at 0 and passes false; a
    // click while the countdown is above 0 passes true. Choosing another macro sets the countdown
    // back to 0.
    page.clearAssignments.onClick = [this, &page] { clearMacro20Assignments(page.clearConfirmCountdown > 0); };

    // MIDI input settings.
    fill(page.midiChoices[0].combo, { "Omni", "Channel", "MPE Lower", "MPE Upper" });
    fill(page.midiChoices[1].combo, numbers(16));
    // Fifteen, because an MPE zone gives up one of the 16 MIDI channels as its master channel. The
    // lists are filled before the attachments below are made, so there is an item to select.
    fill(page.midiChoices[2].combo, numbers(15));
    page.pitchBend.knob.setTextValueSuffix(" st");
    page.memberBend.knob.setTextValueSuffix(" st");
    page.masterBend.knob.setTextValueSuffix(" st");
    // bendIds, bendKnobs and bendAttachments are matched by position, so a change of order in one
    // needs the same change in the others.
    const char* bendIds[] = { "pitchBendRange", "mpeMemberBendRange", "mpeMasterBendRange" };
    tembra::ui::ParameterSlider* bendKnobs[] = { &page.pitchBend.knob, &page.memberBend.knob, &page.masterBend.knob };
    for (size_t i = 0; i < 3; ++i)
        page.bendAttachments[i] = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, bendIds[i], *bendKnobs[i], " st");
    const char* midiIds[] = { "midiInputMode", "midiInputChannel", "mpeMemberChannels" };
    for (size_t i = 0; i < 3; ++i)
        page.midiAttachments[i] = std::make_unique<tembra::ui::ParameterComboAttachment>(state, midiIds[i],
                                                                                        page.midiChoices[i].combo);
    page.midiChoices[0].combo.onChange = [this] { updatePerformanceUi(); };
    page.learnModCc.setTooltip(
        "Learn the MIDI CC used by the generic MIDI CC modulation source. CC64/120/123 are reserved and ignored.");
    page.learnModCc.onClick = [this] {
        // One button starts and cancels: a click during learning stops it.
        if (processor.isLearningModCc())
            processor.cancelModCcMidiLearn();
        else
            processor.beginModCcMidiLearn();
        updatePerformanceUi();
    };
    page.learnStatus.setJustificationType(juce::Justification::centred);
    page.learnStatus.setColour(juce::Label::textColourId, palette.textSecondary);
    page.hint.setJustificationType(juce::Justification::centred);
    page.hint.setColour(juce::Label::textColourId, palette.textSecondary);

    // Runs after the lists, attachments and handlers are in place, since the refresh works on the
    // finished controls.
    refreshMacro20Ui(true);
    updatePerformanceUi();
}
