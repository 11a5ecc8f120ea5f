// Character filter: the feedback-drive model, a four-pole loop with a
// saturated feedback path (or the coupled loop in its place).
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

// A real change clears the coupled loop and hands it the current cutoff and resonance before its
// first sample, then raises the declick for the switch.
void CharacterFilter::setCoupledLoop(bool enabled) noexcept
{
    if (enabled == coupledLoopEnabled)
        return;
    coupledLoopEnabled = enabled;
    coupledLoop.clear();
    coupledLoop.setParameters(cutoffHz, resonance);
    raiseDeclick();
}

void CharacterFilter::setCoupledLoopDrive(float amount) noexcept
{
    coupledLoopDrive = static_cast<float>(CoupledLoopFilter::driveGain(amount));
}

float CharacterFilter::processFeedbackDrive(float x, float drive) noexcept
{
    if (coupledLoopEnabled)
        return coupledLoop.process(x, coupledLoopDrive);
    const float g = drive >= 1.0f ? (drive < 16.0f ? drive : 16.0f) : 1.0f;
    const float k = 3.85f * resonance;
    // Feedback uses the previous output, a one-sample delay. Dividing by g leaves small signals
    // with loop gain k but limits the feedback to k / g, about 0.24 at k = 3.85 and g = 16.
    float in = x - k * std::tanh(g * feedbackDriveLast) / g;
    const float G = poleCoefficient;
    for (float& s : feedbackDriveStates)
    {
        const float v = (in - s) * G;
        const float y = s + v;
        s = flush(v + y);
        in = y;
    }
    feedbackDriveLast = flush(in);
    // Makes up for level lost to the feedback as resonance rises: the factor is 1 at resonance 0
    // and about 3.5 at 1.
    return (1.0f + 0.65f * k) * feedbackDriveLast;
}
} // namespace tembra
