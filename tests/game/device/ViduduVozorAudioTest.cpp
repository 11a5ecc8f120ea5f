// The game's output device: channel layout of the callback and a start that
// finds no output device.
#include "game/device/Tembra3ViduduVozorAudio.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace
{
// Calls the device callback directly with hand-made channel buffers and compares the result,
// sample for sample, with a bare synthesizer. That works only while reference() and
// prepareLikeADevice() use the same rate, event and music level, so change them together. The
// block size is both the length of one callback and the length of the reference. The last test
// opens and closes a real device if the machine has one, and otherwise checks the failed start.
constexpr int blockSize = 256;

// The same sound rendered straight through the synthesizer, for comparison.
std::vector<std::pair<float, float>> reference(int samples)
{
    tembra::ui::ViduduVozorSound s;
    s.prepare(48000.0);
    s.pushEvent(2);
    s.setMusicState(true, 4);
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < samples; ++i)
        out.push_back(s.sampleStereo());
    return out;
}

void prepareLikeADevice(Tembra3ViduduVozorAudio& audio)
{
    audio.getSound().prepare(48000.0);
    audio.getSound().pushEvent(2);
    audio.getSound().setMusicState(true, 4);
}
} // namespace

TEST(ViduduVozorAudio, OneChannelGetsLeftAndFourGetLeftRightLeftRight)
{
    const auto expected = reference(blockSize);
    {
        Tembra3ViduduVozorAudio audio;
        prepareLikeADevice(audio);
        // Filled with 9 so that a sample the callback did not write shows up as a mismatch.
        std::vector<float> mono(blockSize, 9.0f);
        float* channels[] = { mono.data() };
        audio.audioDeviceIOCallbackWithContext(nullptr, 0, channels, 1, blockSize, {});
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ(mono[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)].first) << i;
    }
    {
        Tembra3ViduduVozorAudio audio;
        prepareLikeADevice(audio);
        std::array<std::vector<float>, 4> buffers;
        for (auto& b : buffers)
            b.assign(blockSize, 9.0f);
        // Even channels take left and odd ones right. The null sits in the middle to show that
        // skipping it does not shift the pairing: channel 3 still gets right.
        float* channels[] = { buffers[0].data(), buffers[1].data(), nullptr, buffers[3].data() };
        audio.audioDeviceIOCallbackWithContext(nullptr, 0, channels, 4, blockSize, {});
        bool stereo = false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(blockSize); ++i)
        {
            ASSERT_EQ(buffers[0][i], expected[i].first);
            ASSERT_EQ(buffers[1][i], expected[i].second);
            ASSERT_EQ(buffers[2][i], 9.0f) << "an absent channel buffer is skipped";
            ASSERT_EQ(buffers[3][i], expected[i].second);
            // At least one sample must differ between the sides, or swapped channels would go
            // unnoticed.
            stereo = stereo || buffers[0][i] != buffers[1][i];
        }
        EXPECT_TRUE(stereo);
    }
}

TEST(ViduduVozorAudio, NoOutputChannelStillKeepsTimeRunning)
{
    Tembra3ViduduVozorAudio audio;
    prepareLikeADevice(audio);
    audio.audioDeviceIOCallbackWithContext(nullptr, 0, nullptr, 0, blockSize, {});
    const auto& voice = audio.getSound().getEffectVoices()[0];
    EXPECT_TRUE(voice.active);
    // With nowhere to write, the callback still renders the block: 256 samples at 48 kHz age the
    // voice by about 5.33 ms. The tolerance leaves room for rounding.
    EXPECT_NEAR(voice.age, blockSize / 48000.0, 1e-12);
}

TEST(ViduduVozorAudio, StartWithoutAnOutputDeviceFailsAndStaysSilent)
{
    // No sound server and an unreadable sound configuration: no output device
    // opens (as on the build machines).
    ::setenv("ALSA_CONFIG_PATH", "/nonexistent/tembra3-no-audio.conf", 1);
    ::unsetenv("JACK_DEFAULT_SERVER");
    // Made after the environment is changed, so both construction and start() see the new
    // settings.
    Tembra3ViduduVozorAudio audio;
    const bool opened = audio.start();
    if (opened)
    {
        // A machine with a working default output: the device opens once.
        EXPECT_TRUE(audio.isOpen());
        EXPECT_TRUE(audio.start());
        audio.close();
        EXPECT_FALSE(audio.isOpen());
        return;
    }
    EXPECT_FALSE(audio.isOpen());
    EXPECT_FALSE(audio.pushEvent(2)) << "events are only queued while the device is open";
    EXPECT_FALSE(audio.start()) << "a retry fails the same way";
    // Closing is also allowed when no start succeeded.
    audio.close();
}
