// Control block of a voice: the work that does not need audio rate, run once
// per tuningInterval internal samples (every 8 host samples at any quality).
// It takes the control-rate copy of the modulation frame, the master tuning,
// the noise colour filters and sample ratio, octave contours, envelope and LFO
// modulation, the motion wobble, unison, per-copy character and drift, tuning
// and the filter configuration. The first internal sample of a note runs it.
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;
} // namespace

void Voice::runControlBlock() noexcept
{
    // 8. Did any envelope time modulation move?
    bool envelopeTimesMoved = false;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t t = 0; t < 3; ++t)
            envelopeTimesMoved = envelopeTimesMoved || modulationFrame.envTime[i][t] != controlFrame.envTime[i][t];

    // 9. Control-rate copy of the frame.
    controlFrame = modulationFrame;

    // 10. Master tuning.
    const float tuning = parameters.masterTuningSemitones;
    masterTuning = std::isfinite(tuning) ? std::clamp(tuning, -128.0f, 128.0f) : 0.0f;

    // 13. Octave contours move the slot's pitch modulation by whole octaves.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const float c = parameters.octaveContour[k];
        if (c == 0.0f || !std::isfinite(c))
            continue;
        const int b = std::clamp(parameters.discreteOctaveBase[k], -4, 4);
        const float x = static_cast<float>(b + 4) / 8.0f + c;
        const int i = x <= 0.0f ? 0 : std::min(static_cast<int>(9.0f * std::min(x, 1.0f)), 8);
        controlFrame.oscPitch[k] += static_cast<float>(12 * (i - b) - 48);
    }

    // 14. Envelopes.
    if (envelopeTimesMoved)
        updateEnvelopeParameters();

    // 15. LFO modulation.
    for (std::size_t i = 0; i < 4; ++i)
    {
        lfos[i].setRateModulationOctaves(controlFrame.lfoRate[i]);
        lfos[i].setPhaseModulationCycles(controlFrame.lfoPhase[i]);
        lfos[i].setAmountModulation(controlFrame.lfoAmount[i]);
    }

    // 16. Motion wobble.
    const float motion = smoothers.soundDnaMotion.current;
    motionWobble = motion > 0.0f ? static_cast<float>(0.28 * motion * std::sin(twoPi * motionPhase)) : 0.0f;

    // 17. Unison.
    updateUnisonConfiguration();

    // 18. Character and drift of every sounding copy.
    const int largest = std::clamp(unison.largestCount, 1, maxUnisonVoices);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        for (int c = 0; c < largest; ++c)
            oscillators[k][static_cast<std::size_t>(c)].setSourceOffsets(controlFrame.oscCharacter[k],
                                                                          controlFrame.oscDrift[k]);

    // 19. Tuning.
    updateOscillatorTuning();

    // 20. A note whose unison count was pending starts its phases now.
    unisonCountPending = false;

    // 21. Filters, then reload the countdown.
    updateFilterParameters(true);
    controlCountdown = tuningInterval;
}
} // namespace tembra
