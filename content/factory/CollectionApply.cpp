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

struct Write
{
    juce::RangedAudioParameter* parameter;
    float value;
};

// Parameter values reach the state tree lazily. Writing the value of each
// listed parameter into its state node through the undo manager puts it in
// the current transaction, without copying the whole state.
void syncToState(juce::AudioProcessorValueTreeState& tree, const std::vector<juce::RangedAudioParameter*>& parameters)
{
    for (auto* p : parameters)
        if (auto* raw = tree.getRawParameterValue(p->paramID))
            tree.getParameterAsValue(p->paramID) = raw->load();
}

// Every parameter whose value changes while it is attached, in change order.
struct ChangedParameters : juce::AudioProcessorListener
{
    explicit ChangedParameters(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~ChangedParameters() override { processor.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]))
            changed.push_back(p);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<juce::RangedAudioParameter*> changed;
};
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

    // The writes: defaults, then overrides. A parameter the program overrides
    // goes straight to its override, so a repeat load changes nothing and
    // tells the host nothing. The lock is asked only of a value that changes.
    std::vector<Write> writes;
    std::vector<juce::RangedAudioParameter*> written;
    const auto plan = [&](juce::RangedAudioParameter* p, float value, juce::StringRef id) {
        if (sameBits(p->getValue(), value) || (isLocked && isLocked(id)))
            return;
        writes.push_back({ p, value });
        written.push_back(p);
    };
    std::vector<bool> overridden(boundParameters.size(), false);
    for (std::uint64_t o = compiled.overrideBegin; o < compiled.overrideBegin + compiled.overrideCount; ++o)
        overridden[bank.overrides[o].parameterIndex] = true;
    for (size_t d = 0; d < boundParameters.size(); ++d)
        if (!overridden[d])
            plan(boundParameters[d], bank.parameters[d].defaultValue, bank.parameters[d].id);
    for (auto* p : uncoveredParameters)
        plan(p, p->getDefaultValue(), p->paramID);
    for (std::uint64_t o = compiled.overrideBegin; o < compiled.overrideBegin + compiled.overrideCount; ++o)
    {
        const auto& record = bank.overrides[o];
        plan(boundParameters[record.parameterIndex], record.value, bank.parameters[record.parameterIndex].id);
    }

    auto& state = tree.state;
    const bool lockFx = static_cast<bool>(state.getProperty("lockFx", false));
    // What the parameters held before stays in the earlier undo step.
    syncToState(tree, written);
    undoManager.beginNewTransaction("Load Factory preset " + juce::String::fromUTF8(compiled.name));
    {
        ChangedParameters changes(tree.processor);
        for (const char* name : auxChildren)
        {
            if (lockFx && juce::StringRef(name) == juce::StringRef("FxRackState"))
                continue;
            for (auto child = state.getChildWithName(name); child.isValid(); child = state.getChildWithName(name))
                state.removeChild(child, &undoManager);
        }
        for (const auto& w : writes)
        {
            w.parameter->beginChangeGesture();
            w.parameter->setValueNotifyingHost(w.value);
            w.parameter->endChangeGesture();
        }
        for (const auto& child : trees)
            if (!(lockFx && child.hasType("FxRackState")))
                state.appendChild(child.createCopy(), &undoManager);
        for (size_t k = 0; k < 4; ++k)
            state.setProperty(wavetableKeys[k], juce::String::fromUTF8(compiled.wavetableIds[k]), &undoManager);
        if (onApplied)
            onApplied();
        // Every value the load changed, its own writes and the callback's, joins this step.
        syncToState(tree, changes.changed);
    }
    undoManager.beginNewTransaction();
    return true;
}
} // namespace tembra::factoryCollection
