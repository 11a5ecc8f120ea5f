// The VST3 wrapper's record of parameter values changed since the audio
// thread last reported them to the host. It keeps one value and one flag bit
// per parameter, as the framework's cache does, but the audio thread's walk
// reads each 32-bit flag word before clearing it and visits only the set bits:
// with ~27,800 listed parameters the framework's walk exchanged ~870 words
// atomically and tested all 27,800 bits every block, set or not. A flag for
// the whole record spares the walk while nothing was marked.
#pragma once

#include <pluginterfaces/base/ftypes.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tembra
{
class ChangedParameterCache
{
public:
    ChangedParameterCache() = default;

    explicit ChangedParameterCache(std::vector<Steinberg::Vst::ParamID> paramIdsIn)
        : ChangedParameterCache(std::make_shared<const std::vector<Steinberg::Vst::ParamID>>(std::move(paramIdsIn)))
    {
    }

    // The IDs in order may be shared (read-only) with other instances' caches.
    explicit ChangedParameterCache(std::shared_ptr<const std::vector<Steinberg::Vst::ParamID>> paramIdsIn)
        : sharedIds(paramIdsIn != nullptr ? std::move(paramIdsIn) : std::make_shared<const std::vector<Steinberg::Vst::ParamID>>()),
          paramIds(sharedIds.get()),
          values(std::make_unique<std::atomic<float>[]>(paramIds->size())),
          flags(std::make_unique<std::atomic<std::uint32_t>[]>(wordsFor(paramIds->size()) + 1)),
          words(wordsFor(paramIds->size()))
    {
        for (std::size_t i = 0; i < paramIds->size(); ++i)
            values[i].store(0.0f, std::memory_order_relaxed);
        for (std::size_t w = 0; w <= words; ++w)
            flags[w].store(0, std::memory_order_relaxed);
    }

    std::size_t size() const noexcept { return paramIds->size(); }

    const std::vector<Steinberg::Vst::ParamID>& getParamIDs() const noexcept { return *paramIds; }

    Steinberg::Vst::ParamID getParamID(Steinberg::int32 index) const noexcept
    {
        return (*paramIds)[static_cast<std::size_t>(index)];
    }

    // Any thread: records the value and marks it changed.
    void set(Steinberg::int32 index, float value) noexcept
    {
        const auto i = static_cast<std::size_t>(index);
        values[i].store(value, std::memory_order_relaxed);
        flags[i / bitsPerWord].fetch_or(std::uint32_t { 1 } << (i % bitsPerWord), std::memory_order_acq_rel);
        flags[words].store(1, std::memory_order_release); // after the mark: a walk that sees this sees the mark
    }

    float get(Steinberg::int32 index) const noexcept
    {
        return values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }

    // Audio thread: calls callback(index, value) for every parameter marked
    // since the last walk, in index order, and clears the marks. A word read
    // as clear is left alone; a mark set meanwhile is reported by the next walk.
    // Nothing marked since the last walk (as in almost every block): one load.
    template <typename Callback>
    void ifSet(Callback&& callback)
    {
        if (words == 0 || flags[words].load(std::memory_order_relaxed) == 0
            || flags[words].exchange(0, std::memory_order_acq_rel) == 0)
            return;
        for (std::size_t w = 0; w < words; ++w)
        {
            if (flags[w].load(std::memory_order_relaxed) == 0)
                continue;
            auto bits = flags[w].exchange(0, std::memory_order_acq_rel);
            while (bits != 0)
            {
                const auto index = w * bitsPerWord + static_cast<std::size_t>(__builtin_ctz(bits));
                bits &= bits - 1;
                callback(static_cast<Steinberg::int32>(index), values[index].load(std::memory_order_relaxed));
            }
        }
    }

private:
    static constexpr std::size_t bitsPerWord = 32;
    static inline const std::vector<Steinberg::Vst::ParamID> noIds {};
    static std::size_t wordsFor(std::size_t items) { return (items + bitsPerWord - 1) / bitsPerWord; }

    std::shared_ptr<const std::vector<Steinberg::Vst::ParamID>> sharedIds;
    const std::vector<Steinberg::Vst::ParamID>* paramIds = &noIds; // *sharedIds once made
    std::unique_ptr<std::atomic<float>[]> values;
    std::unique_ptr<std::atomic<std::uint32_t>[]> flags; // the marks, then one word: anything marked since the walk
    std::size_t words = 0;
};
} // namespace tembra
