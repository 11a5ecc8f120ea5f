// The HOME modulation strip: one of the twenty generators selected from a
// scrolling shortcut list, its nine dials, combos and compact editors bound
// to that generator. The dials and the sync list are rebuilt only when the
// binding key (source, rate field, contour, grid) changes; everything else
// is synced each frame without notifications. [message]
#include "ui/home/Tembra3Dashboard.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "engine/modulation/LfoSyncLengths.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/HomeControlTables.h"
#include "ui/modulation/LfoRateContour.h"
#include "ui/modulation/MsegEditor.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"
#include "ui/modulation/LfoDesignerPanel.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace tables = tembra::ui::home::controls;

enum class SourceKind
{
    envelope,
    lfo,
    mseg
};

constexpr int sourceCount = 20;
// Listed in MSEG number order, since msegTabs[k] lights up when the selected source equals entry
// k.
constexpr std::array<int, 4> msegSources { 5, 6, 18, 19 };
constexpr int firstLateLfo = 5;  // LFOs 5..8 use the later field names
constexpr int allDivisionsGrid = 0;
// These are the highest position indices, not item counts. fillSyncRates includes both ends,
// giving 9 items on an ordinary grid and 27 on the all-divisions grid.
constexpr int gridPositions = 8, allDivisionPositions = 26;
constexpr int syncDivisionChoices = 32;
constexpr float lengthTolerance = 0.0001f;
// Zero-based item indices of lfoWaveBox, as chooseLfoWave receives them. The matching combo ids
// are one higher, which is why refreshModulationControls selects 8 and 7.
constexpr int lorenzItem = 7, morphItem = 6;
constexpr int sampleAndHoldWave = 5;
const juce::Identifier observedChoice { "tembraObservedChoice" }, observedChoiceText { "tembraObservedChoiceText" };

SourceKind kindOf(int s)
{
    if (s == 5 || s == 6 || s == 18 || s == 19)
        return SourceKind::mseg;
    if ((s >= 3 && s <= 4) || (s >= 8 && s <= 13))
        return SourceKind::lfo;
    return SourceKind::envelope;
}

// Sources 0 to 2 are ENV 1 to 3, source 7 is ENV 4 and sources 14 to 17 are ENV 5 to 8. Other
// sources give meaningless numbers, so check kindOf first.
int envelopeNumber(int s)
{
    return s <= 2 ? s + 1 : s == 7 ? 4 : s - 9;
}

int lfoNumber(int s)
{
    return s <= 4 ? s - 2 : s - 5;
}

// Sources 5 and 6 give MSEG 1 and 2; 18 and 19 give 3 and 4.
int msegNumber(int s)
{
    return s <= 6 ? s - 4 : s - 15;
}

// Builds the stem that parameter names are appended to, for example "lfo3" for source 8 and "env4"
// for source 7. The first envelope is the exception, with "ampEnv" in place of a number.
juce::String prefixOf(int s)
{
    switch (kindOf(s))
    {
        case SourceKind::lfo: return "lfo" + juce::String(lfoNumber(s));
        case SourceKind::mseg: return "mseg" + juce::String(msegNumber(s));
        default: break;
    }
    const int n = envelopeNumber(s);
    return n == 1 ? juce::String("ampEnv") : "env" + juce::String(n);
}

// The field names of one LFO: LFOs 5..8 carry the later names.
struct LfoFields
{
    bool late;
    juce::String p;
    // Joins the stem with the name that fits the LFO's generation: f("Skew", "SkewV7") gives
    // "lfo2Skew" for LFO 2 and "lfo6SkewV7" for LFO 6.
    juce::String f(const char* early, const char* later) const { return p + (late ? later : early); }
};

