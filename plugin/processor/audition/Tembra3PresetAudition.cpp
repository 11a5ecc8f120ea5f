/*
 * Plays short phrases or single notes on request, as note events for one block at a time. A
 * request is packed into the low half of the atomic word, with a generation count in the high
 * half, and the player finds new work by comparing the word with last. For each block beginBlock()
 * turns the state and conditions into flags, then phraseStep() uses them to start, continue,
 * refuse or release. Held notes run on the remaining counter and stepped phrases on schedule.
 * startedGeneration and refusedGeneration report the outcome, and blockEvents holds the result
 * until the next phraseStep().
 */
#include "plugin/processor/audition/Tembra3PresetAudition.h"

#include "plugin/processor/audition/PresetAuditionTables.h"

#include <algorithm>

namespace
{
using T = tembra::MidiEventType;
// Selects the request half of word; zero there means that nothing is requested.
constexpr std::uint64_t lowMask = 0xffffffffull;
// Equal step weights; entries beyond a pattern's count are not read.
constexpr std::array<int, 10> even { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
} // namespace

// clang-format off
const std::array<Tembra3PresetAudition::Pattern, 12> Tembra3PresetAudition::chords { {
    { "Major (C E G)", 3, { 0, 4, 7 }, even },        { "Minor (C Eb G)", 3, { 0, 3, 7 }, even },
    { "Open fifth (C G)", 2, { 0, 7 }, even },         { "Sus2 (C D G)", 3, { 0, 2, 7 }, even },
    { "Sus4 (C F G)", 3, { 0, 5, 7 }, even },          { "Diminished", 3, { 0, 3, 6 }, even },
    { "Augmented", 3, { 0, 4, 8 }, even },             { "Major 7", 4, { 0, 4, 7, 11 }, even },
    { "Minor 7", 4, { 0, 3, 7, 10 }, even },           { "Dominant 7", 4, { 0, 4, 7, 10 }, even },
    { "Major add9", 4, { 0, 4, 7, 14 }, even },        { "F#m (C# F# A)", 3, { 1, 6, 9 }, even },
} };
const std::array<Tembra3PresetAudition::Pattern, 12> Tembra3PresetAudition::singleNotes { {
    { "C", 1, { 0 }, even }, { "C#", 1, { 1 }, even }, { "D", 1, { 2 }, even },   { "Eb", 1, { 3 }, even },
    { "E", 1, { 4 }, even }, { "F", 1, { 5 }, even },  { "F#", 1, { 6 }, even },  { "G", 1, { 7 }, even },
    { "Ab", 1, { 8 }, even }, { "A", 1, { 9 }, even }, { "Bb", 1, { 10 }, even }, { "B", 1, { 11 }, even },
} };
const std::array<Tembra3PresetAudition::Pattern, 8> Tembra3PresetAudition::sequences { {
    { "Major rise (C E G)", 3, { 0, 4, 7 }, even },    { "Minor rise (C Eb G)", 3, { 0, 3, 7 }, even },
    { "Octave rise (C G C')", 3, { 0, 7, 12 }, even }, { "Major fall (G E C)", 3, { 7, 4, 0 }, even },
    { "Steps (C D E)", 3, { 0, 2, 4 }, even },         { "Broken (C G E)", 3, { 0, 7, 4 }, even },
    { "Repeat (C C C)", 3, { 0, 0, 0 }, even },        { "Fourth (C F C')", 3, { 0, 5, 12 }, even },
} };
const std::array<Tembra3PresetAudition::Pattern, 4> Tembra3PresetAudition::octaveMotifs { {
    { "F#m (C# F# A)", 3, { 1, 6, 9 }, even }, { "Major (C E G)", 3, { 0, 4, 7 }, even },
    { "Dm (D F A)", 3, { 2, 5, 9 }, even },    { "Sus2 (C G D)", 3, { 0, 7, 2 }, even },
} };
// The second list weights each step's duration: Glass Steps adds up to 10, so its third note takes
// 2/10 of the phrase.
const std::array<Tembra3PresetAudition::Pattern, 4> Tembra3PresetAudition::melodies { {
    { "Glass Steps", 7, { 1, 6, 9, 8, 6, 4, 1 }, { 1, 1, 2, 1, 1, 1, 3 } },
    { "Major Drift", 8, { 0, 4, 7, 11, 12, 7, 4, 0 }, { 2, 1, 1, 2, 1, 1, 1, 3 } },
    { "Dorian Walk", 8, { 2, 5, 7, 9, 11, 9, 5, 2 }, { 1, 1, 1, 2, 1, 1, 1, 2 } },
    { "Midnight Hook", 8, { 9, 12, 14, 16, 14, 12, 7, 9 }, { 1, 2, 1, 1, 1, 2, 1, 3 } },
} };
// clang-format on

Tembra3PresetAuditionTable presetAuditionTable(int pattern) noexcept
{
    using A = Tembra3PresetAudition;
    const auto of = [](const auto& table) { return Tembra3PresetAuditionTable { table.data(), (int) table.size() }; };
    switch (pattern)
    {
        case 2: return of(A::sequences);
        case 3: return of(A::singleNotes);
        case 4:
        case 5: return of(A::octaveMotifs);
        case 6: return of(A::melodies);
        default: return of(A::chords);
    }
}

// Voicing 0 gives the first entry and 15 in a four-entry table gives the fourth. The table must
// not be empty, as a default-constructed one is.
const Tembra3PresetAudition::Pattern& Tembra3PresetAuditionTable::entry(int voicing) const noexcept
{
    return entries[(size_t) (std::clamp(voicing, 1, count) - 1)];
}

// Each field takes four bits, so values are capped at 15. Entry 8, pattern 1, octave 4 and 2
// seconds pack to 0x2418 before the vector bit.
std::uint32_t Tembra3PresetAudition::phraseRequest(int pattern, int entry, int octave, int seconds, bool vector) noexcept
{
    return (std::uint32_t) (std::clamp(entry, 0, 15) | (std::clamp(pattern, 0, 15) << 4) | (std::clamp(octave, 0, 15) << 8)
                            | (std::clamp(seconds, 0, 15) << 12))
           | (vector ? vectorBit : 0u);
}

std::uint32_t Tembra3PresetAudition::singleNoteRequest(int note, int velocity) noexcept
{
    return (std::uint32_t) std::clamp(note, 0, 127) | ((std::uint32_t) std::clamp(velocity, 1, 127) << 7) | singleNoteBit;
}

// Raising the generation makes a repeat of the same request look new to the player. A failed
// exchange reloads current, so next is rebuilt from the latest word. The returned generation can
// be matched against the started and refused ones.
std::uint32_t Tembra3PresetAudition::request(std::uint32_t low) noexcept
{
    auto current = word.load(std::memory_order_acquire);
    std::uint64_t next = 0;
    do
        next = ((current & ~lowMask) + (1ull << 32)) | low;
    while (!word.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire));
    return generationOf(next);
}

