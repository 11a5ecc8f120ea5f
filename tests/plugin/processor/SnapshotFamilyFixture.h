// Test fixtures for the parameter snapshot. SnapshotFamilyFixture binds one
// family to a cache over a real processor's parameters, writes plain values
// straight into the parameter cells (so values outside a parameter's range
// reach the fill, as a damaged state or an old preset could) and fills a fresh
// record. PreparedProcessorFixture drives the whole processor, block by block.
#pragma once

#include "plugin/processor/PluginProcessor.h"
#include "engine/records/SynthParameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

// One table-driven case: plain values to set and what the filled record must show.
struct SnapshotCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    std::function<void(const tembra::SynthParameters&)> check;
};

// A stereo processor prepared at 48 kHz for blocks of blockSize samples that
// has played one block, so its record holds the start-up values.
template <int blockSize>
struct PreparedProcessorFixture : ::testing::Test
{
    PreparedProcessorFixture()
    {
        processor.setPlayConfigDetails(0, 2, 48000.0, blockSize);
        processor.prepareToPlay(48000.0, blockSize);
        block();
    }

    void block(juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        processor.processBlock(buffer, midi);
    }

    Tembra3AudioProcessor processor;
};

template <typename Family>
struct SnapshotFamilyFixture : ::testing::Test
{
    SnapshotFamilyFixture() { family.bind(cache); }

    void set(const char* id, float plainValue)
    {
        auto* cell = processor.getParameterState().getRawParameterValue(id);
        ASSERT_NE(cell, nullptr) << id;
        cell->store(plainValue);
    }
    // Layout defaults for every parameter whose ID starts with one of the
    // prefixes (the start-up sound's derived settings change some of them).
    void setLayoutDefaults(std::initializer_list<const char*> prefixes)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            {
                const auto id = ranged->getParameterID();
                for (const char* prefix : prefixes)
                    if (id.startsWith(prefix))
                        set(id.toRawUTF8(), ranged->convertFrom0to1(ranged->getDefaultValue()));
            }
    }
    void set(const std::vector<std::pair<const char*, float>>& values)
    {
        for (const auto& [id, v] : values)
            set(id, v);
    }

    // A default record, adjusted by `before` (fields other families write
    // earlier in the block), then filled by the family.
    template <typename Before>
    const tembra::SynthParameters& fill(Before&& before)
    {
        record->~SynthParameters();
        new (record.get()) tembra::SynthParameters();
        before(*record);
        family.fill({ cache, 120.0, false }, *record);
        return *record;
    }
    const tembra::SynthParameters& fill()
    {
        return fill([](tembra::SynthParameters&) {});
    }

    // Runs each case on the values the fixture holds, putting back the ones it
    // wrote afterwards, so every case starts from the same values.
    void check(std::span<const SnapshotCase> cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<std::pair<const char*, float>> saved;
            for (const auto& [id, v] : c.values)
                saved.emplace_back(id, processor.getParameterState().getRawParameterValue(id)->load());
            set(c.values);
            c.check(fill());
            set(saved);
        }
    }

    Tembra3AudioProcessor processor;
    RawParameterCache cache { processor.getParameterState() };
    Family family;
    std::unique_ptr<tembra::SynthParameters> record = std::make_unique<tembra::SynthParameters>();
};
