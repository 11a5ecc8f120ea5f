#include "plugin/processor/ParameterIdIndex.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tembra
{
namespace
{
struct Index
{
    std::vector<juce::String> ids; // keeps the text the keys point into
    std::unordered_map<std::string_view, int> positions;
};

std::atomic<const Index*> learnt { nullptr };

// Owns the index for the life of the module: a host that unloads the plug-in
// gets the memory back, and lookups after that fall back to the state.
struct KeptIndex
{
    Index index;
    ~KeptIndex() { learnt.store(nullptr, std::memory_order_release); }
};

std::string_view keyOf(const char* utf8) { return { utf8, std::strlen(utf8) }; }
} // namespace

void learnParameterIds(const juce::AudioProcessorValueTreeState& state)
{
    static std::once_flag once;
    std::call_once(once, [&state] {
        const auto& list = state.processor.getParameters();
        static KeptIndex kept;
        auto* index = &kept.index;
        index->ids.reserve((size_t) list.size());
        index->positions.reserve((size_t) list.size());
        for (int i = 0; i < list.size(); ++i)
        {
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(list.getUnchecked(i));
            index->ids.push_back(ranged != nullptr ? ranged->paramID : juce::String());
            if (ranged != nullptr)
                index->positions.emplace(keyOf(index->ids.back().toRawUTF8()), i);
        }
        learnt.store(index, std::memory_order_release);
    });
}

juce::RangedAudioParameter* findParameter(const juce::AudioProcessorValueTreeState& state, juce::StringRef id)
{
    if (const auto* index = learnt.load(std::memory_order_acquire); index != nullptr && id.text.getAddress() != nullptr)
    {
        const auto& list = state.processor.getParameters();
        const auto key = keyOf(id.text.getAddress());
        if (const auto found = index->positions.find(key); found != index->positions.end() && found->second < list.size())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(list.getUnchecked(found->second));
                ranged != nullptr && std::strcmp(ranged->paramID.toRawUTF8(), key.data()) == 0)
                return ranged;
    }
    return state.getParameter(id);
}
} // namespace tembra