// Tests the single-note bit again after each failed exchange, so a phrase requested meanwhile is
// not erased. The generation stays, and the zeroed low half makes the player release the note.
void Tembra3PresetAudition::cancelSingleNote() noexcept
{
    auto current = word.load(std::memory_order_acquire);
    while ((current & singleNoteBit) != 0
           && !word.compare_exchange_weak(current, current & ~lowMask, std::memory_order_acq_rel, std::memory_order_acquire))
    {
    }
}

// Free slots hold -1, because 0 is a valid note.
bool Tembra3PresetAudition::anySounding() const noexcept
{
    return std::any_of(sounding.begin(), sounding.end(), [](int n) { return n >= 0; });
}

Tembra3PresetAudition::Flags Tembra3PresetAudition::beginBlock(const Conditions& c) noexcept
{
    Flags f;
    f.allowed = !c.noteOrPedalArrives && !c.hostPlaying && !c.offline && !c.sustainDown;
    int s = state.load(std::memory_order_acquire);
    f.effectiveState = s;
    if (s == play)
    {
        if (f.allowed && c.allNotesOff)
            f.effectiveState = ready; // the start waits one block
        else
        {
            // Play is consumed once by switching it to idle. If another thread changed the state
            // first, expected receives the newer value and that is used instead.
            int expected = play;
            f.effectiveState = state.compare_exchange_strong(expected, idle, std::memory_order_acq_rel) ? play : expected;
        }
    }
    // Stricter than allowed: a held key, an active latch or an unprepared player also prevents a
    // start. If play was consumed above with startsNow still false, phraseStep() refuses a new
    // request.
    if (f.effectiveState >= prepare && f.effectiveState <= play && f.allowed && c.prepared && !c.hostPlaying && !c.offline
        && !c.sustainDown && !c.latchHolds && !c.keyDown)
    {
        f.startsNow = f.effectiveState == play;
        f.preparing = f.effectiveState == prepare || f.effectiveState == ready;
    }
    return f;
}

