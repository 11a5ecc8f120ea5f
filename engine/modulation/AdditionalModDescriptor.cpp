// Parameter-ID lookup over the sorted catalogue index.
#include "engine/modulation/AdditionalModDescriptor.h"

#include <algorithm>

namespace tembra
{
std::int32_t additionalModParameterIndex(std::string_view parameterId) noexcept
{
    // string_view ordering is plain byte order with the shorter text first on a
    // common prefix, the order the index is sorted in.
    const auto* first = additionalModParameterIndexTable.data();
    const auto* last = first + additionalModParameterIndexTable.size();
    const auto* found = std::lower_bound(first, last, parameterId,
                                         [](const AdditionalModIndexEntry& entry, std::string_view key) {
                                             return entry.parameterId < key;
                                         });
    if (found != last && found->parameterId == parameterId)
        return found->row;
    return -1;
}
} // namespace tembra
