// The processor with its compiled factory sounds listed, as the factory sound
// tests load them, and the shards that split the 440 sounds between CTest
// entries (every factoryShardCount-th sound from the shard's number).
#pragma once

#include "plugin/processor/PluginProcessor.h"
#include "content/presets/Tembra3PresetManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace tembra::test
{
inline constexpr int factoryShardCount = 16;

struct FactoryProcessor
{
    FactoryProcessor(double rate, int blockSize)
    {
        processor.setPlayConfigDetails(0, 2, rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
        auto& m = processor.getPresetManager();
        for (size_t i = 0; i < m.entries.size(); ++i)
            if (m.entries[i].compiledIndex >= 0)
                factory.push_back(i);
    }
    size_t entryNamed(const juce::String& name)
    {
        for (auto i : factory)
            if (processor.getPresetManager().entries[i].name == name)
                return i;
        ADD_FAILURE() << "no factory sound " << name;
        return factory.front();
    }
    // The entries of one shard.
    std::vector<size_t> shard(int index) const
    {
        std::vector<size_t> entries;
        for (size_t k = (size_t) index; k < factory.size(); k += factoryShardCount)
            entries.push_back(factory[k]);
        return entries;
    }
    Tembra3AudioProcessor processor;
    std::vector<size_t> factory;
};
} // namespace tembra::test
