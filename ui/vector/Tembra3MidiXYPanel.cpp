// MIDI XY dialog: controls, refresh from the controller's atomics, commit,
// learn and calibration buttons, layout and painting. [message]
#include "ui/vector/Tembra3MidiXYPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

namespace
{
using Controller = tembra::MidiXYController;
using Source = Controller::Source;

constexpr int refreshHz = 8;
constexpr int pairControllers = 32;  // 14-bit pairs: controllers 0..31
constexpr int plainControllers = 128;
// Learning and calibration share this travel threshold: Apply stays disabled until every axis with
// a source has covered at least this much of the 0..1 range.
constexpr float minimumCalibratedSpan = Controller::learnTravel;
// Tops of the X and Y rows, shared by paint and resized so that the painted labels line up with
// the controls. The range sliders sit 34 pixels lower, for example at 152 for X.
constexpr std::array<int, 2> rowTop { 118, 216 };

// Takes an int because the axis stores its source that way. Pitch bend and channel pressure carry
// no controller number, so refresh disables the CC box for them.
bool usesController(int source) noexcept
{
    return source == static_cast<int>(Source::controller) || source == static_cast<int>(Source::controllerPair);
}

// The sliders work in percent with steps of 0.1, while the configuration holds fractions: 37.5 %
// on screen is 0.375 in an axis. refresh multiplies by 100 and commit divides by it, so both must
// change together.
void setupRangeSlider(juce::Slider& slider)
{
    slider.setSliderStyle(juce::Slider::LinearBar);
    slider.setRange(0.0, 100.0, 0.1);
    slider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 62, 24);
    slider.setTextValueSuffix(" %");
    slider.getProperties().set("tembraValueReadout", true);
}

// Rebuilds the controller list with `count` items "0".. when its size differs.
void fillControllers(juce::ComboBox& box, int count)
{
    // The items are always the numbers from 0 up, so an equal count means an equal list. This
    // keeps the periodic refresh from clearing the selection and rebuilding the box on each tick.
    if (box.getNumItems() == count)
        return;
    box.getProperties().remove("tembraObservedChoice");
    box.getProperties().remove("tembraObservedChoiceText");
    // ComboBox::clear notifies asynchronously by default. Such a callback would arrive after
    // refresh has reset its updating flag and would commit a change the user never made.
    box.clear(juce::dontSendNotification);
    // ComboBox reserves id 0 for "nothing selected", so ids run one ahead of the values:
    // controller 16 has id 17.
    for (int i = 0; i < count; ++i)
        box.addItem(juce::String(i), i + 1);
}

juce::String percent(float value)
{
    return juce::String(value * 100.0f, 1);
}
} // namespace

Tembra3MidiXYPanel::Row::Row()
{
    // The order of these items must follow the numeric values of Controller::Source, because
    // refresh selects source + 1 and commit reads the id minus 1.
    source.addItemList({ "Off", "MIDI CC", "14-bit CC", "Pitch Bend", "Channel Pressure" }, 1);
    fillControllers(controller, plainControllers);
    // Omni is stored as channel 0 and so gets id 1; channel 10 gets id 11. The same offset of one
    // applies as in the other two boxes.
    channel.addItem("Omni", 1);
    for (int c = 1; c <= Controller::channelCount; ++c)
        channel.addItem(juce::String(c), c + 1);
    setupRangeSlider(minimum);
    setupRangeSlider(maximum);
}

Tembra3MidiXYPanel::Row::~Row() = default;

