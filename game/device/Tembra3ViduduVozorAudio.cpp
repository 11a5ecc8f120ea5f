// The game's output device and its callback.
#include "game/device/Tembra3ViduduVozorAudio.h"

// Connects the synthesizer to a JUCE output device. start opens a manager and registers this
// object, after which the device prepares the synthesizer and pulls its samples block by block.
// The destructor closes before it releases the delay memory, because a running callback would
// still read it.
Tembra3ViduduVozorAudio::~Tembra3ViduduVozorAudio()
{
    close();
    sound.releaseDelayMemory();
}

bool Tembra3ViduduVozorAudio::start()
{
    if (device != nullptr)
        return true;
    auto manager = std::make_unique<SharedOutput>();
    const juce::String error = manager->initialise(0, 2, nullptr, true, {}, nullptr);
    // A manager can come back without an error and without a device when the
    // platform offers none: that is no open output either.
    if (error.isNotEmpty() || manager->getCurrentAudioDevice() == nullptr)
    {
        manager->closeAudioDevice();
        return false;
    }
    // Registered only once a device is open, so a failed start leaves no callback behind.
    manager->addAudioCallback(this);
    device = std::move(manager);
    return true;
}

void Tembra3ViduduVozorAudio::close()
{
    if (device == nullptr)
        return;
    // Unregistering comes first, so no block is requested while the device and its manager go
    // away.
    device->removeAudioCallback(this);
    device->closeAudioDevice();
    device.reset();
}

void Tembra3ViduduVozorAudio::audioDeviceAboutToStart(juce::AudioIODevice* openedDevice)
{
    sound.prepare(openedDevice != nullptr ? openedDevice->getCurrentSampleRate() : 48000.0);
}

void Tembra3ViduduVozorAudio::audioDeviceStopped() {}

void Tembra3ViduduVozorAudio::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputChannelData,
                                                               int numOutputChannels, int numSamples,
                                                               const juce::AudioIODeviceCallbackContext&)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto [left, right] = sound.sampleStereo();
        // One sample pair serves every channel of the frame, even channels left and odd ones
        // right; null channels are skipped.
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (float* out = outputChannelData != nullptr ? outputChannelData[channel] : nullptr)
                out[i] = (channel % 2 == 0) ? left : right;
    }
}
