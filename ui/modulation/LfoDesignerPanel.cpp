/*
 * Edits one LFO's waveform, shift register and rate contour, and previews the wave. Most controls
 * are bound to parameters carrying the LFO's prefix, but the rate mode box has no parameter of its
 * own: its choice is derived from the sign of RateBaseV6 and from RateLawV199. rateModeChanged()
 * writes that pair, and the 15 Hz timerCallback() turns it back into a selection, updates the
 * enabled states and repaints. For the preview, waveBoxText() decides between a message and a
 * curve, and an empty text makes paint() draw the points from waveCurve().
 */
#include "ui/modulation/LfoDesignerPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/modulation/LfoRateContour.h"

#include <cmath>

namespace
{
// The LFO index is added to this, so the eight LFOs use 1803 to 1810.
constexpr int firstRatePositionDestination = 1803;
// 257 points make 256 equal steps, so both ends of the cycle and its exact middle are sampled.
constexpr int curvePoints = 257;

Tembra3Palette paletteOf(const juce::Component& c)
{
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&c.getLookAndFeel()))
        return lnf->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

// Takes a fraction and keeps three decimals: 0.12345 becomes "12.345 %".
juce::String percentText(double value)
{
    return juce::String(value * 100.0, 3) + " %";
}

// Opens a named step around a drag and closes it at the end, so a drag is one
// undo step even where it writes a second parameter.
void stepAroundDrag(juce::Slider& slider, juce::AudioProcessorValueTreeState& state, const juce::String& name)
{
    // copyState() is called for its side effect: JUCE flushes pending parameter values into the
    // tree, so earlier edits land in the earlier undo step before the named one opens. The
    // callback holds the state by reference, so the state must outlive the slider.
    slider.onDragStart = [&state, name] {
        (void) state.copyState();
        if (state.undoManager != nullptr)
            state.undoManager->beginNewTransaction(name);
    };
    // The same flush puts the drag's last values into the named step; the unnamed transaction then
    // keeps later edits out of it.
    slider.onDragEnd = [&state] {
        (void) state.copyState();
        if (state.undoManager != nullptr)
            state.undoManager->beginNewTransaction();
    };
}
} // namespace

