// The one zero-mapped family as the host sees it: the float parameter
// reads 0 at every position and snaps every value to 0, while its range still
// runs from 0 to 1 with interval 1.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include <gtest/gtest.h>

namespace
{
TEST(ZeroMappedParameters, VectorEqualizerModesAlwaysReadZero)
{
    Tembra3AudioProcessor processor;
    auto& state = processor.getParameterState();
    for (int slot = 1; slot <= 16; ++slot)
    {
        const juce::String id = "fxSlot" + juce::String(slot) + "VectorEqualizerMode";
        auto* parameter = dynamic_cast<tembra::SharedShapeFloatParameter*>(state.getParameter(id));
        ASSERT_NE(parameter, nullptr) << id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(range.start, 0.0f);
        EXPECT_EQ(range.end, 1.0f);
        EXPECT_EQ(range.interval, 1.0f);
        juce::AudioProcessorParameter& host = *parameter;
        EXPECT_EQ(host.getDefaultValue(), 0.0f);
        for (const float position : { 0.0f, 0.3f, 1.0f })
        {
            parameter->setValueNotifyingHost(position);
            EXPECT_EQ(parameter->get(), 0.0f) << id;
            EXPECT_EQ(host.getValue(), 0.0f) << id;
        }
        EXPECT_EQ(range.snapToLegalValue(1.0f), 0.0f);
        EXPECT_EQ(range.convertTo0to1(1.0f), 0.0f);
    }
    // A neighbour with an ordinary range moves.
    auto* control = state.getParameter("fxSlot1VectorEqualizerP1");
    ASSERT_NE(control, nullptr);
    control->setValueNotifyingHost(0.5f);
    EXPECT_EQ(control->getValue(), 0.5f);
}
} // namespace
