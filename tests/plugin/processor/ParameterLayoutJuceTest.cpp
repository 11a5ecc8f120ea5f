// The processor's JUCE parameters against the plain declarations: same order,
// IDs, names, kinds, ranges and texts, and the framework's own normalised and
// round-tripped defaults bit for bit equal to those the declarations compute.
#include "plugin/parameters/ParameterLayout.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <unordered_set>

namespace
{
using tembra::parameters::ParameterKind;

// Copies the float's bytes into an integer of the same size, so comparisons see the stored bits
// and not the value: 0.0f and -0.0f, equal under ==, come out different here. The memcpy keeps
// this defined behaviour, which reading the float through an integer pointer would not be.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One processor serves every test of the suite: it is built before the first and destroyed after
// the last. The tests only read it, and a new one should too, since a value changed in one test
// would still be changed in the next.
class ProcessorParameters : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<Tembra3AudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }
    static inline std::unique_ptr<Tembra3AudioProcessor> processor;
};

TEST_F(ProcessorParameters, MatchTheDeclarationsOneByOne)
{
    const auto& declarations = tembra::parameters::parameterDeclarations();
    const auto& parameters = processor->getParameters();
    // This has to stop the test, not just report: the loop below uses the parameter's index to
    // read the declarations, and a shorter list would be read past its end.
    ASSERT_EQ(static_cast<std::size_t>(parameters.size()), declarations.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& d = declarations[static_cast<std::size_t>(i)];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr) << d.id;
        ASSERT_EQ(p->getParameterID().toStdString(), d.id) << i;
        EXPECT_EQ(p->getName(1024).toStdString(), d.name) << d.id;
        EXPECT_EQ(p->getVersionHint(), 1) << d.id;
        EXPECT_EQ(p->isAutomatable(), d.automatable) << d.id;
        EXPECT_TRUE(p->getLabel().isEmpty()) << d.id;

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, d.range.start) << d.id;
        EXPECT_EQ(range.end, d.range.end) << d.id;
        EXPECT_EQ(range.interval, d.range.interval) << d.id;
        EXPECT_EQ(range.skew, d.range.skew) << d.id;
        EXPECT_FALSE(range.symmetricSkew) << d.id;

        // The framework's own arithmetic gives the same normalised and clone defaults.
        EXPECT_EQ(bitsOf(p->getDefaultValue()), bitsOf(d.normalisedDefault())) << d.id;
        // The default goes to the normalised form and back, which can snap or round it, so the
        // result is held against cloneDefault() and not against the plain declared default.
        EXPECT_EQ(bitsOf(p->convertFrom0to1(p->getDefaultValue())), bitsOf(d.cloneDefault())) << d.id;

        switch (d.kind)
        {
            case ParameterKind::choice:
            {
                // typeid on the dereferenced pointer names the exact dynamic type, so a class
                // derived from the expected one fails here, where a dynamic_cast would accept it.
                ASSERT_EQ(typeid(*p), typeid(tembra::SharedShapeChoiceParameter)) << d.id;
                const auto* choices = tembra::choiceTextsOf(p);
                ASSERT_NE(choices, nullptr) << d.id;
                ASSERT_EQ(static_cast<std::size_t>(choices->size()), d.choices->size()) << d.id;
                for (int k = 0; k < choices->size(); ++k)
                    EXPECT_EQ((*choices)[k].toStdString(), d.choices->at(static_cast<std::size_t>(k))) << d.id;
                // Defaults, not current values: the start-up sound moves a few parameters.
                EXPECT_EQ(static_cast<int>(std::lround(p->convertFrom0to1(p->getDefaultValue()))), static_cast<int>(d.defaultValue)) << d.id;
                break;
            }
            case ParameterKind::integer:
                ASSERT_EQ(typeid(*p), typeid(tembra::SharedShapeIntParameter)) << d.id;
                // Rounded before the cast because the way back from 0 to 1 may land just below the
                // whole number: 3.9999998 would be cut to 3.
                EXPECT_EQ(static_cast<int>(std::lround(p->convertFrom0to1(p->getDefaultValue()))), static_cast<int>(d.defaultValue)) << d.id;
                break;
            case ParameterKind::boolean:
                ASSERT_EQ(typeid(*p), typeid(tembra::SharedShapeBoolParameter)) << d.id;
                EXPECT_EQ(p->getDefaultValue() >= 0.5f, d.defaultValue >= 0.5f) << d.id;
                break;
            case ParameterKind::floating:
                ASSERT_EQ(typeid(*p), typeid(tembra::SharedShapeFloatParameter)) << d.id;
                break;
        }
    }
}

TEST_F(ProcessorParameters, EveryIdReachesItsOwnVst3ParameterId)
{
    // The VST3 wrapper maps each ID to String::hashCode() with the top bit cleared.
    std::unordered_set<juce::uint32> seen;
    for (auto* parameter : processor->getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(p, nullptr);
        // With the top bit gone, hashes that differ only there fall together: 0x80000005 and
        // 0x00000005 both become 5. Distinct hash codes alone are therefore not enough.
        const auto vstId = static_cast<juce::uint32>(p->getParameterID().hashCode()) & 0x7fffffffu;
        // insert() reports false when the number is already taken, and the message then names the
        // later of the two clashing IDs.
        EXPECT_TRUE(seen.insert(vstId).second) << p->getParameterID();
    }
}

TEST_F(ProcessorParameters, ValueTreeStateFindsParametersById)
{
    auto& state = processor->getParameterState();
    for (const char* id : { "wavetablePosition", "fxReverbMix", "pitchBendRange", "mod64SmoothingMs",
                            "filter2FormantShift", "fxSlot16LimitV2Division", "sceneCustom8D" })
        EXPECT_NE(state.getParameter(id), nullptr) << id;
    // The comparison is exact on purpose: 0.22000001f is the next float above 0.22f, so a round
    // trip that ends on 0.22f itself fails.
    EXPECT_EQ(state.getParameter("fxSlot9PhaserRateHz")->convertFrom0to1(state.getParameter("fxSlot9PhaserRateHz")->getDefaultValue()),
              0.22000001f);
}

} // namespace