Tembra3SpectrumLfoPanel::Tembra3SpectrumLfoPanel(Tembra3AudioProcessor& p, int index)
    : processor(p), state(p.getParameterState()), lfoIndex(juce::jlimit(0, 7, index)),
      prefix("lfo" + juce::String(lfoIndex + 1))
{
    // A negative role from the lookup becomes role 0, since the value is used to pick a palette
    // colour.
    accentRole = juce::jmax(0, tembra::ui::style::modulationAccentRole(prefix + "RateHz"));
    setComponentID("lfo.spectrum.design");

    closeButton.setComponentID("lfo.spectrum.close");
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    closeButton.setBounds(496, 31, 28, 27);

    // Item i gets ID i + 1, because JUCE reserves 0 for "nothing selected". rateModeChanged()
    // relies on the resulting IDs 1, 2 and 3.
    const auto setUpCombo = [this](juce::ComboBox& box, const juce::String& id, const juce::StringArray& items,
                                   juce::Rectangle<int> bounds) {
        box.setComponentID(id);
        for (int i = 0; i < items.size(); ++i)
            box.addItem(items[i], i + 1);
        box.getProperties().set("accentRole", accentRole);
        box.setBounds(bounds);
        addAndMakeVisible(box);
    };
    setUpCombo(circuit, "lfo.spectrum.circuit", { "LFO waveform", "Zaded morph" }, { 294, 31, 190, 27 });
    setUpCombo(rateMode, "lfo.spectrum.rateMode", { "Normal rate", "Vector rate contour", "Zaded rate contour" },
               { 24, 345, 220, 28 });
    setUpCombo(rateGrid, "lfo.spectrum.rateGrid", { "All divisions", "Straight", "Triplet", "Dotted" }, { 24, 412, 220, 28 });
    // The attachments are made only for parameters that exist, and after the items have been
    // added.
    if (state.getParameter(prefix + "ShapeCircuitV55") != nullptr)
        circuitAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, prefix + "ShapeCircuitV55", circuit);
    if (state.getParameter(prefix + "SyncGridV200") != nullptr)
        gridAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, prefix + "SyncGridV200", rateGrid);
    // Selections by the user arrive here; timerCallback() sets the box without notification, so it
    // does not come back through this handler.
    rateMode.onChange = [this] { rateModeChanged(rateMode.getSelectedId()); };

    ratePosition.setComponentID("lfo.spectrum.ratePosition");
    ratePosition.setSliderStyle(juce::Slider::LinearHorizontal);
    ratePosition.setTextBoxStyle(juce::Slider::TextBoxRight, false, 68, 24);
    ratePosition.setRange(0.0, 1.0, 1.0e-6);
    ratePosition.textFromValueFunction = percentText;
    // Reverses percentText(), so typing "25 %" gives 0.25.
    ratePosition.valueFromTextFunction = [](const juce::String& text) { return text.getDoubleValue() * 0.01; };
    // Redraws the text that was made before the two conversion functions were set.
    ratePosition.updateText();
    ratePosition.setName(prefix + "RateBaseV6");
    ratePosition.getProperties().set("tembraParameterId", prefix + "RateBaseV6");
    ratePosition.getProperties().set("modDestination", firstRatePositionDestination + lfoIndex);
    ratePosition.getProperties().set("accentRole", accentRole);
    ratePosition.setBounds(268, 342, 248, 32);
    // The flag tells onValueChange that a drag already has an undo step open, so it must not open
    // another for each movement.
    ratePosition.onDragStart = [this] {
        positionDragging = true;
        (void) state.copyState();
        if (state.undoManager != nullptr)
            state.undoManager->beginNewTransaction("Adjust LFO rate position");
    };
    ratePosition.onDragEnd = [this] {
        positionDragging = false;
        (void) state.copyState();
        if (state.undoManager != nullptr)
            state.undoManager->beginNewTransaction();
    };
    ratePosition.onValueChange = [this] {
        const int mode = rateMode.getSelectedId();
        // In the normal rate mode the stored base is negative, and writing a position here would
        // switch the contour on.
        if (mode != 2 && mode != 3)
            return;
        // Covers changes without a drag, such as typed values. The step is declared outside the if
        // so that it lasts until write() has finished.
        std::unique_ptr<ScopedSoundTransaction> step;
        if (!positionDragging)
            step = std::make_unique<ScopedSoundTransaction>(state, "Set LFO rate position");
        write("RateBaseV6", static_cast<float>(ratePosition.getValue()));
    };
    addAndMakeVisible(ratePosition);
    tembra::ui::addParameterDisplayBinding(this, state, ratePosition);

    struct DialSpec
    {
        juce::String field;
        const char* caption;
        const char* unit;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    };
    // The order must match the dial indices used below (morph, symmetry, registerSeed and so on),
    // because entry k configures dials[k]. The last three need the Zaded wave parameters.
    const DialSpec specs[] = {
        { "ShapeMorphV55", "SHAPE MORPH", "", { 12, 197, 250, 106 },
          "Continuous morph: 0 is Sine; 1 is the phase-aligned Triangle. SYMMETRY changes their rise and fall timing." },
        { symmetryField(), "SYMMETRY", "%", { 278, 197, 250, 106 }, "" },
        { "ShiftBitsV215", "REGISTER LENGTH", "bits", { 12, 474, 172, 105 },
          "Zero uses the selected LFO waveform. From one to 32 bits, the register advances once per LFO cycle." },
        { "ShiftFlipV215", "FLIP PROBABILITY", "%", { 184, 474, 172, 105 },
          "Chance of flipping the bit as it returns to the register. At zero the current pattern repeats." },
        { "ShiftSeedV222", "REGISTER SEED", "", { 356, 474, 172, 105 },
          "Zero retains the saved initial pattern. Other seeds create repeatable full-range patterns and flip decisions." },
        { "ZadedShapeV221", "ZADED WAVE", "", { 12, 586, 172, 105 },
          "Saved retains the current waveform. 0: Sine, 1: Triangle, 2: Square, 3: Sample & Hold, with continuous morphs." },
        { "ZadedSmoothV221", "SMOOTH", "ms", { 184, 586, 172, 105 },
          "Saved retains the existing Slew control. Zaded smoothing spans zero to four seconds." },
        { "ZadedSeedV221", "S&H SEED", "", { 356, 586, 172, 105 },
          "Choose a repeatable Sample & Hold stream. Zero retains the default random seed." },
    };
    // Without those parameters the loop stops before zadedWave, leaving the last three dials
    // unbound and not added to the panel.
    const int shown = hasZadedWave() ? dialCount : zadedWave;
    for (int k = 0; k < shown; ++k)
    {
        auto& dial = dials[static_cast<std::size_t>(k)];
        const auto& spec = specs[k];
        dial.bind(state, prefix + spec.field, spec.caption, spec.unit, accentRole);
        dial.maximumKnobSize = k <= symmetry ? 64 : 54;
        if (juce::String(spec.tooltip).isNotEmpty())
            dial.setHelpText(spec.tooltip);
        dial.setBounds(spec.bounds);
        addAndMakeVisible(dial);
    }
    dials[registerSeed].zeroText = "Saved";
    dials[zadedWave].negativeText = "Saved";
    dials[smoothing].negativeText = "Saved";
    dials[sampleSeed].zeroText = "Default";
    // The word stands for -1, and a negative ZadedShapeV221 is what the code below treats as "use
    // the saved waveform".
    for (auto k : { zadedWave, smoothing })
    {
        dials[static_cast<std::size_t>(k)].typedWord = "Saved";
        dials[static_cast<std::size_t>(k)].typedWordValue = -1.0;
    }
    // Drawing a morph switches the circuit to the Zaded morph, in the drag's own step.
    stepAroundDrag(dials[morph].knob, state, "Shape LFO morph");
    // Writes only while the circuit is still off, so the rest of the drag leaves that parameter
    // alone.
    dials[morph].knob.onValueCallback = [this] {
        if (read("ShapeCircuitV55") < 0.5f)
            write("ShapeCircuitV55", 1.0f);
    };

    setSize(panelWidth, hasZadedWave() ? tallHeight : shortHeight);
    // Runs one tick by hand so the mode, enabled states and rate position are right before the
    // timer first fires.
    timerCallback();
    startTimerHz(15);
}