// Envelope dial table: caption, unit, ENV 1 parameter, ENV n suffix.
struct EnvelopeDial
{
    const char* caption;
    const char* unit;
    const char* first;
    const char* suffix;
};
constexpr std::array<EnvelopeDial, 9> envelopeDials { {
    { "DELAY", "ms", "ampEnvDelayMs", "DelayMs" },
    { "ATTACK", "ms", "attackMs", "AttackMs" },
    { "HOLD", "ms", "ampEnvHoldMs", "HoldMs" },
    { "DECAY", "ms", "decayMs", "DecayMs" },
    { "SUSTAIN", "%", "sustainPercent", "Sustain" },
    { "RELEASE", "ms", "releaseMs", "ReleaseMs" },
    { "BASE LEVEL", "%", "ampEnvAmount", "Amount" },
    { "VEL AMOUNT", "%", "velocityAmount", "Velocity" },
    { "LOOP SPEED", "%", "ampEnvLoopSpeed", "LoopSpeed" },
} };

// ENV 1 takes complete parameter names from the table, some without its usual stem, such as
// "attackMs". The others combine number and suffix, so dial 1 of ENV 4 is "env4AttackMs". The
// prefixOf stem therefore cannot replace this lookup.
juce::String envelopeParameter(int number, size_t dial)
{
    const auto& row = envelopeDials[dial];
    return number == 1 ? juce::String(row.first) : "env" + juce::String(number) + row.suffix;
}
} // namespace

void Tembra3Dashboard::selectModulationSource(int source)
{
    selectedModSource = std::clamp(source, 0, sourceCount - 1);
    for (size_t k = 0; k < modShortcuts.size(); ++k)
        modShortcuts[k].setToggleState(modButtonSource[k] == selectedModSource, juce::dontSendNotification);
    tembra::ui::syncChoiceFromState(modSourceBox, selectedModSource + 1, {});

    auto& button = modShortcuts[static_cast<size_t>(selectedModSource)];
    const auto visibleArea = modSourcesViewport.getViewArea();
    // Scrolls by the least amount that brings the button into view. With a view 200 high, a button
    // whose bottom is at 315 moves the view to 115. A hidden button, or a viewport not yet laid
    // out, leaves the scroll position alone.
    if (button.isVisible() && visibleArea.getHeight() > 0)
    {
        if (button.getY() < visibleArea.getY())
            modSourcesViewport.setViewPosition(0, button.getY());
        else if (button.getBottom() > visibleArea.getBottom())
            modSourcesViewport.setViewPosition(0, button.getBottom() - visibleArea.getHeight());
    }
    // An empty key can never match a freshly built one, so the refresh that follows must rebind
    // the dials even when the same source is selected again.
    modBindingKey.clear();
    refreshModulationControls();
    repaint();
}

// Called from refreshModulationControls, which derives the flags from the current parameters. An
// MSEG source is counted as a rebind but binds no dials, because its own editor takes their place.
void Tembra3Dashboard::rebindModulationDials(int s, bool extended, bool contour, int grid)
{
    auto& tree = processor.getParameterState();
    const auto prefix = prefixOf(s);
    ++refreshCounts.rebinds;
    if (kindOf(s) == SourceKind::envelope)
    {
        // Drops what was recorded on the combo for the previous generator, so it does not carry
        // over to the new one.
        envelopeModeBox.getProperties().remove(observedChoice);
        envelopeModeBox.getProperties().remove(observedChoiceText);
        const int number = envelopeNumber(s);
        for (size_t d = 0; d < modDials.size(); ++d)
        {
            const auto& row = envelopeDials[d];
            modDials[d].bind(tree, envelopeParameter(number, d), row.caption, row.unit, 1);
            modDials[d].setComponentID("home.envelope.dial" + juce::String(static_cast<int>(d)));
        }
        // For ENV 1 to 4 this replaces the plain binding the loop has just given dial 6, so it has
        // to come after the loop. The dial then works with LevelV47 as well as the older Amount
        // parameter.
        if (number <= 4)
            modDials[6].bindGeneratorLevel(tree, prefix + "LevelV47", envelopeParameter(number, 6), "BASE LEVEL", 1);
        envelopeEditor->bindEnvelope(number - 1);
        return;
    }
    if (kindOf(s) != SourceKind::lfo)
        return;

    for (auto* box : { &lfoWaveBox, &retriggerBox, &rateModeBox, &scopeBox, &polarityBox, &cycleModeBox, &syncRateBox })
    {
        box->getProperties().remove(observedChoice);
        box->getProperties().remove(observedChoiceText);
    }
    const LfoFields l { lfoNumber(s) >= firstLateLfo, prefix };
    auto& rate = modDials[0];
    if (contour)
    {
        // In contour mode the dial is a position, not a frequency. Negative RateBaseV6 values mean
        // no contour, so limiting the knob to 0..1 keeps a drag from switching the mode off. Range
        // and double-click value are set after bind so that they apply last.
        rate.bind(tree, prefix + "RateBaseV6", "RATE POS", "", 1);
        rate.knob.setRange(0.0, 1.0, 1.0e-6);
        rate.knob.setDoubleClickReturnValue(true, 0.5);
    }
    else
        rate.bind(tree, l.late ? prefix + "RateV6" : prefix + (extended ? "RateHz2" : "RateHz"), "RATE", "Hz", 1);
    modDials[1].bind(tree, l.f("PhaseDegrees", "PhaseV6"), "PHASE", "deg", 1);
    modDials[2].bindGeneratorLevel(tree, prefix + "LevelV47", l.f("Amount", "AmountV6"), "SRC LEVEL", 1);
    modDials[2].setHelpText("Scale every route and FM index driven by this LFO. Each route retains its own depth and "
                            "direction. Zero keeps the clock running.");
    modDials[3].bind(tree, l.f("Skew", "SkewV7"), "SKEW", "%", 1);
    modDials[3].setHelpText("Change waveform symmetry without changing cycle length. Zero preserves the original "
                            "shape. Square becomes pulse width; Sample & Hold has no skew.");
    for (size_t d = 0; d < modDials.size(); ++d)
        modDials[d].setComponentID("home.modulation.dial" + juce::String(static_cast<int>(d)));
    fillSyncRates(l.f("SyncDivision", "SyncDivisionV7"), grid);
}

