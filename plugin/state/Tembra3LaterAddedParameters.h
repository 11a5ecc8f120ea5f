// Parameters that came after the first states were saved. A host state that
// does not mention one of them was written before it existed, so the restore
// gives it its default instead of letting it keep whatever the previous sound
// had set. The test looks at the ID text alone: whole-ID, prefix, suffix and
// substring comparisons, all case-sensitive. Any other parameter missing from
// a state keeps its current value. [any]
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace tembra
{
bool isLaterAddedParameterId(std::string_view id) noexcept;

inline bool isLaterAddedParameterId(const juce::String& id)
{
    return isLaterAddedParameterId(std::string_view(id.toRawUTF8(), id.getNumBytesAsUTF8()));
}
} // namespace tembra
