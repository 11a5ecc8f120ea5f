/*
 * Runs the audition strip of a preset browser: it builds and places the controls, then steps each
 * audition through prepare, wait for the audio side, timed pass, and either a second pass, the
 * next row or a stop. Button and combo handlers and queued selections lead to startPresetAudition,
 * which only sets a prepare deadline. Repeated calls to updatePresetAudition do the rest. Two
 * times hold the state: auditionPrepareUntilMs and auditionPassEndMs, where 0.0 means not in that
 * phase. Requests and replies cross to the processor through atomic slots and are matched by
 * generation number.
 */
#include "ui/presets/Tembra3PresetAuditionControls.h"

#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/audition/PresetAuditionTables.h"
#include "ui/foundation/Typography.h"
#include "ui/presets/Tembra3PresetBrowserDrawer.h"

#include <algorithm>

namespace
{
using Rect = juce::Rectangle<int>;
using Audition = Tembra3PresetAudition;

// Each value serves three times: as combo item id, as index into auditionVoicingByPattern and as
// the pattern number in the packed request. They start at 1 because a ComboBox reserves id 0 for
// no selection. Menu order is separate: "1 Note" is listed second but has id 3.
enum class PatternId
{
    chord = 1,
    threeNotes = 2,
    oneNote = 3,
    twoOctaves = 4,
    threeOctaves = 5,
    melody = 6
};

// Longest wait for the ready state. When it runs out the preset is loaded and played anyway.
constexpr double prepareMs = 300.0;
// How long a sent request may go without being reported as started before the audition gives up.
constexpr double startWaitMs = 1500.0;
// Added to the chosen length so that the pass outlasts it a little: 4 s gives 4 * 1000 + 120 =
// 4120 ms.
constexpr double passTailMs = 120.0;
// Pause between the end of one row's last pass and the start of the next row.
constexpr double nextRowGapMs = 550.0;
// Wave phase per elapsed millisecond, so one second of playing advances the drawing by 1.6.
constexpr double phasePerMs = 0.0016;
constexpr int defaultOctave = 3;
constexpr int defaultSeconds = 4;

// Strip and control rectangles of one drawer size (drawer coordinates).
struct Places
{
    Rect strip, heading, status, base, vector, play, autoPlay, autoNext, pattern, voicing, octave, length, waves;
};

// The last rectangle is relative to the strip, unlike the others. Here 312, 4 inside a strip at
// 22, 680 lands at 334, 684 in the drawer, in the gap between the status text ending at 326 and
// Base at 530.
const Places fullPlaces { { 22, 680, 790, 86 },  { 36, 685, 117, 22 },  { 154, 685, 172, 22 }, { 530, 685, 112, 22 },
                              { 655, 685, 140, 22 }, { 36, 716, 98, 31 },   { 142, 716, 113, 31 }, { 263, 716, 113, 31 },
                              { 391, 716, 100, 31 }, { 499, 716, 135, 31 }, { 642, 716, 88, 31 },  { 738, 716, 59, 31 },
                              { 312, 4, 175, 25 } };
const Places dockedPlaces { { 14, 664, 414, 113 }, { 24, 666, 86, 23 },  { 112, 666, 171, 23 }, { 285, 666, 61, 23 },
                                { 350, 666, 70, 23 },  { 24, 692, 98, 29 },  { 130, 692, 127, 29 }, { 265, 692, 153, 29 },
                                { 24, 728, 88, 29 },   { 120, 728, 132, 29 }, { 260, 728, 86, 29 }, { 354, 728, 64, 29 },
                                { 12, 94, 390, 11 } };
} // namespace

Tembra3PresetAuditionControls::Tembra3PresetAuditionControls(Tembra3AudioProcessor& p, Tembra3PresetBrowserDrawer& b,
                                                             Host h)
    : processor(p), browser(b), host(std::move(h))
{
}

Tembra3PresetAuditionControls::~Tembra3PresetAuditionControls() = default;

// Deadlines are set from this clock but compared with the nowMs given to updatePresetAudition, so
// both must use the same time base.
double Tembra3PresetAuditionControls::now() const
{
    return host.now ? host.now() : juce::Time::getMillisecondCounterHiRes();
}

