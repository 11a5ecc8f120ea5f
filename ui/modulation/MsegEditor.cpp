// Construction, layout, painting and the compact HOME form of the MSEG
// editor page. The sync pass, the change handlers and the timer are in
// MsegEditorSync.cpp.
#include "ui/modulation/MsegEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/VisibilityWatch.h"
#include "ui/foundation/I18n.h"

namespace
{
// `stem` + the number, or the translated pattern with the number as its %1.
juce::StringArray numberedItems(const juce::String& stem, int first, int last)
{
    // Both bounds are included, so numberedItems({}, 2, 32) gives the 31 texts "2" to "32". A
    // range with first above last gives an empty list. Item IDs are handed out later by addCombo
    // from 1 upwards, so an item's text and its ID agree only for lists that start at 1.
    juce::StringArray items;
    for (int n = first; n <= last; ++n)
        items.add(stem.contains("%1") ? tembra::ui::i18n::format(stem, { juce::String(n) }) : stem + juce::String(n));
    return items;
}

// The knob's editable value label, if it has one.
juce::Label* valueBox(juce::Slider& slider)
{
    // The text box is a direct child that the slider creates itself, so it is looked up anew on
    // each call instead of being kept as a pointer. Callers have to handle null, which comes back
    // when the slider has no label child.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}
} // namespace

Tembra3MsegEditor::Tembra3MsegEditor(Tembra3AudioProcessor& p, std::function<double()> clockSource)
    : processor(p), state(p.getParameterState()), clock(std::move(clockSource)), graph(p.getParameterState())
{
    // timerCallback calls the clock without testing it, and calling an empty std::function throws,
    // so an empty one is replaced here.
    if (!clock)
        clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    setComponentID("page.mseg");
    // The order matters: the combos need their items before an attachment or the sync pass can
    // select one, and binding relies on the controls being complete. The visibility watch comes
    // last because its callback starts the timer, which runs a full sync pass.
    buildControls();
    wireHandlers();
    bindSelectedMseg();
    visibilityWatch = std::make_unique<tembra::ui::VisibilityWatch>(*this, [this] { applyTimerRule(); });
    applyTimerRule();
}

Tembra3MsegEditor::~Tembra3MsegEditor()
{
    // The watch goes first, since its callback runs applyTimerRule and could start the timer again
    // after it was stopped. The attachments are released while the controls they refer to still
    // exist.
    visibilityWatch.reset();
    stopTimer();
    onOpenFullEditor = nullptr;
    editButton.reset();
    for (auto& attachment : comboAttachments)
        attachment.reset();
    curveAttachment.reset();
    pointValueAttachment.reset();
    // Closes an edit that an unfinished point time drag may have left open, so that it does not
    // outlive the editor.
    graph.endEdit();
}

// The shared set-up of all combos. IDs are the item index plus one, because a JUCE combo uses ID 0
// for "nothing selected"; the handlers and the sync pass count on this offset. A null caption
// means that the combo gets no label, and an empty component ID is allowed.
void Tembra3MsegEditor::addCombo(juce::ComboBox& combo, juce::Label* caption, const juce::String& componentId,
                                 const juce::String& captionText, const juce::StringArray& items)
{
    combo.setComponentID(componentId);
    combo.setTitle(captionText);
    for (int i = 0; i < items.size(); ++i)
        combo.addItem(items[i], i + 1);
    addAndMakeVisible(combo);
    if (caption != nullptr)
        addCaption(*caption, captionText);
}

void Tembra3MsegEditor::addCaption(juce::Label& caption, const juce::String& text)
{
    caption.setText(text, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(tembra::ui::style::font(11.0f, true));
    // Captions let clicks through, so a label that overlaps a control does not block it.
    caption.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(caption);
}

void Tembra3MsegEditor::addKnob(tembra::ui::ParameterSlider& knob, juce::Label& caption, const juce::String& componentId,
                                const juce::String& captionText, const juce::String& title, const juce::String& suffix)
{
    const tembra::ui::ParameterSlider::ScopedSetUp setUp(knob);
    knob.setComponentID(componentId);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    // The false leaves the text box editable, which is what makes typed entry, and with it the
    // hideEditor calls in this class, possible.
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 82, 20);
    knob.setMouseDragSensitivity(240);
    knob.setScrollWheelEnabled(true);
    knob.setWantsKeyboardFocus(true);
    knob.setTitle(title);
    knob.setTextValueSuffix(suffix);
    addAndMakeVisible(knob);
    addCaption(caption, captionText);
}

void Tembra3MsegEditor::buildControls()
{
    addCombo(generatorSelector, nullptr, "mseg.selector", "MSEG", numberedItems("MSEG ", 1, 4));
    // Set silently: selectedMseg already starts at 0, which is ID 1 here, and the constructor
    // binds the generator itself.
    generatorSelector.setSelectedId(1, juce::dontSendNotification);
    // The item order of this combo, the clock combo and the segment type combo is fixed by the
    // ModeItem, ClockItem and SegmentTypeItem enums of the sync code, whose values are these IDs.
    // Reordering the texts alone would make a choice write the wrong parameters.
    addCombo(mode, &modeCaption, "mseg.mode", "MODE", { "One Shot", "Loop", "Envelope" });
    addCombo(clockMode, &clockCaption, "mseg.rateMode", "CLOCK", { "Free", "Sync", "Function", "Function Sync" });
    // The order follows storage, not length: indices 0 to 8 are values of SyncRate and 9 to 12 are
    // SyncExtension 1 to 4, which is why "8 Bars" comes after "1/16T".
    addCombo(syncRateCombo, &syncRateCaption, "mseg.syncRate", "SYNC RATE",
             { "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T", "8 Bars", "16 Bars", "1/32",
               "1/64" });
    addCombo(trigger, &triggerCaption, "mseg.retrigger", "TRIGGER", { "Off", "Note", "Transport" });
    addCombo(scope, &scopeCaption, "mseg.scope", "SCOPE", { "Global", "Poly" });
    addCombo(polarity, &polarityCaption, {}, "POLARITY", { "Bipolar", "Unipolar" });
    // The texts start at 2 but the IDs at 1, so the ID is the point count minus one: "5" has ID 4.
    // That is also the number of segments, which syncCombinedControls uses directly as the ID.
    addCombo(pointCount, &pointCountCaption, "mseg.pointCount", "POINTS", numberedItems({}, 2, 32));
    addCombo(grid, &gridCaption, {}, "GRID", { "Off", "1/4", "1/8", "1/16", "1/32" });
    addCombo(loopStart, &loopStartCaption, "mseg.loopStart", "LOOP START", numberedItems({}, 1, 32));
    addCombo(loopEnd, &loopEndCaption, "mseg.loopEnd", "LOOP END", numberedItems({}, 1, 32));
    addCombo(sustain, &sustainCaption, "mseg.sustain", "SUSTAIN", numberedItems({}, 1, 32));
    addCombo(segmentSelector, &segmentCaption, "mseg.segment", "SEGMENT", numberedItems("SEG %1", 1, 31));
    segmentSelector.setSelectedId(1, juce::dontSendNotification);
    // "Exponential" has no stored segment type of its own. It is type 0, the same as "Smooth",
    // with the MSEG's curve law switched on.
    addCombo(segmentType, &segmentTypeCaption, "mseg.segmentType", "TYPE", { "Smooth", "Linear", "Step", "Exponential" });

    addKnob(duration, durationCaption, "mseg.duration", "DURATION", "DURATION", " ms");
    // A starting range only: syncDuration swaps it for 50 to 100000 ms while a function rate is
    // set. The skew puts 2000 ms at the middle of the travel.
    duration.setRange(10.0, 60000.0, 0.1);
    duration.setSkewFactorFromMidPoint(2000.0);
    duration.state = &state;
    addKnob(curve, curveCaption, "mseg.segmentCurve", "CURVE", "CURVE", " %");
    curve.state = &state;
    addCombo(pointSelector, &pointSelectorCaption, "mseg.pointSelector", "SELECTED POINT", numberedItems("POINT %1", 1, 32));
    pointSelector.setSelectedId(1, juce::dontSendNotification);
    addKnob(pointTime, pointTimeCaption, "mseg.pointTime", "TIME", "Point time", " %");
    // The knob works in percent of the cycle. It has no attachment; its value goes through the
    // graph, which is also where the sync pass reads it back.
    pointTime.setRange(0.0, 100.0, 0.001);
    pointTime.setTooltip("Point position within the cycle. Interior points stay between their neighbours; the first "
                         "and last times are fixed.");
    addKnob(pointValue, pointValueCaption, "mseg.pointValue", "VALUE", "Point value", " %");
    pointValue.state = &state;
    pointValue.setTooltip("Value of the selected point. Click the numeric field for precise entry.");

    selectionReadout.setComponentID("mseg.selection");
    selectionReadout.setFont(tembra::ui::style::font(12.0f, false));
    selectionReadout.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(selectionReadout);
    addAndMakeVisible(graph);

    // Created here but not added as a child, so the full page does not show it. setCompactHomeMode
    // gives it an ID and a handler and makes it visible.
    editButton = std::make_unique<juce::TextButton>("EDIT");
}

void Tembra3MsegEditor::wireHandlers()
{
    // The graph is switched before binding, because binding ends in a sync pass that reads point
    // times and values from the graph. An empty selection counts as MSEG 1.
    generatorSelector.onChange = [this] {
        const int id = generatorSelector.getSelectedId();
        selectedMseg = id == 0 ? 0 : juce::jlimit(0, 3, id - 1);
        graph.setMsegIndex(selectedMseg);
        bindSelectedMseg();
    };
    mode.onChange = [this] { modeChanged(); };
    clockMode.onChange = [this] { clockChanged(); };
    syncRateCombo.onChange = [this] { syncRateChanged(); };
    trigger.onChange = [this] { triggerChanged(); };
    // The scope parameter is written by the combo's attachment, so this handler only refreshes.
    // The refresh is needed because the mode display depends on the scope: a stored Envelope shows
    // as One Shot under Global.
    scope.onChange = [this] {
        if (!updating)
            syncCombinedControls();
    };
    pointCount.onChange = [this] { pointCountChanged(); };
    segmentSelector.onChange = [this] { segmentSelected(); };
    pointSelector.onChange = [this] { pointSelected(); };
    segmentType.onChange = [this] { segmentTypeChanged(); };

    // Opens one undo step for the whole drag. durationChanged sees the mouse button down and does
    // not open another, and the flush at drag end brings the last value into the tree while this
    // step is still the current one.
    duration.onDragStart = [this] {
        flush();
        beginStep("Change MSEG duration");
    };
    duration.onValueChange = [this] { durationChanged(); };
    duration.onDragEnd = [this] { flush(); };
    // The flag tells pointTimeChanged to leave the graph's edit open between mouse moves, so the
    // drag stays one edit. Releasing the knob closes the edit and then shows the time that the
    // graph really accepted.
    pointTime.onDragStart = [this] {
        pointTimeDragging = true;
        graph.beginEdit("Change MSEG point time", true);
    };
    pointTime.onValueChange = [this] { pointTimeChanged(); };
    pointTime.onDragEnd = [this] {
        pointTimeDragging = false;
        graph.endEdit();
        syncCombinedControls();
    };
    // While the flag is set, syncSelection does not move the selection away from this point, since
    // rebinding would destroy the attachment in the middle of the drag. The pass at drag end makes
    // up for a move that was held back. The curve knob works the same way for segments.
    pointValue.onDragStart = [this] { pointValueDragging = true; };
    pointValue.onDragEnd = [this] {
        pointValueDragging = false;
        syncCombinedControls();
    };
    curve.onDragStart = [this] { curveDragging = true; };
    curve.onDragEnd = [this] {
        curveDragging = false;
        syncCombinedControls();
    };
    graph.onSelectionChanged = [this](int point, int segment) { graphSelectionChanged(point, segment); };
}

void Tembra3MsegEditor::bindSelectedMseg()
{
    for (auto* combo : { &mode, &trigger, &syncRateCombo, &pointCount, &loopStart, &loopEnd, &sustain })
    {
        combo->getProperties().remove("tembraObservedChoice");
        combo->getProperties().remove("tembraObservedChoiceText");
    }
    // Keeps the change handlers quiet while attachments and selectors are replaced. The setter
    // restores the previous value, so the nested ones in the functions called below leave the flag
    // true until this function returns.
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    // All old attachments go before the first new one is made, so a combo is not tied to the
    // parameters of two generators at once.
    for (auto& attachment : comboAttachments)
        attachment.reset();

    // The same choice of colour role as in accent(): 6 for MSEG 1 and 2 for the others. Change
    // both together, or the knobs and combos will differ from the panels.
    const int role = selectedMseg == 0 ? 6 : 2;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &duration, &curve, &pointTime, &pointValue,
                                                                        &generatorSelector, &mode, &trigger,
                                                                        &syncRateCombo, &pointCount, &pointSelector,
                                                                        &segmentSelector })
        c->getProperties().set("accentRole", role);

    const juce::String p = prefix();
    // The two arrays run in parallel and their length has to match comboAttachments. With MSEG 2
    // selected, index 3 ties "mseg2LoopStart" to the loopStart combo.
    juce::ComboBox* const attached[] = { &scope, &polarity, &grid, &loopStart, &loopEnd, &sustain };
    const char* const suffixes[] = { "Scope", "Polarity", "Grid", "LoopStart", "LoopEnd", "SustainPoint" };
    for (size_t i = 0; i < comboAttachments.size(); ++i)
        comboAttachments[i] = std::make_unique<tembra::ui::ParameterComboAttachment>(state, p + suffixes[i], *attached[i]);

    // The new generator may have fewer points than the old one, so the selection goes back to the
    // first point and segment, which exist at the minimum of two points. The selectors are set
    // silently, so both bind functions have to be called by hand.
    selectedSegment = 0;
    selectedPoint = 0;
    segmentSelector.setSelectedId(1, juce::dontSendNotification);
    pointSelector.setSelectedId(1, juce::dontSendNotification);
    bindSelectedSegment();
    bindSelectedPoint();
    syncCombinedControls();
}

