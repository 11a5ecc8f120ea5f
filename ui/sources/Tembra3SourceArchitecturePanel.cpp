/*
 * Builds the controls of an oscillator's source panel, hands menu choices to the processor and
 * decides which parameter changes lead to a refresh. The private constructor creates the controls,
 * registers listeners according to listenFor and ends in refresh; configureCompactSource and
 * enableRackMode then reshape the finished panel. A parameter change triggers an asynchronous
 * update, which refreshes while the panel shows, and visibilityChanged catches up afterwards. In a
 * rack the cells do the listening, and their focus requests reach selectRackSource through
 * onOscillatorFocused. focusedOscillator stays within 0..3, because it indexes rackSources and
 * forms the parameter prefix.
 */
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SourceEngineMenus.h"
#include "ui/sources/SourcePopOvers.h"
#include "ui/tiles/Tembra3SourcePreview.h"
#include "ui/foundation/ShowingCheck.h"

namespace
{
using tembra::ui::style::ButtonRole;

// The engine menu's item that opens the instrument browser instead of
// choosing an engine.
constexpr int instrumentsItem = 15;
constexpr int wavetableItem = 1;
// An item of the Zaded type menu, not of the engine menu. Its items are the mode value plus one,
// so 5 stands for mode 4.
constexpr int zadedSampleItem = 5;

constexpr int fullSourceKnob = 108;
constexpr int fullBasicKnob = 66;
constexpr int compactKnob = 60;

// Parameters outside the oscillators' own prefixes that change what the panel shows.
const juce::StringArray& globalIds()
{
    static const juce::StringArray ids { "wavetablePosition", "voiceMode", "retriggerMode", "doraziAmount",
                                         "coarseSemitones", "fineCents", "phaseDegrees", "oscillatorGain", "pan" };
    return ids;
}

// Oscillator A's basic fields that carry no prefix, and its table position.
const juce::StringArray& legacyOscillatorAIds()
{
    static const juce::StringArray ids { "coarseSemitones", "fineCents", "phaseDegrees", "oscillatorGain", "pan",
                                         "wavetablePosition" };
    return ids;
}

bool wantsToListen(const juce::String& id)
{
    return id.startsWith("osc") || id.startsWith("fm4") || globalIds().contains(id);
}

// A compact cell follows its own oscillator only, besides the FM bank and the globals.
bool followedByCell(const juce::String& id, int oscillator)
{
    // An ID is foreign when it carries one of the four numbered prefixes but not this cell's own.
    // For oscillator 1 an ID starting with osc2 is kept and one starting with osc1 is dropped;
    // voiceMode has no numbered prefix and is kept by each cell.
    const bool otherOscillator = (id.startsWith("osc1") || id.startsWith("osc2") || id.startsWith("osc3")
                                  || id.startsWith("osc4"))
                              && !id.startsWith("osc" + juce::String(oscillator + 1));
    // The unprefixed IDs of oscillator A slip through the prefix test, so cells above index 0
    // exclude them by name: pan refreshes cell 0 but not cell 2.
    return !otherOscillator && !(oscillator > 0 && legacyOscillatorAIds().contains(id));
}

// Point parameters of the design inspectors change often and never change the panel.
bool ignoredForRefresh(const juce::String& id)
{
    // Searches inside the ID because the oscillator prefix comes first. These IDs are still
    // listened to; parameterChanged discards them before it triggers an update.
    return id.contains("PartialStructureP") || id.contains("WaveCircuitP");
}

// A text button of the panel, added hidden; the caller shows what shows at once.
void setUpButton(juce::Component& parent, juce::TextButton& button, const char* id, const char* text,
                 const char* tooltip, bool quiet, std::function<void()> click)
{
    button.setComponentID(juce::String("tone.sourceDetails.") + id);
    button.setButtonText(text);
    button.setTooltip(tooltip);
    if (quiet)
        tembra::ui::style::setButtonRole(button, ButtonRole::quiet);
    button.onClick = std::move(click);
    parent.addChildComponent(button);
}

// A read-only line of text that lets clicks through to the panel.
void setUpTextLine(juce::Component& parent, juce::Label& label, const char* id)
{
    label.setComponentID(juce::String("tone.sourceDetails.") + id);
    label.setFont(tembra::ui::style::font(11.0f, false));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setInterceptsMouseClicks(false, false);
    parent.addChildComponent(label);
}

// Goes through a character because a juce::String built from the int sum would print the number:
// oscillator 2 gives C, not 67.
juce::String letterOf(int oscillator) { return juce::String::charToString(static_cast<juce::juce_wchar>('A' + oscillator)); }
} // namespace

