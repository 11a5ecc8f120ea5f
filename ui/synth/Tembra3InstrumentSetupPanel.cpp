/*
 * Holds the unison, layers and voice pages of the instrument set-up in one component and shows one
 * of them at a time. The constructor creates the children, attaches them to host parameters and
 * then calls setView, which sets visibility, refreshes and lays out. refresh derives enabled
 * states, help texts and the hint from the current values; it runs on a view change, when the
 * panel becomes visible and from a 10 Hz timer. resized and paint both branch on the view and
 * repeat the same width arithmetic, so a change to one card's geometry has to be made in both.
 */
#include "ui/synth/Tembra3InstrumentSetupPanel.h"
#include "engine/core/EngineLimits.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/synth/Tembra3ExcitationPanel.h"
#include "ui/foundation/ShowingCheck.h"

// Stops the build if the panel's oscillator count and the engine's limit drift apart.
static_assert(Tembra3InstrumentSetupPanel::oscillatorCount == tembra::limits::oscillatorCount);

namespace
{
using View = Tembra3InstrumentSetupPanel::View;

// One row of the dial table. The parameter id also becomes the tail of the dial's component ID, so
// renaming it changes both.
struct DialSpec
{
    const char* parameterId;
    const char* caption;
    const char* unit;
};

// Fixed dials: 0..7 the shared unison bank, 8..11 the layers, 12 GLIDE.
constexpr DialSpec fixedDials[Tembra3InstrumentSetupPanel::dialCount] = {
    { "randomPhase", "RANDOM PHASE", "%" },      { "unisonPhaseSpread", "PHASE SPREAD", "%" },
    { "unisonVoices", "VOICES", "" },            { "detuneCents", "DETUNE", "ct" },
    { "stereoSpread", "STEREO SPREAD", "%" },    { "unisonCurve", "UNISON CURVE", "%" },
    { "unisonRandomDetune", "RANDOM DETUNE", "ct" }, { "unisonRandomPan", "RANDOM PAN", "%" },
    { "fmAmount", "FM / PM", "%" },              { "ringAmount", "RING MOD", "%" },
    { "subGain", "SUB LEVEL", "dB" },            { "noiseGain", "NOISE LEVEL", "dB" },
    { "glideMs", "GLIDE", "ms" },
};

// Indices into dials and fixedDials, so the order must match the table row for row. setView also
// depends on it: everything up to randomPan belongs to the unison view, glide to the voice view
// and what lies between to the layers view.
enum Dial
{
    randomPhase = 0,
    phaseSpread,
    unisonVoices,
    detune,
    stereoSpread,
    unisonCurve,
    randomDetune,
    randomPan,
    fmAmount,
    ringAmount,
    subLevel,
    noiseLevel,
    glide
};

// Indices into choices, choiceLabels and choiceAttachments. Entries up to subOctave are shown in
// the layers view and the later ones in the voice view, so a new entry must go on the correct side
// of that boundary.
enum Choice
{
    hardSync = 0,
    subWave,
    subOctave,
    voiceMode,
    retrigger,
    patchPolyphony,
    glideMode,
    repeatedKey
};

// The dials refresh greys out while the shared stack has no effect. unisonVoices is left out
// because it is the dial that raises the count above one; disabling it would leave no way back
// from a single voice here. randomPhase is not tied to the stack either.
constexpr int sharedStackDials[] = { phaseSpread, detune, stereoSpread, unisonCurve, randomDetune, randomPan };

// Clamps negative sizes to zero, so the subtractions in the layouts may go below zero on a narrow
// panel.
void place(juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds(x, y, juce::jmax(0, w), juce::jmax(0, h));
}

// The label is 19 px high, so callers pass a boxY 19 below labelY to make the two touch, for
// example 58 and 77.
void placeLabelAndBox(juce::Label& label, juce::ComboBox& box, int x, int labelY, int boxY, int w)
{
    place(label, x, labelY, w, 19);
    place(box, x, boxY, w, 30);
}
} // namespace