// Points the curve knob at the parameter of the selected segment. Parameter names count from 1:
// with MSEG 1 and selectedSegment 0 the ID is "mseg1Curve1".
void Tembra3MsegEditor::bindSelectedSegment()
{
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    // True discards half-typed text. Otherwise it could be committed after the switch and land in
    // the newly bound segment.
    if (auto* box = valueBox(curve))
        box->hideEditor(true);
    curveAttachment.reset();
    const auto id = prefix() + "Curve" + juce::String(selectedSegment + 1);
    curve.setName(id);
    curveAttachment = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, id, curve, juce::String());
}

// Points the two point knobs at the selected point. Only the value knob gets an attachment; the
// time knob gets a name and a double-click value, because its changes go through the graph.
void Tembra3MsegEditor::bindSelectedPoint()
{
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    // An open time edit belongs to the point being left, so it is closed before the knobs change
    // their target.
    graph.endEdit();
    for (auto* knob : { &pointTime, &pointValue })
        if (auto* box = valueBox(*knob))
            box->hideEditor(true);
    pointValueAttachment.reset();
    const auto number = juce::String(selectedPoint + 1);
    pointValue.setName(prefix() + "Point" + number);
    pointTime.setName(prefix() + "Time" + number);
    pointValueAttachment = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, prefix() + "Point" + number,
                                                                                   pointValue, juce::String());
    // The parameter stores its default normalised to 0..1, while the slider expects the actual
    // value, hence the conversion.
    if (auto* time = state.getParameter(prefix() + "Time" + number))
        pointTime.setDoubleClickReturnValue(true, time->convertFrom0to1(time->getDefaultValue()));
}

