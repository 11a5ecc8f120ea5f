// Keeps a plug-in's own message thread out while the processor is built or
// torn down from a host thread. Without a host run loop the VST3 wrapper runs
// a message thread of its own; the parameter state's timer would flush values
// into the state tree there while the host thread adds and removes tree
// listeners, and a half-destroyed processor could receive a callback.
#pragma once

#include <juce_events/juce_events.h>

#include <optional>

class Tembra3MessageThreadExclusion
{
public:
    Tembra3MessageThreadExclusion() { hold(); }

    // Takes the message manager's lock unless this thread is the message
    // thread (or there is no message manager). Blocks until the message
    // thread is between callbacks.
    void hold()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        if (manager != nullptr && !manager->isThisTheMessageThread() && !lock.has_value())
            lock.emplace();
    }

    void release() { lock.reset(); }

private:
    std::optional<juce::MessageManagerLock> lock;
};