Tembra3InstrumentSetupPanel::Tembra3InstrumentSetupPanel(Tembra3AudioProcessor& p, View v) : processor(p), view(v)
{
    using namespace tembra::ui;
    auto& tree = processor.getParameterState();
    setComponentID("workspace.instrumentSetup");

    for (int i = 0; i < dialCount; ++i)
    {
        auto& dial = dials[static_cast<size_t>(i)];
        const auto& spec = fixedDials[i];
        dial.setComponentID(juce::String("workspace.setup.") + spec.parameterId);
        dial.bind(tree, spec.parameterId, spec.caption, spec.unit, 0);
        dial.compactReadout = true;
        dial.maximumKnobSize = 60;
        if (i == subLevel || i == noiseLevel)
            configureLevelInteraction(dial.knob, spec.parameterId);
        addAndMakeVisible(dial);
    }

    addChoice(hardSync, "syncMode", "HARD SYNC", { "Off", "OSC1 -> OSC2" });
    addChoice(subWave, "subWaveform", "SUB WAVE", { "Sine", "Square" });
    addChoice(subOctave, "subOctave", "SUB OCTAVE", { "-1", "-2" });
    addChoice(voiceMode, "voiceMode", "VOICE MODE", { "Poly", "Mono", "Legato" });
    addChoice(retrigger, "retriggerMode", "RETRIGGER", { "Full", "Envelope", "Legato" });
    addChoice(patchPolyphony, "voiceLimit", "PATCH POLYPHONY", { "4", "8", "16", "32", "64" });
    addChoice(glideMode, "glideOnDetachedV65", "GLIDE MODE", { "Held notes", "Always" });
    addChoice(repeatedKey, "repeatedNoteV108", "REPEATED KEY", { "Layer tails", "Replace voice" });

    buildOctaveButtons();
    // A panel that starts in the voice view does not create these controls, which is why setView
    // and refresh test unisonControlsBuilt before touching them.
    if (view != View::voice)
        buildUnisonControls();

    noiseSelector.bind(tree);
    noiseSelector.setComponentID("workspace.setup.noiseType");
    addAndMakeVisible(noiseSelector);
    // Keeps the text the selector has after binding, because refresh overwrites the tooltip while
    // noise is off and needs the original to restore it.
    noiseTooltip = noiseSelector.getTooltip();

    excitersButton.setButtonText("EXCITERS");
    excitersButton.setComponentID("workspace.setup.excitations");
    excitersButton.setTooltip(
        "Open two independent generated noise and impact sources, including their modulation and filter routes.");
    // Builds a new panel on each click and hands its ownership to the pop-over, so nothing here
    // keeps a pointer to it.
    excitersButton.onClick = [this] {
        inspector::open(excitersButton, std::make_unique<Tembra3ExcitationPanel>(processor));
    };
    addAndMakeVisible(excitersButton);

    noiseLabel.setText("NOISE TEXTURE", juce::dontSendNotification);
    noiseLabel.setFont(style::font(10.0f, false));
    noiseLabel.setComponentID("workspace.setup.noiseType.label");
    addAndMakeVisible(noiseLabel);

    const char* sourceIds[] = { "subEnabled", "noiseEnabled" };
    juce::TextButton* sourceButtons[] = { &subButton, &noiseButton };
    // The two arrays are paired by index: an id and its button must stay at the same position.
    for (size_t i = 0; i < 2; ++i)
    {
        auto& button = *sourceButtons[i];
        button.setComponentID(juce::String("workspace.setup.") + sourceIds[i]);
        button.setClickingTogglesState(true);
        button.setTooltip("Enable or mute this independent source while retaining its level, waveform and texture.");
        addAndMakeVisible(button);
        sourceAttachments[i] =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, sourceIds[i], button);
    }

    fixedVelocity.bind(tree, "workspace.setup.fixedVelocity");
    addAndMakeVisible(fixedVelocity);

    const struct
    {
        Tembra3Dial& dial;
        const char* parameterId;
        const char* caption;
        const char* unit;
        const char* help;
    } vectorDials[] = {
        { patchTune, "vectorPitchOffsetV88", "PATCH TUNE", "st",
          "Patch pitch offset, including the separate sub oscillator. Fixed-pitch sources retain their own tuning." },
        { wheelStart, "vectorWheelStartV88", "WHEEL START", "%",
          "Initial wheel position when the patch loads. Negative values follow MIDI without an initial position; "
          "incoming MIDI always takes over." },
        { voiceAmp, "vectorVoiceAmpV88", "VOICE AMP", "%",
          "Independent voice amplifier position after the main envelope and before the effects. Saved retains the "
          "existing amplifier response." },
    };
    for (const auto& spec : vectorDials)
    {
        spec.dial.setComponentID(juce::String("workspace.setup.") + spec.parameterId);
        spec.dial.bind(tree, spec.parameterId, spec.caption, spec.unit, 0);
        spec.dial.compactReadout = true;
        spec.dial.maximumKnobSize = 48;
        spec.dial.setHelpText(spec.help);
        // Added hidden, unlike the fixed dials; setView makes these visible in the voice view.
        addChildComponent(spec.dial);
    }
    wheelStart.negativeText = "MIDI";

    vectorAmpButton.setButtonText("VECTOR AMP");
    vectorAmpButton.setComponentID("workspace.setup.vectorAmp");
    vectorAmpButton.setClickingTogglesState(true);
    vectorAmpButton.setTooltip("Use the independent voice amplifier position. Switching it on at 50% retains unity gain.");
    style::setButtonRole(vectorAmpButton, style::ButtonRole::quiet);
    addChildComponent(vectorAmpButton);
    vectorAmpAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, "vectorVoiceAmpLawV88", vectorAmpButton);

    hint.setComponentID("workspace.setup.hint");
    hint.setJustificationType(juce::Justification::centredLeft);
    hint.setFont(style::font(11.0f, false));
    addAndMakeVisible(hint);

    // Comes after all children exist, since it touches every one of them through visibility,
    // refresh and layout. The timer starts last for the same reason.
    setView(view);
    startTimerHz(10);
}

