#include "ui/game/ViduduVozorOnline.h"

namespace tembra::ui
{
namespace
{
void fail(ViduduVozorOnline::Snapshot& s)
{
    s.state = static_cast<std::int32_t>(ViduduVozorOnline::State::failed);
    s.status = ViduduVozorOnline::unavailableMessage;
}
} // namespace

void ViduduVozorOnline::startRun(int)
{
    const juce::ScopedLock held(lock);
    ++snapshot.generation;
    snapshot.recordedFrames = 0;
    snapshot.verifiedFrames = 0;
    fail(snapshot);
}

void ViduduVozorOnline::record(ViduduVozorInput, int, int)
{
    const juce::ScopedLock held(lock);
    if (snapshot.state == static_cast<std::int32_t>(State::recording))
        ++snapshot.recordedFrames;
}

void ViduduVozorOnline::finishRecording() {}

bool ViduduVozorOnline::publish(const juce::String&)
{
    return false;
}

bool ViduduVozorOnline::publishReplay(std::uint32_t, const std::vector<ReplayChunk>&, const juce::String&, int)
{
    const juce::ScopedLock held(lock);
    ++snapshot.generation;
    fail(snapshot);
    return true;
}

void ViduduVozorOnline::fetchWorld()
{
    const juce::ScopedLock held(lock);
    snapshot.worldLoading = false;
    snapshot.worldStatus = unavailableMessage;
}

void ViduduVozorOnline::cancelRun()
{
    const juce::ScopedLock held(lock);
    ++snapshot.generation;
    snapshot.state = static_cast<std::int32_t>(State::idle);
}

ViduduVozorOnline::Snapshot ViduduVozorOnline::copySnapshot() const
{
    const juce::ScopedLock held(lock);
    return snapshot;
}
} // namespace tembra::ui
