// The update feed as it arrives: bytes from the network, which must be UTF-8
// text before the framework's strings see them.
#pragma once

#include "services/updates/UpdateRelease.h"

#include <cstddef>

namespace tembra::services::distribution
{
// parseUpdateManifest over the bytes of a response; bytes that are not UTF-8
// text are refused with a message. [any]
std::optional<UpdateRelease> parseUpdateManifestBytes(const void* data, std::size_t size, const UpdateTrust& trust,
                                                      juce::String& error);
} // namespace tembra::services::distribution