Tembra3InstrumentSetupPanel::~Tembra3InstrumentSetupPanel()
{
    // Ends the callbacks before the members that refresh reads are destroyed.
    stopTimer();
}

// Fills one combo box, captions it and attaches it to its parameter. Items are appended without
// clearing, so each index is meant to be set up once, and they are added before the attachment so
// that the box already has entries when it is bound.
void Tembra3InstrumentSetupPanel::addChoice(int index, const char* parameterId, const char* caption,
                                            juce::StringArray items)
{
    auto& box = choices[static_cast<size_t>(index)];
    auto& label = choiceLabels[static_cast<size_t>(index)];
    box.setComponentID(juce::String("workspace.setup.") + parameterId);
    // Item ids start at 1 because a ComboBox uses id 0 for "nothing selected".
    for (int i = 0; i < items.size(); ++i)
        box.addItem(items[i], i + 1);
    addAndMakeVisible(box);
    label.setText(caption, juce::dontSendNotification);
    label.setFont(tembra::ui::style::font(10.0f, false));
    addAndMakeVisible(label);
    // Frees an earlier attachment first, so two never act on the same box at once.
    choiceAttachments[static_cast<size_t>(index)].reset();
    choiceAttachments[static_cast<size_t>(index)] =
        std::make_unique<tembra::ui::ParameterComboAttachment>(processor.getParameterState(), parameterId, box);
}

// Reads the parameter's current value in its own units, not normalised to 0..1. An unknown id
// yields the fallback instead of a null dereference.
float Tembra3InstrumentSetupPanel::raw(const char* parameterId, float fallback) const
{
    const auto* cell = processor.getParameterState().getRawParameterValue(parameterId);
    return cell == nullptr ? fallback : cell->load();
}

// Stores the view first because refresh, resized and paint all read it. The names array is indexed
// by the enum value, so it must keep the order of View.
void Tembra3InstrumentSetupPanel::setView(View v)
{
    view = v;
    static constexpr const char* names[] = { "unison", "layers", "voice" };
    getProperties().set("view", names[static_cast<int>(v)]);
    const bool unison = v == View::unison, layers = v == View::layers, voice = v == View::voice;

    // For example, index 7 (randomPan) follows unison, 8 to 11 follow layers and 12 (glide)
    // follows voice.
    for (int i = 0; i < dialCount; ++i)
        dials[static_cast<size_t>(i)].setVisible(i <= randomPan ? unison : (i == glide ? voice : layers));
    for (auto& b : octaveButtons)
        b.setVisible(unison);
    if (unisonControlsBuilt)
        for (auto& pair : unisonModeButtons)
            for (auto& b : pair)
                b.setVisible(unison);
    for (int i = 0; i < choiceCount; ++i)
    {
        const bool shown = i <= subOctave ? layers : voice;
        choices[static_cast<size_t>(i)].setVisible(shown);
        choiceLabels[static_cast<size_t>(i)].setVisible(shown);
    }
    for (auto* c : std::initializer_list<juce::Component*> { &noiseSelector, &noiseLabel, &excitersButton, &subButton,
                                                             &noiseButton })
        c->setVisible(layers);
    for (auto* c : std::initializer_list<juce::Component*> { &fixedVelocity, &patchTune, &wheelStart, &voiceAmp,
                                                             &vectorAmpButton })
        c->setVisible(voice);
    hint.setVisible(true);

    refresh();
    resized();
    repaint();
}

