// PERFORMANCE page: controls added to the page and their rectangles.
#include "ui/pages/PerformanceArpPages.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
// Adds every control of both the play mode and the assignment editor, then hides the editor part.
// Attachments and values are not set up here.
void PerformancePage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    for (size_t k = 0; k < macros.size(); ++k)
    {
        auto& card = macros[k];
        const auto n = juce::String(static_cast<int>(k) + 1);
        const auto id = "macro." + n + ".";
        // A macro card is not a KnobCell, so the editor is called directly and the IDs are set by
        // hand. The caption becomes "macro.1.caption" beside "macro.1.value", not
        // "macro.1.value.caption" as a KnobCell would give.
        editor.configureKnob(page, card.knob, card.caption, "MACRO " + n, {});
        card.knob.setComponentID(id + "value");
        card.caption.setComponentID(id + "caption");
        card.knob.setNumDecimalPlacesToDisplay(2);
        pages::attach(page, card.learn, id + "learn");
        pages::attach(page, card.clearCc, id + "clear");
        attachLabel(page, card.status, id + "status", {});
    }
    // The button's own toggle state is the mode flag: isConfiguring returns it and layout reads it
    // for the panel title.
    editAssignments.setClickingTogglesState(true);
    pages::attach(page, editAssignments, "macro.configure");
    pages::attach(page, summary, "macro.summary");
    // Both tables follow the Caption enum, because attach fills captions by index while layout
    // addresses them by enumerator.
    constexpr const char* captionTexts[] = { "MACRO", "NAME", "COLOUR", "EDIT ROUTE", "MIN", "MAX", "CURVE TYPE", "CURVE" };
    constexpr const char* captionIds[] = { "macro", "name", "colour", "route", "min", "max", "curveType", "curve" };
    for (size_t c = 0; c < captions.size(); ++c)
        attachLabel(page, captions[c], juce::String("macro.edit.") + captionIds[c] + ".caption", captionTexts[c]);
    pages::attach(page, macroChoice, "macro.selector");
    pages::attach(page, colourChoice, "macro.colour");
    pages::attach(page, nameEditor, "macro.name");
    pages::attach(page, routeChoice, "macro.routes");
    pages::attach(page, minSlider, "macro.edit.min");
    pages::attach(page, maxSlider, "macro.edit.max");
    pages::attach(page, curveTypeChoice, "macro.edit.curveType");
    pages::attach(page, curveSlider, "macro.edit.curve");
    for (auto* slider : { &minSlider, &maxSlider, &curveSlider })
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
    pages::attach(page, assignTarget, "macro.edit.assign");
    pages::attach(page, showMatrix, "macro.showMatrix");
    pages::attach(page, removeRoute, "macro.remove");
    pages::attach(page, resetValue, "macro.edit.resetValue");
    pages::attach(page, clearAssignments, "macro.edit.clear");
    pages::attach(page, info, "macro.edit.info");
    pages::attach(editor, page, pitchBend, "perf.pitchBend", "PITCH BEND");
    constexpr const char* midiCaptions[] = { "MIDI MODE", "CHANNEL", "MPE MEMBERS" };
    constexpr const char* midiIds[] = { "perf.midiMode", "perf.channel", "perf.mpeMembers" };
    for (size_t k = 0; k < midiChoices.size(); ++k)
        pages::attach(editor, page, midiChoices[k], midiIds[k], midiCaptions[k]);
    pages::attach(editor, page, memberBend, "perf.memberBend", "MEMBER BEND");
    pages::attach(editor, page, masterBend, "perf.masterBend", "MASTER BEND");
    pages::attach(page, learnModCc, "perf.learnModCc");
    pages::attach(page, learnStatus, "perf.learnModCc.status");
    // Play mode until EDIT ASSIGNMENTS turns the assignment editor on.
    for (auto* c : std::initializer_list<juce::Component*> { &macroChoice, &colourChoice, &nameEditor, &routeChoice,
                                                              &minSlider, &maxSlider, &curveTypeChoice, &curveSlider,
                                                              &assignTarget, &showMatrix, &removeRoute, &resetValue,
                                                              &clearAssignments, &info })
        c->setVisible(false);
    for (auto& caption : captions)
        caption.setVisible(false);
    attachLabel(page, hint, "perf.hint",
                "MPE Lower uses master CH1, MPE Upper master CH16. Member Pressure + CC74 Timbre are per-note; master "
                "and member pitch bend ranges are independent.");
    // Hidden only until the first layout gives it a rectangle and shows it.
    hint.setVisible(false);
}

