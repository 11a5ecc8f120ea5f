/*
 * Turns paired MIDI notes into a clip tree and, in steps mode, a step pattern as well. One pass
 * over the notes filters by channel, checks the limits, appends a child per accepted note and
 * quantises it. Step pitches wait for a second pass, because the reference note is known only once
 * all notes have been seen. A refusal at any point returns a fresh result with the error text, so
 * partly filled work is dropped.
 */
#include "content/melodies/MidiMelodyImport.h"

#include "content/melodies/MelodyFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tembra::melody
{
namespace
{
constexpr double stepsPerBeat = 4.0;
// 32 steps at 4 per beat are 8 beats; the small excess lets a note end on the boundary despite
// rounding.
constexpr double stepWindowBeats = 8.0001;
constexpr double longestStepNote = 0.251;
constexpr int maximumOffset = 24;

MidiImport refused(const char* why)
{
    MidiImport result;
    result.error = why;
    return result;
}
} // namespace

MidiImport importMidiMelody(const MidiMelody& melody, std::uint16_t channelMask, bool asSteps)
{
    MidiImport result;
    result.clip = juce::ValueTree("NoteClipV92");
    auto& steps = result.steps;
    steps.pitches.fill(restPitch);
    steps.velocities.fill(100.0f);
    steps.gates.fill(80.0f);
    std::array<bool, stepCount> taken {};
    // The step each accepted note was quantised to: its pitch goes there.
    std::vector<int> noteSteps;
    int referencePitch = 0, earliestStep = stepCount;
    double latestEnd = 0.0;
    const double division = std::max(1, melody.division);

    for (const auto& note : melody.notes)
    {
        if ((channelMask & (1u << (note.channel - 1))) == 0)
            continue;
        if (!note.hasEnd)
            return refused(text::noEnd);
        const double start = static_cast<double>(note.onTick) / division;
        const double end = static_cast<double>(note.offTick) / division;
        // Dropped before the limit checks, so a note without duration neither counts towards the
        // 256 nor causes a refusal.
        if (end <= start)
            continue;
        if (end > maximumClipBeats || result.clip.getNumChildren() >= maximumClipNotes)
            return refused(text::tooMany);
        juce::ValueTree child("Note");
        child.setProperty("beat", start, nullptr);
        child.setProperty("length", end - start, nullptr);
        child.setProperty("pitch", static_cast<int>(note.pitch), nullptr);
        child.setProperty("velocity", note.velocity / 127.0, nullptr);
        child.setProperty("channel", static_cast<int>(note.channel), nullptr);
        result.clip.appendChild(child, nullptr);

        if (asSteps)
        {
            // A start at beat 0.375 gives 1.5 and lands on step 2, while 0.125 gives 0.5 and lands
            // on step 0. A start at 7.9 gives 31.6, rounds to step 32 and is refused below.
            const int step = static_cast<int>(std::nearbyint(start * stepsPerBeat)); // halves to even
            if (end > stepWindowBeats || step < 0 || step >= stepCount || end - start > longestStepNote
                || taken[static_cast<size_t>(step)])
                return refused(text::notSteps);
            // Notes come track by track, so a later track can still hold an earlier step and
            // replace the reference.
            if (step < earliestStep)
            {
                earliestStep = step;
                referencePitch = note.pitch;
            }
            taken[static_cast<size_t>(step)] = true;
            steps.velocities[static_cast<size_t>(step)] = static_cast<float>(note.velocity / 127.0 * 100.0);
            // Length as a percentage of one step: 0.125 beats give 50, and 0.251 beats give 100.4,
            // which is capped at 100.
            steps.gates[static_cast<size_t>(step)]
                = static_cast<float>(juce::jlimit(5.0, 100.0, (end - start) * 4.0 * 100.0));
            steps.length = std::max(steps.length, step + 1);
            // One push per appended child keeps index i the same note in both lists, which the
            // second pass relies on.
            noteSteps.push_back(step);
        }
        latestEnd = std::max(latestEnd, end);
    }
    if (result.clip.getNumChildren() == 0)
        return refused(text::noChannel);

    if (asSteps)
    {
        for (int i = 0; i < result.clip.getNumChildren(); ++i)
        {
            const int offset = static_cast<int>(result.clip.getChild(i).getProperty("pitch")) - referencePitch;
            if (std::abs(offset) > maximumOffset)
                return refused(text::pitchRange);
            steps.pitches[static_cast<size_t>(noteSteps[static_cast<size_t>(i)])] = offset;
        }
        return result;
    }
    // Rounds the loop up to a whole sixteenth: an end at 3.3 beats gives 13.2, then 14, so 3.5
    // beats.
    result.clip.setProperty("length", std::ceil(latestEnd * stepsPerBeat) / stepsPerBeat, nullptr);
    result.clip.setProperty("loop", true, nullptr);
    return result;
}
} // namespace tembra::melody
