// The browser's construction, library refresh, audition controls, instrument
// activity, visibility reaction and teardown.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/records/VisualTelemetry.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"

#include <cmath>

using tembra::ui::style::ButtonRole;
using tembra::ui::style::setButtonRole;

namespace
{
constexpr int tableRowHeight = 46;
constexpr int sampleRowHeight = 24;
constexpr int scrollBarThickness = 17;
// Time constant of the key glow: a released key falls to about 37 % of its level in 145 ms, so
// from 1.0 it needs roughly 490 ms to reach glowFloor.
constexpr double glowDecayMs = 145.0;
// An exponential fade does not reach zero by itself; a level at or below this is set to 0 on the
// next update, which lets the map stop repainting.
constexpr float glowFloor = 0.035f;

// Gives a child its component ID and tooltip. A null ID or an empty tooltip leaves the child's own
// value alone, and a child that is not a SettableTooltipClient silently gets no tooltip.
void setUp(juce::Component& child, const char* componentId, const juce::String& tooltip = {})
{
    if (componentId != nullptr)
        child.setComponentID(componentId);
    if (tooltip.isNotEmpty())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&child))
            client->setTooltip(tooltip);
}

// Shared setup of the two region sliders. Values are percentages of the source's length in steps
// of 0.01, not seconds or samples.
void setUpSlider(juce::Slider& slider, const char* componentId, double value)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setRange(0.0, 100.0, 0.01);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 78, 28);
    slider.setTextValueSuffix(" %");
    slider.setNumDecimalPlacesToDisplay(2);
    slider.setValue(value, juce::dontSendNotification);
    setUp(slider, componentId,
          "Select the source time range. CREATE REGION saves a separate WAV; ASSIGN uses the selected table.");
}
} // namespace

// Children get their initial values before any callback is wired, so setup cannot trigger
// filtering or a target change. The library refresh comes last because it refills combos and
// selects a row, which needs the configured lists.
Tembra3WavetableBrowser::Tembra3WavetableBrowser(Tembra3AudioProcessor& p) : processor(p)
{
    configureChildren();
    wireCallbacks();
    refreshAuditionControls();
    lookAndFeelChanged();
    refreshLibrary();
}