// A host callback that was not set counts as not showing.
bool Tembra3PresetAuditionControls::isVisible() const
{
    return (host.browserShowing && host.browserShowing()) || (host.parkedShowing && host.parkedShowing());
}

bool Tembra3PresetAuditionControls::processorAllows() const
{
    return processor.canAuditionPresets(false);
}

std::uint32_t Tembra3PresetAuditionControls::requestGeneration() const noexcept
{
    return Audition::generationOf(processor.getPresetAudition().word.load(std::memory_order_acquire));
}

// Limits every choice to its valid range before packing: voicing 0 (nothing selected) becomes 1,
// octave 9 becomes 6, 12 seconds become 8. The pattern's table needs at least one entry, since
// std::clamp requires its lower bound not to exceed the upper.
std::uint32_t Tembra3PresetAuditionControls::packRequest(int patternId, int voicingId, int octaveId, int seconds,
                                                         bool vectorPass) noexcept
{
    const int entries = presetAuditionTable(patternId).count;
    return Audition::phraseRequest(patternId, std::clamp(voicingId, 1, entries), std::clamp(octaveId, 1, 6),
                                   std::clamp(seconds, 1, 8), vectorPass);
}

void Tembra3PresetAuditionControls::setupPresetAudition()
{
    heading.setText("AUDITION", juce::dontSendNotification);
    heading.setFont(tembra::ui::style::font(15.0f, true));
    status.setComponentID("preset.audition.status");
    status.setFont(tembra::ui::style::font(12.0f, true));
    status.setMinimumHorizontalScale(1.0f);

    base.setComponentID("preset.audition.base");
    base.setToggleState(true, juce::dontSendNotification);
    base.setTooltip("Play the preset with its saved settings.");
    vector.setComponentID("preset.audition.vector");
    vector.setTooltip("Play the same phrase with a temporary Ruvoro Vovo orbit and the Sources layer bypassed. If Base is "
                      "also selected, it plays first.");
    play.setComponentID("preset.audition.play");
    tembra::ui::style::setButtonRole(play, tembra::ui::style::ButtonRole::primary);
    play.setTooltip("Play or stop the selected preset. The last auditioned sound stays loaded.");
    autoPlay.setComponentID("preset.audition.auto");
    autoPlay.setClickingTogglesState(true);
    autoPlay.setTooltip("Audition each preset as you select it in the list.");
    autoNext.setComponentID("preset.audition.next");
    autoNext.setTooltip("Play the selected preset and continue through the filtered list. Stops at the last result.");

    pattern.setComponentID("preset.audition.pattern");
    pattern.setTitle("Audition pattern");
    pattern.addItem("Chord", static_cast<int>(PatternId::chord));
    pattern.addItem("1 Note", static_cast<int>(PatternId::oneNote));
    pattern.addItem("3 Notes", static_cast<int>(PatternId::threeNotes));
    pattern.addItem("2 Octaves", static_cast<int>(PatternId::twoOctaves));
    pattern.addItem("3 Octaves", static_cast<int>(PatternId::threeOctaves));
    pattern.addItem("Melody", static_cast<int>(PatternId::melody));
    pattern.setSelectedId(static_cast<int>(PatternId::chord), juce::dontSendNotification);
    pattern.setTooltip("Choose a chord, a single note, an octave run or a melody.");
    voicing.setComponentID("preset.audition.voicing");
    voicing.setTooltip("Feed the chosen notes to the preset, including its arpeggiator or sequencer.");
    octave.setComponentID("preset.audition.octave");
    octave.setTitle("Audition starting octave");
    // Item ids equal the octave numbers and match the 1 to 6 range that packRequest accepts.
    for (int id = 1; id <= 6; ++id)
        octave.addItem("Octave " + juce::String(id), id);
    octave.setSelectedId(defaultOctave, juce::dontSendNotification);
    octave.setTooltip("Set the starting octave for the note, chord or phrase. Octave runs repeat the motif above it.");
    length.setComponentID("preset.audition.length");
    // The item id is the number of seconds itself, so the selected id can be used directly for the
    // request and the pass time.
    for (const int seconds : { 2, 4, 8 })
        length.addItem(juce::String(seconds) + " s", seconds);
    length.setSelectedId(defaultSeconds, juce::dontSendNotification);
    length.setTooltip("Time per pass. Use 8 s for slow attacks and arpeggios.");

    // The strip is added first so that it lies behind the controls, whose rectangles it encloses.
    browser.addAndMakeVisible(strip);
    for (auto* c : std::initializer_list<juce::Component*> { &heading, &status, &base, &vector, &play, &autoPlay, &autoNext,
                                                             &pattern, &voicing, &octave, &length })
        browser.addAndMakeVisible(c);
    // Fills the voicing list for the pattern selected above. The closing stop call then sets the
    // idle button and status texts, so they are defined in one place.
    refreshPresetAuditionChoices();
    wire();
    stopPresetAudition({});
}

