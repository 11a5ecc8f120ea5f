// The split of one further instance's memory and load time per part, printed
// by `tembra3-bench --scenario load`.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tembra::bench
{
// [message] Builds each part of an instance on its own beside the instances
// the scenario made (so everything built once per process is there), then a
// whole in-process instance and, when `hosted` is given, a whole instance
// through the bundle, and prints heap, resident memory, page faults, CPU and
// wall time of each. Run after at least one instance of each kind was made.
void printFurtherInstanceSplit(double sampleRate, int blockSize,
                               const std::function<std::unique_ptr<juce::AudioProcessor>()>& hosted);

// [message] The audio thread's cost of a voice's first note: on fresh
// instances from `create`, the CPU time and page faults of the block that
// starts chord8's eight notes, of a block a while later with them held, and
// of the block that starts the same eight notes again on the same voices
// once the first ones have rung out; medians with min-max over `runs`.
void printFirstNoteCost(double sampleRate, int blockSize, int runs,
                        const std::function<std::unique_ptr<juce::AudioProcessor>()>& create);
} // namespace tembra::bench