// Updates at once when the panel appears, since the timer skips hidden panels and the next tick
// may be 100 ms away.
void Tembra3InstrumentSetupPanel::visibilityChanged()
{
    if (tembra::ui::showing(*this))
        refresh();
}

void Tembra3InstrumentSetupPanel::timerCallback()
{
    if (tembra::ui::showing(*this))
        refresh();
}

// Recomputes everything that depends on other settings. It polls rather than listens, so changes
// from the host or another panel show up on the next tick. Disabled controls keep their parameter
// values; only their enabled state and texts change here.
void Tembra3InstrumentSetupPanel::refresh()
{
    voiceAmp.setEnabled(vectorAmpButton.getToggleState());

    // Without the unison controls the mask counts as 0, so the voice count alone decides whether
    // the stack is active.
    const int m = unisonControlsBuilt ? unisonState.effectiveMask : 0;
    if (view != View::voice && unisonControlsBuilt)
        refreshUnisonBanks(m);

    const double stored = raw("unisonVoices", 1.0f);
    const double u = tembra::ui::effectiveParameterValue(*this, "unisonVoices", stored, false);
    // The shared stack needs more than one voice and at least one oscillator using it; a mask of
    // 15 means none does. With 4 voices, mask 0 enables the dials and mask 15 disables them. The
    // help text tests the mask first, so that reason wins when both conditions fail.
    const bool stackActive = u > 1.0 && m != 15;
    const juce::String stackHelp = m == 15 ? juce::String("No oscillators use Shared Unison.")
                                 : u > 1.0 ? "Shared Unison for " + Tembra3UnisonBankState::sharedSources(m) + "."
                                           : juce::String("Select more than one shared voice to use this saved stack "
                                                          "parameter.");
    for (int i : sharedStackDials)
    {
        auto& dial = dials[static_cast<size_t>(i)];
        dial.setEnabled(stackActive);
        dial.setHelpText(stackHelp);
    }

    // The value follows the VOICE MODE items: 0 Poly, 1 Mono, 2 Legato. At 2 the glide controls
    // are enabled, while RETRIGGER, which needs exactly 1, and REPEATED KEY, which needs 0, are
    // greyed out.
    const float v = raw("voiceMode");
    const int mode = static_cast<int>(v);
    const bool glides = v >= 0.5f;
    auto& glideDial = dials[glide];
    glideDial.setEnabled(glides);
    glideDial.setHelpText(glides ? "Glide between notes in Mono or Legato mode."
                                 : "Glide applies in Mono or Legato mode. Its saved value is retained in Poly.");
    choices[glideMode].setEnabled(glides);
    choices[glideMode].setTooltip("Always glides from the previous note across a gap. Held notes glides on overlapping "
                                  "notes.");
    choices[repeatedKey].setEnabled(mode == 0);
    choices[repeatedKey].setTooltip("Layer tails preserves overlapping releases. Replace voice retriggers one voice per "
                                    "repeated MIDI key and channel, including sustained notes. Other keys and channels "
                                    "remain independent.");
    choices[retrigger].setEnabled(mode == 1);
    choices[retrigger].setTooltip(mode == 1 ? "Retrigger policy for monophonic note transitions."
                                            : "RETRIGGER applies in Mono. Poly and Legato use their own note transition "
                                              "rules; this saved choice is retained.");
    // A value below 1 means no global override. The patch limit is editable only in Poly without
    // one; in Mono with an override of 16 the tooltip gives the mode as the reason, because the
    // mode is tested first.
    const int override = processor.getProjectOptions().getPolyphonyOverride();
    choices[patchPolyphony].setEnabled(mode == 0 && override < 1);
    choices[patchPolyphony].setTooltip(
        mode != 0     ? "Patch polyphony applies in Poly mode. Mono and Legato allocate one voice; the saved Poly limit "
                        "is retained."
        : override > 0 ? "A global polyphony override is active in DSP / VOICES. The saved patch voice limit is retained."
                       : "Maximum voice allocation saved in this patch. Unison voices remain a separate source setting.");

    // Switches are read from the parameters, not from the buttons. EXCITERS is left enabled in
    // either state, as it does not depend on the noise switch.
    const bool sub = raw("subEnabled") >= 0.5f, noise = raw("noiseEnabled") >= 0.5f;
    subButton.setButtonText(sub ? "SUB ON" : "ENABLE SUB");
    noiseButton.setButtonText(noise ? "NOISE ON" : "ENABLE NOISE");
    dials[subLevel].setEnabled(sub);
    choices[subWave].setEnabled(sub);
    choices[subOctave].setEnabled(sub);
    dials[noiseLevel].setEnabled(noise);
    noiseSelector.setEnabled(noise);
    dials[subLevel].setHelpText(sub ? "Level of the separate SUB source. Its engine-independent filter path is in FILTERS."
                                    : "SUB is off. ENABLE SUB restores this saved level and waveform without resetting "
                                      "either.");
    dials[noiseLevel].setHelpText(noise ? "Level of the separate NOISE source. Its filter path is in FILTERS."
                                        : "NOISE is off. ENABLE NOISE restores this saved level and texture without "
                                          "resetting either.");
    noiseSelector.setTooltip(noise ? noiseTooltip
                                   : "NOISE is off. Enable it to use this saved texture; the selected colour is retained.");

    // The override message appears only in the voice view, as the other two views are tested
    // first. Setting the same text on every tick is cheap because a Label ignores unchanged text.
    juce::String hintText;
    if (view == View::layers)
        hintText = "Sub and Noise have separate input routes in FILTERS.";
    else if (view == View::unison)
        hintText = "+1 OCT applies to the selected oscillator in either mode.";
    else if (override >= 1)
        hintText = "GLOBAL POLYPHONY OVERRIDE: " + juce::String(override)
                 + " voices (DSP / VOICES). Patch limit retained. Retrigger: Mono; Glide: Mono / Legato.";
    else
        hintText = "Patch polyphony: Poly. Retrigger: Mono. Glide: Mono / Legato. Latch / Release control audition notes "
                   "only.";
    hint.setText(hintText, juce::dontSendNotification);
}

