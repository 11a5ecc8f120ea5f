// The compare and random / mutate drawer on a real processor: the seed rule,
// fresh seeds without FIXED SEED, slot A taken once before the first
// variation and slot B after each one that changed something, and a status
// line that empties on every preset load.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/shell/EditorDrawers.h"

#include <cmath>

using tembra::test::editor::EditorFixture;
using Slot = Tembra3PresetManager::CompareSlot;

// Each test begins with the drawer already opened by a header click, then presses buttons by
// component ID. Results are read from three places: the drawer's widgets, the preset manager's
// status text and slots, and the raw parameter values. A vector of every value taken around a step
// stands for the sound, so a restore is proved by comparing values, not by its message. Seeds and
// locks are put straight into the widgets without notification, so a test picks its state without
// setting off the handlers behind typing and clicking.
class CompareMutateDrawer : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        click("history.compare");
    }

    tembra::ui::CompareDrawer& drawer() { return *dynamic_cast<tembra::ui::CompareDrawer*>(find("drawer.compare")); }
    Tembra3PresetManager& manager() { return processor->getPresetManager(); }

    // Every parameter's value, the sound as the host sees it.
    std::vector<float> sound()
    {
        // The values come in the processor's parameter order, which is what lets two of these
        // lists be compared index by index.
        std::vector<float> values;
        for (auto* parameter : processor->getParameters())
            values.push_back(parameter->getValue());
        return values;
    }

    void setSeed(const juce::String& text, bool fixed)
    {
        // No change message goes out here. A typed change turns FIXED SEED on, so a notifying call
        // could undo a request for fixed = false.
        drawer().seed.setText(text, false);
        drawer().fixedSeed.setToggleState(fixed, juce::dontSendNotification);
    }

    // Two sounds are the same when every parameter matches to float precision.
    static bool same(const std::vector<float>& a, const std::vector<float>& b)
    {
        // This has to come first, because the loop indexes b by the size of a.
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1.0e-5f)
                return false;
        return true;
    }

    static const juce::String emptyLine;
};

const juce::String CompareMutateDrawer::emptyLine = "COMPARE  |  A: EMPTY  |  B: EMPTY  |  snapshots are runtime-only";

TEST_F(CompareMutateDrawer, TheSeedFieldIsClampedToAThirtyTwoBitSeed)
{
    struct Case
    {
        const char* text;
        std::uint32_t seed;
    };
    // Empty text and "0" both become 1, so zero is not used as a seed. 4294967294 still fits and
    // passes through, while 9999999999 is above the 32-bit maximum and stops at 4294967295.
    for (const auto& c : { Case { "", 1u }, Case { "0", 1u }, Case { "42", 42u }, Case { "4294967294", 4294967294u },
                           Case { "9999999999", 4294967295u } })
    {
        setSeed(c.text, true);
        EXPECT_EQ(editor->currentMutationSeed(), c.seed) << c.text;
        click("compare.mutate");
        EXPECT_TRUE(manager().statusText.endsWith("(seed " + juce::String(c.seed) + ").")) << manager().statusText;
        EXPECT_EQ(drawer().seed.getText(), c.text) << "a fixed seed stays as typed";
    }
    // Input is limited to ten digits.
    drawer().seed.clear();
    // Inserting at the caret runs the input filter. The letter is dropped first, leaving
    // 1234567890123, and then the text is cut to ten digits; cutting first would have left only
    // nine.
    drawer().seed.insertTextAtCaret("12a34567890123");
    EXPECT_EQ(drawer().seed.getText(), "1234567890");
}

TEST_F(CompareMutateDrawer, WithoutFixedSeedEveryVariationUsesAFreshSeed)
{
    setSeed("12345", false);
    // The typed seed is in the list from the start, so the first round also proves that it was
    // replaced and not used.
    juce::StringArray used { "12345" };
    for (int round = 0; round < 3; ++round)
    {
        click(round == 1 ? "compare.randomize" : "compare.mutate");
        const auto shown = drawer().seed.getText();
        EXPECT_FALSE(used.contains(shown)) << shown;
        // The field must show the seed that was really used, or a variation the user likes could
        // not be repeated.
        EXPECT_EQ(juce::String(editor->currentMutationSeed()), shown);
        EXPECT_TRUE(manager().statusText.endsWith("(seed " + shown + ").")) << manager().statusText;
        used.add(shown);
    }
    EXPECT_FALSE(drawer().fixedSeed.getToggleState());
    // NEW SEED changes the seed but not FIXED SEED; typing turns FIXED SEED on.
    click("compare.newSeed");
    EXPECT_NE(drawer().seed.getText(), used[used.size() - 1]);
    EXPECT_FALSE(drawer().fixedSeed.getToggleState());
    drawer().seed.insertTextAtCaret("7");
    // The text editor posts its change message instead of calling back at once, so the message
    // loop has to run before the toggle can be read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_TRUE(drawer().fixedSeed.getToggleState());
}

