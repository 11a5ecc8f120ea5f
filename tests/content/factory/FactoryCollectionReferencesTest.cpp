// Reserved collection references in a preset: their form, their availability
// in the asset store and the reader levels the stamp writes.
#include "content/factory/FactoryCollection.h"

#include <gtest/gtest.h>

namespace
{
// Both arguments are pasted in as raw XML. parseXML returns null for malformed text and the
// callers dereference the result at once, so the pieces passed in must be well formed.
std::unique_ptr<juce::XmlElement> preset(const juce::String& attributes, const juce::String& children)
{
    return juce::parseXML("<Tembra3Preset " + attributes + ">" + children + "</Tembra3Preset>");
}

// Only oscillator A takes the given ID; B and C are fixed. D is absent unless it is passed as
// extra, which gives the tests a list of three or four entries at will.
juce::String dependencies(int schema, const juce::String& a, const juce::String& extra = {})
{
    return "<Dependencies schemaVersion=\"" + juce::String(schema) + "\"><Wavetable oscillator=\"A\" id=\"" + a
           + "\"/><Wavetable oscillator=\"B\" id=\"factory:core\"/><Wavetable oscillator=\"C\" id=\"factory:core\"/>" + extra
           + "</Dependencies>";
}

// Well formed, but no asset of the collection.
const juce::String glass = "factory:collection:v1:" + juce::String::repeatedString("0123456789abcdef", 4);
// Ends in a space so that more attributes can be appended directly. It must stay below glass,
// since objects at namespace scope are initialised in the order they are written within a file.
const juce::String roots = "oscAWavetableId=\"" + glass
                           + "\" oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" oscDWavetableId=\"factory:core\" ";
const juce::String fourth = "<Wavetable oscillator=\"D\" id=\"factory:core\"/>";
} // namespace

