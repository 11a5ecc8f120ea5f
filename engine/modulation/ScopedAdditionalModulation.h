// Applies an AdditionalModulation list to a synth parameter record for one
// update and restores every replaced value when the guard ends.
//
//   {
//       ScopedAdditionalModulation guard(parameters, list); // fields now modulated
//       ... readers of `parameters` ...
//   }                                                       // fields restored
//
// Each listed row changes the field that holds its parameter (found through
// additionalModParameter / additionalModIntegerParameter) to the value law's
// result. Rows of engine-specific oscillator controls apply only while their
// oscillator runs that engine (the controls of several engines share one
// field). An MSEG whose time rows are modulated while it plays evenly spaced
// points is first given the same spacing as explicit times.
//
// Every replaced value is saved in fixed tables (80 float fields, 72 integer
// fields, 4 MSEG time sets) and written back newest first, so the record is
// bit for bit what it was, even when the owner recorded saves of its own.
// An entry that finds its table full is refused: the field keeps its value
// and refusedCount() says how many were refused. Nothing here allocates.
//
// The guard must end before the record it changed; it belongs to the thread
// that owns the record. It is written against any record type that offers the
// four field bindings of AdditionalModFields.h; ScopedAdditionalModulation
// binds SynthParameters.
#pragma once

#include "engine/modulation/AdditionalModFields.h"
#include "engine/modulation/AdditionalModValue.h"
#include "engine/modulation/AdditionalModulation.h"
#include "engine/modulation/MsegParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace tembra
{
// First catalogue row of the time rows "MSEG k Time 2" .. "Time 31" of MSEG 1..4.
inline constexpr std::array<std::int32_t, 4> msegTimeFirstRow {98, 192, 1256, 1350};
inline constexpr std::int32_t msegTimeRowCount = 30;

template <class Record>
class BasicScopedAdditionalModulation
{
public:
    static constexpr int floatCapacity = 80;
    static constexpr int intCapacity = 72;
    static constexpr int timeCapacity = 4;

    struct FloatSave
    {
        float* field;
        float value;
    };
    struct IntSave
    {
        std::int32_t* field;
        std::int32_t value;
    };
    struct TimeSave
    {
        MsegParameters* record;
        std::array<float, msegMaximumPoints> times;
        bool customTimes;
    };

    BasicScopedAdditionalModulation(Record& record, const AdditionalModulation& list) noexcept;
    ~BasicScopedAdditionalModulation();

    BasicScopedAdditionalModulation(const BasicScopedAdditionalModulation&) = delete;
    BasicScopedAdditionalModulation& operator=(const BasicScopedAdditionalModulation&) = delete;

    // Saves a further float field of the same record, to be restored with the
    // rest; false when the table is full (then the caller must not write it).
    [[nodiscard]] bool saveFloat(float* field) noexcept;
    // saveFloat, then writes `value`; false (field untouched) when full.
    bool setFloat(float* field, float value) noexcept;

    int floatSaveCount() const noexcept { return floatCount; }
    int intSaveCount() const noexcept { return intCount; }
    int timeSaveCount() const noexcept { return timeCount; }
    int refusedCount() const noexcept { return refused; }

private:
    void prepareMsegTimes(Record& record, const AdditionalModulation& list) noexcept;

    std::array<FloatSave, floatCapacity> floatSaves;
    std::array<IntSave, intCapacity> intSaves;
    int intCount = 0;
    std::array<TimeSave, timeCapacity> timeSaves;
    int timeCount = 0;
    int floatCount = 0;
    int refused = 0;
};

using ScopedAdditionalModulation = BasicScopedAdditionalModulation<SynthParameters>;

// ------------------------------------------------------------------ implementation

template <class Record>
BasicScopedAdditionalModulation<Record>::BasicScopedAdditionalModulation(Record& record,
                                                                         const AdditionalModulation& list) noexcept
{
    const int count = std::clamp(list.count, 0, modulationSlotCount);
    if (count == 0)
        return;
    prepareMsegTimes(record, list);

    for (int k = 0; k < count; ++k)
    {
        const auto& entry = list.entries[static_cast<std::size_t>(k)];
        if (entry.row < 0 || entry.row >= additionalModRowCount || entry.value == 0.0f)
            continue;
        const auto& descriptor = additionalModDescriptors[static_cast<std::size_t>(entry.row)];

        // Engine-specific controls name their oscillator as "osc" N.
        if (descriptor.requiredEngine >= 0)
        {
            const std::string_view id(descriptor.parameterId);
            const int oscillator = id.size() > 3 ? id[3] - '0' : 0;
            if (additionalModOscillatorEngine(record, oscillator) != descriptor.requiredEngine)
                continue;
        }

        if (float* field = additionalModParameter(record, entry.row))
        {
            setFloat(field, additionalModulatedValue(*field, entry.value, descriptor));
        }
        else if (std::int32_t* integerField = additionalModIntegerParameter(record, entry.row))
        {
            if (intCount == intCapacity)
            {
                ++refused;
                continue;
            }
            intSaves[static_cast<std::size_t>(intCount++)] = {integerField, *integerField};
            const float v = additionalModulatedValue(static_cast<float>(*integerField), entry.value, descriptor);
            *integerField = static_cast<std::int32_t>(std::round(v));
        }
    }
}

template <class Record>
void BasicScopedAdditionalModulation<Record>::prepareMsegTimes(Record& record, const AdditionalModulation& list) noexcept
{
    const int count = std::clamp(list.count, 0, modulationSlotCount);
    for (int k = 0; k < 4; ++k)
    {
        const std::int32_t first = msegTimeFirstRow[static_cast<std::size_t>(k)];
        bool modulated = false;
        for (int e = 0; e < count && !modulated; ++e)
        {
            const auto& entry = list.entries[static_cast<std::size_t>(e)];
            modulated = entry.value != 0.0f && entry.row >= first && entry.row < first + msegTimeRowCount;
        }
        MsegParameters* mseg = modulated ? additionalModMsegParameters(record, k + 1) : nullptr;
        if (mseg == nullptr || mseg->customTimes)
            continue;

        timeSaves[static_cast<std::size_t>(timeCount++)] = {mseg, mseg->times, mseg->customTimes};
        const int n = std::min(mseg->pointCount, msegMaximumPoints);
        if (n >= 1)
        {
            const float last = static_cast<float>(std::max(n, 2) - 1);
            for (int j = 0; j < n; ++j)
                mseg->times[static_cast<std::size_t>(j)] = static_cast<float>(j) / last;
        }
        mseg->customTimes = true;
    }
}

template <class Record>
bool BasicScopedAdditionalModulation<Record>::saveFloat(float* field) noexcept
{
    if (floatCount == floatCapacity)
    {
        ++refused;
        return false;
    }
    floatSaves[static_cast<std::size_t>(floatCount++)] = {field, *field};
    return true;
}

template <class Record>
bool BasicScopedAdditionalModulation<Record>::setFloat(float* field, float value) noexcept
{
    if (!saveFloat(field))
        return false;
    *field = value;
    return true;
}

template <class Record>
BasicScopedAdditionalModulation<Record>::~BasicScopedAdditionalModulation()
{
    for (int k = intCount - 1; k >= 0; --k)
        *intSaves[static_cast<std::size_t>(k)].field = intSaves[static_cast<std::size_t>(k)].value;
    for (int k = floatCount - 1; k >= 0; --k)
        *floatSaves[static_cast<std::size_t>(k)].field = floatSaves[static_cast<std::size_t>(k)].value;
    for (int k = timeCount - 1; k >= 0; --k)
    {
        auto& save = timeSaves[static_cast<std::size_t>(k)];
        save.record->times = save.times;
        save.record->customTimes = save.customTimes;
    }
}
} // namespace tembra