Tembra3SourceArchitecturePanel::Tembra3SourceArchitecturePanel(Tembra3AudioProcessor& p)
    : Tembra3SourceArchitecturePanel(p, allListened)
{
}

std::unique_ptr<Tembra3SourceArchitecturePanel> Tembra3SourceArchitecturePanel::createRack(Tembra3AudioProcessor& p)
{
    // The constructor that takes listenFor is private, so std::make_unique cannot reach it and the
    // object is created with new.
    std::unique_ptr<Tembra3SourceArchitecturePanel> rack(new Tembra3SourceArchitecturePanel(p, noneListened));
    rack->enableRackMode();
    return rack;
}

// Creates the controls with their fixed texts, IDs and handlers, then registers listeners and
// refreshes once. refresh works on these controls, so it has to come last.
Tembra3SourceArchitecturePanel::Tembra3SourceArchitecturePanel(Tembra3AudioProcessor& p, int listenFor) : processor(p)
{
    setComponentID("tone.sourceDetails");

    oscillatorBox.setComponentID("tone.sourceDetails.oscillator");
    // Item IDs run from 1 to 4 because a juce::ComboBox uses 0 for no selection; the oscillator
    // index is the ID minus one.
    for (int k = 0; k < 4; ++k)
        oscillatorBox.addItem("OSC " + letterOf(k), k + 1);
    oscillatorBox.setSelectedId(1, juce::dontSendNotification);
    oscillatorBox.onChange = [this] { oscillatorChosen(); };
    addAndMakeVisible(oscillatorBox);

    setUpButton(*this, powerButton, "power", "",
                "Switch this source on or off while retaining its level, tuning and complete saved architecture banks.",
                true, [this] { updateAvailability(); });
    powerButton.setClickingTogglesState(true);
    powerButton.setVisible(true);

    setUpTextLine(*this, statusLabel, "status");
    statusLabel.setVisible(true);

    setUpButton(*this, doraziButton, "dorazi", "OPEN DORAZI",
                "Open the active table-cloud layer. This navigation does not change the source or cloud amount.", true,
                [this] {
                    if (onOpenDorazi)
                        onOpenDorazi();
                });
    setUpButton(*this, selectButton, "select", "",
                "Select this oscillator for the table library and FM operators. Its sound settings stay independent.",
                true, [this] {
                    // Outside a compact cell, or in one that is already selected, the click does
                    // nothing.
                    if (compactSource && !selected)
                        askToFocus();
                });

    engineBox.setComponentID("tone.sourceDetails.model");
    tembra::ui::populateSourceEngineMenu(engineBox, instrumentsItem, true);
    engineBox.setTooltip("Select this oscillator's source architecture. Its saved wave and detail banks remain "
                         "independent from the other sources and both filters.");
    engineBox.onChange = [this] { engineChosen(); };
    addAndMakeVisible(engineBox);

    zadedModeBox.setComponentID("tone.sourceDetails.zadedMode");
    tembra::ui::populateZadedSourceModes(zadedModeBox);
    zadedModeBox.onChange = [this] { zadedModeChosen(); };
    addChildComponent(zadedModeBox);

    setUpButton(*this, levelsButton, "partials", "LEVELS", "Edit the saved levels in this oscillator's live additive spectrum.",
                false, [this] { openInspector(levelsButton, true); });
    setUpButton(*this, designButton, "design", "DESIGN",
                "Open this source's independent wave circuit or detailed partial structure.", false,
                [this] { openInspector(designButton, false); });

    shapeBox.setComponentID("tone.sourceDetails.shape");
    int shapeItem = 1;
    for (const auto* text : { "Saw", "Pulse", "Triangle", "Sine" })
        shapeBox.addItem(text, shapeItem++);
    shapeBox.setTooltip("Base wave of this source's audible classic oscillator layer. A source using only a table or "
                        "operators displays its actual source instead.");
    addAndMakeVisible(shapeBox);

    setUpTextLine(*this, sourceInfoLabel, "sourceInfo");
    sourceInfoLabel.setEditable(false);
    sourceInfoLabel.setWantsKeyboardFocus(false);
    sourceInfoLabel.setBorderSize({ 0, 9, 0, 9 });

    setUpButton(*this, browseButton, "sampleBrowse", "BROWSE",
                "Choose a WAV sample or multisampled instrument for this oscillator.", false, [this] { showBrowseMenu(); });

    static constexpr const char* sourceRoles[] = { "wave", "character", "drift", "p1", "p2", "p3" };
    for (size_t i = 0; i < sourceDials.size(); ++i)
    {
        sourceDials[i].setComponentID(juce::String("tone.sourceDetails.") + sourceRoles[i]);
        sourceDials[i].compactReadout = true;
        sourceDials[i].maximumKnobSize = fullSourceKnob;
        addAndMakeVisible(sourceDials[i]);
    }

    detailChoiceBox.setComponentID("tone.sourceDetails.p2Choice");
    addChildComponent(detailChoiceBox);

    static constexpr const char* basicRoles[] = { "coarse", "fine", "phase", "level", "pan", "warpAmount" };
    for (size_t i = 0; i < basicDials.size(); ++i)
    {
        const auto id = juce::String("tone.sourceDetails.") + basicRoles[i];
        basicDials[i].setComponentID(id);
        basicDials[i].knob.setComponentID(id + ".value");
        basicDials[i].compactReadout = true;
        basicDials[i].maximumKnobSize = fullBasicKnob;
        addAndMakeVisible(basicDials[i]);
    }

    warpModeBox.setComponentID("tone.sourceDetails.warpMode");
    int warpItem = 1;
    for (const auto* text : { "Off", "Bend +", "Bend -", "Asym", "PWM", "Fold" })
        warpModeBox.addItem(text, warpItem++);
    addAndMakeVisible(warpModeBox);

    auto& tree = processor.getParameterState();
    const auto follows = [listenFor](const juce::String& id) {
        return wantsToListen(id) && (listenFor == allListened || followedByCell(id, listenFor));
    };
    // A panel created for rack use registers nothing here. Parameters without an ID fail the cast
    // and are skipped, as the tree registers listeners by ID.
    if (listenFor != noneListened)
        for (auto* parameter : processor.getParameters())
            if (const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
                withId != nullptr && follows(withId->paramID))
            {
                // The list mirrors the registrations; the destructor and stopListening rely on it
                // to remove exactly what was added.
                listenedIds.add(withId->paramID);
                tree.addParameterListener(withId->paramID, this);
            }

    // Comes after the registration, so a parameter change that arrives during this first pass
    // triggers another update.
    refresh();
}

