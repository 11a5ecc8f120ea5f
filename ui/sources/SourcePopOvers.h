// Which inspector the source panel's LEVELS / PLAYBACK and DESIGN /
// RESONATOR buttons open for an oscillator, and the factory that builds it.
// [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Tembra3AudioProcessor;

namespace tembra::ui
{
enum class SourceInspector
{
    sampleTransport,       // sample playback, grains, levels and normalisation
    overtoneSpectrum,      // levels of the live additive spectrum
    zadedResonator,        // the Zaded Sample source's resonator
    sampleContour,         // a sampled instrument's contour
    sourceDesign,          // wave circuit or partial structure
    overtoneSourceDesign,  // the same on the Overtone engine
};

// LEVELS opens the sample transport on a Zaded Sample source, else the spectrum levels.
SourceInspector levelsInspectorFor(const Tembra3AudioProcessor& processor, int oscillator);
// DESIGN: the resonator (Zaded Sample), the contour (an instrument), the
// sample transport (a sample on the table engine outside Zaded Wavetable),
// else the source design.
SourceInspector designInspectorFor(const Tembra3AudioProcessor& processor, int oscillator);

// The inspector's content.
std::unique_ptr<juce::Component> makeSourceInspector(SourceInspector kind, Tembra3AudioProcessor& processor,
                                                     int oscillator);
} // namespace tembra::ui
