// Any bytes: a tree or a refusal, never a crash, a hang or a stack overflow.
#include "services/platform/SafeXmlReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tembra::platform::XmlReadLimits limits;
    limits.maxBytes = 4u << 20;
    tembra::platform::XmlReadError error {};
    juce::String message;
    if (auto root = tembra::platform::parseXmlBytes(data, size, limits, &error, &message))
        (void) root->toString().length();
    return 0;
}