void Tembra3PresetAuditionControls::wire()
{
    // A plain play always leaves auto-next mode, because it passes false for it.
    play.onClick = [this] {
        if (!isPending())
            startPresetAudition(false, false);
        else
            stopPresetAudition({});
    };
    // Switching on starts the current selection at once and keeps a running auto-next. Switching
    // off stops the sound unless auto-next is driving it.
    autoPlay.onClick = [this] {
        if (autoPlay.getToggleState())
            startPresetAudition(auditionAutoNext, false);
        else if (!auditionAutoNext)
            stopPresetAudition({});
    };
    // The mode is read from auditionAutoNext, not from the button, whose toggle state is set by
    // the start and stop methods.
    autoNext.onClick = [this] {
        if (!auditionAutoNext)
            startPresetAudition(true, false);
        else
            stopPresetAudition({});
    };
    // Base and Vector share this handler, which keeps at least one selected: clearing the last one
    // turns Base back on, without a notification that would call the handler again.
    base.onClick = vector.onClick = [this] {
        if (!base.getToggleState() && !vector.getToggleState())
            base.setToggleState(true, juce::dontSendNotification);
        restartIfPending();
    };
    pattern.onChange = [this] {
        refreshPresetAuditionChoices();
        restartIfPending();
    };
    voicing.onChange = [this] {
        const int id = pattern.getSelectedId();
        // Remembers the voicing per pattern, so that switching from Chord to Melody and back
        // restores the earlier choice.
        if (id >= 1 && id < static_cast<int>(auditionVoicingByPattern.size()))
            auditionVoicingByPattern[static_cast<size_t>(id)] = voicing.getSelectedId();
        restartIfPending();
    };
    octave.onChange = length.onChange = [this] { restartIfPending(); };
}

// Restarts only when a request was already sent. During a first prepare auditionPassEndMs is still
// 0.0 and no restart is needed for pattern, voicing, octave or length, because they are read when
// the prepare phase ends. A restart begins with the base pass again if Base is selected.
void Tembra3PresetAuditionControls::restartIfPending()
{
    if (auditionPassEndMs != 0.0)
        startPresetAudition(auditionAutoNext, false);
}

void Tembra3PresetAuditionControls::layout(bool docked)
{
    const auto& p = docked ? dockedPlaces : fullPlaces;
    strip.setBounds(p.strip);
    strip.waveArea = p.waves;
    heading.setBounds(p.heading);
    status.setBounds(p.status);
    base.setBounds(p.base);
    vector.setBounds(p.vector);
    play.setBounds(p.play);
    autoPlay.setBounds(p.autoPlay);
    autoNext.setBounds(p.autoNext);
    pattern.setBounds(p.pattern);
    voicing.setBounds(p.voicing);
    octave.setBounds(p.octave);
    length.setBounds(p.length);
    strip.repaint();
}

void Tembra3PresetAuditionControls::refreshPresetAuditionChoices()
{
    const int id = pattern.getSelectedId();
    const auto table = presetAuditionTable(id);
    // Clearing without notification keeps voicing.onChange from overwriting the remembered choice
    // or restarting the audition while the list is rebuilt.
    voicing.clear(juce::dontSendNotification);
    for (int k = 0; k < table.count; ++k)
        voicing.addItem(table.entries[k].name, k + 1);
    // Zero, or an id outside the array, means nothing is remembered and selects the first voicing.
    const int remembered = id >= 1 && id < static_cast<int>(auditionVoicingByPattern.size())
                               ? auditionVoicingByPattern[static_cast<size_t>(id)]
                               : 0;
    voicing.setSelectedId(remembered >= 2 ? remembered : 1, juce::dontSendNotification);
}

