// Any bytes as an update feed, read with this build's trust and with a
// configured key: either a release that meets every rule, or a message.
#include "services/updates/UpdateFeedBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tembra::services::distribution;
    const UpdateTrust trusts[] = { UpdateTrust::of(UpdateConfig::installed()),
                                   { "k", juce::String::repeatedString("ab", 64), "stable" } };
    for (const auto& trust : trusts)
    {
        juce::String error;
        const auto release = parseUpdateManifestBytes(data, size, trust, error);
        if (release.has_value() != error.isEmpty())
            std::abort();
        if (release && (!UpdateVersion::parse(release->version) || release->sha256.length() != 64 || release->size <= 0
                        || release->size > maxInstallerBytes || !isOfficialUpdateUrl(release->installerUrl)))
            std::abort();
    }
    return 0;
}
