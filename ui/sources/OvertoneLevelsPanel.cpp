/*
 * Couples 64 faders to oscillator parameters by polling in one direction and slider callbacks in
 * the other. A 15 Hz timer finds out which parameter set is in use and pushes its values into the
 * faders without notification, while user movement runs through LevelControl into the parameter.
 * The two directions stay apart because refresh() does nothing during a drag or open gesture. An
 * edit follows a fixed order: flush the state, begin an undo transaction, switch the level set on
 * if needed, begin the gesture, write, flush again, end the gesture.
 */
#include "ui/sources/OvertoneLevelsPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/operations/Tembra3ParameterEditBatch.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SamplePopOverKit.h"

#include <cmath>

namespace kit = tembra::ui::sampleinspector;

namespace
{
// Field offsets handed to overtoneFieldId: the on/off switch is field 7 and partial p is field 8 +
// p, so the 64 levels fill fields 8 to 71.
constexpr int levelSwitchField = 7, firstLevelField = 8;
constexpr double fullLevel = 100.0;
const char* const pageCaptions[4]
    = { "FUNDAMENTAL + LOW HARMONICS", "MID HARMONICS", "UPPER HARMONIC ANCHORS", "HIGH HARMONIC ANCHORS" };
} // namespace

int Tembra3OvertoneSpectrumPanel::harmonicNumber(int partial) noexcept
{
    // The two branches meet without a gap: partial 31 gives 32, and the curve below would give 32
    // there too. Partial 32 then gives 34.15, rounded to 34, partial 47 gives 91, partial 48 gives
    // 97 and partial 63 exactly 256.
    if (partial < 32)
        return partial + 1;
    return static_cast<int>(std::lround(32.0 * std::exp2(3.0 * (partial - 31) / 32.0)));
}

// ---- One fader ----------------------------------------------------------------

Tembra3OvertoneSpectrumPanel::LevelControl::LevelControl(Tembra3OvertoneSpectrumPanel& owner,
    tembra::ui::ParameterSlider& fader, int partial)
    : panel(owner)
    , slider(fader)
{
    auto& state = panel.processor.getParameterState();
    // Slot 0 holds the oscillator's own level and slot 1 the copy. Either may be null if the state
    // has no such parameter, so users of the array test for it.
    for (const bool copy : { false, true })
        parameters[copy ? 1u : 0u] = state.getParameter(
            Tembra3AudioProcessor::overtoneFieldId(panel.oscillatorIndex, firstLevelField + partial, copy));
    slider.addListener(this);
}

Tembra3OvertoneSpectrumPanel::LevelControl::~LevelControl()
{
    // Listening stops before the gesture is closed, so no slider callback can reach a control that
    // is being destroyed.
    slider.removeListener(this);
    endGesture();
}

// Closes the open gesture, if there is one. Calling it twice is harmless because the pointer is
// cleared, which keeps each begin paired with one end.
void Tembra3OvertoneSpectrumPanel::LevelControl::endGesture()
{
    if (gestureParameter != nullptr)
        gestureParameter->endChangeGesture();
    gestureParameter = nullptr;
}

void Tembra3OvertoneSpectrumPanel::LevelControl::refresh(bool useCopy, bool levelsOn)
{
    if (isEditing())
        return; // never overwrite a fader under the user's hand
    auto* target = parameters[useCopy ? 1u : 0u];
    if (target == nullptr)
        return;
    const auto id = target->getParameterID();
    // The property is tested as well as the name because the panel's constructor already gives the
    // fader its own-level ID as name. Without the second test the property would stay unset until
    // the first switch to the copy.
    if (slider.getName() != id || !slider.getProperties().contains("tembraParameterId"))
    {
        slider.setName(id);
        slider.getProperties().set("tembraParameterId", id);
    }
    // Sent without notification, since otherwise each timer refresh would come back through
    // sliderValueChanged and count as a user edit.
    slider.setValue(levelsOn ? static_cast<double>(target->convertFrom0to1(target->getValue())) : fullLevel,
        juce::dontSendNotification);
}

