// The processor's hold on the process-wide update service.
#include "plugin/processor/PluginProcessor.h"
#include "services/updates/SharedUpdateService.h"

tembra::services::distribution::UpdateService& Tembra3AudioProcessor::getUpdateService()
{
    if (updateService == nullptr)
        updateService = std::make_unique<juce::SharedResourcePointer<tembra::services::distribution::SharedUpdateService>>();
    return (*updateService)->service;
}
