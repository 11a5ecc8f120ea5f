// The one update service of the process: plug-in instances share it through
// a juce::SharedResourcePointer, which needs a default-constructible holder.
#pragma once

#include "services/updates/UpdateService.h"

namespace tembra::services::distribution
{
struct SharedUpdateService
{
    UpdateService service { UpdateConfig::installed(), {}, {} };
};
} // namespace tembra::services::distribution
