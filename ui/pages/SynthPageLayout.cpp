// SYNTH / VOICE page: controls added to the page and their rectangles.
#include "ui/pages/SynthPage.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
// A row's position is the knob's identity: `attach` builds component IDs from it, and `layout` and
// the re-binding tables pick knobs by number, such as 19 for CUTOFF. Inserting or moving a row
// shifts those numbers, so MIX stands at 34, away from the other filter knobs. Rows 0 to 10 and 11
// to 16 serve the left and right oscillator. A missing row would still compile and leave null
// strings.
const std::array<SynthPage::KnobRow, SynthPage::knobCount> SynthPage::knobTable { {
    { "WT POS", " %", "wavetablePosition" },        { "PHASE", " deg", "phaseDegrees" },
    { "RANDOM", " %", "randomPhase" },              { "PHASE SPREAD", " %", "unisonPhaseSpread" },
    { "VOICES", "", "unisonVoices" },               { "DETUNE", " ct", "detuneCents" },
    { "STEREO", " %", "stereoSpread" },             { "PAN", " %", "pan" },
    { "COARSE", " st", "coarseSemitones" },         { "FINE", " ct", "fineCents" },
    { "LEVEL", " dB", "oscillatorGain" },           { "WT POS", " %", "osc2WavetablePosition" },
    { "PHASE", " deg", "osc2PhaseDegrees" },        { "PAN", " %", "osc2Pan" },
    { "COARSE", " st", "osc2CoarseSemitones" },     { "FINE", " ct", "osc2FineCents" },
    { "LEVEL", " dB", "osc2Gain" },                 { "SUB LEVEL", " dB", "subGain" },
    { "NOISE", " dB", "noiseGain" },                { "CUTOFF", " Hz", "filterCutoffHz" },
    { "RESONANCE", " %", "filterResonance" },       { "DRIVE", " dB", "filterDriveDb" },
    { "KEY TRACK", " %", "filterKeyTracking" },     { "ATTACK", " ms", "attackMs" },
    { "DECAY", " ms", "decayMs" },                  { "SUSTAIN", " %", "sustainPercent" },
    { "RELEASE", " ms", "releaseMs" },              { "VEL AMOUNT", " %", "velocityAmount" },
    { "GLIDE", " ms", "glideMs" },                  { "MASTER", " dB", "masterGain" },
    { "HOLD", " ms", "ampEnvHoldMs" },              { "A CURVE", " %", "ampEnvAttackCurve" },
    { "D CURVE", " %", "ampEnvDecayCurve" },        { "R CURVE", " %", "ampEnvReleaseCurve" },
    { "MIX", " %", "filter1Mix" },
} };

namespace
{
// Same order as `combos`. The first two are too vague beside the noise controls, so `layout`
// replaces them with SUB WAVE and SUB OCTAVE.
constexpr const char* comboCaptions[SynthPage::comboCount] = { "WAVE", "OCTAVE", "RESPONSE",
                                                               "MODE", "RETRIGGER", "ENV RETRIG" };
} // namespace

// Gives the controls their component IDs, captions and suffixes; the re-binding code fills
// `bindings` later. The previews and the progress strip are not created here, which is why
// `layout` tests them for null.
void SynthPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page, juce::MidiKeyboardState& keyboardState)
{
    pages::attach(page, oscillatorPairChoice, "detail.synth.oscillatorPair");
    // The loop index goes into the component ID, so knob 19 becomes "detail.synth.control.19" and
    // reordering the table would rename components.
    for (int i = 0; i < knobCount; ++i)
        pages::attach(editor, page, knobs[static_cast<size_t>(i)], "detail.synth.control." + juce::String(i),
                      knobTable[static_cast<size_t>(i)].caption, knobTable[static_cast<size_t>(i)].suffix);
    for (int i = 0; i < comboCount; ++i)
        pages::attach(editor, page, combos[static_cast<size_t>(i)], "synth.combo." + juce::String(i), comboCaptions[i]);
    attachLabel(page, noiseTextureCaption, "detail.synth.noiseType.caption", "NOISE TEXTURE");
    pages::attach(page, noiseSelector, "detail.synth.noiseType");
    pages::attach(page, filterSummary, "detail.synth.filter.summary");
    pages::attach(page, sceneCutoff, "detail.synth.sceneCutoff");
    pages::attach(page, filterCharacter, "detail.synth.filter.character");
    pages::attach(page, filterChoice, "detail.synth.filter");
    pages::attach(page, envelopeMode, "synth.envelope.mode");
    pages::attach(page, envelopeChoice, "synth.envelope");
    pages::attach(page, envelopeLoop, "detail.ampEnvLoop");
    pages::attach(editor, page, delay, "synth.envelope.delay", "DELAY", " ms");
    pages::attach(editor, page, baseLevel, "synth.envelope.baseLevel", "BASE LEVEL", " %");
    pages::attach(editor, page, loopSpeed, "synth.envelope.loopSpeed", "LOOP SPEED", " %");
    pages::attach(page, fixedVelocity, "synth.fixedVelocity");
    // The keyboard needs the caller's MIDI state, so it can't be a plain member like the other
    // controls. It must exist before it is dereferenced for attaching below.
    keyboard = std::make_unique<Tembra3LatchKeyboard>(keyboardState, nullptr);
    keyboard->setKeyWidth(25.0f);
    pages::attach(page, *keyboard, "synth.keyboard");
    pages::attach(page, keyboardLatch, "synth.keyboard.latch");
    pages::attach(page, keyboardRelease, "synth.keyboard.release");
    pages::attach(page, keyboardStatus, "synth.keyboard.status");
}