// Goes through the selector's onChange, so there is one path for switching. The synchronous
// notification means the new MSEG is bound when this returns. An index out of range is clamped, 7
// becoming 3, and choosing the current generator does nothing, which keeps the selected point and
// segment.
void Tembra3MsegEditor::selectGenerator(int index)
{
    index = juce::jlimit(0, 3, index);
    if (index != selectedMseg)
        generatorSelector.setSelectedId(index + 1, juce::sendNotificationSync);
}

// Called by the visibility watch as well as the constructor, so it may run repeatedly in the same
// state. A running timer is left alone, because starting it again would restart its interval.
void Tembra3MsegEditor::applyTimerRule()
{
    if (!tembra::ui::VisibilityWatch::visibleInTree(*this))
        stopTimer();
    else if (!isTimerRunning())
        startTimerHz(20);
}

void Tembra3MsegEditor::visibilityChanged()
{
    if (tembra::ui::showing(*this))
        return;
    // Hiding the page can cut off a drag or a text entry before it ends normally. The edit is
    // closed, and typed text is dropped rather than applied; an entry left open would also stop
    // syncInspectors from refreshing the time knob.
    graph.endEdit();
    for (auto* knob : { &pointTime, &pointValue })
        if (auto* box = valueBox(*knob))
            box->hideEditor(true);
}