// The timer stops first so that no tick meets a half-dismantled panel. The attachments are dropped
// while their combo boxes still exist.
Tembra3SpectrumLfoPanel::~Tembra3SpectrumLfoPanel()
{
    stopTimer();
    tembra::ui::removeParameterDisplayBinding(this);
    gridAttachment.reset();
    circuitAttachment.reset();
}

// Returns the value in the parameter's own units, or 0 if the parameter does not exist.
float Tembra3SpectrumLfoPanel::read(const juce::String& field) const
{
    const auto* value = state.getRawParameterValue(prefix + field);
    return value == nullptr ? 0.0f : value->load();
}

// Takes a value in the parameter's own units. An unchanged value is skipped, so it opens no
// gesture and notifies no host; a missing parameter is ignored.
void Tembra3SpectrumLfoPanel::write(const juce::String& field, float value)
{
    auto* p = state.getParameter(prefix + field);
    if (p == nullptr)
        return;
    const float normalised = p->convertTo0to1(value);
    if (normalised == p->getValue())
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(normalised);
    p->endChangeGesture();
}

void Tembra3SpectrumLfoPanel::rateModeChanged(int selectedId)
{
    // The whole change is one undo step.
    const ScopedSoundTransaction step(state, "Change LFO rate mode");
    // Any negative base means normal rate. The law is left as it was, since it has no effect on
    // the mode while the base is negative.
    if (selectedId == 1)
    {
        write("RateBaseV6", -1.0f);
        timerCallback();
        return;
    }
    // LFO 1 to 4 use the older parameter names, LFO 5 to 8 the ones ending in V7 or V6.
    const bool old = lfoIndex < 4;
    double b = read("RateBaseV6");
    const bool synced = read(old ? "TempoSync" : "TempoSyncV7") >= 0.5f;
    // Synced Zaded contour: the current length in beats is turned into the nearest position on the
    // chosen grid. If no positive beat value is stored, the sync division supplies it.
    if (selectedId == 3 && synced)
    {
        double beats = read("VectorSyncBeatsV88");
        if (!(beats > 0.0))
            beats = tembra::ui::lfo::syncDivisionBeats(
                static_cast<int>(read(old ? "SyncDivision" : "SyncDivisionV7")));
        b = tembra::ui::lfo::nearestSyncPosition(beats, static_cast<int>(read("SyncGridV200")));
    }
    else if (selectedId == 2 && synced)
    {
        // A position already set is kept; coming from the normal mode there is none, so the middle
        // is taken.
        if (b < 0.0)
            b = 0.5;
    }
    else if (!synced)
    {
        // Running free, the current frequency is carried over. If a contour was active, its
        // frequency is worked out from the old position under the old law, then turned into a
        // position under the new one. This must happen before RateLawV199 is written below, or the
        // old position would be read with the wrong law.
        double hz = old ? read(read("UseRateHz2") >= 0.5f ? "RateHz2" : "RateHz") : read("RateV6");
        if (b >= 0.0)
            hz = tembra::ui::lfo::rateForPosition(b, read("RateLawV199") >= 0.5f);
        b = tembra::ui::lfo::positionForRate(hz, selectedId == 3);
    }
    write("RateLawV199", selectedId == 3 ? 1.0f : 0.0f);
    // The clamp also keeps the base from going negative, which would select the normal rate
    // instead.
    write("RateBaseV6", static_cast<float>(juce::jlimit(0.0, 1.0, b)));
    timerCallback();
}

