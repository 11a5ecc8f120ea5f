// The processor's calls into its wavetable and FX operation families. They
// live here so that the processor's header needs only the families' names.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/fxmodel/Tembra3FxFactory.h"
#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "plugin/fxmodel/Tembra3FxPresetTree.h"
#include "plugin/fxmodel/Tembra3FxSlotClipboard.h"
#include "plugin/processor/operations/Tembra3WavetableSelections.h"

// The returned pointer shares ownership, so a caller that holds it can go on reading that bank
// after another one is published for the oscillator.
std::shared_ptr<const tembra::WavetableBank> Tembra3AudioProcessor::getOscillatorWavetableBank(int oscillator) const
{
    return wavetables.bank(oscillator);
}

// Taken by value and then moved, so handing the bank on adds no second reference count. The
// parameter is empty once moved from; code added after the call must not read it.
void Tembra3AudioProcessor::publishOscillatorWavetableBank(int oscillator, std::shared_ptr<const tembra::WavetableBank> bank)
{
    wavetables.publish(oscillator, std::move(bank));
}

// A StringRef does not own its characters, so the caller's id text must outlive the call.
bool Tembra3AudioProcessor::selectWavetableForOscillator(int osc, juce::StringRef id, juce::String& error, bool undoable)
{
    return wavetables.select(osc, id, error, undoable);
}

juce::String Tembra3AudioProcessor::getOscillatorWavetableId(int osc) const { return wavetables.id(osc); }
juce::String Tembra3AudioProcessor::getOscillatorWavetableName(int osc) const { return wavetables.name(osc); }
void Tembra3AudioProcessor::restoreWavetableSelectionsFromState() { wavetables.restoreFromState(); }
// Asked of the class, not of the wavetables member, so the key can be had without reading this
// processor's selections.
juce::String Tembra3AudioProcessor::wavetableIdKey(int oscillator) { return Tembra3WavetableSelections::idProperty(oscillator); }

void Tembra3AudioProcessor::restoreFxImpulses(const juce::ValueTree& rackState) { fxImpulses.restoreFxImpulses(rackState); }

bool Tembra3AudioProcessor::importFxImpulse(int slot, const juce::File& file, juce::String& error)
{
    return fxImpulses.importFxImpulse(slot, file, error);
}

bool Tembra3AudioProcessor::selectFxImpulse(int slot, const juce::String& id, juce::String& error)
{
    return fxImpulses.selectFxImpulse(slot, id, error);
}

juce::String Tembra3AudioProcessor::getFxImpulseId(int slot) const { return fxImpulses.getFxImpulseId(slot); }
juce::String Tembra3AudioProcessor::getFxImpulseLabel(int slot) const { return fxImpulses.getFxImpulseLabel(slot); }
juce::StringArray Tembra3AudioProcessor::getUserFxImpulseIds() const { return fxImpulses.getUserFxImpulseIds(); }
// The return type needs the class prefix because it stands before the method's name; the parameter
// of setFxImpulseDesign comes after it and does not.
Tembra3AudioProcessor::ImpulseDesign Tembra3AudioProcessor::getFxImpulseDesign(int slot) const { return fxImpulses.getFxImpulseDesign(slot); }
void Tembra3AudioProcessor::setFxImpulseDesign(int slot, const ImpulseDesign& design) { fxImpulses.setFxImpulseDesign(slot, design); }
bool Tembra3AudioProcessor::getFxImpulsePeakScaling(int slot) const { return fxImpulses.getFxImpulsePeakScaling(slot); }
void Tembra3AudioProcessor::setFxImpulsePeakScaling(int slot, bool peak) { fxImpulses.setFxImpulsePeakScaling(slot, peak); }

void Tembra3AudioProcessor::applyNewFxVoicing(int slot, int type, int variant, bool sendReturn)
{
    fxFactory.applyNewFxVoicing(slot, type, variant, sendReturn);
}

// The fourth argument is withExtras here but sendReturn in applyNewFxVoicing. Both are bool, so
// the compiler accepts a mix-up: (2, type, variant, true, false) asks for extras without the send
// return.
void Tembra3AudioProcessor::loadFactoryFxPreset(int slot, int type, int variant, bool withExtras, bool sendReturn)
{
    fxFactory.loadFactoryFxPreset(slot, type, variant, withExtras, sendReturn);
}

void Tembra3AudioProcessor::selectIndependentFxMode(int slot, int type, int mode) { fxFactory.selectIndependentFxMode(slot, type, mode); }
void Tembra3AudioProcessor::loadFactoryFxRack(int rack) { fxFactory.loadFactoryFxRack(rack); }

void Tembra3AudioProcessor::copyFxSlot(int slot) { fxClipboard.copyFxSlot(slot); }
// Only the target slot is passed; what gets pasted has to come from fxClipboard, the same object
// that copyFxSlot calls.
bool Tembra3AudioProcessor::pasteFxSlot(int slot) { return fxClipboard.pasteFxSlot(slot); }
void Tembra3AudioProcessor::storeFxSlotComparison(int slot) { fxClipboard.storeFxSlotComparison(slot); }
bool Tembra3AudioProcessor::hasFxSlotComparison(int slot) const { return fxClipboard.hasFxSlotComparison(slot); }
// Returns nothing, so a caller that must know whether the slot has a comparison asks
// hasFxSlotComparison first.
void Tembra3AudioProcessor::swapFxSlotComparison(int slot) { fxClipboard.swapFxSlotComparison(slot); }

juce::ValueTree Tembra3AudioProcessor::captureFxPreset(int slot, bool wholeRack) const { return fxPresets.captureFxPreset(slot, wholeRack); }
// The tree comes first and the slot second, the reverse of captureFxPreset's slot-first order. No
// wholeRack flag is passed, so a slot preset and a rack preset can be told apart only by the tree.
bool Tembra3AudioProcessor::applyFxPreset(const juce::ValueTree& preset, int slot) { return fxPresets.applyFxPreset(preset, slot); }
