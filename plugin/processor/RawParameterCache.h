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
//
// What a run of add() calls finds (list positions, classes, IDs, defaults) is
// a function of the parameter layout alone: it can be recorded once and
// replayed into another instance's cache, which then looks up only its own
// value cells.
#pragma once

#include "plugin/parameterstate/ParameterStateCells.h"
#include "plugin/processor/ParameterIdIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <typeinfo>
#include <vector>

class RawParameterCache
{
public:
    explicit RawParameterCache(juce::AudioProcessorValueTreeState& state) : parameters(state) {}

    // What add() found for a run of IDs, without any instance's value cells.
    struct Run
    {
        struct Slot
        {
            juce::String id;
            int position = -1; // -1: the tree does not declare it
            float fallback = 0.0f;
            const std::type_info* type = nullptr;
        };
        std::vector<Slot> slots;
        int listSize = 0;
    };

    // [message] While one lives, add() also writes what it finds into the run.
    class Recording
    {
    public:
        Recording(RawParameterCache& c, Run& run) : cache(c)
        {
            run.listSize = c.parameters.processor.getParameters().size();
            cache.recording = &run;
        }
        ~Recording() { cache.recording = nullptr; }
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        RawParameterCache& cache;
    };

    // [message] Registers an ID and returns its index. An ID the tree does not
    // declare is counted as missing and reads as 0.
    int add(const juce::String& id)
    {
        ensureCells();
        Entry e;
        const juce::RangedAudioParameter* found = tembra::findParameter(parameters, id);
        if (found != nullptr)
        {
            e.cell = cellAt(found->getParameterIndex(), id);
            e.fallback = found->convertFrom0to1(found->getDefaultValue());
        }
        if (e.cell == nullptr)
        {
            e.cell = &missingCell;
            missing.add(id);
        }
        if (recording != nullptr)
        {
            if (found != nullptr)
                recording->slots.push_back({ found->paramID, found->getParameterIndex(), e.fallback, &typeid(*found) });
            else
                recording->slots.push_back({ id, -1, 0.0f, nullptr });
        }
        entries.push_back(e);
        return static_cast<int>(entries.size()) - 1;
    }

    // [message] Adds the run's IDs in its order, as add() would give them,
    // without looking them up. Only when this state lists every recorded
    // parameter at its recorded position, of the same class and with the same
    // ID, and declares none of the recorded missing ones; otherwise adds
    // nothing and returns false.
    bool replay(const Run& run)
    {
        const auto& list = parameters.processor.getParameters();
        if (run.listSize != list.size())
            return false;
        for (const auto& slot : run.slots)
        {
            if (slot.position < 0)
            {
                if (tembra::findParameter(parameters, slot.id) != nullptr)
                    return false;
                continue;
            }
            if (slot.position >= list.size())
                return false;
            const auto* listed = list.getUnchecked(slot.position);
            // The same class as the recorded parameter, so the cast the lookup
            // checked holds here too.
            if (typeid(*listed) != *slot.type)
                return false;
            if (!sameText(static_cast<const juce::RangedAudioParameter*>(listed)->paramID, slot.id))
                return false;
        }
        ensureCells();
        entries.reserve(entries.size() + run.slots.size());
        for (const auto& slot : run.slots)
        {
            Entry e;
            if (slot.position >= 0)
            {
                e.cell = cellAt(slot.position, slot.id);
                e.fallback = slot.fallback;
            }
            if (e.cell == nullptr)
            {
                e.cell = &missingCell;
                missing.add(slot.id);
            }
            entries.push_back(e);
        }
        return true;
    }

    // [audio]
    float read(int index) const noexcept
    {
        const auto& e = entries[static_cast<size_t>(index)];
        const float v = e.cell->load(std::memory_order_relaxed);
        return std::isfinite(v) ? v : e.fallback;
    }

    int size() const noexcept { return static_cast<int>(entries.size()); }

    // [message] The value cell entry `index` reads (null for no entry).
    const std::atomic<float>* cellOf(int index) const noexcept
    {
        return index >= 0 && index < size() ? entries[static_cast<size_t>(index)].cell : nullptr;
    }

    // [message] How many entries read this value cell.
    int entriesReading(const std::atomic<float>* cell) const noexcept
    {
        int n = 0;
        for (const auto& e : entries)
            n += e.cell == cell ? 1 : 0;
        return n;
    }

    // [message] The same for several cells in one pass over the entries:
    // counts[k] for cells[k].
    template <std::size_t N>
    void entriesReading(const std::array<const std::atomic<float>*, N>& cells, std::array<int, N>& counts) const noexcept
    {
        counts.fill(0);
        for (const auto& e : entries)
            for (std::size_t k = 0; k < N; ++k)
                counts[k] += e.cell == cells[k] ? 1 : 0;
    }
    const juce::StringArray& missingIds() const noexcept { return missing; }

private:
    struct Entry
    {
        std::atomic<float>* cell = nullptr;
        float fallback = 0.0f;
    };

    void ensureCells()
    {
        if (!cellsCollected)
        {
            tembra::collectRawParameterCells(parameters, cellsByListPosition);
            cellsCollected = true;
        }
    }

    std::atomic<float>* cellAt(int position, const juce::String& id) const
    {
        const auto p = static_cast<size_t>(position);
        auto* cell = p < cellsByListPosition.size() ? cellsByListPosition[p] : nullptr;
        return cell != nullptr ? cell : parameters.getRawParameterValue(id);
    }

    // Equal texts; IDs made from the process's one set of strings share storage.
    static bool sameText(const juce::String& a, const juce::String& b) noexcept
    {
        return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
    }

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<Entry> entries;
    std::vector<std::atomic<float>*> cellsByListPosition;
    bool cellsCollected = false;
    Run* recording = nullptr;
    std::atomic<float> missingCell { 0.0f };
    juce::StringArray missing;
};
