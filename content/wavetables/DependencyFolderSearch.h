// The two halves of a folder relink: the recursive search for the files that
// match missing "user:" dependencies touches no library state, so a worker
// thread may run it on a big folder [any]; the install of the unique matches
// runs on the message thread with the library [message].
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"

#include <utility>
#include <vector>

namespace tembra::content
{
struct FolderMatches
{
    bool folderFound = false;
    // Each "user:" dependency in the order asked, with the WAVs whose names match it.
    std::vector<std::pair<juce::String, std::vector<juce::File>>> candidates;
};

FolderMatches findDependencyMatches(const std::vector<juce::String>& ids, const juce::File& folder);
Tembra3WavetableLibrary::RepairResult repairFromFolderMatches(Tembra3WavetableLibrary& library, const FolderMatches& found);
} // namespace tembra::content
