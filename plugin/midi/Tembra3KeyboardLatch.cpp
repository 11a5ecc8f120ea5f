/*
 * Keeps notes sounding after their key is let go, until the same note is played again or the latch
 * is released. filter rules on each event, returning false for one to be dropped, and stores the
 * velocity of a latched note in a cell per channel and note, where 0 means not latched. toggleNote
 * and release work from the keyboard side: they press and release keys on the shared
 * MidiKeyboardState, with atomics linking them to filter. Those two and setLatchOn take the lock;
 * filter does not.
 */
#include "plugin/midi/Tembra3KeyboardLatch.h"

Tembra3KeyboardLatch::Tembra3KeyboardLatch(juce::MidiKeyboardState& keyboardState)
    : keyboard(keyboardState)
{
    for (auto& h : heldChannel)
        h.store(0, std::memory_order_relaxed);
    for (size_t i = 0; i < velocity.size(); ++i)
    {
        velocity[i].store(0.0f, std::memory_order_relaxed);
        passNoteOff[i].store(0, std::memory_order_relaxed);
        toggledOff[i].store(0, std::memory_order_relaxed);
    }
    // Registered last, once the cells that the callbacks use hold their start values.
    keyboard.addListener(this);
}

Tembra3KeyboardLatch::~Tembra3KeyboardLatch()
{
    // The keyboard keeps a plain pointer to its listener, so the object must be removed before it
    // goes away, after its keys have been let go.
    release();
    keyboard.removeListener(this);
}

bool Tembra3KeyboardLatch::isLatched(int channel, int note) const noexcept
{
    return latchedVelocity(channel, note) > 0.0f;
}

float Tembra3KeyboardLatch::latchedVelocity(int channel, int note) const noexcept
{
    if (channel < 1 || channel > channelCount || note < 0 || note >= noteCount)
        return 0.0f;
    return velocity[static_cast<size_t>(cell(channel, note))].load(std::memory_order_acquire);
}

bool Tembra3KeyboardLatch::unlatch(int channel, int note) noexcept
{
    if (channel < 1 || channel > channelCount || note < 0 || note >= noteCount)
        return false;
    // The exchange lets only the call that really clears the cell lower the count, so a repeated
    // release is not counted twice.
    if (velocity[static_cast<size_t>(cell(channel, note))].exchange(0.0f, std::memory_order_acq_rel) > 0.0f)
    {
        latched = latched > 0 ? latched - 1 : 0;
        return true;
    }
    return false;
}

bool Tembra3KeyboardLatch::filter(tembra::MidiEvent& event) noexcept
{
    using T = tembra::MidiEventType;
    if (event.type == T::allNotesOff)
    {
        // Channel 0 stands for all channels.
        for (int ch = 1; ch <= channelCount; ++ch)
            if (event.channel == 0 || event.channel == ch)
                for (int note = 0; note < noteCount; ++note)
                    unlatch(ch, note);
        return true;
    }
    if (event.channel < 1 || event.channel > channelCount || event.note < 0 || event.note >= noteCount)
        return true;

    const auto c = static_cast<size_t>(cell(event.channel, event.note));
    if (event.type == T::noteOff)
    {
        // The mark is used up by one note-off. Without it, the note-off of a latched note is
        // dropped, and that is what keeps the note on.
        const bool pass = passNoteOff[c].exchange(0, std::memory_order_acq_rel) != 0;
        if (latchOn.load(std::memory_order_acquire) && velocity[c].load(std::memory_order_acquire) > 0.0f && !pass)
            return false;
        unlatch(event.channel, event.note);
        return true;
    }
    if (event.type != T::noteOn || !latchOn.load(std::memory_order_acquire))
        return true;

    // Clears a leftover mark, which would let the coming key release end the new latch.
    passNoteOff[c].store(0, std::memory_order_release);
    if (velocity[c].load(std::memory_order_acquire) > 0.0f)
    {
        // A second note-on for a latched note is rewritten in place as its note-off. toggledOff
        // records this for release, as the keyboard may still show the key as down.
        unlatch(event.channel, event.note);
        event.type = T::noteOff;
        toggledOff[c].store(1, std::memory_order_release);
        int expected = event.channel;
        heldChannel[static_cast<size_t>(event.note)].compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        return true;
    }
    if (latched >= maximumLatched)
        return false;
    toggledOff[c].store(0, std::memory_order_release);
    // A velocity of 0 would read as not latched, so a tiny positive value takes its place.
    velocity[c].store(event.velocity > 0.0f ? event.velocity : 1.0e-6f, std::memory_order_release);
    ++latched;
    return true;
}

