// RawParameterCache: the value cells of the parameters the audio thread reads,
// looked up once by ID when the processor is built. The block code then reads
// through plain indices: no string, no lookup, no lock.
//
// An ID is found through the per-process index of list positions and its cell
// in a table by list position, taken from the tree state in one walk at the
// first add, instead of a lookup in the state's ordered map per ID.
//
// Every read is finite: a non-finite value written by a host or a damaged
// state reads as the parameter's default, so it can never reach the engine.
#pragma once

#include "plugin/parameterstate/ParameterStateCells.h"
#include "plugin/processor/ParameterIdIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <vector>

class RawParameterCache
{
public:
    explicit RawParameterCache(juce::AudioProcessorValueTreeState& state) : parameters(state) {}

    // [message] Registers an ID and returns its index. An ID the tree does not
    // declare is counted as missing and reads as 0.
    int add(const juce::String& id)
    {
        if (!cellsCollected)
        {
            tembra::collectRawParameterCells(parameters, cellsByListPosition);
            cellsCollected = true;
        }
        Entry e;
        if (auto* p = tembra::findParameter(parameters, id))
        {
            const auto position = static_cast<size_t>(p->getParameterIndex());
            e.cell = position < cellsByListPosition.size() ? cellsByListPosition[position] : nullptr;
            if (e.cell == nullptr)
                e.cell = parameters.getRawParameterValue(id);
            e.fallback = p->convertFrom0to1(p->getDefaultValue());
        }
        if (e.cell == nullptr)
        {
            e.cell = &missingCell;
            missing.add(id);
        }
        entries.push_back(e);
        return static_cast<int>(entries.size()) - 1;
    }

    // [audio]
    float read(int index) const noexcept
    {
        const auto& e = entries[static_cast<size_t>(index)];
        const float v = e.cell->load(std::memory_order_relaxed);
        return std::isfinite(v) ? v : e.fallback;
    }

    int size() const noexcept { return static_cast<int>(entries.size()); }
    const juce::StringArray& missingIds() const noexcept { return missing; }

private:
    struct Entry
    {
        std::atomic<float>* cell = nullptr;
        float fallback = 0.0f;
    };

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<Entry> entries;
    std::vector<std::atomic<float>*> cellsByListPosition;
    bool cellsCollected = false;
    std::atomic<float> missingCell { 0.0f };
    juce::StringArray missing;
};