void Tembra3InstrumentSetupPanel::resized()
{
    const int w = getWidth();
    // setView calls this from the constructor, before the panel has a size; the layout then waits
    // for the first real bounds.
    if (w < 1 || getHeight() < 1)
        return;
    if (view == View::layers)
        layoutLayers(w);
    else if (view == View::voice)
        layoutVoice(w);
    else
        layoutUnison(w);
}

// Places the cross modulation row and the SUB and NOISE cards, up to 1000 px in total. At w =
// 1000, d is 321, f is 494 and r is 506: SUB spans 0..494 and NOISE spans 506..1000, since r
// includes the 12 px gap. The boxes then get s = 161 and t = 334, which leaves 18 px before each
// level dial.
void Tembra3InstrumentSetupPanel::layoutLayers(int w)
{
    const int c = juce::jmin(w, 1000);
    const int d = juce::jmax(0, (c - 36) / 3);
    const int f = juce::jmax(0, (c - 12) / 2);
    const int r = juce::jmax(c - f, 12);
    const int s = juce::jmax(0, (juce::jmax(f, 160) - 172) / 2);
    const int t = juce::jmax(c - f, 172) - 172;

    place(dials[fmAmount], 18, 56, d, 100);
    place(dials[ringAmount], 18 + d, 56, d, 100);
    placeLabelAndBox(choiceLabels[hardSync], choices[hardSync], 2 * d + 22, 83, 102, d - 12);
    // Both switches end 16 px inside their card's right edge and sit above the line paintCard
    // draws at y + 44.
    place(subButton, f - 126, 246, 110, 26);
    place(noiseButton, f + r - 126, 246, 110, 26);
    placeLabelAndBox(choiceLabels[subWave], choices[subWave], 18, 304, 323, s);
    placeLabelAndBox(choiceLabels[subOctave], choices[subOctave], s + 30, 304, 323, s);
    place(dials[subLevel], f - 124, 294, 106, 100);
    placeLabelAndBox(noiseLabel, noiseSelector, f + 30, 304, 323, t);
    place(dials[noiseLevel], f + r - 124, 294, 106, 100);
    place(excitersButton, f + 30, 362, 120, 26);
    place(hint, 14, 429, w - 28, 30);
}