void Tembra3Dashboard::fillSyncRates(const juce::String& divisionId, int grid)
{
    // Cleared silently, because a notification would run onChange in the middle of a rebuild.
    syncRateBox.clear(juce::dontSendNotification);
    juce::StringArray names;
    if (const auto* choices = tembra::choiceTextsOf(processor.getParameterState().getParameter(divisionId)))
        names = *choices;
    // Without a grid, items follow the division parameter's own choices, so item index and
    // parameter value are the same number. If the parameter offers no choice texts, the list stays
    // empty.
    if (grid < 0)
    {
        for (int k = 0; k < names.size(); ++k)
            syncRateBox.addItem(names[k], k + 1);
        return;
    }
    const int count = grid == allDivisionsGrid ? allDivisionPositions : gridPositions;
    for (int k = 0; k <= count; ++k)
    {
        // Each grid position is named after the first division of equal length, within the
        // tolerance. A position without a match shows its length, such as "1.333 beats".
        const double beats = tembra::ui::lfo::syncPositionBeats(k, grid);
        juce::String text = juce::String(beats, 3) + " beats";
        for (int j = 0; j < std::min(syncDivisionChoices, names.size()); ++j)
            if (std::abs(tembra::ui::lfo::syncDivisionBeats(j) - beats) <= lengthTolerance)
            {
                text = names[j];
                break;
            }
        syncRateBox.addItem(text, k + 1);
    }
}

