// Notes held by the keyboard latch are struck again when the engine ended
// every voice because an oscillator switched to or from an instrument.
#include "tests/plugin/processor/SelectionFixture.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"

#include <cmath>
#include <numbers>

namespace
{
// The bank is registered and later selected under this same id, so both uses have to match.
const juce::String instrumentId = "user:test-instrument.wav";

// Builds a one-second instrument in memory: 48000 frames at 48 kHz of a 261.6 Hz sine at half
// amplitude, with a single region that ends at the last frame. No audio file is needed.
std::shared_ptr<const tembra::WavetableBank> instrumentBank()
{
    tembra::SamplePlaybackData data;
    data.sampleMode = 4; // zoned instrument
    data.sampleRate = 48000.0;
    data.left.resize(48000);
    for (std::size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 261.6 * static_cast<double>(i) / 48000.0));
    // The copy has to follow the loop, or the right channel would hold only the zeros that
    // resize() wrote.
    data.right = data.left;
    tembra::SampleRegion region;
    region.end = 48000;
    data.regions.push_back(region);
    data.regionNames.push_back("c4.wav");
    return tembra::WavetableBank::fromSample(std::move(data), "Test Instrument");
}

struct LatchReStrike : selection::SharedProcessor
{
    // The base set-up runs first because the bank is added to the shared processor's library. It
    // is added once for the whole suite, not once per test.
    static void SetUpTestSuite()
    {
        SharedProcessor::SetUpTestSuite();
        Tembra3WavetableLibrary::Entry entry;
        entry.id = instrumentId;
        entry.name = "Test Instrument";
        ASSERT_TRUE(shared->getWavetableLibrary().addBank(entry, instrumentBank()));
    }

    // Counts only voices that are active, have their key down and play this note. A voice that is
    // still fading after its release is therefore not taken for a held one.
    int voicesOn(int note)
    {
        const auto& pool = processor().getEngine().voices();
        int n = 0;
        for (int i = 0; i < tembra::SynthEngine::maxVoices; ++i)
            n += pool[i].isActive() && pool[i].isKeyDown() && pool[i].getMidiNote() == note ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F(LatchReStrike, ANewInstrumentReStrikesTheLatchedNotesInTheNextBlock)
{
    juce::String error;
    ASSERT_TRUE(processor().selectWavetableForOscillator(0, instrumentId, error, true)) << error;
    auto& latch = processor().getKeyboardLatch();
    latch.setLatchOn(true);
    // These blocks run before the note and before the change counter is read, so the switch to the
    // instrument is not mixed up with the switch back that the test measures.
    blocks(2);

    // No note-off is ever sent for this key. After the first block the latch is what is expected
    // to keep it.
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    blocks(1, &on);
    blocks(2);
    ASSERT_TRUE(latch.isLatched(1, 60));
    ASSERT_EQ(voicesOn(60), 1);

    // Back to a plain wavetable: the block that takes the bank ends every voice...
    const auto changes = processor().getEngine().instrumentChanges();
    // Leaving an instrument counts as an instrument change just as entering one does, so the
    // counter goes up by exactly one in the next block.
    ASSERT_TRUE(processor().selectWavetableForOscillator(0, Tembra3WavetableLibrary::factoryCoreId, error, true)) << error;
    blocks(1);
    EXPECT_EQ(processor().getEngine().instrumentChanges(), changes + 1);
    EXPECT_EQ(voicesOn(60), 0);
    // ... and the next one strikes the latched note again.
    blocks(1);
    EXPECT_EQ(voicesOn(60), 1);
    EXPECT_TRUE(latch.isLatched(1, 60));

    // With the latch off nothing holds note 60 any more. Two blocks later no voice may still have
    // its key down.
    latch.setLatchOn(false);
    blocks(2);
    EXPECT_EQ(voicesOn(60), 0);
}