// Gives the controls their ids, binds them to the handlers and fills them once from the
// controller. The timer is not started here: visibilityChanged does that when the panel is shown.
Tembra3MidiXYPanel::Tembra3MidiXYPanel(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("midi.xy.panel");
    setWantsKeyboardFocus(true);

    const std::array<const char*, 2> axisIds { "midi.xy.x.", "midi.xy.y." };
    for (size_t a = 0; a < rows.size(); ++a)
    {
        auto& row = rows[a];
        const juce::String id = axisIds[a];
        row.source.setComponentID(id + "source");
        row.controller.setComponentID(id + "cc");
        row.channel.setComponentID(id + "channel");
        row.minimum.setComponentID(id + "minimum");
        row.maximum.setComponentID(id + "maximum");
        row.invert.setComponentID(id + "invert");
        row.learn.setComponentID(id + "learn");
        // Boxes, sliders and toggles share one handler, since commit reads all the controls and
        // sends a whole configuration whichever of them changed.
        for (auto* box : { &row.source, &row.controller, &row.channel })
            box->onChange = [this] { commit(); };
        for (auto* slider : { &row.minimum, &row.maximum })
            slider->onValueChange = [this] { commit(); };
        row.invert.onClick = [this] { commit(); };
        row.learn.onClick = [this, a] { learnClicked(static_cast<int>(a)); };
        for (auto* c : std::initializer_list<juce::Component*> { &row.source, &row.controller, &row.channel, &row.minimum,
                                                                 &row.maximum, &row.invert, &row.learn })
            addAndMakeVisible(c);
    }

    enabledToggle.setComponentID("midi.xy.enabled");
    autoDepthToggle.setComponentID("midi.xy.autoDepth");
    for (auto* toggle : { &enabledToggle, &autoDepthToggle })
        toggle->onClick = [this] { commit(); };
    closeButton.setComponentID("midi.xy.close");
    // Hiding is enough to close: visibilityChanged then stops the timer and ends a learn or
    // calibration in progress.
    closeButton.onClick = [this] { setVisible(false); };
    calibrateButton.setComponentID("midi.xy.calibrate");
    calibrateButton.onClick = [this] { calibrateClicked(); };
    applyButton.setComponentID("midi.xy.apply");
    applyButton.onClick = [this] {
        // The result feeds the status line through saved, and the refresh that follows shows the
        // ranges now held by the controller.
        saved = processor.finishMidiXYCalibration();
        refresh();
    };
    cancelButton.setComponentID("midi.xy.cancel");
    cancelButton.onClick = [this] {
        processor.getMidiXYController().cancelCalibration(); // also ends a learn
        refresh();
    };
    resetRangeButton.setComponentID("midi.xy.resetRange");
    resetRangeButton.onClick = [this] {
        // Starts from the current configuration so that only the ranges go back to 0..1; sources,
        // controllers, channels and inversion stay as they are.
        auto config = processor.getMidiXYController().config();
        for (auto* axis : { &config.x, &config.y })
        {
            axis->minimum = 0.0f;
            axis->maximum = 1.0f;
        }
        saved = processor.configureMidiXY(config, true);
        refresh();
    };
    commonButton.setComponentID("midi.xy.common");
    commonButton.onClick = [this] {
        // Starts from a new configuration, so the earlier settings of both axes are replaced: CC
        // 16 drives X and CC 17 drives Y, on Omni (channel 0), over the full range and not
        // inverted.
        Controller::Config config;
        config.enabled = true;
        config.autoDepth = true;
        config.x = { static_cast<int>(Source::controller), 16, 0, 0.0f, 1.0f, false };
        config.y = { static_cast<int>(Source::controller), 17, 0, 0.0f, 1.0f, false };
        saved = processor.configureMidiXY(config, true);
        refresh();
    };
    for (auto* c : std::initializer_list<juce::Component*> { &enabledToggle, &autoDepthToggle, &closeButton,
                                                             &calibrateButton, &applyButton, &cancelButton,
                                                             &resetRangeButton, &commonButton })
        addAndMakeVisible(c);

    refresh();
}

Tembra3MidiXYPanel::~Tembra3MidiXYPanel()
{
    // The controller belongs to the processor and not to the panel, so a learn or calibration left
    // running here would go on with no dialog to end it.
    stopTimer();
    endSetUpModes();
}

void Tembra3MidiXYPanel::endSetUpModes()
{
    // Learn and a calibration in progress end without applying anything.
    processor.getMidiXYController().cancelCalibration();
}

