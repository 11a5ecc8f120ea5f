// ARP / SEQ page: controls added to the page and their rectangles.
#include "ui/pages/PerformanceArpPages.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
namespace
{
// Adds the arpeggiator, chord and sequencer controls to the page component and gives them fixed
// pixel rectangles. attach hands each control a component id and, where it has one, its caption,
// and layout then places the same member arrays. What ties the two together is index order: a
// control's position in its array decides its caption, its id and the rectangle it gets, so the
// tables below cannot be reordered on their own.
constexpr const char* comboCaptions[] = { "ARP", "MODE", "RATE", "CHORD", "SEQUENCER", "SEQ RATE" };
// layout addresses these by number: 0 to 3 go in the arpeggiator section, 4 to 8 in chord memory,
// and 9 (LENGTH) in the pattern row.
constexpr const char* knobCaptions[] = { "TEMPO", "OCT", "GATE", "SWING", "TRANS", "I1", "I2", "I3", "I4", "LENGTH" };
constexpr const char* patternTexts[] = { "STORE", "LOAD", "COPY", "PASTE", "CLEAR", "RANDOM", "ROT <", "> ROT", "MELODIES" };
// Runs parallel to patternTexts and to buttonRects in layout. Moving an entry in one table alone
// would give a button another button's id or place.
constexpr const char* patternIds[] = { "store", "load", "copy", "paste", "clear", "random", "rotateLeft", "rotateRight", "melodies" };
constexpr const char* laneTexts[] = { "PITCH / st", "VEL / %", "GATE / %", "PROB / %", "RATCHET", "MOD / %" };
// Id suffixes in the same lane order as laneTexts; step 3 of the third lane becomes
// "seq.step.3.gate".
constexpr const char* laneKeys[] = { "pitch", "velocity", "gate", "probability", "ratchet", "mod" };
} // namespace

void ArpSeqPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    for (size_t i = 0; i < combos.size(); ++i)
        pages::attach(editor, page, combos[i], "arp.combo." + juce::String(static_cast<int>(i)), comboCaptions[i]);
    for (size_t i = 0; i < knobs.size(); ++i)
        pages::attach(editor, page, knobs[i], "arp.knob." + juce::String(static_cast<int>(i)), knobCaptions[i]);
    pages::attach(page, singleNoteHold, "performance.generator.arpHoldSingleV14");
    pages::attach(page, noteClip, "performance.noteClip.open");
    pages::attach(editor, page, stepPage, "seq.page", "STEP PAGE");
    pages::attach(editor, page, bank, "seq.bank", "BANK");
    for (size_t i = 0; i < patternButtons.size(); ++i)
    {
        patternButtons[i].setButtonText(patternTexts[i]);
        pages::attach(page, patternButtons[i], juce::String("seq.") + patternIds[i]);
    }
    pages::attach(page, patternStatus, "seq.patternStatus");
    for (size_t g = 0; g < groupShading.size(); ++g)
    {
        // The shading covers the area of the step buttons and lane sliders, so it has to let
        // clicks through.
        groupShading[g].setInterceptsMouseClicks(false, false);
        pages::attach(page, groupShading[g], "seq.group." + juce::String(static_cast<int>(g)));
    }
    // The first step page shows until the page selection says otherwise.
    for (int s = 0; s < stepCount; ++s)
    {
        // Step texts and ids count from 1 while the arrays count from 0: index 0 reads "1" and has
        // the id "seq.step.1.select". Lane, group, combo and knob ids keep the zero-based index.
        steps[static_cast<size_t>(s)].setButtonText(juce::String(s + 1));
        pages::attach(page, steps[static_cast<size_t>(s)], "seq.step." + juce::String(s + 1) + ".select", s < 16);
    }
    for (int j = 0; j < laneCount; ++j)
    {
        attachLabel(page, laneLabels[static_cast<size_t>(j)], "seq.lane." + juce::String(j), laneTexts[j]);
        for (int s = 0; s < stepCount; ++s)
        {
            // Indexed by lane first and step second, as everywhere else on this page.
            auto& value = laneValues[static_cast<size_t>(j)][static_cast<size_t>(s)];
            value.setSliderStyle(juce::Slider::LinearBar);
            // The false leaves the text box editable, so a value can be typed as well as dragged.
            value.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 56, 22);
            value.setScrollWheelEnabled(true);
            value.setWantsKeyboardFocus(true);
            pages::attach(page, value, "seq.step." + juce::String(s + 1) + "." + laneKeys[j], s < 16);
        }
    }
    pages::attach(page, selection, "seq.selection");
}

