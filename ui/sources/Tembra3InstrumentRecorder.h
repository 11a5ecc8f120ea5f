// Tembra3InstrumentRecorder: the CREATE INSTRUMENT page of the SOURCES
// browser. For now it holds only what the browser drives: the group its
// recording will join, the LIBRARY button that returns to the list, and the
// hand-back of a saved instrument's import result. Capture, its audio input
// and the files it writes join it later. [message]
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3InstrumentRecorder : public juce::Component
{
public:
    explicit Tembra3InstrumentRecorder(Tembra3WavetableLibrary& library);

    // The group a saved recording joins ("Ungrouped" when it is not listed).
    void refreshGroups(const juce::String& preferredGroup);
    const juce::String& getGroup() const noexcept { return group; }

    // The LIBRARY button.
    std::function<void()> onShowLibrary;
    // A recording linked into the library.
    std::function<void(const Tembra3WavetableLibrary::ImportResult&)> onInstrumentSaved;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton libraryButton { "LIBRARY" };

private:
    Tembra3WavetableLibrary& library;
    juce::String group;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3InstrumentRecorder)
};