void Tembra3MidiXYPanel::refresh()
{
    // Any change callback that fires while the controls are being written reaches commit, which
    // returns at once. Without the flag a half-updated panel could be sent back as the user's
    // settings.
    updating = true;
    const auto& xy = processor.getMidiXYController();
    const bool enabled = xy.isEnabled();
    const bool autoDepth = xy.isAutoDepth();
    const std::array<Controller::Axis, 2> axes { xy.axis(0), xy.axis(1) };
    const bool calibrating = xy.isCalibrating();
    const int learning = xy.learningAxis();

    enabledToggle.setToggleState(enabled, juce::dontSendNotification);
    autoDepthToggle.setToggleState(autoDepth, juce::dontSendNotification);

    bool anySource = false;
    // Stays true until an axis with a source proves too narrow; axes that are off are not
    // measured.
    bool spansMeasured = true;
    for (size_t a = 0; a < rows.size(); ++a)
    {
        auto& row = rows[a];
        const auto& axis = axes[a];
        const int source = axis.source;
        tembra::ui::syncChoiceFromState(row.source, source + 1, {});
        // The list must have its final size before a controller is selected, because a rebuild
        // clears the selection. Switching from MIDI CC to 14-bit CC shrinks it from 128 entries to
        // 32.
        fillControllers(row.controller, source == static_cast<int>(Source::controllerPair) ? pairControllers
                                                                                           : plainControllers);
        tembra::ui::syncChoiceFromState(row.controller, axis.controller + 1, {});
        tembra::ui::syncChoiceFromState(row.channel, axis.channel + 1, {});
        row.controller.setEnabled(usesController(source));
        row.invert.setToggleState(axis.inverted, juce::dontSendNotification);
        // A slider the user is pressing (its value box included) keeps the user's value.
        if (!row.minimum.isMouseButtonDown(true))
            row.minimum.setValue(axis.minimum * 100.0, juce::dontSendNotification);
        if (!row.maximum.isMouseButtonDown(true))
            row.maximum.setValue(axis.maximum * 100.0, juce::dontSendNotification);
        // The caption matches what learnClicked does next: a press on the axis being learned
        // cancels, a press on the other one starts learning there.
        row.learn.setButtonText(learning == static_cast<int>(a) ? "CANCEL" : "LEARN");

        if (source != static_cast<int>(Source::off))
        {
            anySource = true;
            const int i = static_cast<int>(a);
            // A calibration begins with minimum 1 and maximum 0, so an axis that has received
            // nothing has a span of -1 and fails this test.
            if (xy.observedMaximum(i) - xy.observedMinimum(i) < minimumCalibratedSpan)
                spansMeasured = false;
        }
    }

    // The calibrating condition is needed as well, since spansMeasured also stays true when both
    // sources are off.
    applyButton.setEnabled(calibrating && spansMeasured);
    cancelButton.setEnabled(calibrating || learning >= 0);
    calibrateButton.setEnabled(anySource);
    updating = false;
    // The status line and the observed ranges are painted, not held in components, so they change
    // only with a repaint.
    repaint();
}

void Tembra3MidiXYPanel::commit()
{
    // Breaks the loop between the two methods: refresh writes the controls, and their callbacks
    // lead back here.
    if (updating)
        return;
    Controller::Config config;
    config.enabled = enabledToggle.getToggleState();
    config.autoDepth = autoDepthToggle.getToggleState();
    for (size_t a = 0; a < rows.size(); ++a)
    {
        const auto& row = rows[a];
        auto& axis = a == 0 ? config.x : config.y;
        // With nothing selected the id is 0, and the lower bound turns the resulting -1 into 0.
        // The channel below is treated the same way.
        axis.source = std::max(row.source.getSelectedId() - 1, 0);
        const int controllerId = row.controller.getSelectedId();
        // Id 0 (no selection) and id 1 (the item "0") both give controller 0; id 17 gives 16. Just
        // after a switch to 14-bit CC the box still holds the long list, so a number above 31 can
        // be sent from here.
        axis.controller = controllerId < 2 ? 0 : controllerId - 1;
        axis.channel = std::max(row.channel.getSelectedId() - 1, 0);
        axis.inverted = row.invert.getToggleState();
        axis.minimum = static_cast<float>(row.minimum.getValue() / 100.0);
        axis.maximum = static_cast<float>(row.maximum.getValue() / 100.0);
    }
    saved = processor.configureMidiXY(config, true);
    refresh(); // shows the values as the controller sanitised them
}

void Tembra3MidiXYPanel::learnClicked(int axis)
{
    auto& xy = processor.getMidiXYController();
    // Learn works as a toggle for each axis. Starting goes through the processor, while cancelling
    // speaks to the controller directly.
    if (xy.learningAxis() == axis)
        xy.cancelLearn();
    else
        processor.beginMidiXYLearn(axis);
    refresh();
}

void Tembra3MidiXYPanel::calibrateClicked()
{
    // Learn off, ranges emptied (minimum 1, maximum 0), then calibrating; a
    // controller with no source on either axis ignores it.
    processor.getMidiXYController().beginCalibration();
    refresh();
}

void Tembra3MidiXYPanel::timerCallback()
{
    refresh();
}

void Tembra3MidiXYPanel::visibilityChanged()
{
    if (isVisible())
    {
        // Brings the controls up to date at once, as the first timer tick comes only an eighth of
        // a second later.
        refresh();
        startTimerHz(refreshHz);
        return;
    }
    stopTimer();
    endSetUpModes();
}

