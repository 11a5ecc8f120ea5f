// Analog-modelled sources of the oscillator: the Voltage engine's read of
// the measured cycles (PureAnalogOscillator) and the source architectures
// "Reed", "Ember", "Crosswind", "Foundry", "Prism" and "Zaded": small
// circuits of band-limited basic waves (architectureWave) with sub, partner
// and synced oscillators, drive and per-engine mixes. "Overtone" enters
// here too and is handed to its own renderers.
#include "engine/oscillators/sources/ArchitectureKernels.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tembra
{
using namespace architectureSteps;

float Oscillator::voltageSource(double phase, double increment, float position) noexcept
{
    const double q = voltageContourAmount(increment, detailNow_[1]);
    return pureAnalogOscillatorSample(voltageContoured(phase, q), increment, sampleRate_,
                                      static_cast<SourceShape>(stored_.sourceShape), position, characterNow_,
                                      voltageLevelScale(q));
}

// The plan of the Voltage engine's cycle read at an increment, position and
// level scale with the present colour, rate and shape: kept from the last
// call while all of them hold (a plan is a function of them alone).
const PureAnalogPlan& Oscillator::voltagePlan(double increment, SourceShape shape, float position,
                                              float levelScale) noexcept
{
    const std::array<std::uint64_t, 4> key {
        std::bit_cast<std::uint64_t>(increment), std::bit_cast<std::uint64_t>(sampleRate_),
        std::uint64_t {std::bit_cast<std::uint32_t>(position)} << 32 | std::bit_cast<std::uint32_t>(levelScale),
        std::uint64_t {std::bit_cast<std::uint32_t>(characterNow_)} << 32
            | static_cast<std::uint32_t>(static_cast<std::int32_t>(shape))};
    if (!voltagePlanKept_ || key != voltagePlanKey_)
    {
        voltagePlan_ = pureAnalogPlan(increment, sampleRate_, shape, position, characterNow_, levelScale);
        voltagePlanKey_ = key;
        voltagePlanKept_ = true;
    }
    return voltagePlan_;
}

namespace
{
// sqrt(u^2 + 1) of n values: the same correctly rounded steps, in pairs.
void unitHypotenuses(const double* u, double* root, int n) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= n; k += 2)
    {
        const __m128d v = _mm_loadu_pd(u + k);
        _mm_storeu_pd(root + k, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(v, v), _mm_set1_pd(1.0))));
    }
#endif
    for (; k < n; ++k)
        root[k] = std::sqrt(u[k] * u[k] + 1.0);
}
} // namespace

// The steps of drive, run by run: the products and roots side by side,
// then the quotients, each sample's history its predecessor's values.
void Oscillator::driveRun(const float* x, float amount, float bias, float* y, int n) noexcept
{
    constexpr int most = 64;
    if (!(amount > 0.0f))
    {
        driveHistoryValid_ = false;
        std::copy(x, x + n, y);
        return;
    }
    const double g = 4.65 * amount + 0.35;
    refreshDriveTerms(amount, bias, g, driveAmountBits_, driveBiasBits_, driveScale_, driveBiasTerm_);
    const double scale = driveScale_;
    const double biasTerm = driveBiasTerm_;
    for (int done = 0; done < n; done += most)
    {
        const int m = std::min(most, n - done);
        const float* in = x + done;
        float* out = y + done;
        double u[most + 1], root[most + 1];
        for (int k = 0; k < m; ++k)
            u[k + 1] = g * in[k] + bias;
        unitHypotenuses(u + 1, root + 1, m);
        if (!driveHistoryValid_)
        {
            drivePreviousU_ = u[1];
            drivePreviousRoot_ = root[1];
            driveHistoryValid_ = true;
        }
        u[0] = drivePreviousU_;
        root[0] = drivePreviousRoot_;
        for (int k = 0; k < m; ++k)
        {
            const double s = (u[k + 1] + u[k]) / (root[k + 1] + root[k]);
            const double sample = in[k];
            out[k] = static_cast<float>(sample + amount * (scale * (s - biasTerm) / g - sample));
        }
        drivePreviousU_ = u[m];
        drivePreviousRoot_ = root[m];
    }
}

float Oscillator::architectureWave(double phase, double increment, float amount, SourceShape shape) const noexcept
{
    return architectureWaveInline(phase, increment, amount, shape);
}

void Oscillator::clearArchitectureState() noexcept
{
    architectureCountdown_ = 0;
    secondRatio_ = thirdRatio_ = 1.0;
    pendingSyncStep_ = 0.0f;
    accentCoefficient_ = 0.0f;
    glideCoefficient_ = 1.0;
    prismLowPass_ = prismLowPassCoefficient_ = 0.0f;
    prismLevel_ = 0;
}

float Oscillator::processArchitecture(double phase, double increment, float position) noexcept
{
    switch (sourceEngine())
    {
        case SourceEngine::reed: return architectureSource<SourceEngine::reed>(phase, increment, position);
        case SourceEngine::ember: return architectureSource<SourceEngine::ember>(phase, increment, position);
        case SourceEngine::crosswind: return architectureSource<SourceEngine::crosswind>(phase, increment, position);
        case SourceEngine::foundry: return architectureSource<SourceEngine::foundry>(phase, increment, position);
        case SourceEngine::prism: return architectureSource<SourceEngine::prism>(phase, increment, position);
        case SourceEngine::zaded: return architectureSource<SourceEngine::zaded>(phase, increment, position);
        case SourceEngine::overtone: return processOvertone(phase, increment, position);
        default: return 0.0f;
    }
}
} // namespace tembra