// Stricter than isVisible: a parked view alone does not let a selection start a sound by itself.
bool Tembra3PresetAuditionControls::shouldAutoAudition() const
{
    return host.browserShowing && host.browserShowing() && (auditionAutoNext || autoPlay.getToggleState());
}

// Merges selection changes into one start: while one is queued, further calls return, so moving
// over several rows before the message loop runs plays just the last selection.
void Tembra3PresetAuditionControls::queuePresetAudition()
{
    if (!(host.browserShowing && host.browserShowing()) || !(auditionAutoNext || autoPlay.getToggleState())
        || auditionQueued)
        return;
    auditionQueued = true;
    // Every start or stop raises the number again. If 6 is captured here and the user presses
    // Play, the counter becomes 7 and the callback does nothing.
    const int generation = ++auditionGeneration;
    // The strip lives exactly as long as this object.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<Tembra3PresetAuditionStrip>(&strip), this,
                                     generation] {
        // The null test must stay first, since reading auditionGeneration already goes through
        // this object.
        if (safe == nullptr || auditionGeneration != generation)
            return;
        auditionQueued = false;
        if (shouldAutoAudition())
            startPresetAudition(auditionAutoNext, false);
    });
}

// Begins the prepare phase without loading anything; updatePresetAudition later calls
// playSelectedPresetAudition. Raising the generation and clearing the queued flag drops a start
// that is still waiting in the message queue.
void Tembra3PresetAuditionControls::startPresetAudition(bool autoNextMode, bool vectorOnly)
{
    ++auditionGeneration;
    auditionQueued = false;
    if (!isVisible() || !processorAllows())
    {
        stopPresetAudition("Audition unavailable while playing");
        return;
    }
    auditionAutoNext = autoNextMode;
    // With Base off the first pass is already the vector pass, so no second one follows it.
    auditionVectorOnly = vectorOnly || !base.getToggleState();
    // A repeated start keeps the first deadline. Started at 1000 ms it plays by about 1300 ms,
    // even if started again at 1200 ms, so quick changes cannot postpone it endlessly.
    if (auditionPrepareUntilMs == 0.0)
    {
        processor.getPresetAudition().state.store(Audition::prepare, std::memory_order_release);
        auditionPrepareUntilMs = now() + prepareMs;
    }
    play.setButtonText("STOP");
    autoNext.setToggleState(autoNextMode, juce::dontSendNotification);
    status.setText("Preparing audition", juce::dontSendNotification);
}

// Loads the selected row and sends the phrase request. From here auditionPassEndMs is the deadline
// for the audio side to report a start; it becomes the end of the pass once that happens.
void Tembra3PresetAuditionControls::playSelectedPresetAudition()
{
    if (!browser.loadPresetBrowserSelection(true))
    {
        stopPresetAudition("Could not load this preset");
        return;
    }
    auditionPrepareUntilMs = 0.0;
    // Taken after the load, so that updatePresetAudition can stop the pass when a different preset
    // becomes current.
    auditionPresetId = processor.getPresetManager().currentPresetId;
    auditionPassStartMs = 0.0;
    auditionPassEndMs = now() + startWaitMs;
    auto& slots = processor.getPresetAudition();
    // The request is written before the play state. The release store lets a thread that reads
    // play with acquire see this request too.
    slots.request(packRequest(pattern.getSelectedId(), voicing.getSelectedId(), octave.getSelectedId(),
                              length.getSelectedId(), auditionVectorOnly));
    slots.state.store(Audition::play, std::memory_order_release);
}

// Returns everything to idle from any phase. An empty message shows the normal ready text.
void Tembra3PresetAuditionControls::stopPresetAudition(const juce::String& message)
{
    ++auditionGeneration;
    auditionQueued = false;
    if (isPending())
        endPresetAuditionRequest(processor.getPresetAudition());
    auditionPassEndMs = 0.0;
    auditionPrepareUntilMs = 0.0;
    auditionAutoNext = false;
    play.setButtonText("PLAY");
    autoNext.setToggleState(false, juce::dontSendNotification);
    status.setText(message.isNotEmpty() ? message : juce::String("Ready to audition"), juce::dontSendNotification);
    strip.update(0.0f, 0.0f, false);
}