juce::String Tembra3MidiXYPanel::statusText() const
{
    const auto& xy = processor.getMidiXYController();
    // A failed save outranks the learn and calibration hints, and its message stays until a later
    // save succeeds, because refresh leaves saved alone.
    if (!saved)
        return "Could not save the preference.";
    switch (xy.learningAxis())
    {
        case 0: return "Move the pad horizontally.";
        case 1: return "Move the pad vertically.";
        default: break;
    }
    if (xy.isCalibrating())
        return "Move through all corners, then apply.";
    return "Controls the current XY scene. Settings survive preset changes.";
}

void Tembra3MidiXYPanel::paint(juce::Graphics& g)
{
    // The colours come from the look-and-feel's palette, so under any other look-and-feel nothing
    // is painted.
    const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    if (look == nullptr)
        return;
    namespace i18n = tembra::ui::i18n;
    namespace style = tembra::ui::style;
    const auto& palette = look->getPalette();
    const int w = getWidth();
    const auto left = juce::Justification::centredLeft;

    const auto bounds = getLocalBounds().toFloat();
    g.setColour(palette.well);
    g.fillRoundedRectangle(bounds, 6.0f);
    g.setColour(palette.accentSoft);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 6.0f, 1.0f);

    g.setColour(palette.text);
    g.setFont(style::font(16.0f, true));
    i18n::drawText(g, "MIDI XY", { 20, 15, w - 70, 27 }, left);

    g.setColour(palette.textSecondary);
    g.setFont(style::font(11.0f, false));
    i18n::drawText(g, "Source", { 40, 91, 145, 22 }, left);
    i18n::drawText(g, "CC", { 193, 91, 63, 22 }, left);
    i18n::drawText(g, "CHANNEL", { 264, 91, 90, 22 }, left);

    g.setColour(palette.text);
    g.setFont(style::font(14.0f, true));
    i18n::drawText(g, "X", { 18, rowTop[0], 20, 27 }, juce::Justification::centred);
    i18n::drawText(g, "Y", { 18, rowTop[1], 20, 27 }, juce::Justification::centred);

    g.setColour(palette.textSecondary);
    g.setFont(style::font(11.0f, false));
    for (const int top : rowTop)
    {
        i18n::drawText(g, "MIN", { 40, top + 34, 35, 25 }, left);
        i18n::drawText(g, "MAX", { 316, top + 34, 38, 25 }, left);
    }

    i18n::drawFittedText(g, statusText(), { 20, 303, w - 40, 30 }, left, 2, 0.72f);
    i18n::drawFittedText(g, "Enable MIDI input in your host or standalone audio settings.", { 20, 380, w - 40, 30 },
                         left, 2, 0.72f);

    // What follows is painted only during a calibration: the range seen so far on each axis, which
    // the user watches until Apply becomes available.
    const auto& xy = processor.getMidiXYController();
    if (!xy.isCalibrating())
        return;
    for (int a = 0; a < 2; ++a)
    {
        const float lo = xy.observedMinimum(a), hi = xy.observedMaximum(a);
        // The minimum lies above the maximum only while no value has arrived since the start (1
        // and 0), which shows as "--". Values of 0.05 and 0.98 read "5.0 - 98.0 %".
        const juce::String range = lo > hi ? juce::String("--") : percent(lo) + " - " + percent(hi) + " %";
        tembra::ui::typography::drawFittedText(g, range, { 350, rowTop[static_cast<size_t>(a)] + 56, 256, 20 }, left, 1,
                                               0.72f);
    }
}

void Tembra3MidiXYPanel::resized()
{
    // Only the close button follows the width; the other controls have fixed positions, and the
    // rightmost ones end at 606 pixels, so a narrower panel cuts them off.
    const int w = getWidth();
    closeButton.setBounds(w - 38, 12, 26, 24);
    enabledToggle.setBounds(20, 55, 140, 28);
    autoDepthToggle.setBounds(178, 55, 150, 28);
    for (size_t a = 0; a < rows.size(); ++a)
    {
        auto& row = rows[a];
        const int y = rowTop[a];
        row.source.setBounds(40, y, 145, 27);
        row.controller.setBounds(193, y, 63, 27);
        row.channel.setBounds(264, y, 77, 27);
        row.invert.setBounds(350, y, 100, 27);
        row.learn.setBounds(460, y, 146, 27);
        row.minimum.setBounds(75, y + 34, 205, 25);
        row.maximum.setBounds(356, y + 34, 250, 25);
    }
    calibrateButton.setBounds(20, 337, 112, 28);
    applyButton.setBounds(140, 337, 78, 28);
    cancelButton.setBounds(226, 337, 90, 28);
    resetRangeButton.setBounds(324, 337, 133, 28);
    commonButton.setBounds(465, 337, 141, 28);
}
