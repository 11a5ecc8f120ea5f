/*
 * Builds a plain-text summary of the processor's current set-up and load, one key=value pair per
 * line between a title and a closing statement.
 */
#include "plugin/processor/Tembra3SupportReport.h"

#include "plugin/processor/PluginProcessor.h"

namespace Tembra3SupportReport
{
juce::String systemText(const Tembra3AudioProcessor& processor)
{
    // Read once, so the average, the peak and the late-block count come from the same reading.
    const auto load = processor.getLoadStatistics();
    const auto& options = processor.getProjectOptions();
    // Load figures get two decimals; the cast selects juce::String's 64-bit integer constructor.
    return "Tembra3 support report\nversion=1.0.106\nos=" + juce::SystemStats::getOperatingSystemName()
         + "\nsample_rate=" + juce::String(processor.getSampleRate())
         + "\nblock_size=" + juce::String(processor.getBlockSize())
         + "\npolyphony=" + juce::String(options.getEffectivePolyphony())
         + "\nvisual_quality=" + juce::String(options.getUiVisualQuality())
         + "\nfx_slots=" + juce::String(processor.getActiveFxSlotCount())
         + "\ndsp_average_percent=" + juce::String(load.smoothedLoadPercent, 2)
         + "\ndsp_peak_percent=" + juce::String(load.peakLoadPercent, 2)
         + "\nlate_blocks=" + juce::String((juce::int64) load.overruns)
         + "\nNo project, audio, MIDI, account or license data. Export initiated by user.\n";
}
} // namespace Tembra3SupportReport