void ArpSeqPage::layout(Tembra3PageBackground& background, juce::Colour primaryText)
{
    setSections(background,
                { { { 20, 70, 840, 180 }, "ARPEGGIATOR", {}, 0, true },
                  { { 870, 70, 710, 180 }, "CHORD MEMORY", "ONE-FINGER CHORD / TRANSPOSE / INTERVALS", 2, false },
                  { { 20, 260, 1560, 105 }, "PATTERN / BANK", "PAGE / STORE / LOAD / COPY / RANDOM / ROTATE", 1, false },
                  { { 20, 375, 1560, 460 }, "32-STEP SEQUENCER",
                    "PITCH / VELOCITY / GATE / PROBABILITY / RATCHET / MOD->MACRO 8", 0, true } });
    // Both helpers return references, so place moves the member controls themselves; a copy would
    // leave the page unchanged.
    auto knob = [this](int i) -> KnobCell& { return knobs[static_cast<size_t>(i)]; };
    auto combo = [this](int i) -> ChoiceCell& { return combos[static_cast<size_t>(i)]; };

    singleNoteHold.setBounds(166, 213, 165, 25);
    noteClip.setBounds(700, 77, 140, 26);
    place(combo(0), { 42, 120, 112, 18 }, { 42, 142, 112, 28 });
    place(combo(1), { 174, 120, 128, 18 }, { 174, 142, 128, 28 });
    place(combo(2), { 322, 120, 112, 18 }, { 322, 142, 112, 28 });
    const int xs[] = { 454, 554, 644, 744 }, widths[] = { 90, 80, 90, 90 };
    for (int i = 0; i < 4; ++i)
        place(knob(i), { xs[i], 118, widths[i], 18 }, { xs[i], 136, widths[i], 96 });
    place(combo(3), { 892, 120, 102, 18 }, { 892, 142, 102, 28 });
    // The 90 wide knob is centred under its 102 wide caption: both have their middle at x = 1061.
    place(knob(4), { 1010, 118, 102, 18 }, { 1016, 136, 90, 96 });
    // Knobs 5 to 8 are I1 to I4, 108 apart. For I3, i is 2: caption at x = 1344, knob at 1349,
    // both centred on 1394.
    for (int i = 0; i < 4; ++i)
        place(knob(5 + i), { 1128 + 108 * i, 118, 100, 18 }, { 1133 + 108 * i, 136, 90, 96 });
    place(combo(4), { 40, 300, 114, 18 }, { 40, 322, 114, 28 });
    place(combo(5), { 174, 300, 114, 18 }, { 174, 322, 114, 28 });
    place(knob(9), { 304, 296, 88, 16 }, { 304, 312, 88, 46 });
    place(stepPage, { 412, 298, 72, 18 }, { 412, 319, 96, 28 });
    place(bank, { 520, 298, 54, 18 }, { 520, 319, 96, 28 });
    // One rectangle per pattern button, in patternTexts order. The loop below runs to
    // patternButtons.size(), so a new button needs a new entry here or the read goes past the end.
    const Rect buttonRects[] = { { 624, 319, 62, 28 }, { 690, 319, 62, 28 },  { 770, 319, 62, 28 },
                                 { 836, 319, 64, 28 }, { 904, 319, 64, 28 },  { 972, 319, 74, 28 },
                                 { 1050, 319, 64, 28 }, { 1118, 319, 64, 28 }, { 1198, 319, 120, 28 } };
    for (size_t i = 0; i < patternButtons.size(); ++i)
        patternButtons[i].setBounds(buttonRects[i]);
    patternStatus.setBounds(1326, 314, 236, 34);

    for (int k = 0; k < 4; ++k)
    {
        auto& shade = groupShading[static_cast<size_t>(k)];
        // A spacing of 362 leaves a 10 pixel gap between groups; the last one ends at 122 + 1086 +
        // 352 = 1560, inside the section's right edge at 1580.
        shade.setBounds(122 + 362 * k, 417, 352, 360);
        shade.setColour(juce::Label::backgroundColourId, primaryText.withAlpha(k % 2 == 0 ? 0.04f : 0.075f));
    }
    for (int s = 0; s < stepCount; ++s)
    {
        const int x = stepX(s);
        steps[static_cast<size_t>(s)].setBounds(x, 419, 88, 22);
        // Lanes are 55 apart: lane 5 starts at y = 722 and ends at 750, above the shading's lower
        // edge at 777. The lane labels use the same formula, so change both together.
        for (int j = 0; j < laneCount; ++j)
            laneValues[static_cast<size_t>(j)][static_cast<size_t>(s)].setBounds(x + 2, 447 + 55 * j, 84, 28);
    }
    for (int j = 0; j < laneCount; ++j)
        laneLabels[static_cast<size_t>(j)].setBounds(38, 447 + 55 * j, 78, 28);
    selection.setBounds(44, 797, 1512, 32);
}
} // namespace tembra::ui::pages