void Tembra3OvertoneSpectrumPanel::LevelControl::sliderValueChanged(juce::Slider*)
{
    auto& processor = panel.processor;
    const int oscillator = panel.oscillatorIndex;
    if (processor.getOscillatorEngineChoice(oscillator) != Tembra3OscillatorEngineSelection::overtone)
        return;
    const bool useCopy = processor.usesOvertoneCopy(oscillator);
    auto* target = parameters[useCopy ? 1u : 0u];
    if (target == nullptr)
        return;
    const bool levelsOn = panel.levelsOn(useCopy);
    const float next = target->convertTo0to1(static_cast<float>(slider.getValue()));
    // While the set is off the fader shows 100%, so the comparison uses normalised 1.0 and not the
    // stored level. A fader left at full therefore doesn't switch the set on.
    const float current = levelsOn ? target->getValue() : 1.0f;
    if (next == current)
        return;

    Tembra3ParameterEditBatch::Scope edit(processor.getParameterEditBatch());
    // The gesture opens on the first real change and not on mouse down, so a click that moves
    // nothing leaves no undo step. If the set in use changes during a drag, the target differs,
    // and the old gesture ends before a new step begins.
    if (target != gestureParameter)
    {
        endGesture();
        auto& state = processor.getParameterState();
        (void) state.copyState(); // earlier edits stay out of this step
        // Must come before enableOvertoneLevelsForEdit, so that switching the set on belongs to
        // the same undo step as the level.
        processor.getUndoManager().beginNewTransaction("Edit harmonic level");
        if (!levelsOn)
            processor.enableOvertoneLevelsForEdit(oscillator, target);
        gestureParameter = target;
        target->beginChangeGesture();
    }
    target->setValueNotifyingHost(next);
    // Typed values and double-clicks get no drag-end callback, so the step is flushed and closed
    // here. During a drag that is left to sliderDragEnded.
    if (!dragging)
    {
        (void) processor.getParameterState().copyState();
        endGesture();
    }
}

void Tembra3OvertoneSpectrumPanel::LevelControl::sliderDragStarted(juce::Slider*)
{
    // Makes isEditing() true before the first value change, so a timer tick can't move the fader
    // just after it is grabbed.
    dragging = true;
}

void Tembra3OvertoneSpectrumPanel::LevelControl::sliderDragEnded(juce::Slider*)
{
    if (gestureParameter != nullptr)
        (void) panel.processor.getParameterState().copyState(); // the step holds the final values
    endGesture();
    dragging = false;
}

// ---- Panel --------------------------------------------------------------------

Tembra3OvertoneSpectrumPanel::Tembra3OvertoneSpectrumPanel(Tembra3AudioProcessor& p, int index)
    : processor(p)
    , oscillatorIndex(juce::jlimit(0, 3, index))
{
    auto& state = processor.getParameterState();
    setComponentID("overtone.spectrum");
    setSize(panelWidth, panelHeight);

    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    closeButton.setComponentID("overtone.spectrum.close");

    const int role = kit::frameRole(oscillatorIndex);
    pages.configure({ "LOW / 1-16", "MID / 17-32", "UPPER / 34-91", "HIGH / 97-256" }, "overtone.spectrum.page", role);
    pages.onChange = [this](int) { updatePage(); };
    addAndMakeVisible(pages);

    for (int partial = 0; partial < partialCount; ++partial)
    {
        auto& fader = levelSliders[static_cast<std::size_t>(partial)];
        // Each fader starts hidden and named after its own-level parameter; updatePage() later
        // shows the 16 of the selected page, and refresh() renames it when the copy is in use.
        const tembra::ui::ParameterSlider::ScopedSetUp setUp(fader);
        fader.setName(Tembra3AudioProcessor::overtoneFieldId(oscillatorIndex, firstLevelField + partial, false));
        fader.state = &state;
        fader.setComponentID("overtone.band" + juce::String(partial + 1));
        fader.getProperties().set("accentRole", role);
        fader.getProperties().set("tembraValueReadout", true);
        fader.setSliderStyle(juce::Slider::LinearVertical);
        fader.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 50, 20);
        fader.setTextValueSuffix("%");
        fader.setDoubleClickReturnValue(true, fullLevel);
        const auto title = "Harmonic " + juce::String(harmonicNumber(partial)) + " level";
        fader.setTitle(title);
        fader.setTooltip(title
                                              + ". Drag the fader or enter a percentage. Higher harmonics interpolate "
                                                "between anchors. Double-click restores 100%.");
        addChildComponent(fader);
        fader.setRange(0.0, fullLevel, 0.001);
        levelControls[static_cast<std::size_t>(partial)] = std::make_unique<LevelControl>(*this, fader, partial);
        fader.textFromValueFunction = [](double value) { return tembra::ui::formatControlNumber(value, 0.01); };
        // Assigning the text function doesn't redraw text already shown, so it is rebuilt here.
        fader.updateText();
    }

    // Run once by hand so that the faders hold real values at once, not about 67 ms later at the
    // first tick.
    timerCallback();
    startTimerHz(15);
    updatePage();
}