void Tembra3PresetAudition::add(std::int32_t type, int note, float velocity, int offset) noexcept
{
    if (eventTotal >= maxEvents)
        return;
    tembra::MidiEvent e;
    e.type = type;
    e.note = std::clamp(note, 0, 127);
    e.channel = auditionChannel;
    e.velocity = velocity;
    e.sampleOffset = offset;
    blockEvents[(size_t) eventTotal++] = e;
}

// Queues note-offs at the start of the block and drops the schedule. With nothing sounding it adds
// no events, so repeated calls are harmless.
void Tembra3PresetAudition::release() noexcept
{
    passLength = 0;
    progress = 0.0f;
    for (auto& note : sounding)
        if (note >= 0)
        {
            add(T::noteOff, note, 0.0f, 0);
            note = -1;
        }
    scheduleCount = 0;
    remaining = 0;
}

void Tembra3PresetAudition::phraseStep(int n, double sampleRate, const Flags& f, const Conditions& c) noexcept
{
    eventTotal = 0;
    // Returns before last is updated, so a request arriving during preparation still counts as new
    // afterwards.
    if (n < 1 || f.preparing)
        return;
    const auto r = word.load(std::memory_order_acquire);
    const bool changed = r != last;
    const bool isNew = changed && (r & lowMask) != 0;
    if (!changed && !anySounding() && scheduleCount == 0)
    {
        passLength = 0;
        progress = 0.0f;
        return;
    }
    // Stored before the outcome is known: a refused request is not retried until a new generation
    // arrives.
    last = r;

    if ((r & lowMask) == 0 || (f.allowed && !isNew))
        carryOn(changed, n, sampleRate);
    else if (f.allowed && isNew
             && ((f.effectiveState == play && f.startsNow) || (f.effectiveState != play && c.quiet())))
    {
        // Old note-offs go in before the new note-ons. carryOn() then runs in the same block, so
        // the first scheduled note isn't a block late.
        release();
        start(r, sampleRate);
        carryOn(false, n, sampleRate);
    }
    else
    {
        // Also reached when a phrase already under way loses permission, for example because a
        // note arrives or the host starts playing.
        refusedGeneration.store(r >> 32, std::memory_order_release);
        release();
    }
}

