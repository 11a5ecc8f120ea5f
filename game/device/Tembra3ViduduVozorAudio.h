// The arcade game's own output: a device callback that owns the game
// synthesizer and opens the system's default output device next to whatever
// the host uses (the operating system mixes the two).
//
// [message] start, close, isOpen, pushEvent, setMusicState.
// [audio]   the device callbacks (rendering through ViduduVozorSound).
#pragma once

#include "game/ViduduVozorSound.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

class Tembra3ViduduVozorAudio : public juce::AudioIODeviceCallback
{
public:
    // A device manager with every device type the platform offers.
    class SharedOutput : public juce::AudioDeviceManager
    {
    };

    Tembra3ViduduVozorAudio() = default;
    ~Tembra3ViduduVozorAudio() override;

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Opens the default output (0 inputs, 2 outputs); true when a device is
    // open. False, with nothing kept, when none opens: the game stays silent.
    bool start();
    // Unregisters, closes the device and drops the manager; the synthesizer
    // and its delay memory stay for the next start.
    void close();
    bool isOpen() const noexcept { return device != nullptr; }

    // Game events reach the sound only while the device is open.
    bool pushEvent(std::int32_t kind) noexcept { return isOpen() && sound.pushEvent(kind); }
    void setMusicState(bool playing, std::int32_t level) noexcept { sound.setMusicState(playing, level); }

    tembra::ui::ViduduVozorSound& getSound() noexcept { return sound; }

private:
    tembra::ui::ViduduVozorSound sound;
    std::unique_ptr<SharedOutput> device;

    JUCE_DECLARE_NON_COPYABLE(Tembra3ViduduVozorAudio)
};