juce::Colour Tembra3MsegEditor::accent() const
{
    const auto* skin = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    // With a look and feel of another type there is no skin to ask, so the spectral palette stands
    // in. paint() makes the same choice.
    const auto palette = skin != nullptr ? skin->getPalette()
                                                : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    return palette.roleColour(selectedMseg == 0 ? 6 : 2);
}

void Tembra3MsegEditor::paint(juce::Graphics& g)
{
    if (compact)
        return;
    namespace module = tembra::ui::module;
    const auto* skin = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = skin != nullptr ? skin->getPalette()
                                                : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const auto colour = accent();
    const auto bounds = getLocalBounds();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());

    module::backdrop(g, bounds, palette, colour);
    module::header(g, bounds, palette, "MSEG / CURVE STUDIO", "Shape multi-segment envelopes, edit points and build loops.",
                   false, false);
    // The last argument makes the gradient radial: it is centred at 58% of the width and 80 px
    // down, and fades out at the distance of the second point.
    g.setGradientFill(juce::ColourGradient(palette.roleColour(1).withAlpha(0.026f), 0.58f * w, 80.0f,
                                           juce::Colours::transparentBlack, 0.78f * w, 430.0f, true));
    g.fillRect(bounds);
    g.setColour(palette.outline.withAlpha(0.45f));
    g.drawLine(22.0f, 58.0f, w - 22.0f, 58.0f, 1.0f);

    // Both panels keep 20.5 px free at each side: at a width of 1000 this one is 959 wide and ends
    // at 979.5. It ends at y 319.5, 11 px above the curve panel, which reaches down to 20.5 px
    // above the bottom edge. The lower bounds of 0 keep a small window from giving negative sizes.
    const juce::Rectangle<float> generatorPanel { 20.5f, 110.5f, std::max(w - 41.0f, 0.0f), 209.0f };
    module::panel(g, generatorPanel, palette, colour, true, true);
    tembra::ui::style::sectionIdentity(g, generatorPanel, palette, colour, "GENERATOR",
                                       "MODE / CLOCK / TRIGGER / SCOPE / POLARITY / POINTS", true);
    const juce::Rectangle<float> curvePanel { 20.5f, 330.5f, std::max(w - 41.0f, 0.0f), std::max(h - 351.0f, 0.0f) };
    module::panel(g, curvePanel, palette, colour, true, true);
    tembra::ui::style::sectionIdentity(g, curvePanel, palette, colour, "CURVE EDITOR",
                                       "2-32 POINTS / CUSTOM TIME / LOOP / SUSTAIN / SEGMENT TYPE", true);
}

