// The process-wide parameter ID index answers exactly as the tree state does,
// for the processor it learnt from, for later instances and for trees whose
// parameter lists differ.
#include "LayoutOnlyHost.h"
#include "plugin/parameters/ParameterLayout.h"
#include "plugin/processor/ParameterIdIndex.h"
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Every listed ID, plus IDs no tree declares, finds what the state finds.
void expectSameAnswersAsTheState(const juce::AudioProcessorValueTreeState& state)
{
    int compared = 0;
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            ASSERT_EQ(tembra::findParameter(state, ranged->paramID), state.getParameter(ranged->paramID)) << ranged->paramID;
            ASSERT_EQ(tembra::findParameter(state, ranged->paramID), ranged) << ranged->paramID;
            ++compared;
        }
    EXPECT_EQ(compared, state.processor.getParameters().size());
    for (const char* absent : { "", "noSuchParameter", "masterGai", "masterGainX", "MASTERGAIN" })
        EXPECT_EQ(tembra::findParameter(state, absent), nullptr) << absent;
}
} // namespace

TEST(ParameterIdIndex, EveryInstanceFindsItsOwnParameters)
{
    Tembra3AudioProcessor first;
    Tembra3AudioProcessor second;
    expectSameAnswersAsTheState(first.getParameterState());
    expectSameAnswersAsTheState(second.getParameterState());
    EXPECT_NE(tembra::findParameter(first.getParameterState(), "filterCutoffHz"),
              tembra::findParameter(second.getParameterState(), "filterCutoffHz"));
}

TEST(ParameterIdIndex, TreesWithOtherListsAreAnsweredByTheirState)
{
    Tembra3AudioProcessor learnt; // the index knows the full list from here on
    auto declarations = tembra::parameters::parameterDeclarations();
    ASSERT_GT(declarations.size(), 2u);
    // One parameter fewer at the front: every later parameter sits one place earlier.
    declarations.erase(declarations.begin());
    tembra::test::LayoutOnlyHost shifted(declarations);
    expectSameAnswersAsTheState(shifted.state);
    EXPECT_EQ(tembra::findParameter(shifted.state, tembra::parameters::parameterDeclarations().front().id.c_str()), nullptr);

    // Two parameters swapped.
    std::swap(declarations[0], declarations[1]);
    tembra::test::LayoutOnlyHost swapped(declarations);
    expectSameAnswersAsTheState(swapped.state);
}
