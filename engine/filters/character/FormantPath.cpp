// Character filter: the formant model, three band-pass bands between two
// vowel profiles.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"
#include "engine/filters/character/CharacterFilterTables.h"

#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

using characterFilterTables::vowelFrequencies;
using characterFilterTables::vowelLevels;

void CharacterFilter::updateFormantFilters() noexcept
{
    // (The set-up itself stays out of line, so this check costs a few compares.)
    if (formantsCurrent())
        return;
    [this]() __attribute__((noinline))
    {
        // Records the inputs this set-up is built from.
        formantCache = {static_cast<float>(formantVowelA), static_cast<float>(formantVowelB), formantMorph,
                        formantShift, resonance};
        formantCacheValid = true;
        const float morph = formantMorph;
        // The shift is in semitones, so 12 doubles each band frequency and -12 halves it.
        const double shift = std::exp2(static_cast<double>(formantShift) / 12.0);
        const float upper = static_cast<float>(0.45 * sampleRate);
        for (size_t b = 0; b < 3; ++b)
        {
            const float la = vowelLevels[formantVowelA][b], lb = vowelLevels[formantVowelB][b];
            const float fa = vowelFrequencies[formantVowelA][b], fb = vowelFrequencies[formantVowelB][b];
            formantLevels[b] = la + (lb - la) * morph;
            float frequency = static_cast<float>(shift * static_cast<double>(fa + (fb - fa) * morph));
            // The upper limit of 0.45 of the sample rate keeps shifted bands below Nyquist; the 40
            // Hz floor is applied last.
            frequency = std::max(40.0f, std::min(frequency, upper));
            formantBands[b].setMode(FilterMode::bandPass);
            formantBands[b].setCutoffAndResonance(frequency, 0.55f + 0.35f * resonance);
        }
    }();
}

// Vowels are clamped to 0 to 4 because they index the tables directly. A NaN morph or shift leaves
// the earlier setting in place, while the other arguments still take effect.
void CharacterFilter::setFormantParameters(int vowelA, int vowelB, float morph, float shiftSemitones) noexcept
{
    formantVowelA = std::clamp(vowelA, 0, 4);
    formantVowelB = std::clamp(vowelB, 0, 4);
    if (morph == morph)
        formantMorph = clampFloat(morph, 0.0f, 1.0f);
    if (shiftSemitones == shiftSemitones)
        formantShift = clampFloat(shiftSemitones, -24.0f, 24.0f);
    updateFormantFilters();
}

float CharacterFilter::processFormant(float d) noexcept
{
    // Outside vowelMorph the input passes through and the band filters are not run, so their
    // states stay where they were.
    if (mode != FilterMode::vowelMorph)
        return d;
    const float b1 = formantBands[0].processSample(d);
    const float b2 = formantBands[1].processSample(d);
    const float b3 = formantBands[2].processSample(d);
    const auto& L = formantLevels;
    // Dividing by the sum keeps the total weight at 1.35 whatever the vowels: levels 1, 0.5 and
    // 0.25 sum to 1.75, so each is scaled by about 0.77. A sum that is not positive returns the
    // input instead of dividing.
    const float sum = L[0] + L[1] + L[2];
    if (sum > 0.0f)
        return 1.35f / sum * (L[0] * b1 + L[1] * b2 + L[2] * b3);
    return d;
}
} // namespace tembra
