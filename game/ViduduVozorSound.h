// The game's own synthesizer: a procedural music sequencer in the current
// world's key, tempo, scale and melody, 16 one-shot effect voices triggered by
// game events, and a stereo chain (chorus with saturation, ping-pong echo,
// two-line diffusion). Rendered one stereo sample at a time in double
// precision; the output is soft-limited to +-0.28.
//
// Threads: the panel (message thread) pushes event kinds and writes the music
// state word; the output device's callback renders. The event ring and the
// state word are the only shared data, both lock-free single-writer,
// single-reader (release stores, acquire loads). prepare() runs when the
// device starts and is the only place that allocates.
#pragma once

#include "game/ViduduVozorTables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace tembra::ui
{
class ViduduVozorSound
{
public:
    static constexpr int effectVoiceCount = 16;
    static constexpr int musicVoiceCount = 12;
    static constexpr std::uint32_t queueSize = 32;
    static constexpr std::size_t delayMemorySize = 622595;
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 192000.0;
    static constexpr float outputLimit = 0.28f;

    enum class MusicVoiceType : std::int32_t
    {
        lead = 0,
        bass = 1,
        pad = 2
    };

    struct EffectVoice
    {
        std::int32_t kind = 0;
        double age = 0.0;
        double phase = 0.0;
        double overtonePhase = 0.0;
        double pitchRatio = 1.0;
        float pan = 0.0f;
        bool active = false;
    };

    struct MusicVoice
    {
        float frequency = 0.0f;
        float duration = 0.0f;
        float level = 0.0f;
        double age = 0.0;
        double phase = 0.0;
        double detunePhase = 0.0;
        std::int32_t type = 0; // MusicVoiceType
        bool active = false;
    };

    ViduduVozorSound() = default;
    ViduduVozorSound(const ViduduVozorSound&) = delete;
    ViduduVozorSound& operator=(const ViduduVozorSound&) = delete;

    // [audio] Clamps the rate, silences every voice, drops pending events and
    // allocates a zeroed delay memory.
    void prepare(double newSampleRate);
    // [audio] One stereo sample (left, right).
    std::pair<float, float> sampleStereo() noexcept;

    // [message] Queues an event kind (15, extra life, sounds as 5). False when
    // 32 events wait or the kind is unknown; the event is then dropped.
    bool pushEvent(std::int32_t kind) noexcept;
    // [message] Publishes whether music plays and the current level (clamped to
    // 0..65535; level 0 plays world 1).
    void setMusicState(bool playing, std::int32_t level) noexcept;
    static std::uint32_t musicWord(bool playing, std::int32_t level) noexcept;

    // [audio] Inspection for the output device and tests.
    double getSampleRate() const noexcept { return sampleRate; }
    const std::array<EffectVoice, effectVoiceCount>& getEffectVoices() const noexcept { return effectVoices; }
    const std::array<MusicVoice, musicVoiceCount>& getMusicVoices() const noexcept { return musicVoices; }
    std::int32_t getTailSamples() const noexcept { return tailSamples; }
    std::uint32_t getTriggerCount() const noexcept { return triggerCount; }
    bool hasDelayMemory() const noexcept { return delayMemory != nullptr; }
    void releaseDelayMemory() noexcept { delayMemory.reset(); }

private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the shared words must be lock-free");

    struct Returns
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    void followMusicState(std::uint32_t word) noexcept;
    void playStep(const ViduduVozorTheme& theme) noexcept;
    void startNote(MusicVoiceType type, double frequency, double duration, float level) noexcept;
    void startEffects(const ViduduVozorTheme& theme) noexcept;
    bool renderEffects(const ViduduVozorTheme& theme, double& left, double& right) noexcept;
    bool renderMusic(const ViduduVozorTheme& theme, int world, double& left, double& right) noexcept;
    Returns runEffectChain(const ViduduVozorTheme& theme, int worldIndex, double& left, double& right) noexcept;

    std::array<EffectVoice, effectVoiceCount> effectVoices {};
    std::unique_ptr<float[]> delayMemory;
    std::array<std::int32_t, queueSize> eventQueue {};
    std::atomic<std::uint32_t> queueRead { 0 };
    std::atomic<std::uint32_t> queueWrite { 0 };
    std::array<MusicVoice, musicVoiceCount> musicVoices {};
    std::atomic<std::uint32_t> musicState { 0 };
    std::uint32_t lastMusicState = 0xFFFFFFFFu;
    std::uint32_t stepCount = 0;
    double stepTimer = 0.0;
    float musicGain = 0.0f;
    double sampleRate = 48000.0;
    std::int32_t tailSamples = 0;
    std::uint32_t triggerCount = 0;
    float echoDamping = 0.0f;
    double musicGainCoefficient = 0.0; // 1 - exp(-1 / (0.09 sr)), per sample
};
} // namespace tembra::ui