TEST_F(CompareMutateDrawer, AHoldsTheSoundBeforeTheFirstVariationAndBTheLatest)
{
    const auto original = sound();
    setSeed("7", true);
    click("compare.mutate");
    const auto first = sound();
    // If the variation had left the sound as it was, the restore checks below would pass without
    // proving anything.
    ASSERT_FALSE(same(first, original));
    EXPECT_TRUE(manager().hasCompareSnapshot(Slot::A));
    EXPECT_TRUE(manager().hasCompareSnapshot(Slot::B));
    EXPECT_EQ(drawer().status.getText(), "COMPARE  |  A: CAPTURED  |  B: CAPTURED  |  snapshots are runtime-only");
    EXPECT_TRUE(manager().statusText.startsWith("Mutated ")) << "B is taken quietly";

    setSeed("8", true);
    click("compare.randomize");
    const auto second = sound();
    ASSERT_FALSE(same(second, first));

    // This also moves the live sound away from the second variation, so the restore of B that
    // follows has something to change.
    click("compare.restoreA");
    EXPECT_TRUE(same(sound(), original)) << "A was captured once, before the first variation";
    click("compare.restoreB");
    EXPECT_TRUE(same(sound(), second)) << "B follows the latest variation";

    // A variation that changes nothing leaves B alone.
    for (auto& lock : drawer().locks)
        lock.setToggleState(true, juce::dontSendNotification);
    // With the original sound live, a wrongly repeated capture would put it into B, and the last
    // comparison with the second variation would fail.
    click("compare.restoreA");
    click("compare.mutate");
    EXPECT_EQ(manager().statusText, "Controlled mutation made no changes.");
    click("compare.restoreB");
    EXPECT_TRUE(same(sound(), second));
}

TEST_F(CompareMutateDrawer, ALoadEmptiesBothSlotsAndDisablesRestoreAndSwap)
{
    EXPECT_EQ(drawer().status.getText(), emptyLine);
    EXPECT_FALSE(drawer().restoreA.isEnabled());
    EXPECT_FALSE(drawer().swap.isEnabled());
    click("compare.captureA");
    EXPECT_EQ(manager().statusText, "Captured Compare A.");
    EXPECT_TRUE(drawer().restoreA.isEnabled());
    EXPECT_FALSE(drawer().restoreB.isEnabled());
    // One filled slot is enough for a swap, which then moves the snapshot across and leaves A
    // empty.
    EXPECT_TRUE(drawer().swap.isEnabled());
    click("compare.swap");
    EXPECT_FALSE(drawer().restoreA.isEnabled());
    EXPECT_TRUE(drawer().restoreB.isEnabled());
    EXPECT_EQ(dynamic_cast<juce::Button*>(find("history.compare"))->getTooltip(),
              "Compare captured sounds. A: empty, B: captured. Open Capture / Restore controls.");
    // A is filled again so that both slots hold something when the preset loads; otherwise the
    // empty A would prove nothing.
    click("compare.captureA");

    click("preset.init");
    EXPECT_EQ(drawer().status.getText(), emptyLine);
    EXPECT_FALSE(drawer().restoreA.isEnabled());
    EXPECT_FALSE(drawer().restoreB.isEnabled());
    EXPECT_FALSE(drawer().swap.isEnabled());
}

TEST_F(CompareMutateDrawer, CloseSwitchesTheHeaderToggleOff)
{
    ASSERT_TRUE(drawer().isVisible());
    EXPECT_TRUE(dynamic_cast<juce::Button*>(find("history.compare"))->getToggleState());
    click("compare.close");
    EXPECT_FALSE(drawer().isVisible());
    EXPECT_FALSE(dynamic_cast<juce::Button*>(find("history.compare"))->getToggleState());
    EXPECT_EQ(drawer().amount.getValue(), 25.0);
    EXPECT_EQ(drawer().amount.getTextFromValue(25.0), "25 %");
}