void Tembra3Dashboard::refreshModulationControls()
{
    const int s = selectedModSource;
    const auto kind = kindOf(s);
    const auto prefix = prefixOf(s);
    const bool envelope = kind == SourceKind::envelope, lfo = kind == SourceKind::lfo, mseg = kind == SourceKind::mseg;
    const bool editorShown = !sceneEditorShown;
    // The kind is tested first because lfoNumber has no meaning for envelopes and MSEGs.
    const LfoFields l { lfo && lfoNumber(s) >= firstLateLfo, prefix };

    loopButton.setVisible(envelope && editorShown);
    if (envelope)
        loopButton.setToggleState(value(prefix + "Loop") >= 0.5f, juce::dontSendNotification);

    bool sync = false, extended = false, contour = false, rateLaw = false;
    int grid = -1;
    float rateBase = -1.0f;
    if (lfo)
    {
        sync = value(l.f("TempoSync", "TempoSyncV7")) >= 0.5f;
        extended = value(prefix + "UseRateHz2") >= 0.5f;
        // The -1 fallback reads as no contour. The rate law counts only on top of a contour, and
        // grid stays -1 without it, which makes fillSyncRates use the plain division list.
        rateBase = value(prefix + "RateBaseV6", -1.0f);
        contour = rateBase >= 0.0f;
        rateLaw = contour && value(prefix + "RateLawV199") >= 0.5f;
        if (rateLaw)
            grid = static_cast<int>(value(prefix + "SyncGridV200"));
    }
    else if (mseg)
    {
        sync = value(prefix + "RateMode") >= 0.5f;
        extended = value(prefix + "UseDurationMs2") >= 0.5f;
    }
    juce::String key;
    // Holds everything that decides which parameters the dials edit and what the sync list
    // contains. ENV 1 gives "0:legacy-1", and LFO 1 with a contour on grid 0 gives
    // "3:legacy:contour0". A new input to rebindModulationDials belongs in this key too, or its
    // changes would go unnoticed.
    key << s << (extended ? ":extended" : ":legacy") << (contour ? ":contour" : "") << grid;
    const bool rebind = key != modBindingKey;
    modBindingKey = key;

    envelopeEditor->setVisible(envelope && editorShown);
    envelopeModeBox.setVisible(envelope && editorShown);
    for (auto* box : { &lfoWaveBox, &retriggerBox, &rateModeBox, &scopeBox, &polarityBox, &cycleModeBox })
        box->setVisible(lfo && editorShown);
    syncRateBox.setVisible(lfo && sync && editorShown);
    // Envelopes use all nine dials, LFOs the first four and MSEGs none.
    for (size_t d = 0; d < modDials.size(); ++d)
        modDials[d].setVisible(editorShown && (envelope || (lfo && d < 4)));

    // Must run before the values are synced below: the sync list needs its new items before one
    // can be selected, and its item count enters the rate-law calculation.
    if (rebind)
        rebindModulationDials(s, extended, contour, grid);

    if (envelope)
    {
        // AD mode disables the SUSTAIN and RELEASE dials, and LOOP SPEED is enabled only while the
        // envelope loops.
        const bool ad = value(prefix + "ADMode") >= 0.5f;
        tembra::ui::syncChoiceFromState(envelopeModeBox, ad ? 2 : 1, {});
        modDials[4].setEnabled(!ad);
        modDials[5].setEnabled(!ad);
        modDials[7].setEnabled(true);
        modDials[8].setEnabled(value(prefix + "Loop") >= 0.5f);
        setHelpIfChanged(modDials[6], "Base source level for every route driven by this envelope. Vel Amount adds a "
                                      "velocity contribution. Each matrix route then applies its independent Depth.");
        setHelpIfChanged(modDials[7], "Adds note velocity times Vel Amount to the base depth. Lower Amount to hear "
                                      "soft/hard differences; the total is limited to 100%.");
        setHelpIfChanged(modDials[8], "Scale all looping stage times together: -100 quarter speed, 0 normal, +100 four "
                                      "times speed. Stored stage times remain unchanged.");
    }
    else if (lfo)
    {
        retriggerBox.setItemEnabled(3, true);
        modDials[0].setEnabled(true);
        // On LFO 1 to 4 an extension of 1 or 2 stands for wave 4 or 5 and hides the stored Wave,
        // matching the numbering that the later LFOs keep in a single field.
        const int ext = std::clamp(static_cast<int>(value(prefix + "WaveExtension")), 0, 2);
        const int wave = l.late ? static_cast<int>(value(prefix + "WaveV6"))
                                : ext >= 1 ? ext + 3 : std::clamp(static_cast<int>(value(prefix + "Wave")), 0, 3);
        const bool circuit = value(prefix + "ShapeCircuitV55") >= 0.5f;
        const bool lorenz = value(prefix + "LorenzV73") >= 0.5f;
        // Lorenz outranks the shape circuit, which outranks the plain wave. More than one can be
        // stored at a time, since choosing Lorenz leaves the circuit switch and the wave
        // untouched.
        tembra::ui::syncChoiceFromState(lfoWaveBox, lorenz ? 8 : circuit ? 7 : wave + 1, {});
        modDials[1].setReadOnly(lorenz);
        // Sample & Hold blocks skew only while it is the shape in use. With the circuit on, the
        // stored wave is not the one shown, so the dial stays editable.
        modDials[3].setReadOnly(lorenz || (wave == sampleAndHoldWave && !circuit));
        // Three separate parameters share one combo, and the highest-ranked one that is on decides
        // the item: first note, then transport, then plain retrigger.
        const int retrigger = value(prefix + "FirstNoteV205") >= 0.5f                         ? 4
                              : value(l.f("TransportRetrigger", "TransportRetriggerV7")) >= 0.5f ? 3
                              : static_cast<int>(value(l.f("Retrigger", "RetriggerV6"))) > 0   ? 2
                                                                                               : 1;
        tembra::ui::syncChoiceFromState(retriggerBox, retrigger, {});
        tembra::ui::syncChoiceFromState(rateModeBox, sync ? 2 : 1, {});
        tembra::ui::syncChoiceFromState(scopeBox, value(l.f("Scope", "ScopeV7")) >= 0.5f ? 2 : 1, {});
        tembra::ui::syncChoiceFromState(polarityBox, value(l.f("Polarity", "PolarityV7")) >= 0.5f ? 2 : 1, {});
        tembra::ui::syncChoiceFromState(cycleModeBox, value(l.f("OneShot", "OneShotV6")) >= 0.5f ? 2 : 1, {});
        // Under the rate law the item comes from the contour position: 0.5 with 27 items gives
        // lround(13) + 1 = id 14. The syncRateBox callback does the reverse, so both must use the
        // same item count.
        const int syncItem = rateLaw
                                 ? static_cast<int>(std::lround(rateBase * static_cast<float>(syncRateBox.getNumItems() - 1))) + 1
                                 : static_cast<int>(value(l.f("SyncDivision", "SyncDivisionV7"))) + 1;
        tembra::ui::syncChoiceFromState(syncRateBox, syncItem, {});
        // Tempo sync normally locks the rate dial. Under the rate law the dial and the sync list
        // edit the same RateBaseV6, so the dial stays usable.
        modDials[0].setReadOnly(sync && !rateLaw);
        setHelpIfChanged(modDials[0], contour ? "Position from 0 to 1 in the active rate curve. Open MOD / LFO for its "
                                                "grid and frequency."
                                              : "Free-running rate in Hz.");
    }

    const int generator = mseg ? msegNumber(s) - 1 : 0;
    msegEditor->selectGenerator(generator);
    msegEditor->setVisible(mseg && editorShown);
    for (size_t k = 0; k < msegTabs.size(); ++k)
    {
        msegTabs[k].setVisible(mseg && editorShown);
        msegTabs[k].setToggleState(s == msegSources[k], juce::dontSendNotification);
    }

    modSourceBox.setVisible(editorShown);
    modSourcesViewport.setVisible(editorShown);
    if (auto* open = childWithId("home.scenes.open"))
        open->setVisible(editorShown);
    layoutModulationSources();
    matrixButton.setVisible(false);
    if (mseg)
        syncRateBox.setVisible(false);
    if (sceneEditorShown)
    {
        for (auto& dial : modDials)
            dial.setVisible(false);
        for (auto* box : { &lfoWaveBox, &retriggerBox, &rateModeBox, &scopeBox, &polarityBox, &cycleModeBox, &syncRateBox })
            box->setVisible(false);
        loopButton.setVisible(false);
    }
    // Comes after the combos are synced, because the layout reads the selected rate mode to place
    // the sync list and the fixed velocity control.
    layoutModulationControls();
    // Runs last so that the workspace's visibility rules override the ones set above.
    if (isVectorWorkspace())
        applyWorkspaceVisibility();
}