// Two columns of width k inside a card of at most 500 px. The narrow formula also gives 220 at w =
// 488, so the columns do not jump at the threshold; at w = 400, k is 176.
void Tembra3InstrumentSetupPanel::layoutVoice(int w)
{
    const int c = juce::jmin(w, 500);
    const int k = w >= 488 ? 220 : juce::jmax(0, (w - 48) / 2);
    placeLabelAndBox(choiceLabels[voiceMode], choices[voiceMode], 18, 58, 77, k);
    placeLabelAndBox(choiceLabels[retrigger], choices[retrigger], k + 30, 58, 77, k);
    placeLabelAndBox(choiceLabels[patchPolyphony], choices[patchPolyphony], 18, 126, 145, k);
    placeLabelAndBox(choiceLabels[repeatedKey], choices[repeatedKey], 18, 190, 209, k);
    placeLabelAndBox(choiceLabels[glideMode], choices[glideMode], k + 30, 190, 209, k);
    place(dials[glide], 18, 250, 108, 88);
    // Starts right of the glide dial and ends 18 px inside the card: at c = 500 it is 334 px wide.
    place(fixedVelocity, 148, 250, c - 166, 30);
    place(patchTune, 148, 292, 104, 72);
    place(wheelStart, 260, 292, 104, 72);
    place(voiceAmp, 372, 292, 104, 72);
    place(vectorAmpButton, 18, 340, 108, 28);
    place(hint, 18, 370, c - 36, 40);
}

// Draws a card's background, header line and title; an empty area draws nothing. reserve is the
// width kept free for a switch in the header: a 494 px card with 142 reserved gives the title 320
// px, ending at 336, while the switch starts at 368.
void Tembra3InstrumentSetupPanel::paintCard(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette,
                                            juce::Colour colour, const juce::String& title, int reserve)
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;
    const int x = area.getX(), y = area.getY(), width = area.getWidth();
    tembra::ui::module::panel(g, area.toFloat(), palette, colour, false, false);
    g.setColour(palette.outline.withAlpha(0.65f));
    g.drawHorizontalLine(y + 44, static_cast<float>(x + 14), static_cast<float>(x + width - 14));
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(14.0f, true));
    tembra::ui::i18n::drawText(g, title, { x + 16, y + 11, juce::jmax(0, width - reserve - 32), 22 },
                               juce::Justification::centredLeft, true);
}

void Tembra3InstrumentSetupPanel::paint(juce::Graphics& g)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    // The palette comes from this look and feel, so under any other one the cards and label
    // colours are left alone.
    if (lnf == nullptr)
        return;
    const auto& palette = lnf->getPalette();
    const int w = getWidth(), h = getHeight();

    if (view == View::voice)
    {
        paintCard(g, { 0, 0, juce::jmin(w, 500), juce::jmin(h, 420) }, palette, palette.roleColour(0),
                  "VOICE / NOTE BEHAVIOUR", 0);
    }
    else if (view == View::layers)
    {
        // Must stay equal to c, f and r in layoutLayers, or the controls slide off their cards.
        const int c = juce::jmin(juce::jmax(w, 0), 1000);
        const int f = juce::jmax(0, (c - 12) / 2);
        const int r = juce::jmax(c - f, 12);
        paintCard(g, { 0, 0, c, 224 }, palette, palette.roleColour(1), "CROSS MODULATION", 0);
        paintCard(g, { 0, 236, f, 184 }, palette, palette.roleColour(0), "SUB OSCILLATOR", 142);
        paintCard(g, { f + 12, 236, r - 12, 184 }, palette, palette.roleColour(1), "NOISE", 142);
        g.setColour(palette.textMuted);
        g.setFont(tembra::ui::style::font(11.0f, false));
        tembra::ui::i18n::drawFittedText(g, "FM/PM: OSC B to A. Ring and hard sync use the A/B pair.",
                                         { 18, 174, juce::jmax(c - 36, 0), 32 }, juce::Justification::centredLeft, 1,
                                         0.72f);
    }
    else
    {
        paintUnison(g, palette, w);
    }
    // Set while painting so that the labels follow a palette change. A component reacts only when
    // the stored colour differs, so this does not cause endless repaints.
    hint.setColour(juce::Label::textColourId, palette.textSecondary);
    noiseLabel.setColour(juce::Label::textColourId, palette.textSecondary);
}
