/*
 * Reads parameters in plain units and writes them to the host in normalised units, skipping writes
 * that would change nothing.
 */
#include "plugin/processor/operations/Tembra3ParameterWrites.h"

float Tembra3ParameterWrites::value(const juce::String& id, float fallback) const
{
    const auto* cell = parameters.getRawParameterValue(id);
    return cell == nullptr ? fallback : cell->load();
}

void Tembra3ParameterWrites::writeIfApart(const juce::String& id, float target) const
{
    auto* p = parameters.getParameter(id);
    if (p == nullptr)
        return;
    // Compared in plain units: 3.0005 counts as 3 and opens no gesture.
    if (std::abs(p->convertFrom0to1(p->getValue()) - target) <= 0.001f)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(p->convertTo0to1(target));
    p->endChangeGesture();
}

void Tembra3ParameterWrites::writeNormalised(juce::RangedAudioParameter* p, float normalised)
{
    // The comparison is exact, so even a tiny difference is written.
    if (p == nullptr || p->getValue() == normalised)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(normalised);
    p->endChangeGesture();
}
