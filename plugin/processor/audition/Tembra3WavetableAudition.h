// Tembra3WavetableAudition: the wavetable browser's preview player, outside
// the synth engine. The message thread renders a preview (a wavetable sweep,
// one region of an instrument, or an instrument at a note) into one of three
// slots, or prepares a live key preview, and publishes it with one atomic
// exchange; the audio thread takes the newest published slot and mixes it
// into the output after the engine. Writer and reader never hold the same
// slot. A new request or a stop fades the current preview out over 5 ms.
#pragma once

#include "engine/core/LargeZeroedBlock.h"
#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/samples/SamplePlayback.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class Tembra3WavetableAudition
{
public:
    static constexpr int slotFrames = 86400; // 1.8 s at 48 kHz
    static constexpr double slotRate = 48000.0;

    Tembra3WavetableAudition();

    // [message] Render into the back slot and publish.
    void play(const tembra::WavetableBank& bank);
    void playRegion(const tembra::SamplePlaybackData& data, int region);
    void playInstrument(const tembra::WavetableBank& bank, int note, int velocity);
    // [message] A live key preview of an instrument bank: plays until released.
    void startKeyPreview(std::shared_ptr<const tembra::WavetableBank> bank, int note, int velocity);
    void releaseKeyPreview() noexcept { keyReleaseGeneration.fetch_add(1, std::memory_order_acq_rel); }
    void stop() noexcept { stopGeneration.fetch_add(1, std::memory_order_acq_rel); }

    // [message] prepareToPlay; [audio] a reset request.
    void prepare(double sampleRate) noexcept;
    void clear() noexcept;

    // [audio] Takes the newest published slot when one waits.
    void consume() noexcept;
    // [audio] Adds the preview to the buffer (right may be null: mono).
    void mix(float* left, float* right, int n, bool allowed, float gain) noexcept;

    bool isPlaying() const noexcept { return length >= 1 || instrumentMode; }
    static bool isInstrument(const tembra::SamplePlaybackData* data) noexcept { return data != nullptr && data->sampleMode == 4; }

private:
    struct Slot
    {
        float* left = nullptr; // slotFrames each, in slotMemory
        float* right = nullptr;
        int length = 0;
        bool stereo = false;
        int stopGeneration = 0;
        std::shared_ptr<const tembra::WavetableBank> bank;
        int note = 60;
        int velocity = 100;
        int keyReleaseGeneration = 0;
    };

    Slot& beginRender(bool stereo);
    void publish() noexcept;
    static void level(Slot& slot, int frames, int rmsFrames) noexcept;

    // Fresh zeroed pages, untouched until a preview is first rendered.
    tembra::LargeZeroedBlock slotMemory;
    static constexpr std::size_t slotCount = 3;
    std::array<Slot, slotCount> slots;
    std::atomic<int> exchange { 1 }; // bits 0-1 last published slot, bit 2 fresh
    int backSlot = 0;                // message thread
    int readerSlot = 2;              // audio thread
    std::atomic<int> stopGeneration { 0 };
    std::atomic<int> keyReleaseGeneration { 0 };

    // Reader state (audio thread).
    int length = 0;
    double position = 0.0;
    int fadeCountdown = 0;
    int slotStopGeneration = 0;
    bool instrumentMode = false;
    bool released = false;
    int attackCounter = 0;
    int releaseCounter = 0;
    double frequency = 440.0;
    const tembra::SamplePlaybackData* instrument = nullptr;
    std::unique_ptr<tembra::SamplePlayback> playback;
    double sampleRate = 48000.0;
};
