/*
 * Decides from an oscillator's current source which inspector its two panel buttons open, and
 * builds that inspector. The two selectors only read the processor and return a SourceInspector
 * value; makeSourceInspector turns that value into a panel bound to the same processor and
 * oscillator. Nothing is cached between the steps, so a choice holds only for the source as it was
 * when asked.
 */
#include "ui/sources/SourcePopOvers.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/WavetableBank.h"

#include "engine/oscillators/SourceEngine.h"
#include "ui/sources/OvertoneLevelsPanel.h"
#include "ui/sources/Tembra3SampleContourPanel.h"
#include "ui/sources/Tembra3SampleTransportPanel.h"
#include "ui/sources/Tembra3SourceDesignPanel.h"
#include "ui/sources/Tembra3ZadedResonatorPanel.h"

namespace tembra::ui
{
SourceInspector levelsInspectorFor(const Tembra3AudioProcessor& processor, int oscillator)
{
    return processor.getZadedSourceMode(oscillator) == ZadedSourceMode::sample ? SourceInspector::sampleTransport
                                                                               : SourceInspector::overtoneSpectrum;
}

SourceInspector designInspectorFor(const Tembra3AudioProcessor& processor, int oscillator)
{
    // The first match wins, so a Zaded Sample source gets its resonator even when the oscillator
    // also uses an instrument.
    if (processor.getZadedSourceMode(oscillator) == ZadedSourceMode::sample)
        return SourceInspector::zadedResonator;
    if (processor.oscillatorUsesInstrument(oscillator))
        return SourceInspector::sampleContour;
    const int engine = processor.getOscillatorEngine(oscillator);
    // The table engine alone is not enough: the bank must exist and hold a sample. A null bank, a
    // bank without a sample or the Zaded Wavetable choice falls through to sourceDesign.
    if (engine == static_cast<int>(SourceEngine::wavetable)
        && processor.getOscillatorEngineChoice(oscillator) != Tembra3OscillatorEngineSelection::zadedWavetable)
        if (const auto bank = processor.getOscillatorWavetableBank(oscillator); bank != nullptr && bank->sample() != nullptr)
            return SourceInspector::sampleTransport;
    return engine == static_cast<int>(SourceEngine::overtone) ? SourceInspector::overtoneSourceDesign
                                                              : SourceInspector::sourceDesign;
}

std::unique_ptr<juce::Component> makeSourceInspector(SourceInspector kind, Tembra3AudioProcessor& processor,
                                                     int oscillator)
{
    switch (kind)
    {
        case SourceInspector::sampleTransport:
            return std::make_unique<Tembra3SampleTransportPanel>(processor, oscillator);
        case SourceInspector::zadedResonator:
            return std::make_unique<Tembra3ZadedResonatorPanel>(processor, oscillator);
        case SourceInspector::sampleContour:
            return std::make_unique<Tembra3SampleContourPanel>(processor, oscillator);
        case SourceInspector::overtoneSpectrum:
            return std::make_unique<Tembra3OvertoneSpectrumPanel>(processor, oscillator);
        case SourceInspector::sourceDesign:
            return std::make_unique<Tembra3SourceDesignPanel>(processor, oscillator, false);
        case SourceInspector::overtoneSourceDesign:
            return std::make_unique<Tembra3SourceDesignPanel>(processor, oscillator, true);
    }
    // Reached only by a value outside the enumerators; the caller then gets null instead of a
    // panel.
    return nullptr;
}
} // namespace tembra::ui
