// The processor's overtone field IDs reach parameters of its value-tree state.
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Fields 0 and 71 are the ends of the range. Arguments count from 0 but the names count from 1, so
// oscillator 3 with field 71 becomes osc4 and 72. A null parameter means that the built ID matches
// nothing.
TEST(OvertoneFieldId, BothFormsNameParametersOfTheProcessor)
{
    Tembra3AudioProcessor processor;
    auto& state = processor.getParameterState();
    for (int osc = 0; osc < 4; ++osc)
        for (const int field : { 0, 6, 7, 8, 71 })
            for (const bool copy : { false, true })
                EXPECT_NE(state.getParameter(Tembra3AudioProcessor::overtoneFieldId(osc, field, copy)), nullptr)
                    << Tembra3AudioProcessor::overtoneFieldId(osc, field, copy);
    EXPECT_EQ(Tembra3AudioProcessor::overtoneFieldId(3, 71, true), "osc4OvertoneCopy72V94");
}
} // namespace
