// Scratch library roots and small archives for the factory content tests.
#pragma once

#include "tests/content/presets/PortablePackFixture.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace tembra::test
{
// A fresh folder below the temporary folder, removed with the object.
class ScratchRoot
{
public:
    ScratchRoot()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("tembra3-factory-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }
    ~ScratchRoot() { root.deleteRecursively(); }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    const juce::File& folder() const noexcept { return root; }

private:
    juce::File root;
};

// A content archive: "manifest.json" listing every other member's digest.
inline std::string contentArchive(
    const std::vector<std::pair<std::string, std::string>>& files, const std::string& linkedPath = {})
{
    // Appended piece by piece: GCC 12 at -O3 reports a false out-of-bounds
    // copy in some chains of std::string temporaries.
    std::string manifest = "{\"schema\":1,\"presets\":0,\"wavetables\":";
    manifest.append(std::to_string(files.size())).append(",\"files\":{");
    std::vector<ZipMember> members;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        std::string key;
        for (char c : files[i].first)
            key += c == '\\' ? std::string("\\\\") : std::string(1, c);
        manifest.append(i ? "," : "").append("\"").append(key).append("\":\"").append(sha(files[i].second)).append("\"");
        members.push_back({ files[i].first, files[i].second, files[i].first != linkedPath, files[i].first == linkedPath,
            std::nullopt });
    }
    manifest += "}}";
    members.insert(members.begin(), ZipMember { "manifest.json", manifest, true, false, std::nullopt });
    return zipBytes(members);
}

inline juce::StringArray childNames(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f :
        folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}
} // namespace tembra::test