void Tembra3SpectrumLfoPanel::timerCallback()
{
    const float b = read("RateBaseV6");
    // A base of -1 gives mode 1 whatever the law; a base of 0.4 gives mode 3 with the law at 1 and
    // mode 2 with it at 0.
    const int mode = b < 0.0f ? 1 : (read("RateLawV199") >= 0.5f ? 3 : 2);
    rateMode.setSelectedId(mode, juce::dontSendNotification);
    const bool synced = read(lfoIndex < 4 ? "TempoSync" : "TempoSyncV7") >= 0.5f;
    ratePosition.setEnabled(b >= 0.0f);
    // The grid matters only to the Zaded contour under tempo sync, the one case in which
    // rateModeChanged() reads it.
    rateGrid.setEnabled(b >= 0.0f && mode == 3 && synced);
    const bool shifting = read("ShiftBitsV215") >= 1.0f;
    dials[flipProbability].setEnabled(shifting);
    dials[registerSeed].setEnabled(shifting);
    // Choosing a Zaded wave overrides the circuit and its morph, so both are disabled until the
    // wave is back at "Saved".
    const bool savedWave = !hasZadedWave() || read("ZadedShapeV221") < 0.0f;
    circuit.setEnabled(savedWave);
    dials[morph].setEnabled(savedWave);
    // The slider is left alone while the mouse holds it, so a tick cannot pull it away from the
    // user.
    if (b >= 0.0f && !ratePosition.isMouseButtonDown())
        ratePosition.setValue(b, juce::dontSendNotification);
    repaint();
}

// The checks run in order of precedence: register, then Zaded wave, then circuit. A Zaded level of
// 2.5 gives the Sample & Hold text, while exactly 2 returns an empty text and is drawn as a pure
// square.
juce::String Tembra3SpectrumLfoPanel::waveBoxText() const
{
    if (read("ShiftBitsV215") >= 1.0f)
        return "Shift register advances at the current rate.";
    if (hasZadedWave() && read("ZadedShapeV221") >= 0.0f)
        return read("ZadedShapeV221") > 2.0f ? "Seeded Sample & Hold: two values per cycle." : juce::String();
    return read("ShapeCircuitV55") >= 0.5f ? juce::String() : "Edit SHAPE MORPH to activate Zaded morph.";
}

