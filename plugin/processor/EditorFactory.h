// The processor's editor, made by the editor room: plugin/ declares the
// factory and ui/ defines it, so the processor never includes ui/.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Tembra3AudioProcessor;

namespace tembra
{
// [message] A new editor for `processor`; the host owns it.
juce::AudioProcessorEditor* createPluginEditor(Tembra3AudioProcessor& processor);
} // namespace tembra
