// The reference wave of an oscillator: 256 raw samples (two periods of 128)
// of what it sounds like now, produced by the engine's own oscillator at
// 48 kHz and 375 Hz from the oscillator's current source settings.
//
// tembraSourceReferenceWave reads the settings (effective values when a
// component is given, else stored values), builds the request key and
// answers from the calling thread's cache (one slot per oscillator and warp
// flag) or, for the Overtone engine with a preview, through that preview's
// background computation. Message thread (or a preview's worker for the
// computation itself); never the render worker, which only replays frames.
#pragma once

#include "ui/tiles/Tembra3SourcePreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessor;

Tembra3SourcePreview::Wave tembraSourceReferenceWave(Tembra3AudioProcessor& processor, int oscillator,
    const juce::Component* component, bool warp, Tembra3SourcePreview* preview);

namespace tembra::ui::referencewave
{
inline constexpr double sampleRate = 48000.0;
inline constexpr double frequency = 375.0;
inline constexpr int warmUpSamples = 2048;

// The request of oscillator index 0..3 as tembraSourceReferenceWave reads it.
struct Request
{
    int engine = 0;
    Tembra3SourcePreview::Key key;
    Tembra3SourcePreview::Job job;
};
Request read(Tembra3AudioProcessor& processor, int oscillator, const juce::Component* component, bool warp);

// Runs the engine's oscillator for the job on the calling thread.
Tembra3SourcePreview::Wave compute(const Tembra3SourcePreview::Job& job);
// The same, run by a preview's pool thread.
Tembra3SourcePreview::Wave computeOnPreviewWorker(const Tembra3SourcePreview::Job& job);

// Diagnostics: computations run on the calling thread; filled cache slots of
// the calling thread (at most 8); computations that ran on a thread that is
// neither the message thread nor a preview worker (the process's total).
int computationsOnThisThread() noexcept;
int cachedEntriesOnThisThread() noexcept;
int strayComputations() noexcept;
} // namespace tembra::ui::referencewave