// Advances the audition by one step and expects to be called repeatedly. The prepare phase is
// checked first, because a restart during a pass leaves the old auditionPassEndMs in place until
// the new request is sent.
void Tembra3PresetAuditionControls::updatePresetAudition(double nowMs)
{
    // While a start is queued the old pass is left alone, so it can neither time out nor move on
    // before the queued start replaces it.
    if (auditionQueued)
        return;
    auto& slots = processor.getPresetAudition();

    if (auditionPrepareUntilMs != 0.0)
    {
        // Idle means the prepare state stored at the start is gone, so the audition ends instead
        // of loading a preset.
        if (!isVisible() || !processorAllows() || slots.state.load(std::memory_order_acquire) == Audition::idle)
            stopPresetAudition("Audition stopped");
        else if (slots.state.load(std::memory_order_acquire) == Audition::ready || nowMs >= auditionPrepareUntilMs)
            playSelectedPresetAudition();
        return;
    }
    if (auditionPassEndMs == 0.0)
        return;

    // Started and refused reports count only if they carry the current request's generation, so a
    // late reply to an earlier request is ignored.
    const auto generation = requestGeneration();
    if (!isVisible() || !processorAllows() || slots.refusedGeneration.load(std::memory_order_acquire) == generation
        || processor.getPresetManager().currentPresetId != auditionPresetId)
    {
        stopPresetAudition("Audition stopped");
        return;
    }
    const bool started = slots.startedGeneration.load(std::memory_order_acquire) == generation;
    // The current generation is no longer the one reported as started, so go back to waiting with
    // a fresh start deadline.
    if (auditionPassStartMs != 0.0 && !started)
    {
        auditionPassStartMs = 0.0;
        auditionPassEndMs = nowMs + startWaitMs;
    }
    if (auditionPassStartMs == 0.0)
    {
        if (!started)
        {
            if (nowMs >= auditionPassEndMs)
                stopPresetAudition("Audio engine inactive");
            return;
        }
        // The pass is timed from the tick that first sees the start, not from the moment the
        // request was sent, so a slow start does not shorten it.
        auditionPassStartMs = nowMs;
        auditionPassEndMs = nowMs + length.getSelectedId() * 1000.0 + passTailMs;
        // Rows count from zero, so row 4 of 120 shows as "5 / 120".
        status.setText(juce::String(auditionVectorOnly ? "VECTOR" : "BASE") + "   /   "
                           + juce::String(browser.list.getSelectedRow() + 1) + " / "
                           + juce::String(static_cast<int>(browser.listModel.rows.size())),
                       juce::dontSendNotification);
    }

    const int quality = host.visualQuality ? host.visualQuality() : 0;
    const double elapsed = nowMs - auditionPassStartMs;
    const double span = auditionPassEndMs - auditionPassStartMs;
    // Progress is the elapsed share of the pass: 2060 of 4120 ms gives 0.5. At quality 0, also
    // used without a host callback, progress still moves but the wave phase stays at zero.
    strip.update(static_cast<float>(juce::jlimit(0.0, 1.0, span > 0.0 ? elapsed / span : 1.0)),
                 quality > 0 ? static_cast<float>(elapsed * phasePerMs) : 0.0f, quality > 0);
    if (nowMs < auditionPassEndMs)
        return;

    // Base has finished and Vector is selected as well, so the same row goes through prepare again
    // as a vector pass. That pass sets auditionVectorOnly, which keeps this branch from repeating.
    if (!auditionVectorOnly && vector.getToggleState())
    {
        startPresetAudition(auditionAutoNext, true);
        return;
    }
    if (auditionAutoNext && started)
    {
        slots.cancel();
        if (nowMs < auditionPassEndMs + nextRowGapMs)
            return;
        // In a list of five rows, row 4 gives next = 5, which is not below the size, so the run
        // ends there instead of wrapping round.
        const int next = browser.list.getSelectedRow() + 1;
        if (next < static_cast<int>(browser.listModel.rows.size()))
        {
            browser.selectRowWithoutAudition(next);
            startPresetAudition(true, false);
        }
        else
            stopPresetAudition("End of results");
        return;
    }
    stopPresetAudition(started ? juce::String() : juce::String("Audio engine inactive"));
}
