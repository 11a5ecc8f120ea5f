// Playing the instrument map: a press on the zone grid or a keyboard key
// starts the processor's key preview, dragging moves it, releasing the mouse
// or losing focus ends it. At most one map note is held.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"

#include <limits>

using tembra::ui::InstrumentMapLayout;

// Rebuilds the layout on each call instead of caching it, so a changed instrument or area takes
// effect at the next mouse event. Callers must check valid first.
Tembra3WavetableBrowser::MapLayoutResult Tembra3WavetableBrowser::mapLayout() const
{
    const auto* data = previewInstrument();
    if (!instrumentView || data == nullptr || data->regions.empty())
        return {};
    return { InstrumentMapLayout::make(*data, mapArea), true };
}

// Bounds are inclusive, and where regions overlap the first in order wins. Returns -1 if none
// matches, which leaves the list selection alone.
int Tembra3WavetableBrowser::sampleRowOfNote(int note, int velocity) const
{
    const auto* data = previewInstrument();
    if (data == nullptr)
        return -1;
    for (std::size_t r = 0; r < data->regions.size(); ++r)
    {
        const auto& zone = data->regions[r];
        if (note >= zone.lowKey && note <= zone.highKey && velocity >= zone.lowVelocity && velocity <= zone.highVelocity)
            return static_cast<int>(r);
    }
    return -1;
}

void Tembra3WavetableBrowser::playMapNote(InstrumentMapLayout::Note note)
{
    // Drag events repeat, so an unchanged note is not restarted. On the keyboard, moving up or
    // down within one key keeps its first velocity; on the grid a new velocity starts the note
    // again.
    if (noteHeld && heldNote == note.note && (keyboardGesture || note.velocity == heldVelocity))
        return;
    cancelPendingUpdate();
    if (!processor.startInstrumentKeyPreview(previewBank, note.note, note.velocity))
    {
        // Ends the note held before the failed start, so a refused drag step does not leave the
        // old one sounding.
        releaseMapNote();
        statusLabel.setText("Stop transport and release held notes to preview the instrument.", juce::dontSendNotification);
        return;
    }
    noteHeld = true;
    heldNote = note.note;
    heldVelocity = note.velocity;
    getProperties().set("instrument.preview.key", note.note);
    getProperties().set("instrument.preview.velocity", note.velocity);
    getProperties().set("instrument.preview.active", true);
    flashNote = juce::jlimit(0, 127, note.note);
    flashVelocity = juce::jlimit(1, 127, note.velocity);
    // The flash has no end while the note is held; releaseMapNote replaces this with a time 120 ms
    // ahead.
    flashUntilMs = std::numeric_limits<double>::infinity();
    {
        // The flag is set only while the row changes and gets its former value back at the end of
        // this block.
        const juce::ScopedValueSetter<bool> guard(suppressSampleAudition, true);
        const int row = sampleRowOfNote(note.note, note.velocity);
        if (row >= 0)
        {
            sampleList.selectRow(row, false, true);
            sampleList.scrollToEnsureRowIsOnscreen(row);
        }
    }
    statusLabel.setText("Preview " + tembra::ui::instrumentMap::noteName(note.note) + "  /  VEL " + juce::String(note.velocity)
                            + "  /  Release to stop",
                        juce::dontSendNotification);
    // Only one map note can be held, so the others are cleared first. Setting the velocities and
    // glow here lets the next paint show the note at once; the glow of earlier keys is left
    // untouched.
    currentVel.fill(0);
    const auto k = static_cast<std::size_t>(juce::jlimit(0, 127, note.note));
    currentVel[k] = lastVel[k] = static_cast<std::uint8_t>(flashVelocity);
    glow[k] = 1.0f;
    repaintMap();
}

// Does nothing without a held note, so the several paths that end a note can all call it. It
// leaves gestureActive alone, which lets a drag that returns to the map play again.
void Tembra3WavetableBrowser::releaseMapNote()
{
    if (!noteHeld)
        return;
    processor.releaseInstrumentKeyPreview();
    noteHeld = false;
    heldNote = -1;
    getProperties().set("instrument.preview.active", false);
    flashUntilMs = nowMs() + 120.0;
    repaintMap();
}

void Tembra3WavetableBrowser::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown() || !showing())
        return;
    const auto result = mapLayout();
    if (!result.valid)
        return;
    const auto p = event.position;
    if (const auto pick = result.layout.gridNote(p); pick.found)
    {
        keyboardGesture = false;
        grabKeyboardFocus();
        gestureActive = true;
        playMapNote(pick.note);
        return;
    }
    // The surface pressed first is remembered for the whole drag, so moving from the keys onto the
    // grid ends the note instead of switching surface.
    keyboardGesture = true;
    if (const auto pick = result.layout.keyboardNote(p); pick.found)
    {
        grabKeyboardFocus();
        gestureActive = true;
        playMapNote(pick.note);
    }
}

void Tembra3WavetableBrowser::mouseDrag(const juce::MouseEvent& event)
{
    if (!gestureActive)
        return;
    const auto result = mapLayout();
    if (!result.valid)
    {
        // With the map gone the gesture ends for good; merely leaving the surface, further down,
        // only releases the note.
        gestureActive = false;
        releaseMapNote();
        return;
    }
    const auto pick = keyboardGesture ? result.layout.keyboardNote(event.position) : result.layout.gridNote(event.position);
    if (pick.found)
        playMapNote(pick.note);
    else
        releaseMapNote();
}

void Tembra3WavetableBrowser::mouseUp(const juce::MouseEvent&)
{
    gestureActive = false;
    releaseMapNote();
}

void Tembra3WavetableBrowser::focusLost(FocusChangeType)
{
    // Clearing the gesture keeps later drag events from starting a note again until the next
    // press.
    gestureActive = false;
    releaseMapNote();
}

void Tembra3WavetableBrowser::mouseMove(const juce::MouseEvent& event)
{
    const auto result = mapLayout();
    const bool over = result.valid
                      && (result.layout.gridNote(event.position).found || result.layout.keyboardNote(event.position).found);
    setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}
