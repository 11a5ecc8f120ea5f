// An engine LFO for drawing its curve off the audio thread: the same code and
// the same values as the voices' LFOs, behind a header that carries only the
// settings' types, so the editor's pictures do not compile the DSP headers.
// Message thread only (it allocates once, when made).
#pragma once

#include "engine/modulation/BreakpointCurve.h"
#include "engine/modulation/LfoParameters.h"

#include <memory>

namespace tembra
{
class LFO;

class LfoPreview
{
public:
    LfoPreview();
    ~LfoPreview();
    LfoPreview(const LfoPreview&) = delete;
    LfoPreview& operator=(const LfoPreview&) = delete;

    // The LFO's own calls (see Lfo.h).
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;
    void noteOn(bool retrigger) noexcept;
    void setRateHz(float hz) noexcept;
    void setReferenceRateHz(float hz, bool extended) noexcept;
    void setPhase(float cycles) noexcept;
    void setWaveform(LfoWaveform waveform) noexcept;
    void setSpectrumShape(bool on, float amount) noexcept;
    void setLorenz(bool on) noexcept;
    void setLorenzAltStart(bool alternative) noexcept;
    void setPolarity(LfoPolarity polarity) noexcept;
    void setAmount(float value, bool immediate) noexcept;
    void setSignedAmount(float value, bool immediate) noexcept;
    void setOneShot(bool on) noexcept;
    void setSkew(float value) noexcept;
    void setShape(const BreakpointCurve& curve) noexcept;
    float processSample() noexcept;

private:
    std::unique_ptr<LFO> lfo;
};
} // namespace tembra