Tembra3SourceArchitecturePanel::~Tembra3SourceArchitecturePanel()
{
    removeMouseListener(this);
    cancelPendingUpdate();
    // The tree holds plain listener pointers and would otherwise go on calling a destroyed panel.
    auto& tree = processor.getParameterState();
    for (const auto& id : listenedIds)
        tree.removeParameterListener(id, this);
}

juce::String Tembra3SourceArchitecturePanel::prefix() const
{
    return "osc" + juce::String(focusedOscillator + 1);
}

Tembra3SourceArchitecturePanel* Tembra3SourceArchitecturePanel::rackCell(int oscillator) const
{
    // The range test precedes the array access, so an index such as -1 or 4 gives null instead of
    // reading outside rackSources.
    return rackMode && oscillator >= 0 && oscillator < 4 ? rackSources[(size_t) oscillator].get() : nullptr;
}

// ---- Menus and buttons ------------------------------------------------------

void Tembra3SourceArchitecturePanel::oscillatorChosen()
{
    // Acts by form: a compact cell restores its fixed entry, a rack moves its selection, and the
    // full panel switches oscillator and then tells the host.
    const int id = oscillatorBox.getSelectedId();
    if (compactSource)
    {
        oscillatorBox.setSelectedId(focusedOscillator + 1, juce::dontSendNotification);
        return;
    }
    if (id < 1 || id > 4)
        return;
    if (rackMode)
    {
        selectRackSource(id - 1, true);
        return;
    }
    if (id - 1 == focusedOscillator)
        return;
    focusedOscillator = id - 1;
    getProperties().set("focusedOscillator", focusedOscillator);
    // Runs before the callback, so the host finds the panel already showing the new oscillator.
    refresh();
    if (onOscillatorFocused)
        onOscillatorFocused(focusedOscillator);
}