void Tembra3KeyboardLatch::toggleNote(int channel, int note, float noteVelocity)
{
    const juce::ScopedLock sl(lock);
    if (!latchOn.load(std::memory_order_acquire) || note < 0 || note >= noteCount || channel < 1 || channel > channelCount)
        return;
    // The key is released on the channel it was pressed on, even if the caller now passes another.
    const int held = heldChannel[static_cast<size_t>(note)].exchange(0, std::memory_order_acq_rel);
    if (held >= 1 && held <= channelCount)
    {
        // Set before the note-off is sent, so that filter lets it through although the note is
        // latched.
        passNoteOff[static_cast<size_t>(cell(held, note))].store(1, std::memory_order_release);
        keyboard.noteOff(held, note, 0.0f);
        return;
    }
    if (!keyboard.isNoteOn(channel, note))
    {
        heldChannel[static_cast<size_t>(note)].store(channel, std::memory_order_release);
        // The lower limit keeps the press from becoming a note-on with velocity 0.
        keyboard.noteOn(channel, note, juce::jlimit(0.01f, 1.0f, noteVelocity));
    }
}

void Tembra3KeyboardLatch::release()
{
    // The JUCE lock is re-entrant, so setLatchOn can call this while holding it.
    const juce::ScopedLock sl(lock);
    releaseRequested.store(1, std::memory_order_release);
    for (int note = 0; note < noteCount; ++note)
    {
        const int held = heldChannel[static_cast<size_t>(note)].exchange(0, std::memory_order_acq_rel);
        if (held >= 1 && held <= channelCount)
            keyboard.noteOff(held, note, 0.0f);
    }
    for (int ch = 1; ch <= channelCount; ++ch)
        for (int note = 0; note < noteCount; ++note)
        {
            const auto c = static_cast<size_t>(cell(ch, note));
            // Exchanged on its own line so that the mark is cleared even when the key is not down.
            const bool wasToggled = toggledOff[c].exchange(0, std::memory_order_acq_rel) != 0;
            if ((wasToggled || velocity[c].load(std::memory_order_acquire) > 0.0f) && keyboard.isNoteOn(ch, note))
                keyboard.noteOff(ch, note, 0.0f);
        }
}

void Tembra3KeyboardLatch::setLatchOn(bool shouldBeOn)
{
    const juce::ScopedLock sl(lock);
    // Stored before release, so that filter stops latching new notes and lets note-offs pass.
    latchOn.store(shouldBeOn, std::memory_order_release);
    if (!shouldBeOn)
        release();
}

int Tembra3KeyboardLatch::heldCount() const noexcept
{
    if (!latchOn.load(std::memory_order_acquire))
        return 0;
    const bool releasing = releaseRequested.load(std::memory_order_acquire) != 0;
    int count = 0;
    for (int note = 0; note < noteCount; ++note)
    {
        if (!releasing)
            for (int ch = 1; ch <= channelCount; ++ch)
                if (velocity[static_cast<size_t>(cell(ch, note))].load(std::memory_order_acquire) > 0.0f)
                    ++count;
        // Adds a key pressed by toggleNote that filter has not latched yet. Once its velocity cell
        // is set, the loop above counts it instead, so it is never counted twice.
        const int held = heldChannel[static_cast<size_t>(note)].load(std::memory_order_acquire);
        if (held >= 1 && held <= channelCount
            && velocity[static_cast<size_t>(cell(held, note))].load(std::memory_order_acquire) <= 0.0f)
            ++count;
    }
    return count;
}

// Nothing to do here, as toggleNote records its key before it calls noteOn.
void Tembra3KeyboardLatch::handleNoteOn(juce::MidiKeyboardState*, int, int, float) {}

void Tembra3KeyboardLatch::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float)
{
    if (midiNoteNumber < 0 || midiNoteNumber >= noteCount)
        return;
    // Only a note-off on the recorded channel clears the entry; the same note on another channel
    // leaves it.
    int expected = midiChannel;
    heldChannel[static_cast<size_t>(midiNoteNumber)].compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}
