// Vector tone: mode selection and the kernel pairs.
#include "engine/effects/VectorTone.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
// Keeps one left/right pair of kernels per filter family and runs just the pair that the current
// mode selects. set() turns the controls into that pair's settings and stores the mode, which
// process() then uses to route each sample. The mode ranges tested in both methods must stay in
// step, or a pair would run with settings meant for another mode.
void VectorTone::prepare(double sampleRate)
{
    const double rate = std::max(sampleRate == sampleRate ? sampleRate : 48000.0, 8000.0);
    for (int c = 0; c < 2; ++c)
    {
        const auto k = static_cast<std::size_t>(c);
        state[k].prepare(rate);
        ladder[k].prepare(rate);
        circuit[k].prepare(rate);
        vowels[k].prepare(rate);
        combs[k].prepare(sampleRate);
    }
    reset();
}

void VectorTone::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const auto k = static_cast<std::size_t>(c);
        state[k].reset();
        ladder[k].reset();
        circuit[k].reset();
        combs[k].reset();
        vowels[k].reset();
    }
}

void VectorTone::set(const std::array<float, 32>& c, int requestedMode) noexcept
{
    const int mode = std::clamp(requestedMode, 0, modeCount - 1);
    // These checks compare with the previous mode, so they must precede the assignment to current.
    // Staying in a mode keeps its tail.
    if (mode == combMode && current != combMode)
        for (auto& bank : combs)
            bank.reset();
    if (mode == vowelMode && current != vowelMode)
        for (auto& v : vowels)
            v.reset();
    current = mode;
    // Exponential gain: 0 gives 1, 50 about 2.82 and 100 about 7.94; negative or NaN gives 1. Comb
    // and vowel take the raw control instead.
    drive = c[2] < 0.0f || !(c[2] == c[2]) ? 1.0f : std::pow(10.0f, 0.009f * std::min(c[2], 100.0f));

    if (mode == vowelMode)
    {
        for (auto& v : vowels)
            v.set(c[0] * 0.01f, c[3] * 0.01f, c[1] * 0.01f, c[2] * 0.01f);
    }
    else if (mode == combMode)
    {
        for (auto& bank : combs)
            bank.set(c[0], c[1] * 0.01f, c[3] * 0.01f, c[2] * 0.01f);
    }
    else if (mode >= 10)
    {
        for (auto& f : circuit)
            f.set(mode - 10, c[0], c[1] * 0.01f);
    }
    else if (mode >= 4)
    {
        // Modes 4-5, 6-7 and 8-9 share a response type, and the odd one of each pair sets the
        // flag.
        const FilterMode kind = mode <= 5 ? FilterMode::lowPass : (mode <= 7 ? FilterMode::highPass : FilterMode::bandPass);
        for (auto& f : state)
            f.set(kind, (mode & 1) != 0, c[0], c[1] * 0.01f);
    }
    else
    {
        // Modes 0 to 3 become 1 to 4 here.
        for (auto& f : ladder)
            f.set(mode + 1, c[0], c[1] * 0.01f);
    }
}

void VectorTone::process(float& left, float& right) noexcept
{
    if (current == vowelMode)
    {
        left = vowels[0].process(left);
        right = vowels[1].process(right);
    }
    else if (current == combMode)
    {
        left = combs[0].process(left);
        right = combs[1].process(right);
    }
    else if (current >= 10)
    {
        left = circuit[0].process(left, drive);
        right = circuit[1].process(right, drive);
    }
    else if (current >= 4)
    {
        left = state[0].process(left, drive);
        right = state[1].process(right, drive);
    }
    else
    {
        left = ladder[0].process(left, drive);
        right = ladder[1].process(right, drive);
    }
}
} // namespace tembra