void Tembra3Dashboard::layoutModulationSources()
{
    const auto& M = modulationBox;
    const bool allShown = std::all_of(modSourceVisible.begin(), modSourceVisible.end(), [](bool v) { return v; });
    modPinButton.setVisible(!allShown && !sceneEditorShown);
    // While any source is hidden, 26 pixels are kept free below the list for the pin button. With
    // a box 300 high the list is 248 or 222 pixels tall, and it never drops below 24.
    modSourcesViewport.setBounds(M.x + 12, M.y + 42, 123, std::max(M.h - 52 - (allShown ? 0 : 26), 24));
    const int W = std::max(modSourcesViewport.getWidth(), 110);
    const auto n = static_cast<int>(std::count(modSourceVisible.begin(), modSourceVisible.end(), true));
    int r = 0;
    for (const int s : tables::modSourceOrder)
    {
        const auto k = static_cast<size_t>(s);
        const bool shown = modSourceVisible[k];
        modShortcuts[k].setVisible(shown);
        modHideButtons[k].setVisible(shown);
        if (!shown)
            continue;
        // Spreads the visible sources evenly from 0 to 1 in list order: five sources get 0, 0.25,
        // 0.5, 0.75 and 1, and a lone one gets 0.5. Hiding or restoring a source therefore shifts
        // the positions of the others.
        const double position = n < 2 ? 0.5 : static_cast<double>(r) / static_cast<double>(n - 1);
        // This layout runs on every refresh, so a shortcut is repainted only when its position
        // really changed. The -1 default lies outside the range and forces the first write.
        if (!modShortcuts[k].getProperties().getWithDefault("sourceSpectrumPosition", -1.0).equalsWithSameType(position))
        {
            modShortcuts[k].getProperties().set("sourceSpectrumPosition", position);
            modShortcuts[k].repaint();
        }
        modShortcuts[k].setBounds(0, 29 * r, W - 35, 25);
        modHideButtons[k].setBounds(W - 33, 29 * r, 23, 25);
        ++r;
    }
    modSourcesContent.setSize(W - 10, std::max(29 * n, 1));
}