// Returns one cycle in -1..1, or nothing when waveBoxText() has a message to show instead.
std::vector<float> Tembra3SpectrumLfoPanel::waveCurve() const
{
    if (waveBoxText().isNotEmpty())
        return {};
    const bool zaded = hasZadedWave() && read("ZadedShapeV221") >= 0.0f;
    const double level = read("ZadedShapeV221");
    const double m = juce::jlimit(0.0, 1.0, static_cast<double>(read("ShapeMorphV55")));
    // The share of the cycle spent rising. Symmetry 0 gives 0.5, 50 gives 0.75, and -100 and 100
    // give the extremes 0 and 1.
    const double s = juce::jlimit(0.0, 1.0, read(symmetryField()) * 0.005 + 0.5);
    std::vector<float> values(curvePoints);
    for (int i = 0; i < curvePoints; ++i)
    {
        const double x = static_cast<double>(i) / (curvePoints - 1);
        // Starts the cycle halfway up the rise, so with any rising part the curve begins at zero.
        // The floor wraps the phase back into 0..1.
        double h = x + s / 2.0;
        h -= std::floor(h);
        // Stretches the rise onto 0..0.5 and the fall onto 0.5..1. With s at 0.75, h = 0.375 gives
        // 0.25 and h = 0.875 gives 0.75. The test on s avoids dividing by zero when there is no
        // fall.
        const double u = h < s ? h / (2.0 * s) : (s < 1.0 ? 0.5 + (h - s) / (2.0 * (1.0 - s)) : h / 2.0);
        // Sine and triangle are both -1 at u = 0, 0 at 0.25 and 1 at 0.5, so blending them changes
        // the shape without shifting the phase.
        const double sine = -std::cos(juce::MathConstants<double>::twoPi * u);
        const double triangle = 1.0 - 4.0 * std::abs(u - 0.5);
        double v;
        if (!zaded)
            v = sine + m * (triangle - sine);
        else if (level <= 1.0)
            v = sine + juce::jlimit(0.0, 1.0, level) * (triangle - sine);
        else
        {
            // Levels from 1 to 2 blend the triangle into a square of the same sign: at level 1.5 a
            // triangle value of 0.4 becomes 0.4 + 0.5 x 0.6 = 0.7.
            const double square = triangle >= 0.0 ? 1.0 : -1.0;
            v = triangle + (level - 1.0) * (square - triangle);
        }
        values[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return values;
}

void Tembra3SpectrumLfoPanel::paint(juce::Graphics& g)
{
    const auto palette = paletteOf(*this);
    const auto accent = palette.roleColour(accentRole);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    tembra::ui::module::panel(g, { 1.0f, 1.0f, w - 2.0f, h - 5.0f }, palette, accent, true, false);
    tembra::ui::inspector::heading(g, { 16, 11, 268, 28 }, palette, accent, "LFO SHAPE / RATE", {});

    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, true));
    const std::pair<const char*, juce::Rectangle<int>> labels[] = {
        { "SHAPE CIRCUIT", { 294, 12, 190, 17 } },
        { "WAVE SHAPE", { 24, 83, 492, 18 } },
        { "RATE CONTROL", { 24, 316, 220, 20 } },
        { "RATE POSITION / MODULATION", { 268, 316, 248, 20 } },
        { "ZADED SYNC GRID", { 24, 388, 220, 18 } },
        { "Free: continuous rate. Sync: selected grid.", { 268, 407, 248, 36 } },
    };
    for (const auto& [text, area] : labels)
        tembra::ui::i18n::drawFittedText(g, text, area, juce::Justification::centredLeft, 1, 0.72f);

    g.setColour(palette.panel);
    g.fillRoundedRectangle(16.5f, 75.5f, 507.0f, 111.0f, 5.0f);
    g.setColour(accent.withAlpha(0.28f));
    g.drawRoundedRectangle(16.5f, 75.5f, 507.0f, 111.0f, 5.0f, 1.0f);
    g.setColour(accent.withAlpha(0.54f));
    g.drawLine(50.0f, 132.0f, 514.0f, 132.0f);
    // The guides stand at the quarters of the 464 pixel cycle: 50 + 116 = 166, then 282 and 398.
    for (const float x : { 166.0f, 282.0f, 398.0f })
        g.drawLine(x, 106.0f, x, 158.0f);
    const juce::Rectangle<float> frames[] = { { 12, 192, 516, 108 }, { 12, 310, 516, 148 }, { 12, 470, 516, 112 },
                                              { 12, 584, 516, 108 } };
    // The fourth frame surrounds the Zaded dials, which are present only with those parameters;
    // otherwise the panel is shorter.
    for (int k = 0; k < (hasZadedWave() ? 4 : 3); ++k)
    {
        g.setColour(accent.withAlpha(0.28f));
        g.drawRoundedRectangle(frames[k], 6.0f, 1.0f);
    }

    // A message takes the place of the curve. Since the curve is the last thing drawn, returning
    // early skips nothing else.
    const auto text = waveBoxText();
    if (text.isNotEmpty())
    {
        g.setColour(palette.textSecondary);
        g.setFont(tembra::ui::style::font(12.0f, false));
        tembra::ui::i18n::drawFittedText(g, text, { 50, 106, 464, 52 }, juce::Justification::centred, 2, 0.72f);
        return;
    }
    const auto values = waveCurve();
    juce::Path curve;
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
    {
        // The cycle spans x from 50 to 514 around the zero line at 132. A value of 1 lands at
        // 108.6 and -1 at 155.4, both within the guides' 106 to 158.
        const float x = 50.0f + 464.0f * static_cast<float>(i) / (curvePoints - 1);
        const float y = 132.0f - 23.4f * values[static_cast<std::size_t>(i)];
        if (i == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }
    tembra::ui::module::trace(g, curve, accent, 1.6f);
}
