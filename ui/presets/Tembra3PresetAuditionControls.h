// The preset browser's AUDITION strip and its controls: PLAY, AUTO PLAY,
// AUTO NEXT, BASE / VECTOR passes, the phrase (pattern and voicing), the
// starting octave and the pass length. The selected row is loaded as an
// audition load, then one packed request goes to the processor's audition
// slots; the audio thread plays the phrase from the processor's own phrase
// tables and reports start and refusal, and the editor's timer times the
// passes through `updatePresetAudition`. [message] throughout.
#pragma once

#include "ui/presets/Tembra3PresetAuditionStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class Tembra3AudioProcessor;
class Tembra3PresetBrowserDrawer;

class Tembra3PresetAuditionControls
{
public:
    // What the audition asks of the editor.
    struct Host
    {
        std::function<double()> now;           // the editor's millisecond clock
        std::function<bool()> browserShowing;  // the browser drawer shows
        std::function<bool()> parkedShowing;   // the browser is parked and the editor shows
        std::function<int()> visualQuality;    // 0 = static interface
    };

    Tembra3PresetAuditionControls(Tembra3AudioProcessor& processor, Tembra3PresetBrowserDrawer& browser, Host host);
    ~Tembra3PresetAuditionControls();

    // Configures the controls, adds them to the drawer, wires them and
    // leaves the audition stopped.
    void setupPresetAudition();
    // Places the strip and the controls for the full or the docked drawer.
    void layout(bool docked);

    void queuePresetAudition();
    bool shouldAutoAudition() const;
    void startPresetAudition(bool autoNext, bool vectorOnly);
    void playSelectedPresetAudition();
    void stopPresetAudition(const juce::String& message);
    void refreshPresetAuditionChoices();
    // Every editor tick, with the editor's clock.
    void updatePresetAudition(double nowMs);

    // The low half of a request: voicing clamped to the pattern's table,
    // octave to 1..6 and length to 1..8 seconds.
    static std::uint32_t packRequest(int pattern, int voicing, int octave, int seconds, bool vectorPass) noexcept;

    // The browser may show or be parked while the editor shows.
    bool isVisible() const;
    bool isPending() const noexcept { return auditionPassEndMs != 0.0 || auditionPrepareUntilMs != 0.0; }
    bool isBusy() const noexcept { return isPending() || auditionQueued; }
    bool isPreparing() const noexcept { return auditionPrepareUntilMs != 0.0; }
    bool isPlaying() const noexcept { return auditionPassStartMs != 0.0 && auditionPassEndMs != 0.0; }
    bool isVectorPass() const noexcept { return auditionVectorOnly; }
    bool isAutoNext() const noexcept { return auditionAutoNext; }
    double passStartMs() const noexcept { return auditionPassStartMs; }
    double passEndMs() const noexcept { return auditionPassEndMs; }

    Tembra3PresetAuditionStrip strip;
    juce::Label heading, status;
    juce::ToggleButton base { "BASE" }, vector { "VECTOR" };
    juce::TextButton play { "PLAY" }, autoPlay { "AUTO PLAY" }, autoNext { "AUTO NEXT" };
    juce::ComboBox pattern, voicing, octave, length;

private:
    void wire();
    void restartIfPending();
    double now() const;
    bool processorAllows() const;
    std::uint32_t requestGeneration() const noexcept;

    Tembra3AudioProcessor& processor;
    Tembra3PresetBrowserDrawer& browser;
    Host host;

    juce::String auditionPresetId;
    double auditionPassStartMs = 0.0;
    double auditionPassEndMs = 0.0;
    double auditionPrepareUntilMs = 0.0;
    bool auditionAutoNext = false;
    bool auditionVectorOnly = false;
    int auditionGeneration = 0;
    bool auditionQueued = false;
    std::array<int, 7> auditionVoicingByPattern {}; // by pattern ID 1..6

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PresetAuditionControls)
};