void Tembra3Dashboard::layoutModulationControls()
{
    const auto& M = modulationBox;
    const int s = selectedModSource;
    const auto kind = kindOf(s);
    const int d = M.x + 147, f = M.w - 161, bottomY = M.y + M.h - 73;
    // The MSEG tabs start 258 pixels from the right edge. Moving the box to 410 makes it end 275
    // from that edge, clear of them; at 260 it would cover them.
    modSourceBox.setBounds(M.x + M.w - (kind == SourceKind::mseg ? 410 : 260), M.y + 6, 135, 22);
    for (size_t k = 0; k < msegTabs.size(); ++k)
        msegTabs[k].setBounds(M.x + M.w - 258 + 40 * static_cast<int>(k), M.y + 6, 37, 22);
    msegEditor->setBounds(d, M.y + 37, M.w - 161, M.h - 45);
    envelopeEditor->setBounds(d, M.y + 62, M.w - 162, M.h - 142);
    modPinButton.setBounds(M.x + 12, M.y + M.h - 30, 123, 22);
    loopButton.setBounds(M.x + 155, M.y + 6, 56, 22);

    const int e = kind == SourceKind::envelope ? f / 9 : f / 6;
    for (size_t i = 0; i < modDials.size(); ++i)
        modDials[i].setBounds(d + static_cast<int>(i) * e, bottomY, e, 66);
    if (kind == SourceKind::lfo)
    {
        // Replaces the even columns set above with narrower dials, leaving room for four combos.
        // With f = 720 a dial is 72 wide, and the remaining 432 pixels give each combo a 108 pixel
        // column.
        const int o = f < 600 ? 60 : std::min(f / 10, 80);
        for (int i = 0; i < 4; ++i)
            modDials[static_cast<size_t>(i)].setBounds(d + i * o, bottomY, o, 66);
        const int t = d + 4 * o, u = (f - 4 * o) / 4;
        const std::array<juce::ComboBox*, 4> row { &scopeBox, &lfoWaveBox, &retriggerBox, &rateModeBox };
        for (int k = 0; k < 4; ++k)
            row[static_cast<size_t>(k)]->setBounds(t + k * u, M.y + M.h - 58, u - 6, 26);
    }
    cycleModeBox.setBounds(M.x + M.w - 258, M.y + 36, 118, 21);
    polarityBox.setBounds(M.x + M.w - 134, M.y + 36, 118, 21);
    // Shares its place with the polarity box. That works because one is shown only for envelopes
    // and the other only for LFOs.
    envelopeModeBox.setBounds(M.x + M.w - 134, M.y + 36, 118, 21);
    const bool lfoSync = kind == SourceKind::lfo && rateModeBox.getSelectedId() == 2;
    // Starts after whatever occupies the header: the synced rate list ends at 251, the loop button
    // at 211, and the scene editor shows neither.
    fixedVelocity.setBounds(M.x + (sceneEditorShown ? 155 : lfoSync ? 257 : 217), M.y + 6, 178, 22);
    if (lfoSync)
        syncRateBox.setBounds(M.x + 155, M.y + 6, 96, 22);
    else
        syncRateBox.setBounds(d, M.y + M.h - 58, e - 6, 26);
}

