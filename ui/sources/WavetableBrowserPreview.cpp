// The browser's preview of the selection: the table bank and source overview
// of TABLE LIBRARY, the instrument bank loaded on the preview pool with a
// cancel flag and handed back on the message thread, the automatic and
// manual auditions, the sample list and the speaker buttons.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"
#include "ui/presets/Tembra3PresetBrowserList.h"

#include <cstdlib>

using Library = Tembra3WavetableLibrary;

namespace
{
// Both audition paths aim at this key and at velocity 90, and chooseZone measures every zone
// against the same pair, so the chosen zone and the played note stay in step.
constexpr int middleC = 60;
constexpr int previewVelocity = 90;
// Upper limit for how long a previewed key stays lit; looped zones have no natural end and get
// this full time.
constexpr double longestFlashSeconds = 1.8;

juce::String noteName(int note)
{
    // The last argument sets the octave of middle C, so note 60 reads C4 and note 61 reads C#4.
    return juce::MidiMessage::getMidiNoteName(note, true, true, 4);
}

// A zone index inside the list, else the zone nearest middle C at velocity 90 (first on ties); -1 without zones.
int chooseZone(const tembra::SamplePlaybackData& data, int zone)
{
    const int count = static_cast<int>(data.regions.size());
    // A valid index is taken as it is, however far that zone lies from middle C. Callers pass -1
    // to ask for the search below.
    if (zone >= 0 && zone < count)
        return zone;
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = data.regions[static_cast<std::size_t>(i)];
        // The key distance is multiplied by 128 and the velocity distance is added, so one key
        // outweighs the whole velocity range. Keys 48-55 at velocities 1-80 give 5 * 128 + 10 =
        // 650, while keys 62-70 at 1-127 give 2 * 128 + 0 = 256 and win. The std::max calls keep
        // the limits in order for jlimit when a zone's high bound is below its low one.
        const long distance = std::labs(middleC - juce::jlimit(r.lowKey, std::max(r.lowKey, r.highKey), middleC)) * 128
                              + std::labs(previewVelocity
                                          - juce::jlimit(r.lowVelocity, std::max(r.lowVelocity, r.highVelocity), previewVelocity));
        // The strict comparison leaves an earlier zone in place when a later one is equally near.
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// A sample file name made only of a long hexadecimal hash says nothing to the user.
bool isHashName(const juce::String& name)
{
    const auto stem = name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name;
    // Sixteen hexadecimal characters are the shortest match: "0123456789abcdef.wav" counts as a
    // hash, "deadbeef.wav" with its stem of 8 does not.
    return stem.length() > 15 && stem.containsOnly("0123456789abcdefABCDEF");
}
} // namespace

// ---- Preview of the selection

const tembra::SamplePlaybackData* Tembra3WavetableBrowser::previewInstrument() const
{
    // The pointer reaches into previewBank, so it must not be kept across a change of that bank.
    // It is null for plain tables and for samples in another mode, which lets callers use it as
    // the test for a loaded instrument.
    const auto* data = previewBank != nullptr ? previewBank->sample() : nullptr;
    return data != nullptr && data->sampleMode == 4 ? data : nullptr;
}

void Tembra3WavetableBrowser::clearSourcePreview()
{
    // Forgetting the id matters as much as clearing the values: updatePreview compares it with the
    // selection and would otherwise skip reading the source again.
    regionSourceId.clear();
    sourceValid = false;
    sourceRate = 0.0;
    sourceLength = 0;
    sourceChannels = sourceBits = sourceFrames = 0;
    peakLow.fill(0.0f);
    peakHigh.fill(0.0f);
}

void Tembra3WavetableBrowser::setStatus(const juce::String& text)
{
    statusLabel.setText(text, juce::dontSendNotification);
}

void Tembra3WavetableBrowser::updatePreview()
{
    // Instruments load in the background and have no source overview here, so this view leaves
    // before the table code. Passing false means a plain refresh never starts a sound.
    if (instrumentView)
    {
        updateInstrumentPreview(false);
        return;
    }
    auto& library = processor.getWavetableLibrary();
    // The source is read only when the selection changes. A refresh of the same entry therefore
    // keeps the region the user has set on the two sliders.
    if (regionSourceId != selectedId)
    {
        clearSourcePreview();
        regionSourceId = selectedId;
        // A new source starts with the full region, 0 to 100 percent, set silently so that the
        // slider callbacks do not run halfway through the update.
        startSlider.setValue(0.0, juce::dontSendNotification);
        endSlider.setValue(100.0, juce::dontSendNotification);
        juce::String ignored;
        // The error text is dropped because sourceValid already records the failure; the status
        // line takes its message from the bank load below.
        const auto preview = library.readSourcePreview(selectedId, ignored);
        sourceValid = preview.valid;
        sourceRate = preview.sampleRate;
        sourceLength = preview.lengthInSamples;
        sourceChannels = preview.numChannels;
        sourceBits = preview.bitsPerSample;
        sourceFrames = preview.frames;
        peakLow = preview.minimum;
        peakHigh = preview.maximum;
    }
    updateRegionControls();
    juce::String message;
    if (selectedId.isNotEmpty())
        previewBank = library.loadBank(selectedId, message, true);
    else
    {
        previewBank.reset();
        message = "No wavetables match the current filters. Use RESET FILTERS to show all sources.";
    }
    showPreviewResult(message);
}

// Each preview path ends here once previewBank is settled. The message is shown only when there is
// no bank; a loaded instrument or table replaces it with its own zone or frame count.
void Tembra3WavetableBrowser::showPreviewResult(const juce::String& message)
{
    refreshArtwork();
    // The row count follows previewInstrument, so the list has to be refreshed after the bank
    // changed and before its visibility is decided.
    sampleList.updateContent();
    sampleList.setVisible(instrumentView && sampleRows.getNumRows() > 0);
    refreshAuditionControls();
    if (const auto* data = previewInstrument())
        setStatus("Instrument ready: " + juce::String(static_cast<int>(data->regions.size())) + " zones.");
    else if (previewBank != nullptr)
        setStatus("Preview ready: " + juce::String(previewBank->frameCount()) + " frames.");
    else
        setStatus(message);
    const auto* entry = selectedId.isEmpty() ? nullptr : processor.getWavetableLibrary().findEntry(selectedId);
    const bool userEntry = entry != nullptr && entry->kind == Library::User;
    // Assigning needs a loaded bank as well as an entry, so it stays disabled while an instrument
    // is still loading. Moving and deleting depend only on the entry being of the User kind.
    assignButton.setEnabled(entry != nullptr && previewBank != nullptr);
    groupMoveButton.setEnabled(userEntry);
    deleteButton.setEnabled(userEntry);
    repaint();
}

// Runs later on the message thread, and several triggers may merge into one call, so it uses the
// selection and view as they are now. The automatic audition setting is checked separately for
// instruments and tables.
void Tembra3WavetableBrowser::handleAsyncUpdate()
{
    if (!showing())
        return;
    if (instrumentView)
    {
        if (processor.isInstrumentAutoPlayEnabled())
            updateInstrumentPreview(true);
    }
    else if (processor.isWavetableAuditionEnabled())
        processor.auditionWavetable(previewBank, false);
}

// A repeated call for the same selection never reloads. With a bank it auditions, during a load it
// only notes the wish in auditionWhenReady, and after a failed load it does nothing, so the error
// stays until another entry is chosen.
void Tembra3WavetableBrowser::updateInstrumentPreview(bool autoPlay)
{
    if (selectedId.isNotEmpty() && selectedId == previewInstrumentId)
    {
        if (!autoPlay)
            return;
        if (previewBank != nullptr)
            auditionRegion(-1);
        else if (previewCancel != nullptr)
            auditionWhenReady = true;
        return;
    }

    endMapGesture();
    cancelInstrumentPreview();
    // The bank goes before the rows are deselected, because that can call back into
    // selectedRowsChanged; with no bank, previewInstrument is null and no audition can start from
    // there.
    previewBank.reset();
    sampleList.deselectAllRows();
    flashNote = -1;
    currentVel.fill(0);
    glow.fill(0.0f);

    auto& library = processor.getWavetableLibrary();
    const auto* entry = selectedId.isEmpty() ? nullptr : library.findEntry(selectedId);
    if (entry == nullptr)
    {
        showPreviewResult("No instruments match. Change the filters, import an SFZ or record an instrument.");
        return;
    }
    previewInstrumentId = selectedId;
    // A cached bank is shown and auditioned at once, without a job or a cancel flag.
    previewBank = library.findCachedBank(selectedId);
    if (previewBank != nullptr)
    {
        showPreviewResult({});
        if (autoPlay)
            auditionRegion(-1);
        return;
    }

    auditionWhenReady = autoPlay;
    // Each load gets its own flag. It stops the job when set, and its address identifies the load
    // when the result comes back.
    previewCancel = std::make_shared<std::atomic<bool>>(false);
    showPreviewResult("Loading instrument samples...");
    // The pool is created on first use and has one low-priority thread, so loads run one after
    // another and a cancelled one has to end quickly to make room for the next.
    if (previewPool == nullptr)
        previewPool = std::make_unique<juce::ThreadPool>(1, 0, juce::Thread::Priority::low);
    auto load = instrumentLoader ? instrumentLoader : InstrumentLoader(&Library::loadInstrumentFile);
    // Everything the job needs is captured by value, since the browser and the library entry may
    // change or vanish meanwhile. The SafePointer is only carried along here and is tested on the
    // message thread.
    previewPool->addJob([safe = juce::Component::SafePointer<Tembra3WavetableBrowser>(this), flag = previewCancel,
                         file = entry->instrumentSource, load = std::move(load)] {
        // A job may have waited behind another one, so it can already be cancelled before reading
        // anything.
        if (flag->load())
            return;
        juce::String error;
        // The loader gets a callback on the same flag, which lets it give up partway through a
        // long read.
        auto bank = load(file, error, [flag] { return flag->load(); });
        if (flag->load())
            return;
        // Component and library state belong to the message thread, so the result is posted there.
        // If the browser has been deleted by then, the bank is simply released.
        juce::MessageManager::callAsync([safe, flag, file, error, bank = std::move(bank)]() mutable {
            if (safe != nullptr)
                safe->acceptLoadedInstrument(flag, file, error, std::move(bank));
        });
    });
}

// Comparing flag pointers rather than file names also tells apart two loads of the same file: only
// the load whose flag is still in previewCancel may deliver.
void Tembra3WavetableBrowser::acceptLoadedInstrument(const std::shared_ptr<std::atomic<bool>>& flag, const juce::File& file,
                                                     const juce::String& error,
                                                     std::shared_ptr<const tembra::WavetableBank> bank)
{
    if (previewCancel != flag)
        return; // a newer selection or a cancel came first
    previewCancel.reset();
    auto& library = processor.getWavetableLibrary();
    const auto* entry = library.findEntry(selectedId);
    // The entry can disappear or point to another file during the load. Clearing
    // previewInstrumentId keeps the same-selection shortcut from ending the retry that
    // updatePreview starts.
    if (entry == nullptr || entry->instrumentSource != file)
    {
        previewInstrumentId.clear();
        updatePreview();
        return;
    }
    // A failed load arrives as a null bank, in which case showPreviewResult displays the error
    // text.
    previewBank = std::move(bank);
    library.cacheBank(selectedId, previewBank);
    showPreviewResult(error);
    // Both pending wishes are copied and cleared before acting, so they apply to this load alone
    // and are dropped if the load failed or the browser is no longer showing.
    const bool play = auditionWhenReady;
    const int assign = assignWhenReadyTarget;
    auditionWhenReady = false;
    assignWhenReadyTarget = -1;
    if (previewBank == nullptr || !showing())
        return;
    // The assignment goes ahead only if the target is still the oscillator it was requested for,
    // and it takes precedence over the automatic audition.
    if (assign == targetOscillator())
        loadSelectedToTarget();
    else if (play && processor.isInstrumentAutoPlayEnabled())
        auditionRegion(-1);
}

// ---- Auditions

void Tembra3WavetableBrowser::flashPreview(int note, int velocity, double seconds)
{
    // The note and velocity are limited to MIDI ranges, with 1 as the lowest velocity. The end
    // time is in milliseconds: 1.8 seconds from 5000 gives 6800.
    flashNote = juce::jlimit(0, 127, note);
    flashVelocity = juce::jlimit(1, 127, velocity);
    flashUntilMs = nowMs() + seconds * 1000.0;
    repaintMap();
}

// Plays the bare sample of one zone, without the key and velocity choice that auditionInstrument
// makes.
void Tembra3WavetableBrowser::auditionRegion(int zone)
{
    const auto* data = previewInstrument();
    if (data == nullptr)
        return;
    if (!processor.canAuditionPresets(true))
    {
        setStatus("Stop transport and release held notes to preview a sample.");
        return;
    }
    const int chosen = chooseZone(*data, zone);
    if (chosen < 0)
        return;
    processor.auditionInstrumentRegion(*data, chosen);
    const auto& r = data->regions[static_cast<std::size_t>(chosen)];
    // A zone without a loop lights up for its own length: 44100 samples at a rate of 44100 give 1
    // second, and anything beyond 1.8 seconds is cut to that.
    const double seconds = r.loopEnd > r.loopStart ? longestFlashSeconds
                                                   : std::min(static_cast<double>(r.end - r.first) / r.rate, longestFlashSeconds);
    // The root key is lit with the middle of the velocity range, so 64 to 127 shows as 95.
    flashPreview(r.root, (r.lowVelocity + r.highVelocity) / 2, seconds);
    setStatus("Raw sample preview");
}

void Tembra3WavetableBrowser::auditionInstrument(int zone)
{
    const auto* data = previewInstrument();
    if (data == nullptr)
        return;
    const int chosen = chooseZone(*data, zone);
    if (chosen < 0)
        return;
    const auto& r = data->regions[static_cast<std::size_t>(chosen)];
    // Without a given zone the note is the one nearest middle C; for a given zone it is the root,
    // moved into the key range if it lies outside. Keys 60-64 with root 48 play 60.
    const int note = juce::jlimit(r.lowKey, std::max(r.lowKey, r.highKey), zone < 0 ? middleC : r.root);
    // Velocity 90 is pulled into the layer, so a zone covering 1-63 is played at 63.
    const int velocity = juce::jlimit(r.lowVelocity, std::max(r.lowVelocity, r.highVelocity), previewVelocity);
    const auto played = "  /  " + noteName(note) + "  /  VEL " + juce::String(velocity);
    // When the selection is what the target oscillator plays, the note goes through the patch. A
    // refusal there does not fall back to the isolated preview but leads to the status message at
    // the end.
    if (canPlaySelectedThroughPatch())
    {
        if (processor.auditionInstrumentPatch(note, velocity))
        {
            setStatus("Playing patch" + played);
            return;
        }
    }
    else if (processor.auditionInstrumentNote(*previewBank, note, velocity))
    {
        flashPreview(note, velocity, longestFlashSeconds);
        setStatus("Playing instrument preview" + played);
        return;
    }
    setStatus("Stop transport and release held notes to audition the instrument.");
}

// ---- Sample list

int Tembra3WavetableBrowser::SampleRows::getNumRows()
{
    const auto* data = browser.previewInstrument();
    return data != nullptr ? static_cast<int>(data->regions.size()) : 0;
}

juce::String Tembra3WavetableBrowser::sampleTitle(int zone) const
{
    const auto* data = previewInstrument();
    if (data == nullptr || zone < 0 || zone >= static_cast<int>(data->regions.size()))
        return {};
    const auto index = static_cast<std::size_t>(zone);
    // There can be fewer names than zones, and a name can be empty; either way the title becomes
    // the row number counted from 1.
    auto title = index < data->regionNames.size() ? juce::String::fromUTF8(data->regionNames[index].c_str()) : juce::String();
    if (title.isEmpty())
        title = juce::String(zone + 1);
    if (!isHashName(title))
        return title;
    const auto* entry = processor.getWavetableLibrary().findEntry(selectedId);
    // A hash is replaced by the entry name and root key, such as "Piano / C4".
    return (entry != nullptr ? entry->name : juce::String("Sample")) + " / " + noteName(data->regions[index].root);
}

void Tembra3WavetableBrowser::SampleRows::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box can ask for rows beyond the last one, so the index is checked before the zone is
    // read.
    const auto* data = browser.previewInstrument();
    if (data == nullptr || row < 0 || row >= static_cast<int>(data->regions.size()))
        return;
    const auto& palette = libraryPalette(browser);
    const auto& zone = data->regions[static_cast<std::size_t>(row)];
    tembra::ui::style::browserRowSurface(g, { 0, 0, width, height }, palette.accent, palette.textSecondary, selected);