// The expected messages also fix the order of the checks. No ID used here belongs to an asset, so
// each case could fail as unavailable, but that message may appear only once the form is right.
TEST(FactoryCollectionReferences, RefusedWithTheFirstBrokenRule)
{
    struct Case { const char* what; juce::String attributes, children; juce::String message; };
    // The first case leaves out both version attributes. The upper-case one restores the
    // lower-case prefix, so only the digits differ, and it must fail on its form before being
    // compared with the list. Two entries for B still make four, which passes the count and
    // reaches the duplicate check. The ID with "2" added stands only in the list, so it is
    // reported as a conflict and not as an invalid ID.
    const Case cases[] = {
        { "reader 1", roots, dependencies(2, glass, fourth),
          "Compiled Factory dependencies require reader 3 or newer and dependency schema 2." },
        { "three references", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"", dependencies(2, glass),
          "Compiled Factory dependencies require reader 3 or newer and dependency schema 2." },
        { "bad ID", "oscAWavetableId=\"factory:collection:v1:a b\" minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"",
          dependencies(2, "factory:collection:v1:a b", fourth), "Invalid compiled Factory dependency ID." },
        { "upper-case digits", roots.replace(glass, glass.toUpperCase().replace("FACTORY:COLLECTION:V1:", "factory:collection:v1:"))
                                   + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"",
          dependencies(2, glass, fourth), "Invalid compiled Factory dependency ID." },
        { "reader 110", roots + "minimumReaderVersion=\"110\" dependencySchemaVersion=\"2\"", dependencies(2, glass, fourth),
          "Compiled Factory dependencies require reader 3 or newer and dependency schema 2." },
        { "five entries", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"",
          dependencies(2, glass, fourth + "<Wavetable oscillator=\"E\" id=\"factory:core\"/>"),
          "Compiled Factory dependencies require reader 3 or newer and dependency schema 2." },
        { "two entries for B", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"",
          dependencies(2, glass, "<Wavetable oscillator=\"B\" id=\"factory:core\"/>"),
          "Missing or duplicate compiled Factory dependency." },
        { "a copy policy", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"",
          dependencies(2, glass, "<Wavetable oscillator=\"D\" id=\"factory:core\" policy=\"copy\"/>"),
          "Conflicting compiled Factory dependency references." },
        { "other ID", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"", dependencies(2, glass + "2", fourth),
          "Conflicting compiled Factory dependency references." },
        { "well formed", roots + "minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\"", dependencies(2, glass, fourth),
          "Compiled Factory dependency is unavailable: " + glass },
    };
    for (const auto& c : cases)
    {
        const auto xml = preset(c.attributes, c.children);
        juce::String error;
        EXPECT_FALSE(tembra::factoryCollection::validateReferencedAssets(*xml, true, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
    juce::String error;
    // No reserved ID is used, so the reader, schema and four-entry rules do not apply: three
    // entries under schema 1 pass, and the error text stays empty.
    EXPECT_TRUE(tembra::factoryCollection::validateReferencedAssets(*preset({}, dependencies(1, "user:a")), true, error));
    EXPECT_EQ(error, "");
}

TEST(FactoryCollectionReferences, TheStampFollowsTheContent)
{
    // The content needs far less than 7, but a level already in the document is a lower bound for
    // the stamp.
    auto plain = preset("minimumReaderVersion=\"7\"", dependencies(1, "factory:core"));
    tembra::factoryCollection::stampDependencyRequirements(*plain);
    EXPECT_EQ(plain->getIntAttribute("minimumReaderVersion"), 7) << "never lowered";
    EXPECT_EQ(plain->getIntAttribute("dependencySchemaVersion"), 1);

    // The clip element alone calls for level 38; this preset has no parameters and no dependency
    // list.
    auto withClip = preset({}, "<NoteClipV92 length=\"4\"/>");
    tembra::factoryCollection::stampDependencyRequirements(*withClip);
    EXPECT_EQ(withClip->getIntAttribute("minimumReaderVersion"), 38);

    // The list starts at schema 1, and the stamp has to raise the number on the root and on the
    // Dependencies element together.
    auto reserved = preset(roots, dependencies(1, glass, fourth));
    tembra::factoryCollection::stampDependencyRequirements(*reserved);
    EXPECT_EQ(reserved->getIntAttribute("minimumReaderVersion"), 3);
    EXPECT_EQ(reserved->getIntAttribute("dependencySchemaVersion"), 2);
    EXPECT_EQ(reserved->getChildByName("Dependencies")->getIntAttribute("schemaVersion"), 2);
    juce::String error;
    // The return value is left aside because the call fails either way. The message is what
    // counts: it names availability, so the earlier checks were passed.
    tembra::factoryCollection::validateReferencedAssets(*reserved, false, error);
    EXPECT_EQ(error, "Compiled Factory dependency is unavailable: " + glass) << "a stamped tree passes the form checks";
}

namespace
{
// A preset document with the given parameter values and an optional
// collection wavetable on oscillator A.
std::unique_ptr<juce::XmlElement> presetWith(std::initializer_list<std::pair<const char*, double>> values,
                                             const juce::String& oscA = "factory:core", const juce::String& extraRoot = {})
{
    // Values are written with 17 decimal places, so a quotient such as 37/255 (0.14509...)
    // survives the trip through text closely enough to give 37 again.
    juce::String parameters;
    for (const auto& [id, v] : values)
        parameters << "<Parameter id=\"" << id << "\" value=\"" << juce::String(v, 17) << "\"/>";
    // No schemaVersion is written here, so the number the tests read afterwards can only come from
    // the stamp.
    juce::String dependencyList = "<Dependencies>";
    for (const char* letter : { "A", "B", "C", "D" })
        dependencyList << "<Wavetable oscillator=\"" << letter << "\" id=\""
                       << (juce::String(letter) == "A" ? oscA : juce::String("factory:core")) << "\" policy=\"reference\"/>";
    dependencyList << "</Dependencies>";
    // The ID given for A goes into both the root attribute and the list, since a difference
    // between them is refused as a conflict. The extra attributes follow the trailing space.
    return preset("formatVersion=\"2\" oscAWavetableId=\"" + oscA
                      + "\" oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" oscDWavetableId=\"factory:core\" "
                      + extraRoot,
                  "<Parameters>" + parameters + "</Parameters>" + dependencyList);
}

// Takes the tree over and frees it on return, so the caller keeps only the level.
int stamped(std::unique_ptr<juce::XmlElement> xml)
{
    tembra::factoryCollection::stampDependencyRequirements(*xml);
    return xml->getIntAttribute("minimumReaderVersion");
}
} // namespace

TEST(FactoryCollectionReferences, ReaderLevelsFollowTheFeaturesASoundUses)
{
    // An ID from the generated asset table, so unlike glass it can be found in the store.
    const auto asset = juce::String(tembra::factoryCollection::generated::assets[3].id);
    struct Case
    {
        const char* what;
        std::unique_ptr<juce::XmlElement> xml;
        int level;
    };
    // Codes are stored as fractions of their range and must be scaled back. 36.6/255 gives 36.6,
    // which rounds to 37 and so to level 8, the same as an exact 37. Route targets use 65535: 1900
    // gives level 92, 1000 gives 82 and 900 needs nothing. A control at its neutral value raises
    // nothing, and neutral is not always 0: the third graphic node rests at 2.5 * 0.125 = 0.3125.
    // For the patch trim, a distance of 0.000002 from 0.5 already counts as used.
    Case cases[] = {
        { "a plain new preset", presetWith({ { "masterGain", 0.7 } }), 1 },
        { "a collection wavetable", presetWith({}, asset), 3 },
        { "patch trim at its middle", presetWith({ { "patchTrimDbV85", 0.5 } }), 1 },
        { "patch trim just off", presetWith({ { "patchTrimDbV85", 0.500002 } }), 37 },
        { "FX type 37", presetWith({ { "fxSlot4TypeCode", 37.0 / 255.0 } }), 8 },
        { "FX type 57", presetWith({ { "fxSlot4TypeCode", 57.0 / 255.0 } }), 87 },
        { "FX type field 36.6 rounds to 37", presetWith({ { "fxSlot4TypeCode", 36.6 / 255.0 } }), 8 },
        { "FX type field 35 unrounded", presetWith({ { "fxSlot4TypeCode", 35.0 / 255.0 } }), 7 },
        { "route target 1900", presetWith({ { "mod3SynthTargetV2", 1900.0 / 65535.0 } }), 92 },
        { "route target 1000", presetWith({ { "mod3SynthTargetV2", 1000.0 / 65535.0 } }), 82 },
        { "route target 900", presetWith({ { "mod3SynthTargetV2", 900.0 / 65535.0 } }), 1 },
        { "note random start at its neutral value", presetWith({ { "noteRandomStartV171", 0.078369140625 } }), 1 },
        { "graphic node 3 position", presetWith({ { "fx1GraphicNode3PositionV164", 2.5 * 0.125 } }), 1 },
        { "graphic node 3 position moved", presetWith({ { "fx1GraphicNode3PositionV164", 0.5 } }), 58 },
        { "noise sample pitch position", presetWith({ { "noiseSamplePitchPositionV154", 0.5 } }), 1 },
        { "another noise control above 0", presetWith({ { "noiseGrainV154", 0.25 } }), 48 },
        { "filter 3/4 input", presetWith({ { "filter34Input", 1.0 } }), 109 },
        { "the highest rule wins", presetWith({ { "filter34Input", 1.0 }, { "patchTrimDbV85", 1.0 } }), 109 },
        { "an existing 50 stays", presetWith({ { "patchTrimDbV85", 0.7 } }, "factory:core", "minimumReaderVersion=\"50\""), 50 },
        { "a NaN value raises nothing", presetWith({ { "fxSlot4TypeCode", std::nan("") } }), 1 },
    };
    // Levels combine as a maximum, not a sum: 109 and 37 give 109, and an existing 50 stays above
    // the 37 of the patch trim. The loop variable is not const because each tree is moved out of
    // its case.
    for (auto& c : cases)
        EXPECT_EQ(stamped(std::move(c.xml)), c.level) << c.what;

    // Without a reserved ID the schema stays 1, yet it is still written in both places.
    auto plain = presetWith({});
    tembra::factoryCollection::stampDependencyRequirements(*plain);
    EXPECT_EQ(plain->getIntAttribute("dependencySchemaVersion"), 1);
    EXPECT_EQ(plain->getChildByName("Dependencies")->getIntAttribute("schemaVersion"), 1);

    auto collection = presetWith({}, asset);
    tembra::factoryCollection::stampDependencyRequirements(*collection);
    EXPECT_EQ(collection->getIntAttribute("dependencySchemaVersion"), 2);
    EXPECT_EQ(collection->getChildByName("Dependencies")->getIntAttribute("schemaVersion"), 2);
    juce::String error;
    // A real asset passes the full check straight after stamping, so what the stamp writes meets
    // the rules the validator applies.
    EXPECT_TRUE(tembra::factoryCollection::validateReferencedAssets(*collection, true, error)) << error;
}

TEST(FactoryCollectionReferences, OnlyTheStoresAssetsAreAvailable)
{
    auto unknown = presetWith({}, glass);
    tembra::factoryCollection::stampDependencyRequirements(*unknown);
    juce::String error;
    // The requirements check looks at form only and accepts an ID that no asset has; the call
    // after it adds the lookup in the store.
    EXPECT_TRUE(tembra::factoryCollection::validateDependencyRequirements(*unknown, error)) << error;
    EXPECT_FALSE(tembra::factoryCollection::validateReferencedAssets(*unknown, false, error));
    EXPECT_EQ(error, "Compiled Factory dependency is unavailable: " + glass);

    // A reader level the stamp never writes is still refused.
    auto tooNew = presetWith({}, tembra::factoryCollection::generated::assets[0].id, "minimumReaderVersion=\"110\"");
    // The stamp never lowers a level, so the 110 stays in the document and is left for the
    // validator to refuse, although the asset itself exists.
    tembra::factoryCollection::stampDependencyRequirements(*tooNew);
    EXPECT_FALSE(tembra::factoryCollection::validateDependencyRequirements(*tooNew, error));
    EXPECT_EQ(error, "Compiled Factory dependencies require reader 3 or newer and dependency schema 2.");
}