juce::PopupMenu Tembra3Dashboard::hiddenSourceMenu() const
{
    juce::PopupMenu menu;
    // Menu ids are the source number plus one, because JUCE reports 0 for a dismissed menu.
    // restoreModulationSource subtracts the one again and ignores 0.
    for (const int s : tables::modSourceOrder)
        if (!modSourceVisible[static_cast<size_t>(s)])
            menu.addItem(s + 1, tables::modSourceNames[static_cast<size_t>(s)]);
    return menu;
}

void Tembra3Dashboard::restoreModulationSource(int id)
{
    if (id < 1 || id > sourceCount)
        return;
    const int s = id - 1;
    modSourceVisible[static_cast<size_t>(s)] = true;
    // Ids 11 to 14 are sources 10 to 13, LFO 5 to 8, which have an enable parameter that must be
    // switched on as well: id 11 writes "lfo5EnabledV6".
    if (id >= 11 && id <= 14)
        writeParameter("lfo" + juce::String(id - 6) + "EnabledV6", 1.0f);
    stateTree().setProperty("uiHomeModVisible" + juce::String(s), true, nullptr);
    // Layout comes before selection, since selectModulationSource scrolls to the button and needs
    // it visible and in place.
    layoutModulationSources();
    selectModulationSource(s);
}

void Tembra3Dashboard::chooseLfoWave(int c)
{
    const int s = selectedModSource;
    // The combo reports -1 when nothing is selected, and that must not reach the writes below.
    if (c < 0 || kindOf(s) != SourceKind::lfo)
        return;
    const auto prefix = prefixOf(s);
    const int number = lfoNumber(s);
    writeParameter(prefix + "LorenzV73", c == lorenzItem ? 1.0f : 0.0f);
    if (c == morphItem)
    {
        writeParameter(prefix + "ShapeCircuitV55", 1.0f);
        const auto target = lfoWaveBox.getScreenBounds();
        // The panel opens from a later message, when the dashboard may be gone, hence the safe
        // pointer. The LFO number and the combo's bounds are captured now, so a change of
        // selection in between does not redirect the panel.
        juce::MessageManager::callAsync([safe = juce::Component::SafePointer<Tembra3Dashboard>(this), number, target] {
            if (safe == nullptr)
                return;
            auto designer = std::make_unique<Tembra3SpectrumLfoPanel>(safe->processor, number - 1);
            if (safe->launchCallOut)
                safe->launchCallOut(std::move(designer), target);
            else
                juce::CallOutBox::launchAsynchronously(std::move(designer), target, nullptr);
        });
    }
    else if (c != lorenzItem)
    {
        writeParameter(prefix + "ShapeCircuitV55", 0.0f);
        if (number >= firstLateLfo)
        {
            writeParameter(prefix + "WaveV6", static_cast<float>(c));
            writeParameter(prefix + "CountV6", 0.0f);
        }
        else
        {
            // Waves 4 and 5 are stored as extension 1 and 2 and leave Wave as it was. For waves 0
            // to 3 the extension has to be reset, because a positive one would keep overriding the
            // new choice.
            if (c > 3)
                writeParameter(prefix + "WaveExtension", static_cast<float>(c - 3));
            else
            {
                writeParameter(prefix + "Wave", static_cast<float>(c));
                writeParameter(prefix + "WaveExtension", 0.0f);
            }
            writeParameter(prefix + "CustomCountV2", 0.0f);
        }
    }
    refreshModulationControls();
}