    const auto title = browser.sampleTitle(row);
    // Leaves 14 pixels at either side. At width 328, inner is 300, the title gets 147, and the
    // remaining 153 split into 76 for keys and 77 for velocities.
    const int inner = std::max(width - 28, 0);
    const int titleWidth = inner * 49 / 100;
    const int rest = inner - titleWidth;
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(12.0f, selected));
    tembra::ui::typography::drawFittedText(g, title, { 14, 0, titleWidth, height },
                                           tembra::ui::i18n::textAlignment(title, juce::Justification::centredLeft), 1, 0.72f);

    // A zone on a single key shows one name instead of a range; the root follows the slash.
    juce::String keys = noteName(zone.lowKey);
    if (zone.lowKey != zone.highKey)
        keys << " - " << noteName(zone.highKey);
    keys << "  /  " << noteName(zone.root);
    juce::String velocities = tembra::ui::i18n::tr("VEL") + " " + juce::String(zone.lowVelocity) + "-" + juce::String(zone.highVelocity);
    if (zone.loopEnd > zone.loopStart)
        velocities << "  /  " << tembra::ui::i18n::tr("LOOP");
    g.setColour(palette.textSecondary);
    g.drawText(keys, 14 + titleWidth, 0, rest / 2, height, juce::Justification::centredLeft, true);
    g.drawText(velocities, 14 + titleWidth + rest / 2, 0, rest - rest / 2, height, juce::Justification::centredLeft, true);
}