void Tembra3MsegEditor::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void Tembra3MsegEditor::layoutFull()
{
    const int w = getWidth();
    const int h = getHeight();
    generatorSelector.setBounds(34, 169, 125, 28);

    // Six columns share the space between x 168 and 34 px before the right edge. At a width of
    // 1078 each is 146 wide, and the last combo covers 898 to 1039, since 5 px of each column are
    // the gap.
    const int cw = (w - 202) / 6;
    std::pair<juce::Label*, juce::ComboBox*> const pairs[] = {
        { &modeCaption, &mode },           { &clockCaption, &clockMode },     { &syncRateCaption, &syncRateCombo },
        { &triggerCaption, &trigger },     { &scopeCaption, &scope },         { &polarityCaption, &polarity },
        { &pointCountCaption, &pointCount }, { &gridCaption, &grid },         { &loopStartCaption, &loopStart },
        { &loopEndCaption, &loopEnd },     { &sustainCaption, &sustain },
    };
    // Fills the grid row by row, six to a row, with 65 px between rows. Index 7, the grid combo,
    // lands in column 1 of row 1: its caption at y 217 and its combo at y 235. The count has to
    // follow the array above when a pair is added.
    for (int i = 0; i < 11; ++i)
    {
        const int x = 168 + cw * (i % 6);
        const int r = i / 6;
        pairs[i].first->setBounds(x, 152 + 65 * r, cw - 5, 18);
        pairs[i].second->setBounds(x, 170 + 65 * r, cw - 5, 28);
    }
    durationCaption.setBounds(34, 217, 125, 18);
    duration.setBounds(34, 234, 125, 78);

    // The height left over for the graph, which also pushes the inspector row down. At a height of
    // 800 it is 301: the graph ends at 669 and the knobs cover 703 to 773. Below 499 it stays 0
    // and the inspectors stop moving up.
    const int e = std::max(h - 499, 0);
    graph.setBounds(40, 380, std::max(w - 80, 0), std::max(e - 12, 0));
    pointSelectorCaption.setBounds(44, e + 382, 130, 18);
    pointSelector.setBounds(44, e + 402, 130, 28);
    pointTimeCaption.setBounds(189, e + 378, 115, 18);
    pointTime.setBounds(189, e + 402, 115, 70);
    pointValueCaption.setBounds(314, e + 378, 115, 18);
    pointValue.setBounds(314, e + 402, 115, 70);
    segmentCaption.setBounds(474, e + 382, 145, 18);
    segmentSelector.setBounds(474, e + 402, 145, 28);
    segmentTypeCaption.setBounds(629, e + 382, 145, 18);
    segmentType.setBounds(629, e + 402, 145, 28);
    curveCaption.setBounds(784, e + 378, 115, 18);
    curve.setBounds(784, e + 402, 115, 70);
    // Ends 49 px before the right edge on a wide page, so 222 px wide at 1200, and keeps a width
    // of 100 when the page is narrower than 1078.
    selectionReadout.setBounds(929, e + 382, std::max(w, 1078) - 978, 82);
}

