// Digests of three stored states, for comparing builds that must store the
// same bytes: a fresh instance's state, an edited one (every parameter moved,
// a rearranged FX rack, MIDI mappings) and that edited state reloaded into a
// new instance and stored again. Prints one SHA-256 per state.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>

using namespace tembra::bench;

namespace
{
juce::MemoryBlock stateOf(Tembra3AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

void print(const char* what, const juce::MemoryBlock& chunk)
{
    std::printf("%-9s %7zu bytes  sha256 %s\n", what, chunk.getSize(),
                juce::SHA256(chunk.getData(), chunk.getSize()).toHexString().toRawUTF8());
}
} // namespace

int main()
{
    ScratchUserData userData;
    juce::ScopedJuceInitialiser_GUI juce;

    Tembra3AudioProcessor fresh;
    print("fresh", stateOf(fresh));

    Tembra3AudioProcessor edited;
    juce::Random random(43);
    for (auto* p : edited.getParameters())
        p->setValueNotifyingHost(random.nextFloat());
    auto rack = edited.getOrCreateFxRackState();
    for (int p = 0; p < 16; ++p)
        rack.setProperty("position" + juce::String(p + 1), 15 - p, nullptr);
    edited.restoreFxRackStateFromValueTree();
    juce::ValueTree mappings("ParameterMidiMappings");
    for (int cc = 0; cc < 120; cc += 7)
    {
        juce::ValueTree m("Mapping");
        m.setProperty("cc", cc, nullptr);
        const auto* parameter = static_cast<juce::RangedAudioParameter*>(edited.getParameters()[cc * 190]);
        m.setProperty("parameter", parameter->getParameterID(), nullptr);
        mappings.appendChild(m, nullptr);
    }
    edited.getParameterMidiMappings().restore(mappings);
    const auto editedState = stateOf(edited);
    print("edited", editedState);

    Tembra3AudioProcessor reloaded;
    reloaded.setStateInformation(editedState.getData(), (int) editedState.getSize());
    print("reloaded", stateOf(reloaded));
    return 0;
}