void Tembra3WavetableBrowser::SampleRows::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    // Double-clicking plays a mapped note, whereas merely selecting the row plays the raw sample.
    browser.auditionInstrument(row);
}

void Tembra3WavetableBrowser::SampleRows::selectedRowsChanged(int lastRowSelected)
{
    browser.repaintMap();
    // Deselection passes a negative row and only repaints the map. The suppress flag lets code
    // select a row without making a sound.
    if (lastRowSelected >= 0 && browser.instrumentView && browser.showing() && !browser.suppressSampleAudition
        && browser.processor.isInstrumentAutoPlayEnabled())
        browser.auditionRegion(lastRowSelected);
}

// ---- The speaker buttons

Tembra3AuditionButton::Tembra3AuditionButton(bool isReplay) : replay(isReplay)
{
    setName(replay ? "Replay selected wavetable" : "Automatic wavetable audition");
    // Only the automatic button holds an on or off state; the replay button is a plain trigger.
    if (!replay)
        setClickingTogglesState(true);
}

void Tembra3AuditionButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto& lnf = getLookAndFeel();
    lnf.drawButtonBackground(g, *this, juce::Colours::transparentBlack, highlighted, down);
    // The icon colours come from the Tembra3 palette, so under another look and feel only the
    // background is drawn.
    auto* skin = dynamic_cast<Tembra3LookAndFeel*>(&lnf);
    if (skin == nullptr)
        return;
    const auto& palette = skin->getPalette();
    // Replay is lit while it can be clicked, the automatic button while it is switched on.
    const bool active = replay ? isEnabled() : getToggleState();
    g.setColour(active ? palette.accent : palette.textMuted);
    const float cx = static_cast<float>(getWidth()) * 0.5f, cy = static_cast<float>(getHeight()) * 0.5f;
    if (replay)
    {
        juce::Path triangle;
        triangle.addTriangle(cx - 4.0f, cy - 7.0f, cx + 7.0f, cy, cx - 4.0f, cy + 7.0f);
        g.fillPath(triangle);
        return;
    }
    juce::Path speaker;
    speaker.startNewSubPath(12.0f, cy - 4.0f);
    speaker.lineTo(17.0f, cy - 4.0f);
    speaker.lineTo(23.0f, cy - 9.0f);
    speaker.lineTo(23.0f, cy + 9.0f);
    speaker.lineTo(17.0f, cy + 4.0f);
    speaker.lineTo(12.0f, cy + 4.0f);
    speaker.closeSubPath();
    g.fillPath(speaker);
    juce::Path marks;
    if (active)
    {
        // Arc angles run clockwise from the top, so 0.45 to 2.7 radians opens the waves to the
        // right of the speaker. When off, a diagonal stroke takes their place.
        marks.addCentredArc(22.0f, cy, 7.0f, 7.0f, 0.0f, 0.45f, 2.7f, true);
        marks.addCentredArc(22.0f, cy, 12.0f, 12.0f, 0.0f, 0.5f, 2.65f, true);
    }
    else
    {
        marks.startNewSubPath(11.0f, cy + 11.0f);
        marks.lineTo(33.0f, cy - 11.0f);
    }
    g.strokePath(marks, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setFont(tembra::ui::style::font(10.0f, true));
    tembra::ui::i18n::drawFittedText(g, "AUTO", { 40, 0, getWidth() - 45, getHeight() }, juce::Justification::centred, 1, 1.0f);
}