void Tembra3WavetableBrowser::configureChildren()
{
    setComponentID("page.wavetable");
    // Children added with false belong to the INSTRUMENTS view. They are parented now but stay
    // hidden, which matches instrumentView starting as false.
    const auto add = [this](juce::Component& child, bool visible) {
        if (visible)
            addAndMakeVisible(child);
        else
            addChildComponent(child);
    };

    // Item IDs start at 1 because a ComboBox uses ID 0 for "nothing selected". ID 1 is OSC A, in
    // step with targetIndex starting at 0.
    targetCombo.addItemList({ "OSC A", "OSC B", "OSC C", "OSC D" }, 1);
    targetCombo.setSelectedId(1, juce::dontSendNotification);
    setUp(targetCombo, "wavetable.target", "Choose which oscillator receives the selected wavetable.");
    add(targetCombo, true);

    sourceCombo.addItemList({ "All", "Factory", "User", "Preset Packs" }, 1);
    sourceCombo.setSelectedId(1, juce::dontSendNotification);
    setUp(sourceCombo, "wavetable.source");
    add(sourceCombo, true);

    // ID 1 is reserved for "All Banks"; refreshLibrary numbers the real banks from 2 and tells the
    // two cases apart by ID.
    bankCombo.addItem("All Banks", 1);
    bankCombo.setSelectedId(1, juce::dontSendNotification);
    setUp(bankCombo, "wavetable.bank");
    add(bankCombo, true);

    setUp(groupFilterCombo, "instrument.group.filter", "Filter the instrument list by group.");
    add(groupFilterCombo, false);
    setUp(importGroupCombo, "instrument.group.import", "Group for the next SFZ import. This does not filter the list.");
    add(importGroupCombo, false);

    importToLabel.setText("IMPORT TO", juce::dontSendNotification);
    importToLabel.setFont(tembra::ui::style::font(10.0f, true));
    add(importToLabel, false);
    setUp(groupCreateButton, "instrument.group.create");
    add(groupCreateButton, false);
    setUp(groupMoveButton, "instrument.group.move");
    add(groupMoveButton, false);

    searchField.setJustification(juce::Justification::centredLeft);
    searchField.setIndents(searchField.getLeftIndent(), 0);
    setUp(searchField, "wavetable.search");
    add(searchField, true);

    setButtonRole(importButton, ButtonRole::quiet);
    add(importButton, true);
    setButtonRole(rescanButton, ButtonRole::quiet);
    add(rescanButton, true);
    setUp(resetButton, "wavetable.clear",
          "Clear the search and show all sources. The loaded oscillators are unchanged.");
    setButtonRole(resetButton, ButtonRole::quiet);
    add(resetButton, true);
    setUp(assignButton, "wavetable.load");
    setButtonRole(assignButton, ButtonRole::primary);
    add(assignButton, true);
    setUp(deleteButton, "wavetable.delete",
          "Delete the selected User WAV from the library. A confirmation explains which oscillators will change.");
    setButtonRole(deleteButton, ButtonRole::destructive);
    add(deleteButton, true);
    setUp(regionButton, "wavetable.region.create",
          "Save the selected time range as a new library WAV. The original and currently loaded sound stay unchanged.");
    setButtonRole(regionButton, ButtonRole::quiet);
    add(regionButton, true);

    setUp(recordButton, "instrument.create", "Record a new instrument from an audio input and save it as SFZ.");
    add(recordButton, false);
    setUp(rawSampleButton, "instrument.audition.raw", "Hear the sample at its recorded pitch, with no patch processing.");
    add(rawSampleButton, false);
    // The button flips its own state before onClick runs, so the handler reads the new state.
    autoPlayButton.setClickingTogglesState(true);
    setUp(autoPlayButton, "instrument.audition.auto", "Preview samples after you select an instrument or a sample row.");
    add(autoPlayButton, false);
    setUp(playPatchButton, "instrument.audition.patch");
    add(playPatchButton, false);

    setUp(autoAuditionButton, "wavetable.audition.auto");
    add(autoAuditionButton, true);
    setUp(replayButton, "wavetable.audition.replay",
          "Replay the selected wavetable: dry C3 note scanning its frames. The loaded preset stays unchanged.");
    add(replayButton, true);

    // 0 and 100 % select the whole source until the user narrows the range.
    setUpSlider(startSlider, "wavetable.region.start", 0.0);
    add(startSlider, true);
    setUpSlider(endSlider, "wavetable.region.end", 100.0);
    add(endSlider, true);
    startLabel.setText("START", juce::dontSendNotification);
    add(startLabel, true);
    endLabel.setText("END", juce::dontSendNotification);
    add(endLabel, true);
    grainLabel.setText("GRAIN ALIGN", juce::dontSendNotification);
    grainLabel.setFont(tembra::ui::style::font(10.0f, false));
    add(grainLabel, true);
    grainCombo.addItemList({ "Use Sample", "Off", "On" }, 1);
    setUp(grainCombo, "wavetable.grainPhaseLock");
    add(grainCombo, true);

    statusLabel.setText("User WAV import: automatic frame detection, resampling to 2048 samples, mip-map generation.",
                        juce::dontSendNotification);
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    setUp(statusLabel, "wavetable.status");
    add(statusLabel, true);
    resultCountLabel.setJustificationType(juce::Justification::centredLeft);
    resultCountLabel.setInterceptsMouseClicks(false, false);
    setUp(resultCountLabel, "wavetable.resultCount");
    add(resultCountLabel, true);
    recipientLabel.setName("Current table recipient");
    recipientLabel.setFont(tembra::ui::style::font(10.0f, false));
    recipientLabel.setJustificationType(juce::Justification::centredLeft);
    recipientLabel.setBorderSize({ 0, 0, 0, 0 });
    recipientLabel.setInterceptsMouseClicks(false, false);
    recipientLabel.getProperties().set("tembraLiteralText", true);
    setUp(recipientLabel, "wavetable.recipientContext");
    add(recipientLabel, true);

    add(artwork, true);

    wavetableList.setName("Wavetable Browser");
    wavetableList.setModel(this);
    wavetableList.setRowHeight(tableRowHeight);
    wavetableList.setMultipleSelectionEnabled(false);
    wavetableList.setOutlineThickness(0);
    setUp(wavetableList, "wavetable.list");
    add(wavetableList, true);

    sampleList.setName("Instrument samples");
    // The browser is already the model of the main list and can implement ListBoxModel only once,
    // so the sample list gets its own small model object.
    sampleList.setModel(&sampleRows);
    sampleList.setRowHeight(sampleRowHeight);
    setUp(sampleList, "instrument.samples",
          "Select a sample to locate its root key. Use RAW SAMPLE for the library preview or PLAY PATCH for the instrument.");
    add(sampleList, false);

    for (auto* list : { &wavetableList, &sampleList })
    {
        // The scroll bars keep a plain pointer to scrollBarLook, so the destructor has to detach
        // it again.
        list->getVerticalScrollBar().setLookAndFeel(&scrollBarLook);
        list->getViewport()->setScrollBarThickness(scrollBarThickness);
        // One scroll step equals one row, 46 or 24 pixels. This reads the row height, so it must
        // follow the setRowHeight calls.
        list->getViewport()->setSingleStepSizes(list->getRowHeight(), list->getRowHeight());
    }
    setWantsKeyboardFocus(true);
}

