// The "system.txt" summary a support ZIP carries: version, system, the
// instance's audio set-up, polyphony, visual quality, FX slots and load
// meters. No project, audio, MIDI, account or licence data. [message]
#pragma once

#include <juce_core/juce_core.h>

class Tembra3AudioProcessor;

namespace Tembra3SupportReport
{
juce::String systemText(const Tembra3AudioProcessor& processor);
}
