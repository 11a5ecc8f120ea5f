#include "plugin/processor/ParameterIdIndex.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace tembra
{
namespace
{
std::string_view keyOf(const char* utf8) { return { utf8, std::strlen(utf8) }; }

// List positions by ID in one open-addressed table of positions (a slot holds
// position + 1, 0 when empty; at most half full), the IDs' texts shared with
// the parameters: about 0.45 MiB for 23,661 IDs where a node map took 1.1.
struct Index
{
    std::vector<juce::String> ids; // position -> ID
    std::vector<std::int32_t> slots;

    void build()
    {
        slots.assign(std::bit_ceil(std::max<std::size_t>(ids.size() * 2, 16)), 0);
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i].isNotEmpty() && find(keyOf(ids[i].toRawUTF8())) < 0) // the first of twin IDs stays
                slots[vacantSlot(keyOf(ids[i].toRawUTF8()))] = static_cast<std::int32_t>(i) + 1;
    }

    std::size_t vacantSlot(std::string_view key) const noexcept
    {
        const auto mask = slots.size() - 1;
        auto s = std::hash<std::string_view> {}(key) & mask;
        while (slots[s] != 0)
            s = (s + 1) & mask;
        return s;
    }

    // The position of the ID, or -1.
    int find(std::string_view key) const noexcept
    {
        const auto mask = slots.size() - 1;
        for (auto s = std::hash<std::string_view> {}(key) & mask; slots[s] != 0; s = (s + 1) & mask)
        {
            const int position = slots[s] - 1;
            const auto& id = ids[static_cast<std::size_t>(position)];
            const char* text = id.toRawUTF8();
            if (std::strncmp(text, key.data(), key.size()) == 0 && text[key.size()] == '\0')
                return position;
        }
        return -1;
    }
};

std::atomic<const Index*> learnt { nullptr };

// Owns the index for the life of the module: a host that unloads the plug-in
// gets the memory back, and lookups after that fall back to the state.
struct KeptIndex
{
    Index index;
    ~KeptIndex() { learnt.store(nullptr, std::memory_order_release); }
};

} // namespace

void learnParameterIds(const juce::AudioProcessorValueTreeState& state)
{
    static std::once_flag once;
    std::call_once(once, [&state] {
        const auto& list = state.processor.getParameters();
        static KeptIndex kept;
        auto* index = &kept.index;
        index->ids.reserve((size_t) list.size());
        for (int i = 0; i < list.size(); ++i)
        {
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(list.getUnchecked(i));
            index->ids.push_back(ranged != nullptr ? ranged->paramID : juce::String());
        }
        index->build();
        learnt.store(index, std::memory_order_release);
    });
}

juce::RangedAudioParameter* findParameter(const juce::AudioProcessorValueTreeState& state, juce::StringRef id)
{
    if (const auto* index = learnt.load(std::memory_order_acquire); index != nullptr && id.text.getAddress() != nullptr)
    {
        const auto& list = state.processor.getParameters();
        const auto key = keyOf(id.text.getAddress());
        if (const int found = index->find(key); found >= 0 && found < list.size())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(list.getUnchecked(found));
                ranged != nullptr && std::strcmp(ranged->paramID.toRawUTF8(), key.data()) == 0)
                return ranged;
    }
    return state.getParameter(id);
}
} // namespace tembra