void Tembra3SourceArchitecturePanel::engineChosen()
{
    const int chosen = engineBox.getSelectedId();
    if (chosen <= 0)
        return;
    // The wavetable slot can hold the ID of an instrument, recognised by its ending regardless of
    // case. Choosing Wavetable then asks the host for its browser instead of switching the engine.
    const bool instrumentReference
        = chosen == wavetableItem && processor.getOscillatorWavetableId(focusedOscillator).endsWithIgnoreCase(".tembra3inst");
    if (chosen == instrumentsItem || instrumentReference)
    {
        // Not an engine: the menu snaps back and the host opens its browser.
        engineBox.setSelectedId(usesInstrument ? instrumentsItem : processor.getOscillatorEngineChoice(focusedOscillator),
                                juce::dontSendNotification);
        // The second argument is true for the instruments item and false for Wavetable chosen over
        // an instrument reference.
        if (onBrowseSource)
            onBrowseSource(focusedOscillator, chosen == instrumentsItem);
        return;
    }
    if (chosen == processor.getOscillatorEngineChoice(focusedOscillator))
        return;
    {
        ScopedSoundTransaction step(processor.getParameterState(), "Select source architecture");
        // A negative mode means that the choice is not a Zaded type and takes the general engine
        // switch; zero and above is handed on as the mode itself.
        if (const int mode = Tembra3AudioProcessor::zadedModeForEngineChoice(chosen); mode < 0)
            processor.selectOscillatorEngineChoice(focusedOscillator, chosen);
        else
            processor.selectZadedSourceMode(focusedOscillator, static_cast<tembra::ZadedSourceMode>(mode));
    }
    // The menu shows what the processor made of the choice, not the click.
    engineBox.getProperties().remove("tembraObservedChoice");
    refresh();
}

void Tembra3SourceArchitecturePanel::zadedModeChosen()
{
    const int chosen = zadedModeBox.getSelectedId();
    if (chosen <= 0)
        return;
    // Undoes the offset of the menu, so item 5 becomes mode 4. Item 0, no selection, has already
    // returned.
    const auto mode = static_cast<tembra::ZadedSourceMode>(chosen - 1);
    // A type change is one undo step of its own, like an engine change, and
    // none when the type stays.
    if (processor.getZadedSourceMode(focusedOscillator) != mode)
    {
        ScopedSoundTransaction step(processor.getParameterState(), "Select source architecture");
        processor.selectZadedSourceMode(focusedOscillator, mode);
    }
    // Both menus forget their remembered choice, because some engine choices stand for a Zaded
    // type and a change of type can alter the engine entry too.
    zadedModeBox.getProperties().remove("tembraObservedChoice");
    engineBox.getProperties().remove("tembraObservedChoice");
    refresh();

    // Tests the menu item and not a change of mode, so it also applies when the type stayed. It
    // has to follow the mode switch, which may have loaded a bank.
    if (chosen == zadedSampleItem && onBrowseSource)
    {
        // The processor tried the library's instruments; without one the user picks.
        const auto bank = processor.getOscillatorWavetableBank(focusedOscillator);
        if (bank == nullptr || bank->sample() == nullptr)
            onBrowseSource(focusedOscillator, true);
    }
}

void Tembra3SourceArchitecturePanel::openInspector(juce::Button& anchor, bool levels)
{
    const auto kind = levels ? tembra::ui::levelsInspectorFor(processor, focusedOscillator)
                             : tembra::ui::designInspectorFor(processor, focusedOscillator);
    // A null result opens nothing; otherwise ownership of the content passes to the pop-over.
    if (auto content = tembra::ui::makeSourceInspector(kind, processor, focusedOscillator))
        tembra::ui::inspector::open(anchor, std::move(content));
}

