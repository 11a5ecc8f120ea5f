// The processor's own light parameter types against the framework's types made
// from the same declarations: every answer a host, the parameter state or a
// text field gets is the same, bit for bit, for every declared parameter.
#include "LayoutOnlyHost.h"

#include "plugin/parameters/ParameterLayout.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <typeinfo>

namespace
{
using tembra::test::LayoutOnlyHost;

// Comparing bit patterns is stricter than == on floats: 0.0f and -0.0f count as different, and two
// NaNs with the same bits count as equal.
std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The framework type a light type stands in for.
bool sameKind(const juce::AudioProcessorParameter& light, const juce::AudioProcessorParameter& framework)
{
    // typeid on a reference gives the object's real type, which must match a light type exactly.
    // The dynamic_cast on the framework side also accepts types derived from the framework's.
    const auto& type = typeid(light);
    if (type == typeid(tembra::SharedShapeFloatParameter))
        return dynamic_cast<const juce::AudioParameterFloat*>(&framework) != nullptr;
    if (type == typeid(tembra::SharedShapeChoiceParameter))
        return dynamic_cast<const juce::AudioParameterChoice*>(&framework) != nullptr;
    if (type == typeid(tembra::SharedShapeIntParameter))
        return dynamic_cast<const juce::AudioParameterInt*>(&framework) != nullptr;
    if (type == typeid(tembra::SharedShapeBoolParameter))
        return dynamic_cast<const juce::AudioParameterBool*>(&framework) != nullptr;
    // A parameter of none of the four light types fails the caller's assertion instead of going
    // uncompared.
    return false;
}

// Everything read of one parameter at its current value, as one text.
juce::String answersOf(juce::RangedAudioParameter& p)
{
    juce::AudioProcessorParameter& host = p;
    juce::String out;
    const auto add = [&out](const juce::String& what, const juce::String& value) { out << what << '=' << value << '\n'; };
    // The unsigned bits are widened before printing, so a negative value gets no sign extension:
    // 1.0f reads 3f800000 and -0.5f reads bf000000.
    const auto addBits = [&add](const juce::String& what, float v) { add(what, juce::String::toHexString((juce::int64) bitsOf(v))); };
    add("id", p.getParameterID());
    add("name", host.getName(1024));
    add("short", host.getName(4));
    add("label", host.getLabel());
    add("hint", juce::String(p.getVersionHint()));
    add("category", juce::String((int) host.getCategory()));
    const auto flag = [](bool b) { return b ? juce::String("1") : juce::String("0"); };
    add("flags", flag(host.isAutomatable()) + flag(host.isMetaParameter()) + flag(host.isOrientationInverted())
                     + flag(host.isDiscrete()) + flag(host.isBoolean()));
    add("steps", juce::String(host.getNumSteps()));
    addBits("default", host.getDefaultValue());
    addBits("value", host.getValue());
    add("valueText", host.getCurrentValueAsText());
    const auto& range = p.getNormalisableRange();
    addBits("start", range.start);
    addBits("end", range.end);
    addBits("interval", range.interval);
    addBits("skew", range.skew);
    add("symmetric", flag(range.symmetricSkew));
    // The list runs past both ends of 0 to 1, so the two types must also agree on how they treat
    // -0.5 and 1.5.
    for (const float v : { -0.5f, 0.0f, 1.0e-4f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.618034f, 0.75f, 0.9999f, 1.0f, 1.5f })
    {
        const auto text = host.getText(v, 1024);
        add("text", text);
        add("text3", host.getText(v, 3));
        // Parsing the text just produced covers the way back from a text field, including what is
        // lost when the text shows fewer digits than the value has.
        addBits("parsed", host.getValueForText(text));
        addBits("plain", p.convertFrom0to1(v));
        // The way to plain and back shows snapping: in a range of 0 to 10 with interval 1, a third
        // becomes 3.33, snaps to 3 and returns as 0.3.
        addBits("normalised", p.convertTo0to1(p.convertFrom0to1(v)));
    }
    // Each kind of parameter gets the same texts, sensible for it or not, because only agreement
    // between the two types counts, not what a text parses to.
    for (const char* text : { "", "abc", "on", "Yes", "FALSE", "-3", "2", "1e3", "0.5", "7.25 dB" })
        addBits(juce::String("parse ") + text, host.getValueForText(text));
    // The step limit keeps the test from building huge lists of texts. The step count itself is
    // already compared above, so a difference in it still shows for longer parameters.
    if (host.isDiscrete() && host.getNumSteps() <= 512)
        add("all", host.getAllValueStrings().joinIntoString("|"));
    return out;
}

// Parameters are paired by index, one host built by default and one from the declarations. Since
// the ID is part of the compared text, a difference in order shows up as a mismatch.
TEST(SharedShapeParameters, AnswerAsTheFrameworkTypesOfTheSameDeclarationsDo)
{
    const auto& declarations = tembra::parameters::parameterDeclarations();
    LayoutOnlyHost light;
    LayoutOnlyHost framework(declarations);
    const auto& lightList = light.getParameters();
    const auto& frameworkList = framework.getParameters();
    ASSERT_EQ(lightList.size(), frameworkList.size());
    ASSERT_EQ(static_cast<std::size_t>(lightList.size()), declarations.size());

    // Differing answers are counted and the loop goes on, so one run can report up to five
    // parameters in full. A failed ASSERT ends the test at once.
    int mismatches = 0;
    for (int i = 0; i < lightList.size() && mismatches < 5; ++i)
    {
        auto* l = dynamic_cast<juce::RangedAudioParameter*>(lightList[i]);
        auto* f = dynamic_cast<juce::RangedAudioParameter*>(frameworkList[i]);
        ASSERT_NE(l, nullptr);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(sameKind(*l, *f)) << declarations[static_cast<std::size_t>(i)].id;
        // Both sides must agree on having choice texts before either pointer is followed, as the
        // result is null for a parameter without them.
        const bool choice = tembra::choiceTextsOf(l) != nullptr;
        ASSERT_EQ(choice, tembra::choiceTextsOf(f) != nullptr);
        if (choice)
        {
            // The contents are compared here, so the two hosts may keep separate lists. The test
            // below compares addresses instead.
            ASSERT_EQ(*tembra::choiceTextsOf(l), *tembra::choiceTextsOf(f));
        }
        ASSERT_EQ(tembra::parameterTypeOf(l), tembra::parameterTypeOf(f));

        // Taken before the loop below sets any value, so this compares the parameters as the hosts
        // made them.
        auto before = answersOf(*l);
        if (before != answersOf(*f))
        {
            ++mismatches;
            ADD_FAILURE() << declarations[static_cast<std::size_t>(i)].id << "\nlight:\n" << before << "framework:\n" << answersOf(*f);
            continue;
        }
        // A value taken from the host, then the default again: the same stored value and texts.
        for (const float v : { 0.0f, 0.37f, 1.0f, 0.5f })
        {
            // 0.37 lies between the two positions of a switch, so it shows whether both types
            // snap, or keep, an in-between value alike.
            static_cast<juce::AudioProcessorParameter*>(l)->setValue(v);
            static_cast<juce::AudioProcessorParameter*>(f)->setValue(v);
            ASSERT_EQ(bitsOf(l->getValue()), bitsOf(f->getValue())) << declarations[static_cast<std::size_t>(i)].id << " at " << v;
            ASSERT_EQ(l->getCurrentValueAsText(), f->getCurrentValueAsText()) << declarations[static_cast<std::size_t>(i)].id;
            ASSERT_EQ(bitsOf(light.plain(l->paramID)), bitsOf(framework.plain(f->paramID))) << declarations[static_cast<std::size_t>(i)].id;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Both hosts stay alive throughout, so equal addresses mean a shared object and cannot come from
// memory freed by one and reused by the other.
TEST(SharedShapeParameters, FurtherInstancesShareTheShapesAndTextsOfTheFirst)
{
    LayoutOnlyHost first;
    LayoutOnlyHost second;
    const auto& a = first.getParameters();
    const auto& b = second.getParameters();
    ASSERT_EQ(a.size(), b.size());
    int choices = 0;
    std::set<const void*> shapes;
    for (int i = 0; i < a.size(); ++i)
    {
        auto* p = static_cast<juce::RangedAudioParameter*>(a[i]);
        auto* q = static_cast<juce::RangedAudioParameter*>(b[i]);
        // The address of the range stands for the shape: equal ranges stored separately in each
        // parameter would fail here.
        ASSERT_EQ(&p->getNormalisableRange(), &q->getNormalisableRange()) << p->paramID;
        shapes.insert(&p->getNormalisableRange());
        if (const auto* texts = tembra::choiceTextsOf(p))
        {
            ++choices;
            ASSERT_EQ(texts, tembra::choiceTextsOf(q)) << p->paramID;
        }
        // One instance's value does not move the other's.
        static_cast<juce::AudioProcessorParameter*>(p)->setValue(1.0f);
        // This write comes after the one to the first instance, so if the two shared their value,
        // the first would now read back the 0 and fail the next check.
        static_cast<juce::AudioProcessorParameter*>(q)->setValue(0.0f);
        ASSERT_EQ(bitsOf(p->getValue()), bitsOf(p->convertTo0to1(p->convertFrom0to1(1.0f)))) << p->paramID;
    }
    // Guards the loop above: if no parameter reported choice texts, the comparison of their
    // addresses would never have run.
    EXPECT_GT(choices, 1000);
    // Declarations of one kind, range, default and texts share one shape.
    EXPECT_LT(shapes.size() * 10, static_cast<std::size_t>(a.size()));
}
} // namespace
