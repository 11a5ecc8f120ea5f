/*
 * Keeps one atomic word per controller, joining a parameter mapping with the newest value not yet
 * applied, and carries those values from the audio thread to the parameters. handleController()
 * either takes the armed learn target and writes a fresh word, or replaces the value half of a
 * slot that is already mapped. flush() later empties the value halves and sets the parameters.
 * Both change a mapped slot's value by compare-exchange, so neither puts back a mapping that was
 * removed in between. Saved state names parameters by ID, which restore() turns back into indices.
 */
#include "plugin/midi/Tembra3ParameterMidiMappings.h"

#include <cmath>

Tembra3ParameterMidiMappings::Tembra3ParameterMidiMappings(juce::AudioProcessorValueTreeState& s) : state(s)
{
    for (auto& slot : slots)
        slot.store(0, std::memory_order_relaxed);
}

juce::AudioProcessorParameter* Tembra3ParameterMidiMappings::parameterAt(int index) const noexcept
{
    const auto& all = state.processor.getParameters();
    return index >= 0 && index < all.size() ? all.getUnchecked(index) : nullptr;
}

int Tembra3ParameterMidiMappings::indexOf(const juce::String& parameterId) const
{
    // Only a parameter the processor lists at its own index counts.
    auto* parameter = state.getParameter(parameterId);
    if (parameter == nullptr)
        return -1;
    const int index = parameter->getParameterIndex();
    return parameterAt(index) == parameter ? index : -1;
}

juce::String Tembra3ParameterMidiMappings::parameterIdAt(int index) const
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameterAt(index)))
        return ranged->getParameterID();
    return {};
}

juce::ValueTree Tembra3ParameterMidiMappings::projectState() const
{
    juce::ValueTree tree("ParameterMidiMappings");
    for (int cc = 0; cc < slotCount; ++cc)
    {
        const auto half = mappingHalf(slots[static_cast<size_t>(cc)].load(std::memory_order_acquire));
        if (half == 0)
            continue;
        // The upper half is index + 1, so 5 means parameter 4. Saving the ID keeps an entry usable
        // when parameter indices change.
        const auto id = parameterIdAt(static_cast<int>(half) - 1);
        if (id.isEmpty())
            continue;
        juce::ValueTree mapping("Mapping");
        mapping.setProperty("cc", cc, nullptr);
        mapping.setProperty("parameter", id, nullptr);
        tree.appendChild(mapping, nullptr);
    }
    return tree;
}

void Tembra3ParameterMidiMappings::restore(const juce::ValueTree& tree)
{
    // Learning ends and the table empties before the tree is checked, so an invalid tree leaves no
    // mappings.
    learnTarget.store(-1, std::memory_order_release);
    for (auto& s : slots)
        s.store(0, std::memory_order_release);
    if (!tree.isValid())
        return;
    for (const auto& child : tree)
    {
        const int cc = child.getProperty("cc", -1);
        const int index = indexOf(child.getProperty("parameter").toString());
        // The value half stays 0, so loading a mapping does not move its parameter. When two
        // children name the same cc, the later one wins.
        if (isMappableController(cc) && index >= 0)
            slots[static_cast<size_t>(cc)].store(static_cast<std::uint64_t>(index + 1) << 32, std::memory_order_release);
    }
}

void Tembra3ParameterMidiMappings::flush()
{
    for (auto& s : slots)
    {
        auto word = s.load(std::memory_order_acquire);
        // On success `word` still holds the value just taken, while the slot keeps only its
        // mapping. A failed exchange reloads `word`, so a newer controller value is picked up
        // instead.
        while (valueHalf(word) != 0 && !s.compare_exchange_weak(word, word & 0xffffffff00000000ull, std::memory_order_acq_rel))
        {
        }
        if (valueHalf(word) == 0)
            continue;
        const auto half = mappingHalf(word);
        const auto value = valueHalf(word) - 1;
        auto* parameter = value > 127 ? nullptr : parameterAt(static_cast<int>(half) - 1);
        if (parameter == nullptr)
            continue;
        const float target = static_cast<float>(value) / 127.0f;
        if (std::abs(parameter->getValue() - target) <= 1.0e-6f)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(target);
        parameter->endChangeGesture();
    }
}

void Tembra3ParameterMidiMappings::beginLearning(const juce::String& parameterId)
{
    // An unknown ID gives -1, which leaves learning off.
    learnTarget.store(indexOf(parameterId), std::memory_order_release);
}

void Tembra3ParameterMidiMappings::unmapIndex(int index) noexcept
{
    const auto half = static_cast<std::uint32_t>(index + 1);
    for (auto& s : slots)
    {
        auto word = s.load(std::memory_order_acquire);
        // A failed exchange reloads `word` and tests the mapping again, so a slot that was just
        // learned to another parameter is left alone.
        while (mappingHalf(word) == half && !s.compare_exchange_weak(word, 0, std::memory_order_acq_rel))
        {
        }
    }
}

void Tembra3ParameterMidiMappings::clearMappingsOf(const juce::String& parameterId)
{
    learnTarget.store(-1, std::memory_order_release);
    const int index = indexOf(parameterId);
    if (index >= 0)
        unmapIndex(index);
}

int Tembra3ParameterMidiMappings::controllerFor(const juce::String& parameterId) const
{
    const int index = indexOf(parameterId);
    if (index < 0)
        return -1;
    for (int cc = 0; cc < slotCount; ++cc)
        if (mappingHalf(slots[static_cast<size_t>(cc)].load(std::memory_order_acquire)) == static_cast<std::uint32_t>(index + 1))
            return cc;
    return -1;
}

bool Tembra3ParameterMidiMappings::handleController(int controller, int value) noexcept
{
    if (!isMappableController(controller))
        return false;
    value = juce::jlimit(0, 127, value);

    // The exchange gives the target to a single controller change. It comes after the mappable
    // check, so controller 64 leaves learning armed.
    const int target = learnTarget.exchange(-1, std::memory_order_acq_rel);
    auto& slot = slots[static_cast<size_t>(controller)];
    if (target >= 0)
    {
        // Slots that held this parameter are released before the new one is written. For parameter
        // 4 and value 64 the word becomes 5 above and 65 below, and the next flush() sets 64 /
        // 127, about 0.504.
        unmapIndex(target);
        slot.store(packSlot(target, value), std::memory_order_release);
        return true;
    }

    auto word = slot.load(std::memory_order_acquire);
    while (mappingHalf(word) != 0)
    {
        const auto updated = (word & 0xffffffff00000000ull) | static_cast<std::uint32_t>(value + 1);
        if (slot.compare_exchange_weak(word, updated, std::memory_order_acq_rel))
            return true;
    }
    return false;
}
