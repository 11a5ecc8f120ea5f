// Reserved collection references in a preset: their form, their availability
// (none in this build) and the reader levels the stamp writes.
#include "content/factory/FactoryCollection.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> preset(const juce::String& attributes, const juce::String& children)
{
    return juce::parseXML("<Tembra3Preset " + attributes + ">" + children + "</Tembra3Preset>");
}

juce::String dependencies(int schema, const juce::String& a, const juce::String& extra = {})
{
    return "<Dependencies schemaVersion=\"" + juce::String(schema) + "\"><Wavetable oscillator=\"A\" id=\"" + a
           + "\"/><Wavetable oscillator=\"B\" id=\"factory:core\"/><Wavetable oscillator=\"C\" id=\"factory:core\"/>" + extra
           + "</Dependencies>";
}

const juce::String glass = "factory:collection:v1:glass";
const juce::String roots = "oscAWavetableId=\"" + glass
                           + "\" oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" oscDWavetableId=\"factory:core\" ";
const juce::String fourth = "<Wavetable oscillator=\"D\" id=\"factory:core\"/>";
} // namespace

TEST(FactoryCollectionReferences, RefusedWithTheFirstBrokenRule)
{
    struct Case { const char* what; juce::String attributes, children; const char* message; };
    const Case cases[] = {
        { "reader 1", roots, dependencies(2, glass, fourth),
          "Compiled Factory dependencies require reader 3 or newer and dependency schema 2." },
        { "three references", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"", dependencies(2, glass),
          "Compiled Factory dependencies require reader 3 or newer and dependency schema 2." },
        { "bad ID", "oscAWavetableId=\"factory:collection:v1:a b\" minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"",
          dependencies(2, "factory:collection:v1:a b", fourth), "Invalid compiled Factory dependency ID." },
        { "other ID", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"", dependencies(2, glass + "2", fourth),
          "Conflicting compiled Factory dependency references." },
        { "well formed", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"", dependencies(2, glass, fourth),
          "Compiled Factory dependency is unavailable: factory:collection:v1:glass" },
    };
    for (const auto& c : cases)
    {
        const auto xml = preset(c.attributes, c.children);
        juce::String error;
        EXPECT_FALSE(tembra::factoryCollection::validateReferencedAssets(*xml, true, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
    juce::String error;
    EXPECT_TRUE(tembra::factoryCollection::validateReferencedAssets(*preset({}, dependencies(1, "user:a")), true, error));
    EXPECT_EQ(error, "");
}

TEST(FactoryCollectionReferences, TheStampFollowsTheContent)
{
    auto plain = preset("minimumReaderVersion=\"7\"", dependencies(1, "factory:core"));
    tembra::factoryCollection::stampDependencyRequirements(*plain);
    EXPECT_EQ(plain->getIntAttribute("minimumReaderVersion"), 7) << "never lowered";
    EXPECT_EQ(plain->getIntAttribute("dependencySchemaVersion"), 1);

    auto withClip = preset({}, "<NoteClipV92 length=\"4\"/>");
    tembra::factoryCollection::stampDependencyRequirements(*withClip);
    EXPECT_EQ(withClip->getIntAttribute("minimumReaderVersion"), 38);

    auto reserved = preset(roots, dependencies(1, glass, fourth));
    tembra::factoryCollection::stampDependencyRequirements(*reserved);
    EXPECT_EQ(reserved->getIntAttribute("minimumReaderVersion"), 3);
    EXPECT_EQ(reserved->getIntAttribute("dependencySchemaVersion"), 2);
    EXPECT_EQ(reserved->getChildByName("Dependencies")->getIntAttribute("schemaVersion"), 2);
    juce::String error;
    tembra::factoryCollection::validateReferencedAssets(*reserved, false, error);
    EXPECT_EQ(error, "Compiled Factory dependency is unavailable: " + glass) << "a stamped tree passes the form checks";
}
