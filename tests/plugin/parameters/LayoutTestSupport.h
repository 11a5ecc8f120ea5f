// Shared helpers of the parameter layout tests: the built list (once per
// process) and lookups by ID and position.
#pragma once

#include "plugin/parameters/ParameterLayout.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace tembra::parameters::test
{
inline const std::vector<ParameterDeclaration>& layout()
{
    return parameterDeclarations();
}

inline const std::unordered_map<std::string, std::size_t>& positions()
{
    static const std::unordered_map<std::string, std::size_t> byId = []
    {
        std::unordered_map<std::string, std::size_t> map;
        const auto& list = layout();
        for (std::size_t i = 0; i < list.size(); ++i)
            map.emplace(list[i].id, i);
        return map;
    }();
    return byId;
}

// Position of `id`, or SIZE_MAX when the layout has no such parameter.
inline std::size_t positionOf(const std::string& id)
{
    const auto it = positions().find(id);
    return it == positions().end() ? static_cast<std::size_t>(-1) : it->second;
}

inline bool has(const std::string& id)
{
    return positions().count(id) != 0;
}

// The declaration of `id`; the caller checks has(id) first.
inline const ParameterDeclaration& find(const std::string& id)
{
    return layout().at(positionOf(id));
}

// Number of parameters declared up to position 5,590 (the custom scene lanes).
inline constexpr std::size_t declaredThroughSceneLanes = 5591;

} // namespace tembra::parameters::test