void Tembra3SourceArchitecturePanel::showBrowseMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Samples / WAV");
    menu.addItem(2, "Multisampled Instruments");
    // Copied so that the answer goes to the oscillator the menu was opened for, even if the focus
    // moves while the menu is open.
    const int oscillator = focusedOscillator;
    // The menu answers after this method has returned, and the panel may be gone by then; the
    // SafePointer is null in that case.
    juce::Component::SafePointer<Tembra3SourceArchitecturePanel> weak(this);
    menu.setLookAndFeel(&browseButton.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&browseButton), [weak, oscillator](int result) {
        if (result == 0 || weak == nullptr)
            return;
        if (weak->onBrowseSource)
            weak->onBrowseSource(oscillator, result == 2);
    });
}

void Tembra3SourceArchitecturePanel::askToFocus()
{
    // Leaves selected untouched: in a rack the callback runs selectRackSource, which sets the flag
    // on the cells.
    if (onOscillatorFocused)
        onOscillatorFocused(focusedOscillator);
}

// ---- Forms --------------------------------------------------------------------

void Tembra3SourceArchitecturePanel::stopListening(int index)
{
    // The tree is told first, because the ID is read from the entry that the next line removes.
    // Removal shifts later entries down, so callers walk the list from its end.
    processor.getParameterState().removeParameterListener(listenedIds[index], this);
    listenedIds.remove(index);
}

void Tembra3SourceArchitecturePanel::configureCompactSource(int oscillator)
{
    compactSource = true;
    focusedOscillator = juce::jlimit(0, 3, oscillator);
    setComponentID("tone.sourceDetails.osc" + juce::String(focusedOscillator + 1));
    getProperties().set("compactSource", true);
    getProperties().set("fixedOscillator", focusedOscillator);

    oscillatorBox.setSelectedId(focusedOscillator + 1, juce::dontSendNotification);
    oscillatorBox.setVisible(false);
    selectButton.setButtonText("OSC " + letterOf(focusedOscillator));
    selectButton.getProperties().set("accentRole", focusedOscillator);
    selectButton.setVisible(true);

    // Both arrays hold six dials of one type, so one loop lowers the limits from 108 and 66 to 60.
    for (auto* dials : { &sourceDials, &basicDials })
        for (auto& dial : *dials)
            dial.maximumKnobSize = compactKnob;
    statusLabel.setFont(tembra::ui::style::font(9.5f, false));
    doraziButton.setButtonText("DORAZI");

    removeMouseListener(this);
    // With true the cell also receives the mouse events of its nested children, so pressing a dial
    // selects the cell as a click on its background does.
    addMouseListener(this, true);

    // Runs backwards because stopListening shortens the list. A cell built by enableRackMode has a
    // filtered list already and loses nothing here; a panel that listened to all four oscillators
    // is trimmed.
    for (int i = listenedIds.size(); --i >= 0;)
        if (!followedByCell(listenedIds[i], focusedOscillator))
            stopListening(i);
    refresh();
}

void Tembra3SourceArchitecturePanel::enableRackMode()
{
    if (rackMode)
        return;
    // Set before the cells are selected below, because selectRackSource updates them only in rack
    // mode.
    rackMode = true;
    getProperties().set("rackMode", true);

    cancelPendingUpdate();
    while (!listenedIds.isEmpty())
        stopListening(listenedIds.size() - 1);
    // Hides the panel's own controls but keeps them alive. This has to run before the cells are
    // added, as they are children too and would be hidden as well.
    for (auto* child : getChildren())
        child->setVisible(false);

    for (int k = 0; k < 4; ++k)
    {
        std::unique_ptr<Tembra3SourceArchitecturePanel> cell(new Tembra3SourceArchitecturePanel(processor, k));
        cell->configureCompactSource(k);
        cell->onOscillatorFocused = [this](int index) { selectRackSource(index, true); };
        // Looks up the rack's callback at click time, so the host can assign onOpenDorazi after
        // createRack has returned. Capturing this works because the rack owns its cells.
        cell->onOpenDorazi = [this] {
            if (onOpenDorazi)
                onOpenDorazi();
        };
        cell->onBrowseSource = [this](int index, bool instruments) {
            if (onBrowseSource)
                onBrowseSource(index, instruments);
        };
        addAndMakeVisible(*cell);
        rackSources[(size_t) k] = std::move(cell);
    }
    selectRackSource(focusedOscillator, false);
    // Called directly because the rack's bounds may be unchanged, and then JUCE would not call it
    // to place the new cells.
    resized();
    refresh();
}

