// The processor's audition operations: the live-playing tests the gate and
// the browsers use, and the wavetable browser's requests. [message] unless said.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/audition/Tembra3PresetAudition.h"
#include "plugin/processor/audition/Tembra3WavetableAudition.h"

namespace
{
// Both switches are stored as properties of parameters.state. The getters supply the value while a
// property is absent: on for this key, off for the other.
const juce::Identifier wavetableAuditionKey { "uiWavetableAudition" };
const juce::Identifier instrumentAutoPlayKey { "uiInstrumentAutoPlay" };
} // namespace

// The mask 0xffff has a bit set for each of the 16 MIDI channels, so a note held on any channel
// counts; the scan ends at the first one found.
bool Tembra3AudioProcessor::anyKeyDown() const noexcept
{
    for (int note = 0; note < 128; ++note)
        if (keyboardState.isNoteOnForChannels(0xffff, note))
            return true;
    return false;
}

// True only while the host is stopped, rendering is real time and no pedal, latched note or key is
// held. With requirePrepared false it can also pass before the processor is prepared. The terms
// mirror Conditions::quiet(), so a change to one usually concerns the other.
bool Tembra3AudioProcessor::liveInputQuiet(bool requirePrepared) const noexcept
{
    if (requirePrepared && !isPrepared())
        return false;
    return !hostPlaying.load(std::memory_order_acquire) && !isNonRealtime()
           && midiControl.sustainMask.load(std::memory_order_acquire) == 0 && keyboardLatch.heldCount() == 0 && !anyKeyDown();
}

// Reads the same sources as liveInputQuiet but keeps each result apart and adds the scan's
// findings, so a key already held can be told from a note arriving in this block.
Tembra3PresetAuditionConditions Tembra3AudioProcessor::auditionConditions(const Tembra3MidiInputConverter::PreScan& scan) const noexcept
{
    Tembra3PresetAudition::Conditions c;
    c.prepared = isPrepared();
    c.hostPlaying = hostPlaying.load(std::memory_order_relaxed);
    c.offline = isNonRealtime();
    c.sustainDown = midiControl.sustainMask.load(std::memory_order_acquire) != 0;
    c.latchHolds = keyboardLatch.heldCount() > 0;
    c.keyDown = anyKeyDown();
    c.noteOrPedalArrives = scan.noteOrPedalArrives;
    c.allNotesOff = scan.allNotesOff;
    return c;
}

bool Tembra3AudioProcessor::canAuditionPresets(bool requirePrepared) const
{
    return liveInputQuiet(requirePrepared);
}

bool Tembra3AudioProcessor::auditionInstrumentPatch(int note, int velocity)
{
    // Outside idle the preset browser's audition is under way, and request() would replace the low
    // half of the word it shares.
    if (!liveInputQuiet(true) || presetAudition.state.load(std::memory_order_acquire) != Tembra3PresetAudition::idle)
        return false;
    // The stop makes a running preview fade out rather than sound on under the patch's note.
    wavetableAudition->stop();
    presetAudition.request(Tembra3PresetAudition::singleNoteRequest(note, velocity));
    return true;
}

bool Tembra3AudioProcessor::isWavetableAuditionEnabled() const
{
    return (bool) parameters.state.getProperty(wavetableAuditionKey, true);
}

void Tembra3AudioProcessor::setWavetableAuditionEnabled(bool on)
{
    // An unchanged value returns here, so the host is not told of a change.
    if (on == isWavetableAuditionEnabled())
        return;
    parameters.state.setProperty(wavetableAuditionKey, on, nullptr);
    if (!on)
    {
        wavetableAudition->stop();
        presetAudition.cancelSingleNote();
    }
    updateHostDisplay();
}

bool Tembra3AudioProcessor::isInstrumentAutoPlayEnabled() const
{
    return (bool) parameters.state.getProperty(instrumentAutoPlayKey, false);
}

void Tembra3AudioProcessor::setInstrumentAutoPlayEnabled(bool on)
{
    parameters.state.setProperty(instrumentAutoPlayKey, on, nullptr);
    if (!on)
    {
        wavetableAudition->stop();
        presetAudition.cancelSingleNote();
    }
    updateHostDisplay();
}

void Tembra3AudioProcessor::auditionWavetable(const std::shared_ptr<const tembra::WavetableBank>& bank, bool force)
{
    // force overrides only the on/off setting; offline rendering and instrument banks are still
    // refused. Live playing is not tested here.
    if (bank == nullptr || (!force && !isWavetableAuditionEnabled()) || isNonRealtime()
        || Tembra3WavetableAudition::isInstrument(bank->sample()))
        return;
    // Clears a single-note request only; a phrase request of the preset browser stays in place.
    presetAudition.cancelSingleNote();
    wavetableAudition->play(*bank);
}

void Tembra3AudioProcessor::auditionInstrumentRegion(const tembra::SamplePlaybackData& data, int region)
{
    if (!liveInputQuiet(true))
        return;
    presetAudition.cancelSingleNote();
    wavetableAudition->playRegion(data, region);
}

bool Tembra3AudioProcessor::auditionInstrumentNote(const tembra::WavetableBank& bank, int note, int velocity)
{
    if (!liveInputQuiet(true) || presetAudition.state.load(std::memory_order_acquire) != Tembra3PresetAudition::idle)
        return false;
    presetAudition.cancelSingleNote();
    wavetableAudition->playInstrument(bank, note, velocity);
    return true;
}

bool Tembra3AudioProcessor::startInstrumentKeyPreview(std::shared_ptr<const tembra::WavetableBank> bank, int note, int velocity)
{
    if (bank == nullptr || !Tembra3WavetableAudition::isInstrument(bank->sample()) || !liveInputQuiet(true)
        || presetAudition.state.load(std::memory_order_acquire) != Tembra3PresetAudition::idle)
        return false;
    presetAudition.cancelSingleNote();
    // The slot takes over this shared pointer, because the audio thread reads the bank long after
    // this call returns.
    wavetableAudition->startKeyPreview(std::move(bank), note, velocity);
    return true;
}
