/*
 * Passes each call straight to one heap-held LFO, adding no state, clamping or ordering of its
 * own. Whatever the LFO requires of its callers therefore holds here too, and a change to the LFO
 * shows up in the drawn curve.
 */
#include "engine/modulation/LfoPreview.h"

#include "engine/modulation/Lfo.h"

namespace tembra
{
// The pointer is filled here and never reseated, and the class can be neither copied nor moved, so
// the forwarding calls need no null check.
LfoPreview::LfoPreview() : lfo(std::make_unique<LFO>()) {}
// Defined here because unique_ptr must see the complete LFO type to delete it, and the header only
// forward-declares that class.
LfoPreview::~LfoPreview() = default;

void LfoPreview::prepare(double sampleRate) noexcept { lfo->prepare(sampleRate); }
void LfoPreview::reset() noexcept { lfo->reset(); }
void LfoPreview::noteOn(bool retrigger) noexcept { lfo->noteOn(retrigger); }
void LfoPreview::setRateHz(float hz) noexcept { lfo->setRateHz(hz); }
void LfoPreview::setReferenceRateHz(float hz, bool extended) noexcept { lfo->setReferenceRateHz(hz, extended); }
void LfoPreview::setPhase(float cycles) noexcept { lfo->setPhase(cycles); }
void LfoPreview::setWaveform(LfoWaveform waveform) noexcept { lfo->setWaveform(waveform); }
void LfoPreview::setSpectrumShape(bool on, float amount) noexcept { lfo->setSpectrumShape(on, amount); }
void LfoPreview::setLorenz(bool on) noexcept { lfo->setLorenz(on); }
void LfoPreview::setLorenzAltStart(bool alternative) noexcept { lfo->setLorenzAltStart(alternative); }
void LfoPreview::setPolarity(LfoPolarity polarity) noexcept { lfo->setPolarity(polarity); }
void LfoPreview::setAmount(float value, bool immediate) noexcept { lfo->setAmount(value, immediate); }
void LfoPreview::setSignedAmount(float value, bool immediate) noexcept { lfo->setSignedAmount(value, immediate); }
void LfoPreview::setOneShot(bool on) noexcept { lfo->setOneShot(on); }
void LfoPreview::setSkew(float value) noexcept { lfo->setSkew(value); }
void LfoPreview::setShape(const BreakpointCurve& curve) noexcept { lfo->setShape(curve); }
float LfoPreview::processSample() noexcept { return lfo->processSample(); }
} // namespace tembra