void Tembra3WavetableBrowser::wireCallbacks()
{
    // Picking the oscillator that is already the target does nothing. Otherwise targetIndex is
    // updated first, so that the selection code and the outside listener both run with the new
    // target in place.
    targetCombo.onChange = [this] {
        const int index = targetOscillator();
        if (index == targetIndex)
            return;
        targetIndex = index;
        if (instrumentView)
            processor.stopWavetableAudition();
        selectCurrentTarget();
        if (onTargetOscillatorChanged)
            onTargetOscillatorChanged(index);
    };
    sourceCombo.onChange = [this] { rebuildVisibleRows(); };
    bankCombo.onChange = [this] { rebuildVisibleRows(); };
    groupFilterCombo.onChange = [this] {
        // A real group (ID 2 and up) also becomes the group for the next import. "All groups" has
        // ID 1 and is no place to import into, so it leaves the import choice as it was. The
        // import combo does not change the filter in return.
        if (groupFilterCombo.getSelectedId() >= 2)
            importGroupCombo.setText(groupFilterCombo.getText(), juce::dontSendNotification);
        rebuildVisibleRows();
    };
    searchField.onTextChange = [this] { rebuildVisibleRows(); };
    // Each filter is reset without notification and the rows are rebuilt once at the end, instead
    // of once per control.
    resetButton.onClick = [this] {
        searchField.setText({}, false);
        sourceCombo.setSelectedId(1, juce::dontSendNotification);
        bankCombo.setSelectedId(1, juce::dontSendNotification);
        groupFilterCombo.setSelectedId(1, juce::dontSendNotification);
        rebuildVisibleRows();
    };
    importButton.onClick = [this] { beginImport(); };
    rescanButton.onClick = [this] { refreshLibrary(); };
    assignButton.onClick = [this] { loadSelectedToTarget(); };
    deleteButton.onClick = [this] { deleteSelected(); };
    regionButton.onClick = [this] { createSelectedRegion(); };
    for (auto* slider : { &startSlider, &endSlider })
        slider->onValueChange = [this] {
            updateRegionControls();
            repaint();
        };
    groupCreateButton.onClick = [this] {
        // The name arrives later, when the browser may already have been deleted; the SafePointer
        // is then null and the answer is dropped.
        const auto done = [safe = juce::Component::SafePointer<Tembra3WavetableBrowser>(this)](juce::String name) {
            if (safe != nullptr)
                safe->addGroupNamed(name);
        };
        if (dialogs.askGroup)
            dialogs.askGroup(done);
        else
            tembra::ui::askForInstrumentGroup(*this, done);
    };
    groupMoveButton.onClick = [this] { moveToInstrumentGroup(); };
    recordButton.onClick = [this] { showRecorder(true); };
    autoAuditionButton.onClick = [this] {
        processor.setWavetableAuditionEnabled(autoAuditionButton.getToggleState());
        refreshAuditionControls();
    };
    // A hidden browser stays silent even if the button is triggered by code.
    replayButton.onClick = [this] {
        if (showing())
            processor.auditionWavetable(previewBank, true);
    };
    rawSampleButton.onClick = [this] { auditionRegion(sampleList.getSelectedRow()); };
    autoPlayButton.onClick = [this] {
        const bool on = autoPlayButton.getToggleState();
        processor.setInstrumentAutoPlayEnabled(on);
        if (!on)
        {
            // Switching auto play off also withdraws a preview that is queued or waiting for its
            // instrument to load; otherwise it could still sound afterwards. A preview that is
            // already playing is not stopped here.
            cancelPendingUpdate();
            auditionWhenReady = false;
        }
    };
    playPatchButton.onClick = [this] { auditionInstrument(sampleList.getSelectedRow()); };
}