void Tembra3PresetAudition::start(std::uint64_t r, double sampleRate) noexcept
{
    startedGeneration.store(r >> 32, std::memory_order_release);
    const auto low = (std::uint32_t) (r & lowMask);
    if ((low & singleNoteBit) != 0)
    {
        const int note = (int) (low & 0x7f);
        const int velocity = std::max(1, (int) ((low >> 7) & 0x7f));
        add(T::noteOn, note, (float) velocity / 127.0f, 0);
        sounding[0] = std::clamp(note, 0, 127);
        // A single note ends by itself after about one second unless it is cancelled sooner.
        remaining = (std::int64_t) sampleRate;
        return;
    }
    const int entry = (int) (low & 0xf);
    const int pattern = (int) ((low >> 4) & 0xf);
    const int octave = (int) ((low >> 8) & 0xf);
    const int seconds = (int) ((low >> 12) & 0xf);
    // Octave 4 gives note 60.
    const int base = 12 * octave + 12;
    // Without the vector bit passLength keeps the zero set by release(), which leaves progress at
    // zero.
    if ((low & vectorBit) != 0)
        passLength = seconds;
    const auto total = (std::int64_t) (sampleRate * seconds);

    const Pattern& e = presetAuditionTable(pattern).entry(entry);
    const int count = std::clamp(e.count, 1, 9);

    // Chords and single notes sound together and are held for the whole duration. With zero
    // seconds, carryOn() releases them in the block that started them.
    if (pattern == 1 || pattern == 3)
    {
        for (int k = 0; k < count && k < (int) sounding.size(); ++k)
        {
            const int note = std::clamp(base + e.notes[(size_t) k], 0, 127);
            add(T::noteOn, note, phraseVelocity, 0);
            sounding[(size_t) k] = note;
        }
        remaining = total;
        return;
    }

    const int repeats = pattern == 5 ? 3 : (pattern == 4 ? 2 : 1);
    std::int64_t w = 0;
    for (int s = 0; s < count; ++s)
        w += e.steps[(size_t) s];
    // Keeps the divisions below away from zero if the weights add up to nothing.
    w = std::max<std::int64_t>(w, 1);
    const auto gapLimit = (std::int64_t) (sampleRate * 0.035);
    scheduleCount = std::min(repeats * count, (int) schedule.size());
    for (int k = 0; k < scheduleCount; ++k)
    {
        const int step = k % count;
        std::int64_t before = 0;
        for (int s = 0; s < step; ++s)
            before += e.steps[(size_t) s];
        // Weight units elapsed before this step, counting earlier octave passes. For three even
        // notes over two octaves in 96000 samples, k = 4 gives 4 of 6 units: start 64000, end
        // 80000, then 78400 after the gap.
        const std::int64_t cumulative = before + w * (k / count);
        auto& t = schedule[(size_t) k];
        t.note = std::clamp(12 * (k / count) + e.notes[(size_t) step] + base, 0, 127);
        t.start = total * cumulative / (w * repeats);
        t.end = total * (cumulative + e.steps[(size_t) step]) / (w * repeats);
        // Leaves a gap of a tenth of the step, at most 35 ms, so a repeated pitch is released
        // before it is struck again.
        t.end -= std::min((t.end - t.start) / 10, gapLimit);
    }
    position = 0;
    nextEvent = 0;
}

void Tembra3PresetAudition::carryOn(bool changed, int n, double sampleRate) noexcept
{
    if (changed)
    {
        release();
        return;
    }
    if (scheduleCount > 0)
    {
        // Must come before playSchedule(), which advances position and may clear scheduleCount.
        updateProgress(n, sampleRate);
        playSchedule(n);
    }
    else if (remaining <= 0)
        release();
    else
    {
        updateProgress(n, sampleRate);
        // Checked once per block, so a held note ends on a block boundary: 48000 samples in blocks
        // of 512 last 94 blocks, with the note-off at the start of the 95th.
        if (anySounding())
            remaining -= n;
    }
}