// Places the controls of both modes without switching between them; apart from the hint no
// visibility changes here. Whoever toggles EDIT ASSIGNMENTS must show or hide the controls and run
// this again so that the panel title follows.
void PerformancePage::layout(Tembra3PageBackground& background)
{
    setSections(background,
                { { { 20, 110, 1000, 525 }, "PLAY MACROS", "EIGHT PERFORMANCE CONTROLS", 0, true },
                  { { 1030, 110, 550, 525 }, editAssignments.getToggleState() ? "EDIT ASSIGNMENTS" : "MACRO ROUTES",
                    "SELECT A MACRO TO INSPECT ITS TARGETS", 1, true },
                  { { 20, 645, 430, 210 }, "EXPRESSION", "PITCH BEND RANGE", 2, false },
                  { { 460, 645, 1120, 210 }, "MIDI / CONTROLLER LAYER",
                    "MOD WHEEL / SUSTAIN / CHANNEL PRESSURE / POLY PRESSURE", 1, false } });

    for (int k = 0; k < 8; ++k)
    {
        auto& card = macros[static_cast<size_t>(k)];
        // Two rows of four cards, 216 wide with 24 between them. Card k = 5 has column 1 and row
        // 1, so x = 292 and y = 225; y is an offset added to each part's position in the first
        // row.
        const int x = 52 + 240 * (k % 4), y = 225 * (k / 4);
        card.caption.setBounds(x, 168 + y, 216, 24);
        card.knob.setBounds(x, 192 + y, 216, 118);
        card.learn.setBounds(x + 2, 312 + y, 104, 26);
        card.clearCc.setBounds(x + 110, 312 + y, 104, 26);
        card.status.setBounds(x, 340 + y, 216, 28);
    }

    editAssignments.setBounds(1320, 70, 240, 28);
    // Covers the area of the name, route, range and curve type controls below, so the summary and
    // the editor must not be visible at the same time.
    summary.setBounds(1055, 230, 500, 205);
    // Captions are taller than the controls beside them but share their vertical centre: 156 + 27
    // and 164 + 19 both give 183. Move or resize the two together to keep that alignment.
    captions[macro].setBounds(1054, 156, 91, 54);
    macroChoice.setBounds(1150, 164, 129, 38);
    captions[colour].setBounds(1284, 156, 74, 54);
    colourChoice.setBounds(1363, 164, 192, 38);
    captions[name].setBounds(1054, 214, 91, 46);
    captions[name].setJustificationType(juce::Justification::centredLeft);
    nameEditor.setBounds(1150, 219, 405, 36);
    nameEditor.setJustification(juce::Justification::centredLeft);
    captions[route].setBounds(1054, 264, 91, 54);
    routeChoice.setBounds(1150, 272, 405, 38);
    // MIN and MAX split the width at 1305, and each slider is inset 4 pixels from its caption's
    // edges.
    captions[minimum].setBounds(1052, 320, 253, 22);
    minSlider.setBounds(1056, 344, 245, 62);
    captions[maximum].setBounds(1305, 320, 253, 22);
    maxSlider.setBounds(1309, 344, 245, 62);
    captions[curveType].setBounds(1052, 408, 210, 22);
    curveTypeChoice.setBounds(1056, 435, 202, 52);
    captions[curve].setBounds(1262, 408, 296, 22);
    curveSlider.setBounds(1266, 432, 288, 58);
    assignTarget.setBounds(1055, 495, 247, 36);
    showMatrix.setBounds(1308, 495, 247, 36);
    // Three buttons fill the same 500 pixels as the pair above: 162 + 6 + 163 + 6 + 163, from 1055
    // to 1555.
    removeRoute.setBounds(1055, 537, 162, 36);
    resetValue.setBounds(1223, 537, 163, 36);
    clearAssignments.setBounds(1392, 537, 163, 36);
    info.setBounds(1055, 579, 500, 9);

    // Explicit rectangles allow a caption wider than its knob. Both centre on x = 235 here, and
    // the other two bend knobs are centred under their captions likewise, on 1055 and 1207.
    place(pitchBend, { 134, 701, 202, 18 }, { 190, 719, 90, 100 });
    place(midiChoices[0], { 490, 697, 154, 18 }, { 490, 719, 154, 28 });
    place(midiChoices[1], { 670, 697, 129, 18 }, { 670, 719, 129, 28 });
    place(midiChoices[2], { 825, 697, 129, 18 }, { 825, 719, 129, 28 });
    place(memberBend, { 984, 691, 142, 18 }, { 1010, 709, 90, 100 });
    place(masterBend, { 1136, 691, 142, 18 }, { 1162, 709, 90, 100 });
    learnModCc.setBounds(1304, 715, 150, 30);
    learnStatus.setBounds(1294, 749, 170, 24);
    hint.setBounds(484, 811, 1072, 28);
    hint.setVisible(true);
}
} // namespace tembra::ui::pages
