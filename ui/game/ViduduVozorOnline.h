// The game's world-ranking client as the panel sees it: the replay chunk
// record, the snapshot the panel polls under the client's lock, and the run
// operations. This build carries no ranking service: a run that asks to go
// online fails at once with a fixed message and local play goes on.
// [message] every operation; the snapshot is copied under `lock`.
#pragma once

#include "game/ViduduVozorModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tembra::ui
{
class ViduduVozorOnline
{
public:
    // The input words of up to 1,920 frames, three bytes each (paddle low,
    // paddle high, flags), and the model's score and level after the last.
    struct ReplayChunk
    {
        std::vector<std::uint8_t> inputs;
        std::int32_t score = 0;
        std::int32_t level = 1;
    };

    struct Entry
    {
        juce::String nick, date;
        std::int32_t score = 0, level = 1, seconds = 0, difficulty = 0;
    };

    enum class State : std::int32_t
    {
        idle = 0,
        joining = 1,
        ready = 2,
        recording = 3,
        verifying = 4,
        verified = 5,
        publishing = 6,
        published = 7,
        failed = 8
    };

    struct Snapshot
    {
        std::int32_t state = 0;
        juce::String status { "Choose an online run to enter the world ranking." };
        juce::String worldStatus;
        std::vector<Entry> world;
        bool worldLoading = false;
        std::int32_t recordedFrames = 0;
        std::int32_t verifiedFrames = 0;
        std::uint32_t seed = 0;
        std::uint32_t generation = 0;
    };

    static constexpr const char* unavailableMessage = "Online ranking is not available in this build.";

    void startRun(int difficulty);
    void record(ViduduVozorInput input, int score, int level);
    void finishRecording();
    bool publish(const juce::String& nickname);
    bool publishReplay(std::uint32_t seed, const std::vector<ReplayChunk>& chunks, const juce::String& nickname,
                       int difficulty);
    void fetchWorld();
    void cancelRun();

    Snapshot copySnapshot() const;

    juce::CriticalSection lock;
    Snapshot snapshot;
};
} // namespace tembra::ui
