/*
 * Splits a saved ID into its prefix and file name, then compares that name with candidates after
 * lower-casing both. The index search runs the pair test on each candidate, and the pair test
 * parses the ID anew each time, so no state is kept between calls and an unusable ID simply gives
 * an empty list.
 */
#include "content/presets/WavetableDependencyMatching.h"

#include "content/presets/AsciiText.h"

namespace tembra::preset
{
namespace
{
constexpr std::string_view userPrefix = "user:";
constexpr std::string_view wavSuffix = ".wav";

bool hasSeparator(std::string_view text) noexcept
{
    return text.find_first_of("/\\") != std::string_view::npos;
}
} // namespace

UserWavetableDependency parseUserWavetableDependency(std::string_view id)
{
    // The <= also turns away a bare "user:", which names no file.
    if (id.size() <= userPrefix.size() || id.substr(0, userPrefix.size()) != userPrefix)
        return {};
    const auto rest = id.substr(userPrefix.size());
    if (hasSeparator(rest))
        return {};
    const auto lowered = lowerAscii(rest);
    // The length test must come first: for a shorter name the subtraction would wrap round and
    // substr would throw.
    if (lowered.size() < wavSuffix.size() || lowered.substr(lowered.size() - wavSuffix.size()) != wavSuffix)
        return {};
    return { true, std::string(rest) };
}

bool wavetableCandidateMatches(std::string_view id, std::string_view candidate)
{
    const auto dependency = parseUserWavetableDependency(id);
    if (!dependency.ok || candidate.empty() || hasSeparator(candidate))
        return false;
    return lowerAscii(dependency.fileName) == lowerAscii(candidate);
}

std::vector<unsigned> matchingWavetableCandidates(std::string_view id, const std::vector<std::string>& candidates)
{
    std::vector<unsigned> matches;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (wavetableCandidateMatches(id, candidates[i]))
            matches.push_back(static_cast<unsigned>(i));
    return matches;
}
} // namespace tembra::preset