// Places controls at fixed page coordinates from the current view state. Section titles are worked
// out here too, so a change of pair, filter or envelope needs another layout before the titles
// follow.
void SynthPage::layout(Tembra3PageBackground& background)
{
    const bool pairCD = oscillatorPair != 0;
    // The three rows share the outer edges 20 and 1580, for example 900 + 680 and 960 + 620. The
    // envelope index counts from 0 but is shown from 1, so index 2 reads ENVELOPE 3.
    setSections(background,
                { { { 20, 70, 770, 230 }, pairCD ? "OSC C" : "OSC A", {}, 0, true },
                  { { 810, 70, 770, 230 }, pairCD ? "OSC D" : "OSC B", "OSCILLATOR SOURCE", 0, true },
                  { { 20, 310, 500, 210 }, "UNISON / STEREO", "SHARED OSCILLATOR STACK", 1, false },
                  { { 530, 310, 360, 210 }, "SUB / NOISE", "FOUNDATION LAYERS", 2, false },
                  { { 900, 310, 680, 210 }, filterShown == 0 ? "FILTER 1" : "FILTER 2", {}, 0, false },
                  { { 20, 530, 930, 235 }, "ENVELOPE " + juce::String(envelopeIndex + 1), {}, 1, false },
                  { { 960, 530, 620, 235 }, "VOICE / OUTPUT", "MODE / GLIDE / MASTER", 2, false } });

    // The explicit reference return matters: a deduced type would be a value and try to copy the
    // cell.
    auto knob = [this](int i) -> KnobCell& { return knobs[static_cast<size_t>(i)]; };

    // Oscillators: a preview and two rows of three knobs each; the second is the first moved right by 790.
    oscillatorPairChoice.setBounds(622, 75, 154, 24);
    // The button belongs to the shell and may not have been handed over yet, so a null pointer
    // just skips it.
    if (sourceEnginesButton != nullptr)
        sourceEnginesButton->setBounds(472, 75, 140, 24);
    if (leftPreview != nullptr)
        leftPreview->setBounds(32, 112, 250, 172);
    if (rightPreview != nullptr)
        rightPreview->setBounds(822, 112, 250, 172);
    // Knob numbers from `knobTable`: WT POS, PHASE and PAN above COARSE, FINE and LEVEL, in the
    // same order for both oscillators.
    const int firstTop[] = { 0, 1, 7 }, firstBottom[] = { 8, 9, 10 };
    const int secondTop[] = { 11, 12, 13 }, secondBottom[] = { 14, 15, 16 };
    for (int i = 0; i < 3; ++i)
    {
        // Columns start at 298, 459 and 620, so the last ends at 773, inside the section's edge at
        // 790. The 90 wide knob sits 31 in, which centres it under its 153 wide caption.
        const int x = 298 + 161 * i;
        place(knob(firstTop[i]), { x, 115, 153, 16 }, { x + 31, 131, 90, 68 });
        place(knob(firstBottom[i]), { x, 203, 153, 16 }, { x + 31, 219, 90, 68 });
        place(knob(secondTop[i]), { x + 790, 115, 153, 16 }, { x + 821, 131, 90, 68 });
        place(knob(secondBottom[i]), { x + 790, 203, 153, 16 }, { x + 821, 219, 90, 68 });
    }

    // Unison, sub and noise.
    for (int i = 0; i < 5; ++i)
        place(knob(2 + i), { 35 + 95 * i, 358, 87, 18 }, { 35 + 95 * i, 376, 87, 100 });
    // Set on each layout pass, replacing the short captions given in `attach`; no label listener
    // is told.
    combos[0].caption.setText("SUB WAVE", juce::dontSendNotification);
    combos[1].caption.setText("SUB OCTAVE", juce::dontSendNotification);
    place(combos[0], { 552, 349, 140, 18 }, { 552, 371, 140, 16 });
    place(combos[1], { 552, 392, 140, 18 }, { 552, 414, 140, 16 });
    noiseTextureCaption.setBounds(714, 350, 160, 16);
    noiseSelector.setBounds(714, 370, 160, 27);
    // Knob 17 is SUB LEVEL and 18 is NOISE. Both are centred under their captions: 556 + (132 -
    // 90) / 2 = 577.
    place(knob(17), { 556, 435, 132, 16 }, { 577, 451, 90, 63 });
    place(knob(18), { 730, 435, 132, 16 }, { 751, 451, 90, 63 });

    // Filter.
    filterSummary.setBounds(1032, 315, 278, 24);
    // This width is the one that counts: the summary ends at 1222, short of the cutoff button at
    // 1236. At 278 wide it would reach 1310 and overlap that button.
    filterSummary.setSize(190, 24);
    sceneCutoff.setBounds(1236, 315, 82, 24);
    filterCharacter.setBounds(1326, 315, 96, 24);
    filterChoice.setBounds(1432, 315, 134, 24);
    place(combos[2], { 920, 362, 126, 18 }, { 920, 384, 126, 28 });
    // MIX has number 34 but is shown last in the filter row, so the order is listed by hand.
    const int filterKnobs[] = { 19, 20, 21, 22, 34 };
    for (int i = 0; i < 5; ++i)
        place(knob(filterKnobs[i]), { 1070 + 100 * i, 360, 92, 18 }, { 1071 + 100 * i, 378, 90, 100 });

    // Envelope.
    envelopeMode.setBounds(190, 537, 116, 22);
    envelopeChoice.setBounds(666, 536, 190, 24);
    envelopeLoop.setBounds(868, 537, 68, 22);
    // Listed in the order the stages run, with HOLD (30) between ATTACK and DECAY. DELAY is a cell
    // of its own, outside the numbered knobs.
    KnobCell* stages[] = { &delay, &knob(23), &knob(30), &knob(24), &knob(25), &knob(26) };
    for (int i = 0; i < 6; ++i)
        place(*stages[i], { 334 + 101 * i, 574, 93, 16 }, { 335 + 101 * i, 590, 90, 68 });
    // A tighter pitch of 86 leaves room for the retrigger box: the sixth cell ends at 764 + 78 =
    // 842 and the box starts at 854.
    KnobCell* shapes[] = { &knob(31), &knob(32), &knob(33), &baseLevel, &knob(27), &loopSpeed };
    for (int i = 0; i < 6; ++i)
        place(*shapes[i], { 334 + 86 * i, 667, 78, 16 }, { 334 + 86 * i, 683, 78, 62 });
    // This box sits with the envelope, not with the voice boxes 3 and 4, because it is re-bound to
    // the envelope shown.
    place(combos[5], { 854, 676, 70, 18 }, { 854, 698, 70, 28 });
    // The strip fits between the knobs, which end at 745, and the section's lower edge at 765.
    if (envelopeProgress != nullptr)
        envelopeProgress->setBounds(36, 748, 898, 13);

    // Voice and output.
    fixedVelocity.setBounds(974, 680, 296, 28);
    place(combos[3], { 982, 582, 124, 18 }, { 982, 604, 124, 28 });
    place(combos[4], { 1128, 582, 134, 18 }, { 1128, 604, 134, 28 });
    place(knob(28), { 1290, 582, 124, 18 }, { 1307, 600, 90, 100 });
    place(knob(29), { 1430, 582, 124, 18 }, { 1447, 600, 90, 100 });

    // Keyboard row.
    if (keyboard != nullptr)
        keyboard->setBounds(20, 780, pageWidth - 40, 90);
    keyboardLatch.setBounds(20, 880, 84, 26);
    keyboardRelease.setBounds(112, 880, 96, 26);
    // The width runs to pageWidth - 20, the same right edge as the keyboard.
    keyboardStatus.setBounds(220, 880, pageWidth - 240, 26);
}
} // namespace tembra::ui::pages