void Tembra3PresetAudition::updateProgress(int n, double sampleRate) noexcept
{
    if (passLength <= 0)
        return;
    std::int64_t total = 0, elapsed = 0;
    if (scheduleCount > 0)
    {
        total = schedule[(size_t) scheduleCount - 1].end;
        elapsed = position;
    }
    else
    {
        total = (std::int64_t) (sampleRate * passLength);
        elapsed = total - remaining;
    }
    // Reads 1 in the first block and in the block that reaches the end; between them it is the
    // elapsed fraction, such as 0.25 at 24000 of 96000 samples.
    progress = (elapsed >= 1 && elapsed + n < total) ? (float) ((double) elapsed / (double) total) : 1.0f;
}

void Tembra3PresetAudition::playSchedule(int n) noexcept
{
    while (nextEvent < 2 * scheduleCount)
    {
        // nextEvent counts starts and ends alternately: 4 is the start of the third note and 5 its
        // end. Stopping at the first event beyond the block relies on the times being in ascending
        // order.
        const auto& t = schedule[(size_t) (nextEvent / 2)];
        const bool isStart = (nextEvent % 2) == 0;
        const auto time = isStart ? t.start : t.end;
        if (time >= position + n)
            break;
        const int offset = (int) std::clamp<std::int64_t>(time - position, 0, n - 1);
        add(isStart ? T::noteOn : T::noteOff, t.note, isStart ? phraseVelocity : 0.0f, offset);
        // Scheduled notes don't overlap, so one slot is enough for release() to end the current
        // one.
        sounding[0] = isStart ? t.note : -1;
        ++nextEvent;
    }
    position += n;
    if (nextEvent >= 2 * scheduleCount)
        scheduleCount = 0;
}

// Withdraws the request but keeps its generation, and reports it refused if one was present or the
// state was not idle. No note-offs are queued.
void Tembra3PresetAudition::cancelForReset() noexcept
{
    const auto r = word.fetch_and(~lowMask, std::memory_order_acq_rel);
    if ((r & lowMask) != 0 || state.load(std::memory_order_acquire) != idle)
        refusedGeneration.store(r >> 32, std::memory_order_release);
    state.store(idle, std::memory_order_release);
    forget(r);
}

void Tembra3PresetAudition::resetPlayer() noexcept
{
    forget(word.load(std::memory_order_acquire));
}

void Tembra3PresetAudition::forget(std::uint64_t r) noexcept
{
    // Storing the generation with an empty request makes a request still in word look new, so
    // after resetPlayer() it can start again. After cancelForReset() both match and nothing
    // starts.
    last = r & ~lowMask;
    sounding.fill(-1);
    remaining = 0;
    passLength = 0;
    progress = 0.0f;
    scheduleCount = 0;
    eventTotal = 0;
}

void Tembra3PresetAudition::applyVectorVoicing(tembra::SynthParameters& p, int passSeconds, float passProgress) noexcept
{
    auto& hp = p.homePerformance;
    p.vectorX = 0.5f;
    p.vectorY = 0.5f;
    hp.layered = true;
    // The fourth layer's depth follows the phrase's progress; the others are fixed. The selected
    // bank's depth is copied to both amounts below.
    hp.layerDepth = { 0.0f, 1.0f, 0.75f, passProgress };
    for (auto& position : hp.layerPosition)
        position = { 0.5f, 0.5f };
    const float depth = hp.layerDepth[(size_t) std::clamp(hp.bank, 0, 3)];
    p.vectorAmount = depth;
    hp.amount = depth;
    auto& m = p.vectorMotion;
    m.enabled = true;
    m.shape = static_cast<tembra::VectorMotionShape>(0);
    m.tempoSync = 0;
    m.retrigger = 0;
    m.reverse = 0;
    // One motion cycle per pass: 4 seconds gives 0.25 Hz. The floor of one second avoids dividing
    // by zero.
    m.rateHz = 1.0f / (float) std::max(passSeconds, 1);
    m.depthX = 0.78f;
    m.depthY = 0.6f;
    m.phaseOffset = 0.75f;
    m.amount = 1.0f;
    m.boundaryMode = 0;
}
