// The editor factory the processor calls.
#include "plugin/processor/EditorFactory.h"

#include "ui/PluginEditor.h"

namespace tembra
{
juce::AudioProcessorEditor* createPluginEditor(Tembra3AudioProcessor& processor)
{
    return new Tembra3AudioProcessorEditor(processor);
}
} // namespace tembra
