// The wavetable picture: frame samples of one-frame, empty and factory banks,
// the change detection of its timer (engine switches, idle ticks) and a
// reviewed golden picture in wavetable and reference mode.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/WavetableDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lf = tembra::test::lookandfeel;
using tembra::WavetableBank;
using tembra::ui::wavetableFrameSample;

namespace
{
// Feeds sine banks with known values to the frame sampler and the display, so results can be
// worked out by hand. Frame f holds f + 1 sine cycles in 2048 samples, which lets one sample tell
// which frame was read. The tick test changes the inputs and polls the display, which answers true
// when its picture is out of date. The last test paints three displays on one board and compares
// them with a stored picture.
std::shared_ptr<const WavetableBank> sineBank(int frames)
{
    std::vector<std::vector<float>> data;
    for (int f = 0; f < frames; ++f)
    {
        std::vector<float> cycle(2048);
        for (std::size_t i = 0; i < cycle.size(); ++i)
            cycle[i] = static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * (f + 1) * i / 2048.0));
        data.push_back(std::move(cycle));
    }
    return WavetableBank::fromFrames(data, "test", true);
}

// Two triangle periods of 128 samples: index 0 gives -1, 32 gives 0, 64 gives the peak 1.
std::array<float, 256> triangleReference()
{
    std::array<float, 256> wave {};
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = 1.0f - 4.0f * std::abs(static_cast<float>(i % 128) / 128.0f - 0.5f);
    return wave;
}
} // namespace

TEST(WavetableFrameSample, AOneFrameBankGivesThatFrameAtEveryPositionAnEmptyBankZero)
{
    const auto bank = sineBank(1);
    ASSERT_NE(bank, nullptr);
    for (double position : { 0.0, 0.3, 1.0 })
    {
        // Phase 0.25 is sample 512 of 2048, the peak of the single cycle; 0.75 is the trough, and
        // 1.25 wraps to 0.25.
        EXPECT_NEAR(wavetableFrameSample(*bank, position, 0.25), 1.0f, 0.01f) << position;
        EXPECT_NEAR(wavetableFrameSample(*bank, position, 0.75), -1.0f, 0.01f) << position;
        EXPECT_NEAR(wavetableFrameSample(*bank, position, 1.25), 1.0f, 0.01f) << "phase wraps";
    }
    // Non-finite positions and phases read the start of the table, never outside it.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NEAR(wavetableFrameSample(*bank, nan, nan), 0.0f, 0.01f);
    // Infinity reads the first frame: its value at 0.25 is 1, where the last frame, with three
    // cycles, would give -1.
    EXPECT_NEAR(wavetableFrameSample(*sineBank(3), std::numeric_limits<double>::infinity(), 0.25), 1.0f, 0.01f);
    // A huge finite position is clamped to the last frame instead. Three cycles times 1/12 is a
    // quarter cycle, so 1; the first frame would give 0.5.
    EXPECT_NEAR(wavetableFrameSample(*sineBank(3), 1.0e30, 1.0 / 12.0), 1.0f, 0.01f) << "the last frame";
    const WavetableBank empty("empty");
    EXPECT_EQ(wavetableFrameSample(empty, 0.5, 0.25), 0.0f);
}

TEST(WavetableFrameSample, PositionsBlendTheNeighbouringFrames)
{
    const auto bank = sineBank(3);
    const auto first = wavetableFrameSample(*bank, 0.0, 0.125);
    const auto second = wavetableFrameSample(*bank, 0.5, 0.125);
    EXPECT_NEAR(first, std::sin(juce::MathConstants<float>::pi / 4.0f), 0.01f);
    EXPECT_NEAR(second, 1.0f, 0.01f);
    // With three frames, position 0.5 is exactly the second frame and 0.25 lies halfway between
    // the first two: (0.707 + 1) / 2 is about 0.854.
    EXPECT_NEAR(wavetableFrameSample(*bank, 0.25, 0.125), 0.5f * (first + second), 0.01f);
}

TEST(WavetableDisplayTicks, IdleTicksChangeNothingAnEngineSwitchShowsTheReferenceAndBack)
{
    juce::Slider position;
    position.setRange(0.0, 100.0);
    auto bank = sineBank(4);
    // The supplier captures bank by reference, so assigning another bank below reaches the display
    // at its next poll.
    WavetableDisplay display(position, [&] { return bank; });
    // The first poll reports a change, as nothing was recorded before; each true answer also takes
    // in the new state, so the next poll is false.
    EXPECT_TRUE(display.pollForChange());
    EXPECT_FALSE(display.pollForChange());
    EXPECT_FALSE(display.pollForChange());

    position.setValue(40.0, juce::dontSendNotification);
    EXPECT_TRUE(display.pollForChange());
    bank = sineBank(2);
    EXPECT_TRUE(display.pollForChange());
    EXPECT_FALSE(display.pollForChange());

    juce::String label;
    // An empty label keeps wavetable mode, a non-empty one selects the reference wave.
    display.sourceLabel = [&] { return label; };
    display.referenceWave = triangleReference;
    // New reference samples count as a change even while the label is still empty.
    EXPECT_TRUE(display.pollForChange()) << "the reference samples are new";
    EXPECT_FALSE(display.pollForChange());
    label = "NOISE";
    EXPECT_TRUE(display.pollForChange()) << "engine switched: reference mode";
    EXPECT_FALSE(display.pollForChange());
    position.setValue(60.0, juce::dontSendNotification);
    EXPECT_FALSE(display.pollForChange()) << "the position is not shown in reference mode";
    label = {};
    EXPECT_TRUE(display.pollForChange()) << "back to the wavetable";
}

TEST(WavetableDisplayPicture, WavetableAndReferenceModesMatchTheReviewedPicture)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded()) << "fonts-noto-core (scripts/common.sh) provides the pinned fonts";
    Tembra3LookAndFeel lnf;
    juce::Component board;
    board.setLookAndFeel(&lnf);
    board.setBounds(0, 0, 520, 180);
    juce::Slider position;
    position.setRange(0.0, 150.0);
    position.setValue(35.0, juce::dontSendNotification);
    const auto bank = sineBank(4);
    WavetableDisplay table(position, [&] { return bank; });
    // No bank supplier and no label, so this one shows what the display falls back to by itself.
    WavetableDisplay factory(position, {});
    WavetableDisplay reference(position, {});
    reference.sourceLabel = [] { return juce::String("NOISE"); };
    reference.referenceWave = triangleReference;
    board.addAndMakeVisible(table);
    board.addAndMakeVisible(factory);
    board.addAndMakeVisible(reference);
    // The three displays tile the 520 by 180 board without overlap, so one picture covers them
    // all.
    table.setBounds(0, 0, 260, 180);
    factory.setBounds(260, 0, 260, 90);
    reference.setBounds(260, 90, 260, 90);

    const auto image = lf::paintOver(board, lnf.getPalette().background);
    board.setLookAndFeel(nullptr);
    lf::expectMatchesGolden(image, "wavetable_display");
}