void Tembra3SourceArchitecturePanel::selectRackSource(int oscillator, bool notify)
{
    // Kept to detect a real change after clamping: with 3 focused, a request for 7 becomes 3 and
    // reports nothing.
    const int previous = focusedOscillator;
    focusedOscillator = juce::jlimit(0, 3, oscillator);
    oscillatorBox.setSelectedId(focusedOscillator + 1, juce::dontSendNotification);
    getProperties().set("focusedOscillator", focusedOscillator);
    if (rackMode)
        for (int j = 0; j < 4; ++j)
            if (auto* cell = rackSources[(size_t) j].get())
            {
                cell->selected = j == focusedOscillator;
                cell->getProperties().set("selectedSource", cell->selected);
                cell->selectButton.setToggleState(cell->selected, juce::dontSendNotification);
                cell->repaint();
            }
    syncRackProperties();
    if (notify && focusedOscillator != previous && onOscillatorFocused)
        onOscillatorFocused(focusedOscillator);
}

void Tembra3SourceArchitecturePanel::focusOscillator(int oscillator)
{
    if (rackMode)
    {
        // False keeps the host's own request from being reported back to the host.
        selectRackSource(oscillator, false);
        refresh();
        return;
    }
    if (compactSource)
    {
        refresh();
        return;
    }
    focusedOscillator = juce::jlimit(0, 3, oscillator);
    oscillatorBox.setSelectedId(focusedOscillator + 1, juce::dontSendNotification);
    getProperties().set("focusedOscillator", focusedOscillator);
    refresh();
    if (tembra::ui::showing(*this))
        engineBox.grabKeyboardFocus();
}

void Tembra3SourceArchitecturePanel::syncRackProperties()
{
    if (!rackMode)
        return;
    if (const auto* cell = rackSources[(size_t) focusedOscillator].get())
    {
        getProperties().set("sourceEnabled", cell->getProperties()["sourceEnabled"]);
        getProperties().set("doraziReplacement", cell->getProperties()["doraziReplacement"]);
    }
}

// ---- Parameter listening and visual tick ---------------------------------------

void Tembra3SourceArchitecturePanel::parameterChanged(const juce::String& parameterId, float)
{
    // Does no other work because the call may come from the audio thread. Changes that pile up
    // before the message loop runs are merged into one update.
    if (!ignoredForRefresh(parameterId))
        triggerAsyncUpdate();
}

void Tembra3SourceArchitecturePanel::handleAsyncUpdate()
{
    // A hidden panel lets the update go; visibilityChanged refreshes it when it appears.
    if (tembra::ui::showing(*this))
        refresh();
}

void Tembra3SourceArchitecturePanel::visibilityChanged()
{
    if (tembra::ui::showing(*this))
        refresh();
}

// ---- Mouse and focus -------------------------------------------------------------

void Tembra3SourceArchitecturePanel::mouseDown(const juce::MouseEvent&)
{
    if (compactSource && !selected)
        askToFocus();
}

void Tembra3SourceArchitecturePanel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // Not passed on: the enclosing page never scrolls from a cell.
    if (compactSource && !selected)
        askToFocus();
}

void Tembra3SourceArchitecturePanel::focusOfChildComponentChanged(FocusChangeType cause)
{
    // hasKeyboardFocus(true) counts child controls, so tabbing into a dial selects its cell. Focus
    // given by code arrives with a different cause and leaves the selection alone.
    if (compactSource && !selected && tembra::ui::showing(*this) && hasKeyboardFocus(true)
        && (cause == focusChangedByMouseClick || cause == focusChangedByTabKey))
        askToFocus();
}
