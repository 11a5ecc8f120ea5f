// Cost of the compiled collection against its goals: binding it to the live
// parameter tree (every plug-in load pays it once; goal 100 ms) and loading
// one program into the sound (goal 20 ms), both over the real processor. A
// program load alternates between two programs so every run changes values.
#include "bench/plugin/BenchSupport.h"
#include "content/factory/CollectionAssetStore.h"
#include "content/factory/FactoryCollection.h"
#include "plugin/processor/PluginProcessor.h"

#include <cstdio>

using namespace tembra::bench;
using namespace tembra::factoryCollection;

int main()
{
    ScratchUserData scratch;
    juce::ScopedJuceInitialiser_GUI juce;
    Tembra3AudioProcessor processor;
    auto& tree = processor.getParameterState();

    const double bind = measure("bind the compiled collection", 9, [&] {
        ResolvedBank bank;
        juce::String error;
        if (!bank.bindTaskReplacement(tree, error))
            std::printf("binding failed: %s\n", error.toRawUTF8());
    });
    reportBudget("binding", bind, 100.0);

    ResolvedBank bank;
    juce::String error;
    if (!bank.bindTaskReplacement(tree, error))
        return 1;
    const auto store = sharedAssetStore(error);
    const auto available = [&](juce::StringRef id) {
        return id == juce::StringRef("factory:core") || (store != nullptr && store->load(id, error) != nullptr);
    };
    std::uint64_t program = 0;
    const double load = measure("load one program (two alternating)", 21, [&] {
        program = program == 1 ? 2 : 1;
        if (!bank.apply(program, tree, processor.getUndoManager(), {}, available, {}, error))
            std::printf("load failed: %s\n", error.toRawUTF8());
    });
    reportBudget("program load", load, 20.0);
    measure("for comparison: a full state copy (copyState)", 21, [&] { (void) tree.copyState(); });
    measure("a repeat load (nothing changes)", 21, [&] { (void) bank.apply(2, tree, processor.getUndoManager(), {}, available, {}, error); });
    return 0;
}
