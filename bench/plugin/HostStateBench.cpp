// Cost of the host state: saving and restoring a full state (every parameter
// away from its default, a rearranged FX rack, MIDI mappings) through the
// processor, against the 300 ms load goal; plus the restore of an older state
// that lacks a third of the parameters, which exercises every migration step.
#include "bench/plugin/BenchSupport.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/Tembra3HostStateChunk.h"
#include "plugin/state/Tembra3StateMigration.h"

#include <algorithm>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tembra::bench;

int main()
{
    ScratchUserData userData;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Tembra3AudioProcessor source;
        juce::Random random(106);
        for (auto* p : source.getParameters())
            p->setValueNotifyingHost(random.nextFloat());
        auto rack = source.getOrCreateFxRackState();
        for (int p = 0; p < 16; ++p)
            rack.setProperty("position" + juce::String(p + 1), 15 - p, nullptr);
        source.restoreFxRackStateFromValueTree();
        juce::ValueTree mappings("ParameterMidiMappings");
        for (int cc = 0; cc < 120; ++cc) // every mappable controller (all but the sustain pedal)
        {
            juce::ValueTree m("Mapping");
            m.setProperty("cc", cc, nullptr);
            const auto* parameter = static_cast<juce::RangedAudioParameter*>(source.getParameters()[cc * 190]);
            m.setProperty("parameter", parameter->getParameterID(), nullptr);
            mappings.appendChild(m, nullptr);
        }
        source.getParameterMidiMappings().restore(mappings);
        std::printf("mappings saved: %d\n", source.getParameterMidiMappings().projectState().getNumChildren());

        // A second instance lives, so the process keeps the first save.
        Tembra3AudioProcessor target;
        juce::MemoryBlock chunk;
        source.getStateInformation(chunk); // the process's first save, kept
        const double save = measure("save a full state", 9, [&] { tembra::hoststate::writeHostStateInFull(source, chunk); });
        measure("save it unchanged (the kept bytes)", 9, [&] { source.getStateInformation(chunk); });
        std::printf("chunk: %zu bytes, %d parameters\n", chunk.getSize(), source.getParameters().size());

        const double restore = measure("restore a full state", 9, [&] {
            target.setStateInformation(chunk.getData(), (int) chunk.getSize());
        });

        // Where a restore's time goes: reading the chunk, building the tree,
        // bringing it up to date, and the parameter state taking it.
        std::unique_ptr<juce::XmlElement> xml;
        measure("  phase: read the chunk's XML", 9, [&] {
            xml = tembra::hoststate::readChunkXml(chunk.getData(), (int) chunk.getSize());
        });
        juce::ValueTree tree;
        measure("  phase: tree from XML", 9, [&] { tree = juce::ValueTree::fromXml(*xml); });
        // The migration tables are built at an instance's first restore.
        measure("  once: migration tables", 3, [&] { Tembra3StateMigration tables(target.getParameters()); });
        const Tembra3StateMigration migration(target.getParameters());
        std::vector<juce::ValueTree> copies(9);
        for (auto& c : copies)
            c = tree.createCopy();
        size_t copyIndex = 0;
        measure("  phase: migration of a current state", 9, [&] {
            migration.migrate(copies[copyIndex++], &target.getParameterState());
        });
        measure("  phase: copy and replace the parameter state", 9, [&] {
            target.getParameterState().replaceState(tree.createCopy());
        });

        auto older = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
        int n = 0;
        for (auto* e = older->getFirstChildElement(); e != nullptr;)
        {
            auto* next = e->getNextElement();
            if (e->hasTagName("PARAM") && n++ % 3 == 0)
                older->removeChildElement(e, true);
            e = next;
        }
        juce::MemoryBlock olderChunk;
        juce::AudioProcessor::copyXmlToBinary(*older, olderChunk);
        const double migrate = measure("restore an older state (a third missing)", 9, [&] {
            target.setStateInformation(olderChunk.getData(), (int) olderChunk.getSize());
        });

        reportBudget("save a full state", save, 300.0);
        reportBudget("restore a full state", restore, 300.0);
        reportBudget("restore an older state", migrate, 300.0);
    }
    return 0;
}
