/*
 * Folds two parameters into one mask and passes it on only when it differs from the last one
 * reported. Each attachment callback stores its raw value and calls report, which works out the
 * mask from both.
 */
#include "ui/synth/Tembra3UnisonBankState.h"

namespace
{
float rawValue(juce::AudioProcessorValueTreeState& state, const char* parameterId, float fallback)
{
    const auto* raw = state.getRawParameterValue(parameterId);
    return raw == nullptr ? fallback : raw->load();
}
} // namespace

Tembra3UnisonBankState::~Tembra3UnisonBankState()
{
    independentAttachment.reset();
    maskAttachment.reset();
    onChange = nullptr;
}

int Tembra3UnisonBankState::effectiveMaskOf(int mask, bool independentSwitch) noexcept
{
    // Zero counts as set and means all four shared, whatever the switch says; only a negative mask
    // falls back to the switch.
    if (mask >= 0)
        return mask & 15;
    return independentSwitch ? 15 : 0;
}

juce::String Tembra3UnisonBankState::sharedSources(int mask)
{
    // Expects an effective mask, as a raw -1 would become 15 here. Mask 5 has bits 0 and 2 set, so
    // it gives "OSC B + D".
    mask &= 15;
    if (mask == 15)
        return "NO SHARED OSC";
    if (mask == 0)
        return "OSC A-D";
    juce::StringArray letters;
    for (int k = 0; k < 4; ++k)
        if ((mask & (1 << k)) == 0)
            letters.add(juce::String::charToString(static_cast<juce::juce_wchar>('A' + k)));
    return "OSC " + letters.joinIntoString(" + ");
}

void Tembra3UnisonBankState::bind(juce::AudioProcessorValueTreeState& state, std::function<void(int)> callback)
{
    maskAttachment.reset();
    independentAttachment.reset();
    // No effective mask is negative, so the report at the end of a rebind always gets through.
    effectiveMask = -2;
    onChange = std::move(callback);

    maskValue = static_cast<int>(rawValue(state, maskParameterId, -1.0f));
    independent = rawValue(state, independentParameterId, 0.0f) >= 0.5f;

    if (auto* mask = state.getParameter(maskParameterId))
        maskAttachment = std::make_unique<juce::ParameterAttachment>(
            *mask,
            [this](float value) {
                maskValue = static_cast<int>(value);
                report();
            },
            state.undoManager);
    if (auto* sw = state.getParameter(independentParameterId))
        independentAttachment = std::make_unique<juce::ParameterAttachment>(
            *sw,
            [this](float value) {
                independent = value >= 0.5f;
                report();
            },
            nullptr);
    report();
}

void Tembra3UnisonBankState::report()
{
    const int mask = currentMask();
    if (mask == effectiveMask)
        return;
    // Stored before the callback runs, so an owner that reads the field or triggers another report
    // from there meets the new mask.
    effectiveMask = mask;
    if (onChange)
        onChange(effectiveMask);
}