void Tembra3Dashboard::wireModulationCallbacks()
{
    // Each callback acts on the selected source; a box without a selection writes nothing.
    const auto lfoFields = [this] {
        // Read when a callback runs, not when it is wired, so the handlers need no rewiring after
        // a source change.
        const int s = selectedModSource;
        return LfoFields { kindOf(s) == SourceKind::lfo && lfoNumber(s) >= firstLateLfo, prefixOf(s) };
    };
    const auto isLfo = [this] { return kindOf(selectedModSource) == SourceKind::lfo; };

    envelopeModeBox.onChange = [this] {
        const int c = envelopeModeBox.getSelectedItemIndex();
        if (c < 0 || kindOf(selectedModSource) != SourceKind::envelope)
            return;
        writeParameter(prefixOf(selectedModSource) + "ADMode", static_cast<float>(c));
        refreshModulationControls();
    };
    loopButton.onClick = [this] {
        if (kindOf(selectedModSource) == SourceKind::envelope)
            writeParameter(prefixOf(selectedModSource) + "Loop", loopButton.getToggleState() ? 1.0f : 0.0f);
    };
    lfoWaveBox.onChange = [this] { chooseLfoWave(lfoWaveBox.getSelectedItemIndex()); };
    retriggerBox.onChange = [this, lfoFields, isLfo] {
        const int c = retriggerBox.getSelectedItemIndex();
        if (c < 0 || !isLfo())
            return;
        const auto l = lfoFields();
        // The first two items set the plain retrigger, while the last two leave it stored. The
        // transport and first-note switches are written on every choice, so at most one of them is
        // on and the refresh shows the item just picked.
        if (c < 2)
            writeParameter(l.f("Retrigger", "RetriggerV6"), static_cast<float>(c));
        writeParameter(l.f("TransportRetrigger", "TransportRetriggerV7"), c == 2 ? 1.0f : 0.0f);
        writeParameter(l.p + "FirstNoteV205", c == 3 ? 1.0f : 0.0f);
        refreshModulationControls();
    };
    const auto choiceWriter = [this, lfoFields, isLfo](juce::ComboBox& box, const char* early, const char* later,
                                                        bool refresh) {
        // The box is captured by reference and must outlive its own callback, which holds for the
        // dashboard's members passed below. The name pointers refer to string literals and stay
        // valid for the whole run.
        box.onChange = [this, &box, early, later, refresh, lfoFields, isLfo] {
            const int c = box.getSelectedItemIndex();
            if (c < 0 || !isLfo())
                return;
            writeParameter(lfoFields().f(early, later), static_cast<float>(c));
            if (refresh)
                refreshModulationControls();
        };
    };
    choiceWriter(rateModeBox, "TempoSync", "TempoSyncV7", true);
    choiceWriter(scopeBox, "Scope", "ScopeV7", true);
    choiceWriter(polarityBox, "Polarity", "PolarityV7", false);
    choiceWriter(cycleModeBox, "OneShot", "OneShotV6", false);
    syncRateBox.onChange = [this, lfoFields, isLfo] {
        const int c = syncRateBox.getSelectedItemIndex();
        if (c < 0 || !isLfo())
            return;
        const auto l = lfoFields();
        // The same test as in refreshModulationControls. It decides whether the item index means a
        // contour position or a division number, so the two must agree.
        const bool rateLaw = value(l.p + "RateBaseV6", -1.0f) >= 0.0f && value(l.p + "RateLawV199") >= 0.5f;
        if (rateLaw)
            writeParameter(l.p + "RateBaseV6",
                           static_cast<float>(c) / static_cast<float>(std::max(syncRateBox.getNumItems() - 1, 1)));
        else
        {
            writeParameter(l.p + "VectorSyncBeatsV88", 0.0f);
            writeParameter(l.f("SyncDivision", "SyncDivisionV7"), static_cast<float>(c));
        }
        refreshModulationControls();
    };
}