Tembra3OvertoneSpectrumPanel::~Tembra3OvertoneSpectrumPanel()
{
    // The timer stops first because a tick dereferences every control, and these pointers are
    // about to become null.
    stopTimer();
    for (auto& control : levelControls)
        control.reset(); // ends any gesture a closing pop-over interrupted
}

bool Tembra3OvertoneSpectrumPanel::levelsOn(bool useCopy) const
{
    // The switch is read as a float with 0.5 as threshold; a missing parameter reads 0 and counts
    // as off.
    const auto id = Tembra3AudioProcessor::overtoneFieldId(oscillatorIndex, levelSwitchField, useCopy);
    return kit::rawValue(processor.getParameterState(), id, 0.0f) >= 0.5f;
}

void Tembra3OvertoneSpectrumPanel::timerCallback()
{
    const bool enabled
        = processor.getOscillatorEngineChoice(oscillatorIndex) == Tembra3OscillatorEngineSelection::overtone;
    setEnabled(enabled);
    if (!enabled)
    {
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        return;
    }
    const bool useCopy = processor.usesOvertoneCopy(oscillatorIndex);
    const bool on = levelsOn(useCopy);
    for (auto& control : levelControls)
        control->refresh(useCopy, on);
}

void Tembra3OvertoneSpectrumPanel::updatePage()
{
    getProperties().set("selectedPage", pages.selected);
    for (int partial = 0; partial < partialCount; ++partial)
        levelSliders[static_cast<std::size_t>(partial)].setVisible(partial / pageSize == pages.selected);
    resized();
    repaint();
}

void Tembra3OvertoneSpectrumPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds(w - 44, 31, 28, 27);
    pages.setBounds(18, 79, w - 36, 29);
    // Every page shares the same 16 slots, with only one page visible. At width 960 a column is
    // (960 - 58) / 16 = 56 after truncation, so faders are 51 wide with 5 between them.
    const int column = (w - 58) / pageSize;
    for (int partial = 0; partial < partialCount; ++partial)
        levelSliders[static_cast<std::size_t>(partial)].setBounds(29 + column * (partial % pageSize), 178, column - 5,
            h - 235);
}

void Tembra3OvertoneSpectrumPanel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto [palette, accent] = kit::paintChrome(g, *this, kit::frameRole(oscillatorIndex), { 18, 12, w - 274, 52 },
        "OVERTONE / SPECTRUM LEVELS",
        kit::oscillatorName(oscillatorIndex) + "  /  100% preserves this harmonic's level in the oscillator formula.");
    tembra::ui::module::panel(g, juce::Rectangle<int>(18, 120, w - 36, h - 158).toFloat(), palette, accent, false,
        false);

    // Clamped because it indexes pageCaptions and the slider array.
    const int page = juce::jlimit(0, 3, pages.selected);
    kit::paintNote(g, palette, pageCaptions[page], { 31, 127, juce::jmax(w - 62, 0), 19 });
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, true));
    // Labels take their place from the fader bounds, so they follow whatever resized() laid out.
    for (int partial = page * pageSize; partial < (page + 1) * pageSize; ++partial)
    {
        const auto b = levelSliders[static_cast<std::size_t>(partial)].getBounds();
        tembra::ui::i18n::drawFittedText(g, juce::String(harmonicNumber(partial)),
            { b.getX(), b.getY() - 20, b.getWidth(), 17 }, juce::Justification::centred, 1, 0.72f);
    }
    kit::paintNote(g, palette,
        page < 2 ? "Individual harmonic levels  /  Double-click restores 100%"
                 : "Harmonic anchors  /  Levels between anchors interpolate continuously",
        { 29, h - 30, w - 58, 19 });
}
