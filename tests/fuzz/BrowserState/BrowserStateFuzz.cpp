// Any bytes as "BrowserState.xml": lists within their limits or nothing.
#include "content/presets/PresetBrowserState.h"
#include "services/platform/SafeXmlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Parses the bytes as XML under a 4 MiB limit, drops input that gives no root, and aborts if the
// browser state read from the rest holds more recents than maxRecents.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tembra::platform::XmlReadLimits limits;
    limits.maxBytes = 4u << 20;
    const auto root = tembra::platform::parseXmlBytes(data, size, limits);
    if (root == nullptr)
        return 0;
    tembra::preset::BrowserLists lists;
    tembra::preset::readBrowserState(*root, lists);
    if (lists.recents.size() > tembra::preset::maxRecents)
        std::abort();
    return 0;
}