void Tembra3MsegEditor::setCompactHomeMode()
{
    if (compact)
        return;
    // Set before the layout call at the end, since resized() chooses the layout by this flag.
    compact = true;
    // Everything is hidden first and the controls of the compact form are listed below, so a newly
    // added control stays out of it until it joins that list. The "home." prefix keeps component
    // IDs distinct from those of the full page; controls without an ID stay without one.
    for (auto* child : getChildren())
    {
        child->setVisible(false);
        if (child->getComponentID().isNotEmpty())
            child->setComponentID("home." + child->getComponentID());
    }

    const std::pair<juce::Component*, juce::Label*> shown[] = {
        { &duration, &durationCaption },       { &mode, &modeCaption },           { &clockMode, &clockCaption },
        { &syncRateCombo, &syncRateCaption },  { &pointSelector, &pointSelectorCaption },
        { &pointTime, &pointTimeCaption },     { &pointValue, &pointValueCaption }, { &segmentType, &segmentTypeCaption },
        { &curve, &curveCaption },
    };
    for (const auto& [control, caption] : shown)
    {
        control->setVisible(true);
        caption->setVisible(true);
        caption->setFont(tembra::ui::style::font(11.0f, false));
        caption->setJustificationType(juce::Justification::centredLeft);
    }
    graph.setVisible(true);
    durationCaption.setText("TIME / ms", juce::dontSendNotification);
    pointSelectorCaption.setText("POINT", juce::dontSendNotification);
    pointValueCaption.setText("LEVEL", juce::dontSendNotification);
    segmentTypeCaption.setText("SEGMENT", juce::dontSendNotification);

    // The horizontal style goes with layoutCompact, which gives the text box the knob's whole
    // width, so what remains is a number field.
    for (auto* knob : { &duration, &pointTime, &pointValue, &curve })
    {
        knob->getProperties().set("tembraNumericOnly", true);
        knob->setSliderStyle(juce::Slider::LinearHorizontal);
    }

    editButton->setComponentID("home.mseg.expand");
    editButton->setTooltip("Open the full MSEG editor for point count, loop range, sustain, trigger and polarity.");
    // The callback is looked up at the click, so the owner may set it after switching to the
    // compact form.
    editButton->onClick = [this] {
        if (onOpenFullEditor)
            onOpenFullEditor();
    };
    addAndMakeVisible(*editButton);
    // Switching the form does not change the size, so JUCE would not call this by itself.
    resized();
}

