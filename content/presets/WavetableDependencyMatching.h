// Which saved wavetable IDs name a repairable user WAV, and which bare file
// names stand for it. A user wavetable's ID is "user:" + the WAV's file name
// in the user folder; when that file is missing, the library offers files the
// user points at. Names are compared with ASCII case folding only (no locale,
// no trimming), and a candidate is always a bare file name, never a path.
// [any]
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tembra::preset
{
struct UserWavetableDependency
{
    bool ok = false;
    std::string fileName; // as written in the ID, letter case kept; empty when !ok
};

// "user:" (exactly) + a name without '/' or '\' ending in ".wav" in any case.
UserWavetableDependency parseUserWavetableDependency(std::string_view id);

// True when the candidate file name is the dependency's file (ASCII case folded).
bool wavetableCandidateMatches(std::string_view id, std::string_view candidate);

// Indices of the matching candidates, in list order.
std::vector<unsigned> matchingWavetableCandidates(std::string_view id, const std::vector<std::string>& candidates);
} // namespace tembra::preset
