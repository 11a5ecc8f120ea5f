// Loading one compiled program: every parameter the bank knows of and every
// later control goes back to its default, the program's overrides follow,
// the auxiliary state children and the four wavetable IDs are replaced, all
// inside the one undo transaction "Load Factory preset " + name. Locked
// parameters and a locked FX rack keep what they have.
#include "content/factory/FactoryCollection.h"

#include <bit>

namespace tembra::factoryCollection
{
namespace
{
constexpr const char* auxChildren[] = { "PatternBanks", "Macro2State", "FxRackState", "SceneMetadata", "VectorMotionPath" };
constexpr const char* wavetableKeys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };

bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// One host gesture, only when the value changes and the parameter is free.
void write(juce::RangedAudioParameter& p, float value, juce::StringRef id, const ResolvedBank::IsLocked& isLocked)
{
    if (sameBits(p.getValue(), value) || (isLocked && isLocked(id)))
        return;
    p.beginChangeGesture();
    p.setValueNotifyingHost(value);
    p.endChangeGesture();
}
} // namespace

bool ResolvedBank::apply(std::uint64_t program, juce::AudioProcessorValueTreeState& tree, juce::UndoManager& undoManager,
                         const IsLocked& isLocked, const IsAvailable& isAvailable, const std::function<void()>& onApplied,
                         juce::String& error) const
{
    if (!bound || program >= bank.programCount)
    {
        error = "Compiled bank not bound";
        return false;
    }
    const auto& compiled = bank.programs[program];
    for (const char* id : compiled.wavetableIds)
    {
        const auto text = juce::String::fromUTF8(id != nullptr ? id : "");
        if (!isAvailable || !isAvailable(text))
        {
            error = "Compiled Factory dependency unavailable: " + text;
            return false;
        }
    }
    std::vector<juce::ValueTree> trees;
    if (!parseAux(compiled, trees, error))
        return false;

    auto& state = tree.state;
    const bool lockFx = static_cast<bool>(state.getProperty("lockFx", false));
    {
        // Parameter values reach the state lazily: flush before opening, so
        // earlier edits stay in their own step, and before closing, so the
        // load's values join this one.
        (void) tree.copyState();
        undoManager.beginNewTransaction("Load Factory preset " + juce::String::fromUTF8(compiled.name));

        for (const char* name : auxChildren)
        {
            if (lockFx && juce::StringRef(name) == juce::StringRef("FxRackState"))
                continue;
            for (auto child = state.getChildWithName(name); child.isValid(); child = state.getChildWithName(name))
                state.removeChild(child, &undoManager);
        }

        // A parameter the program overrides goes straight to its override, so
        // a repeat load changes nothing and tells the host nothing.
        std::vector<bool> overridden(boundParameters.size(), false);
        for (std::uint64_t o = compiled.overrideBegin; o < compiled.overrideBegin + compiled.overrideCount; ++o)
            overridden[bank.overrides[o].parameterIndex] = true;
        for (size_t d = 0; d < boundParameters.size(); ++d)
            if (!overridden[d])
                write(*boundParameters[d], bank.parameters[d].defaultValue, bank.parameters[d].id, isLocked);
        for (auto* p : uncoveredParameters)
            write(*p, p->getDefaultValue(), p->paramID, isLocked);
        for (std::uint64_t o = compiled.overrideBegin; o < compiled.overrideBegin + compiled.overrideCount; ++o)
        {
            const auto& record = bank.overrides[o];
            write(*boundParameters[record.parameterIndex], record.value, bank.parameters[record.parameterIndex].id, isLocked);
        }

        for (const auto& child : trees)
            if (!(lockFx && child.hasType("FxRackState")))
                state.appendChild(child.createCopy(), &undoManager);
        for (size_t k = 0; k < 4; ++k)
            state.setProperty(wavetableKeys[k], juce::String::fromUTF8(compiled.wavetableIds[k]), &undoManager);

        if (onApplied)
            onApplied();
        (void) tree.copyState();
        undoManager.beginNewTransaction();
    }
    return true;
}
} // namespace tembra::factoryCollection