// The held note and the queued update go first, then the loader is told to stop and waited for,
// and only then are the chooser and the pool destroyed.
Tembra3WavetableBrowser::~Tembra3WavetableBrowser()
{
    releaseMapNote();
    cancelPendingUpdate();
    if (previewCancel != nullptr)
        previewCancel->store(true);
    previewCancel.reset();
    // A running job ends early on its flag; wait for it without a limit before the members go.
    if (previewPool != nullptr)
        previewPool->removeAllJobs(true, -1);
    processor.stopWavetableAudition();
    importChooser.reset();
    previewPool.reset();
    // scrollBarLook is declared after the lists, so it is destroyed before them. Without this the
    // scroll bars would outlive the look-and-feel they point to.
    for (auto* list : { &wavetableList, &sampleList })
        list->getVerticalScrollBar().setLookAndFeel(nullptr);
}

bool Tembra3WavetableBrowser::showing() const
{
    return tembra::ui::isShowingOrUnderHeadlessRoot(*this, headlessRoot);
}

double Tembra3WavetableBrowser::nowMs() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

// Polls every 2 ms until no job is queued or running. Returns true at once without a pool and
// false on timeout. It blocks the calling thread, so on the message thread no messages are
// delivered during the wait.
bool Tembra3WavetableBrowser::waitForPreviewJobs(int timeoutMs)
{
    if (previewPool == nullptr)
        return true;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (previewPool->getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(2);
    }
    return true;
}

// Stops everything that depends on the current entries, rereads the library, then rebuilds the
// filters, the rows and finally the selection, each of which builds on the step before. Filter
// choices survive where they still exist.
void Tembra3WavetableBrowser::refreshLibrary()
{
    cancelPendingUpdate();
    endMapGesture();
    cancelInstrumentPreview();
    processor.stopWavetableAudition();
    clearSourcePreview();

    auto& library = processor.getWavetableLibrary();
    library.refresh();

    // Read before the combo is cleared, and kept by name because a bank's ID can shift when banks
    // come or go.
    const auto rememberedBank = bankCombo.getSelectedId() >= 2 ? bankCombo.getText() : juce::String();
    juce::StringArray banks;
    // An entry may name several banks separated by commas: "Bass, Pads" adds "Bass" and "Pads".
    // Empty pieces are skipped, and duplicates are found by exact case, so "bass" and "Bass" are
    // two banks.
    for (const auto& entry : library.getEntries())
    {
        juce::StringArray tokens;
        tokens.addTokens(entry.bank, ",", {});
        for (auto token : tokens)
        {
            token = token.trim();
            if (token.isNotEmpty() && !banks.contains(token))
                banks.add(token);
        }
    }
    // Natural order puts "Bank 2" before "Bank 10".
    banks.sortNatural();
    bankCombo.clear(juce::dontSendNotification);
    bankCombo.addItem("All Banks", 1);
    for (int i = 0; i < banks.size(); ++i)
        bankCombo.addItem(banks[i], i + 2);
    // With banks Bass, Keys and Pads, a remembered "Keys" has index 1 and so gets ID 3. A bank
    // that has vanished falls back to "All Banks".
    const int kept = rememberedBank.isEmpty() ? -1 : banks.indexOf(rememberedBank);
    bankCombo.setSelectedId(kept >= 0 ? kept + 2 : 1, juce::dontSendNotification);

    refreshInstrumentGroups(groupFilterCombo.getText(), importGroupCombo.getText());
    rebuildVisibleRows();
    selectCurrentTarget();
}

// Copies the processor's audition settings into the buttons, so the processor stays the one owner
// of that state. Toggles are set without notification to keep their click handlers from running.
void Tembra3WavetableBrowser::refreshAuditionControls()
{
    refreshRecipientContext();
    const bool on = processor.isWavetableAuditionEnabled();
    autoAuditionButton.setToggleState(on, juce::dontSendNotification);
    autoAuditionButton.setTooltip(on ? "Auto audition ON. Click the speaker to mute. Dry C3 wavetable scan; no oscillator "
                                       "or preset changes."
                                     : "Auto audition OFF. Click the crossed-out speaker to enable previews.");
    // Replay needs both auditioning switched on and a loaded preview.
    replayButton.setEnabled(on && previewBank != nullptr);
    rawSampleButton.setEnabled(previewInstrument() != nullptr && !previewInstrument()->regions.empty());
    autoPlayButton.setToggleState(processor.isInstrumentAutoPlayEnabled(), juce::dontSendNotification);
}

// Abandons the current load without blocking: queued jobs are removed, while a running one is only
// signalled through its flag and may finish later. Dropping the flag makes isPreviewLoading()
// false at once, and any play or assign request tied to the load is forgotten.
void Tembra3WavetableBrowser::cancelInstrumentPreview()
{
    if (previewCancel != nullptr)
        previewCancel->store(true);
    previewCancel.reset();
    if (previewPool != nullptr)
        previewPool->removeAllJobs(false, 0);
    previewInstrumentId.clear();
    auditionWhenReady = false;
    assignWhenReadyTarget = -1;
}

