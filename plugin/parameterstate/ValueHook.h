// One listener told of every value a parameter takes, as it takes it (from
// setValue). The parameter state's adapter takes its values from this hook
// instead of the parameter's listener list (see ValueHookedParameters.h).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tembra
{
class ValueHook
{
public:
    // [message] The listener told of every value from now on (null: none). It
    // is told with no index and no value, as the framework's own state
    // parameter tells its adapter, and reads the value itself.
    void setValueListener(juce::AudioProcessorParameter::Listener* listener) noexcept
    {
        valueListener.store(listener, std::memory_order_release);
    }
    juce::AudioProcessorParameter::Listener* getValueListener() const noexcept
    {
        return valueListener.load(std::memory_order_acquire);
    }

protected:
    // [any] On the thread that set the value.
    void tellValueListener() const
    {
        if (auto* listener = valueListener.load(std::memory_order_acquire))
            listener->parameterValueChanged({}, {});
    }

private:
    std::atomic<juce::AudioProcessorParameter::Listener*> valueListener { nullptr };
};
} // namespace tembra
