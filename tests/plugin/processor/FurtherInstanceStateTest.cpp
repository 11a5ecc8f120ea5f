// Instances in one process share what their parameters are and nothing of
// their values: a further instance saves the bytes the first saves for the
// same values, keeps its own values and undo history, and a state restored
// into fresh instances saves the same bytes from each.
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::MemoryBlock save(Tembra3AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Parameter trees holding anything but their ID, then their value.
int misshapenParameterTrees(Tembra3AudioProcessor& p)
{
    int misshapen = 0;
    for (const auto& child : p.getParameterState().state)
        if (child.hasType("PARAM"))
            if (child.getNumProperties() != 2 || child.getPropertyName(0).toString() != "id"
                || child.getPropertyName(1).toString() != "value")
                ++misshapen;
    return misshapen;
}
} // namespace

TEST(FurtherInstances, SaveTheFirstsBytesForTheSameValuesAndKeepTheirOwn)
{
    Tembra3AudioProcessor first;
    Tembra3AudioProcessor further;
    EXPECT_EQ(save(further), save(first)) << "saved before any edit";
    EXPECT_EQ(misshapenParameterTrees(first), 0);
    EXPECT_EQ(misshapenParameterTrees(further), 0);

    const auto& a = first.getParameters();
    const auto& b = further.getParameters();
    ASSERT_EQ(a.size(), b.size());
    juce::Random random(71);
    for (int i = 0; i < a.size(); i += 5)
    {
        const float value = random.nextFloat();
        a[i]->setValueNotifyingHost(value);
        b[i]->setValueNotifyingHost(value);
    }
    const auto chunk = save(first);
    EXPECT_EQ(save(further), chunk) << "the same values";

    // An edit in one is that one's own: value, saved state and undo history.
    auto& firstState = first.getParameterState();
    auto& furtherState = further.getParameterState();
    const float before = firstState.getRawParameterValue("filterCutoffHz")->load();
    further.getUndoManager().beginNewTransaction();
    further.setParameterActualValueOnMessageThread("filterCutoffHz", before > 1000.0f ? 500.0f : 5000.0f);
    const auto edited = save(further);
    EXPECT_NE(edited, chunk);
    EXPECT_NE(furtherState.getRawParameterValue("filterCutoffHz")->load(), before);
    EXPECT_EQ(firstState.getRawParameterValue("filterCutoffHz")->load(), before);
    EXPECT_EQ(save(first), chunk);
    EXPECT_TRUE(further.getUndoManager().canUndo());
    EXPECT_FALSE(first.getUndoManager().canUndo());

    // Restored into fresh instances, a state saves the same bytes from each,
    // and every parameter's tree read from it holds its ID, then its value.
    Tembra3AudioProcessor restored;
    Tembra3AudioProcessor restoredToo;
    restored.setStateInformation(edited.getData(), (int) edited.getSize());
    restoredToo.setStateInformation(edited.getData(), (int) edited.getSize());
    EXPECT_EQ(save(restored), save(restoredToo));
    EXPECT_EQ(misshapenParameterTrees(restored), 0);
    EXPECT_EQ(restored.getParameterState().getRawParameterValue("filterCutoffHz")->load(),
              furtherState.getRawParameterValue("filterCutoffHz")->load());
}