void Tembra3WavetableBrowser::endMapGesture()
{
    gestureActive = false;
    releaseMapNote();
}

// On hiding, ends the held note, the audition and all waiting requests. The load itself is not
// cancelled; only the requests to play or assign its result are cleared.
void Tembra3WavetableBrowser::visibilityChanged()
{
    if (!showing())
    {
        endMapGesture();
        cancelPendingUpdate();
        auditionWhenReady = false;
        assignWhenReadyTarget = -1;
        processor.stopWavetableAudition();
        // Clears the lit keys so that the map does not show stale notes when the page comes back.
        flashNote = -1;
        currentVel.fill(0);
        glow.fill(0.0f);
    }
    // JUCE calls visibilityChanged only on the component whose own flag changed, so the recorder
    // has to be told when its parent is shown or hidden.
    if (recorder != nullptr && recorder->isVisible())
        recorder->visibilityChanged();
    refreshAuditionControls();
}

// Merges held keys and the preview flash into one velocity per note, fades the glow of released
// keys and repaints the map if something changed. The time passed in must come from the same clock
// as flashUntilMs.
void Tembra3WavetableBrowser::refreshInstrumentActivity(const tembra::VisualTelemetry* telemetry, double now, int visualLevel)
{
    const bool animated = visualLevel > 0;
    // Done before the early return, so the artwork follows the visual level in the table view too.
    artwork.active = animated;
    artwork.applyAnimationRule();

    if (!instrumentView || previewBank == nullptr)
        return;
    const double elapsed = now - lastActivityMs;
    // Level 1 updates at most about 16 times a second, the other levels about 34. Skipped calls
    // leave lastActivityMs alone, so their time still counts: with calls 16 ms apart at level 2,
    // every second one passes with 32 ms elapsed.
    if (elapsed < (visualLevel == 1 ? 61.0 : 29.0))
        return;
    lastActivityMs = now;
    activityAnimated = animated;

    std::array<std::uint8_t, 128> fresh {};
    // If the selected instrument cannot be played through the patch, the held keys are not its
    // own, so none are lit.
    if (canPlaySelectedThroughPatch())
    {
        // Telemetry carries real velocities. Without it, and only when animation is off, the
        // keyboard state is polled on all 16 channels; that tells just on or off, so held keys get
        // a fixed 90.
        if (telemetry != nullptr)
            fresh = telemetry->heldKeyVelocity;
        else if (!animated)
            for (int note = 0; note < 128; ++note)
                if (processor.getKeyboardState().isNoteOnForChannels(0xffff, note))
                    fresh[static_cast<std::size_t>(note)] = 90;
    }
    // Checked before the flash is added: any key really held hides the flash of a preview.
    const bool silent = std::all_of(fresh.begin(), fresh.end(), [](std::uint8_t v) { return v == 0; });
    if (flashNote >= 0 && now < flashUntilMs && silent)
        fresh[static_cast<std::size_t>(flashNote)] = static_cast<std::uint8_t>(flashVelocity);

    // Depends on elapsed time, not on the number of updates: 30 ms gives about 0.81, so a glow
    // goes 1.0, 0.81, 0.66. With animation off the factor is 0 and a released key goes dark at
    // once.
    const float decay = animated ? static_cast<float>(std::exp(-std::max(elapsed, 0.0) / glowDecayMs)) : 0.0f;
    bool changed = false;
    for (std::size_t note = 0; note < 128; ++note)
    {
        const float old = glow[note];
        const float level = fresh[note] != 0 ? 1.0f : (old > glowFloor ? old * decay : 0.0f);
        // The last condition keeps the map repainting while a key is held at a constant 1.0 in
        // animated mode. Without animation, only a real change causes a repaint.
        if (level != old || fresh[note] != currentVel[note] || (level > 0.0f && animated))
            changed = true;
        glow[note] = level;
        currentVel[note] = fresh[note];
        // Not cleared on release, so the last velocity stays known while the key fades.
        if (fresh[note] != 0)
            lastVel[note] = fresh[note];
    }
    if (changed)
        repaintMap();
}

// Repaints only the map's rectangle, since activity updates come many times a second and leave the
// rest of the page unchanged.
void Tembra3WavetableBrowser::repaintMap()
{
    repaint(mapArea);
}
