// The effective own-unison mask over "oscillatorOwnUnisonMaskV16" and the
// older "independentUnison": first report, reports only on real changes,
// rebinding, writing through the attachment, and the shared-sources caption.
#include "plugin/processor/PluginProcessor.h"
#include "ui/synth/Tembra3UnisonBankState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class UnisonBankState : public ::testing::Test
{
protected:
    void set(const juce::String& id, float value) { processor.setParameterActualValueOnMessageThread(id, value); }
    // Collects each reported mask in order, so a test can check how many reports came as well as
    // their values.
    void bind() { state.bind(processor.getParameterState(), [this](int mask) { reports.push_back(mask); }); }

    // Declared before state so that it outlives the binding to its parameters.
    Tembra3AudioProcessor processor;
    Tembra3UnisonBankState state;
    std::vector<int> reports;
};
} // namespace

TEST_F(UnisonBankState, SharedSourcesNameTheOscillatorsLeftOnTheSharedBank)
{
    // Bits 0 to 3 stand for oscillators A to D, and a set bit means own unison, so the caption
    // names the clear bits. 6 is binary 0110: B and C are on their own, leaving A + D. Higher bits
    // are ignored, so 16 + 9 reads like 9.
    const std::pair<int, const char*> cases[] = { { 0, "OSC A-D" },       { 15, "NO SHARED OSC" }, { 1, "OSC B + C + D" },
                                                  { 6, "OSC A + D" },     { 14, "OSC A" },         { 9, "OSC B + C" },
                                                  { 8, "OSC A + B + C" }, { 16 + 9, "OSC B + C" } };
    for (const auto& [mask, caption] : cases)
        EXPECT_EQ(Tembra3UnisonBankState::sharedSources(mask), caption) << mask;
}

TEST_F(UnisonBankState, FirstReportIsTheCurrentMaskThenOnlyRealChangesReport)
{
    // -2 is a value no effective mask takes, so the first result counts as a change even when it
    // is 0.
    EXPECT_EQ(state.effectiveMask, -2);
    bind();
    EXPECT_EQ(reports, (std::vector<int> { 0 }));
    // maskValue keeps the raw parameter. -1 means that no mask was chosen, and the older switch
    // then decides: off gives 0, on gives 15.
    EXPECT_EQ(state.maskValue, -1);
    EXPECT_FALSE(state.independent);

    set("oscillatorOwnUnisonMaskV16", 0.0f); // -1 and 0 both mean 0
    EXPECT_EQ(reports, (std::vector<int> { 0 }));
    set("oscillatorOwnUnisonMaskV16", -1.0f);

    set("independentUnison", 1.0f);
    EXPECT_EQ(reports, (std::vector<int> { 0, 15 }));
    EXPECT_EQ(Tembra3UnisonBankState::sharedSources(reports.back()), "NO SHARED OSC");

    set("oscillatorOwnUnisonMaskV16", 5.0f);
    // An explicit mask wins over the switch, which is why flipping the switch below reports
    // nothing.
    EXPECT_EQ(reports, (std::vector<int> { 0, 15, 5 }));
    set("independentUnison", 0.0f);
    set("independentUnison", 1.0f);
    EXPECT_EQ(reports, (std::vector<int> { 0, 15, 5 }));
    // The switch is still tracked while it has no effect on the mask.
    EXPECT_TRUE(state.independent);
    EXPECT_EQ(state.maskValue, 5);
}

TEST_F(UnisonBankState, RebindingCallsOnlyTheNewCallbackOnceWithTheCurrentMask)
{
    set("oscillatorOwnUnisonMaskV16", 6.0f);
    bind();
    std::vector<int> second;
    state.bind(processor.getParameterState(), [&](int mask) { second.push_back(mask); });
    EXPECT_EQ(reports, (std::vector<int> { 6 }));
    // The new callback gets the current mask although it has not changed since the last report;
    // the old one hears nothing more.
    EXPECT_EQ(second, (std::vector<int> { 6 }));

    set("oscillatorOwnUnisonMaskV16", 7.0f);
    EXPECT_EQ(reports, (std::vector<int> { 6 }));
    EXPECT_EQ(second, (std::vector<int> { 6, 7 }));
}

TEST_F(UnisonBankState, WritingThroughTheAttachmentIsOneUndoStepAndReports)
{
    set("independentUnison", 1.0f);
    bind();
    auto& undo = processor.getUndoManager();
    (void) processor.getParameterState().copyState(); // pending values reach the tree
    // Cleared after the flush above, so set-up values still waiting to reach the tree cannot join
    // the step under test.
    undo.clearUndoHistory();
    // 11 is binary 1011, so A, B and D are on their own. The mask was -1 with the switch on, hence
    // 15 before 11 in the reports.
    state.maskAttachment->setValueAsCompleteGesture(11.0f);
    EXPECT_EQ(processor.getParameterState().getRawParameterValue("oscillatorOwnUnisonMaskV16")->load(), 11.0f);
    EXPECT_EQ(reports, (std::vector<int> { 15, 11 }));
    set("independentUnison", 0.0f); // an explicit mask no longer follows the switch
    EXPECT_EQ(reports.back(), 11);
    (void) processor.getParameterState().copyState();
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    // One undo goes straight back to -1, the value that follows the switch, not to an explicit 0
    // or 15.
    EXPECT_EQ(processor.getParameterState().getRawParameterValue("oscillatorOwnUnisonMaskV16")->load(), -1.0f);
}