void Tembra3MsegEditor::layoutCompact()
{
    const int w = getWidth();
    const int h = getHeight();
    // Too small for the fixed columns: the bounds of the last layout stay as they are.
    if (w < 100 || h < 100)
        return;
    // Top of the inspector row. At a height of 300 it is 251, and the graph covers 45 to 247. The
    // minimum of 90 leaves the graph 41 px high in a low window.
    const int y = std::max(h - 49, 90);
    durationCaption.setBounds(0, 0, 100, 15);
    duration.setBounds(0, 16, 100, 24);
    modeCaption.setBounds(112, 0, 102, 15);
    mode.setBounds(112, 16, 102, 24);
    clockCaption.setBounds(226, 0, 78, 15);
    clockMode.setBounds(226, 16, 78, 24);
    syncRateCaption.setBounds(316, 0, 94, 15);
    syncRateCombo.setBounds(316, 16, 94, 24);
    // Sits at the right edge, but no further left than 422, which leaves 12 px after the sync rate
    // combo.
    editButton->setBounds(std::max(w, 488) - 66, 16, 66, 24);
    graph.setBounds(0, 45, w, y - 49);

    // Five columns with four gaps of 10 px. The last takes what the division leaves over: at a
    // width of 503 the first four are 92 wide and the last, starting at 408, is 95.
    const int cw = (w - 40) / 5;
    const int s = cw + 10;
    pointSelectorCaption.setBounds(0, y, cw, 15);
    pointSelector.setBounds(0, y + 16, cw, 24);
    pointTimeCaption.setBounds(s, y, cw, 15);
    pointTime.setBounds(s, y + 16, cw, 24);
    pointValueCaption.setBounds(2 * s, y, cw, 15);
    pointValue.setBounds(2 * s, y + 16, cw, 24);
    segmentTypeCaption.setBounds(3 * s, y, cw, 15);
    segmentType.setBounds(3 * s, y + 16, cw, 24);
    curveCaption.setBounds(4 * s, y, w - 4 * s, 15);
    curve.setBounds(4 * s, y + 16, w - 4 * s, 24);
    // Has to follow the setBounds calls, because it takes each knob's new width, and has to run on
    // each layout, because the box width does not follow the knob.
    for (auto* knob : { &duration, &pointTime, &pointValue, &curve })
        knob->setTextBoxStyle(juce::Slider::TextBoxLeft, false, knob->getWidth(), 24);
}
