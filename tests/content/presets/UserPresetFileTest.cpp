// The user preset file: what the writer puts on disk and what the header
// reader takes back, with its version gates and its cache.
#include "content/presets/PresetUserFile.h"
#include "content/factory/CollectionTables.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

namespace
{
struct UserPresetFile : ::testing::Test, tembra::test::PresetFolderFixture
{
    // Writes the processor's present sound with a fixed id and fixed times, so that tests can
    // compare against literals. The name is used unchanged as the file name and must therefore be
    // legal on disk. Without metadata the writer fills in its own defaults. The write is checked
    // with EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    juce::File writeCurrentSound(const juce::String& name, const Tembra3PresetManager::Entry* metadata = nullptr)
    {
        const auto xml = manager().createPresetXml("user:0123456789abcdef0123456789abcdef", "2026-01-02T03:04:05.000Z", name,
                                                   "Bass", "Someone", "A test sound", metadata);
        const auto file = userFolder().getChildFile(name + ".tembra3preset");
        EXPECT_TRUE(Tembra3PresetManager::writePresetAtomically(file, *xml));
        return file;
    }

    // Returns the names in document order. JUCE compares string arrays element by element, so the
    // tests that use this fix the order of the attributes as well as their presence.
    juce::StringArray attributeNames(const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add(element.getAttributeName(i));
        return names;
    }
};
} // namespace

TEST_F(UserPresetFile, WritesTheDocumentInItsFixedForm)
{
    // The identity node and the state children the writer must (not) carry.
    manager().persistCurrentPresetIdentity();
    // The rack is touched before the macro state, yet the document is expected to list Macro2State
    // first, so the expected order is not that of these calls.
    processor->getParameterState().state.getOrCreateChildWithName("FxRackState", nullptr).setProperty("routingMode", 1, nullptr);
    processor->getParameterState().state.getOrCreateChildWithName("Macro2State", nullptr).setProperty("name1", "Air", nullptr);

    const auto file = writeCurrentSound("Bass One");
    // The file is read as bytes because JUCE's text loading interprets a byte-order mark, which
    // would hide the very thing the next check looks for.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const std::string raw(static_cast<const char*>(bytes.getData()), bytes.getSize());
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. A byte-order mark in front of the declaration would make it return npos.
    EXPECT_EQ(raw.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u) << "declaration first, no byte-order mark";
    for (auto i = raw.find('\n'); i != std::string::npos; i = raw.find('\n', i + 1))
        ASSERT_EQ(raw[i - 1], '\r') << "every line ends in CR LF";
    const auto text = bytes.toString();

    auto root = juce::parseXML(text);
    ASSERT_NE(root, nullptr);
    // Adding, removing or moving a root attribute in the writer has to be matched here, since both
    // the names and their order are compared.
    EXPECT_EQ(attributeNames(*root),
              juce::StringArray({ "formatVersion", "minimumReaderVersion", "stateSchemaVersion", "dependencySchemaVersion",
                                  "pluginVersion", "performanceControlsVersion", "presetId", "createdUtc", "modifiedUtc", "name",
                                  "category", "author", "description", "oscAWavetableId", "oscBWavetableId", "oscCWavetableId",
                                  "oscDWavetableId" }));
    EXPECT_EQ(root->getStringAttribute("pluginVersion"), "1.0.106");
    EXPECT_EQ(root->getStringAttribute("createdUtc"), "2026-01-02T03:04:05.000Z");

    juce::StringArray children;
    for (auto* child : root->getChildIterator())
        children.add(child->getTagName());
    EXPECT_EQ(children, juce::StringArray({ "Metadata", "Dependencies", "Parameters", "Macro2State", "FxRackState" }))
        << "only the state children present, in their order, and never PresetIdentity";

    auto* info = root->getChildByName("Metadata");
    EXPECT_EQ(attributeNames(*info), juce::StringArray({ "bank", "author", "description", "type", "character", "genre", "tags",
                                                         "brightness", "motion", "mpe", "cpu" }));
    EXPECT_EQ(info->getStringAttribute("bank"), "User");
    EXPECT_EQ(info->getStringAttribute("type"), "Bass");
    auto* dependencies = root->getChildByName("Dependencies");
    // There is one dependency per oscillator, A to D, which makes index 3 the entry for D. The
    // count is asserted first because the lines below dereference that element.
    ASSERT_EQ(dependencies->getNumChildElements(), 4);
    EXPECT_EQ(dependencies->getChildElement(3)->getStringAttribute("oscillator"), "D");
    EXPECT_EQ(dependencies->getChildElement(3)->getStringAttribute("policy"), "reference");

    // One Parameter per registry record, in registry order, minus the eight macro controller assignments.
    juce::StringArray expected;
    // The expected list is built from the registry, so a new parameter needs no edit here. Both
    // ends of the id must match for it to be left out: macro1CC is dropped, while an id that only
    // starts with macro is kept.
    for (const auto& record : manager().getMetadataRegistry())
        if (!(record.id.startsWith("macro") && record.id.endsWith("CC")))
            expected.add(record.id);
    // Guards the filter above. If a new parameter happened to match the prefix and suffix, the
    // list would shrink by nine and this line would fail, instead of the parameter silently going
    // missing from the expectation.
    EXPECT_EQ(expected.size(), (int) manager().getMetadataRegistry().size() - 8);
    juce::StringArray written;
    for (auto* parameter : root->getChildByName("Parameters")->getChildIterator())
        written.add(parameter->getStringAttribute("id"));
    EXPECT_EQ(written, expected);

    auto* master = root->getChildByName("Parameters")->getChildByAttribute("id", "masterGain");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(attributeNames(*master), juce::StringArray({ "id", "value", "group", "name" }));
    EXPECT_EQ(master->getStringAttribute("group"), "Master");
    // The file holds the normalised value from 0 to 1, not the value in the parameter's own unit.
    // The attribute is read as a double and cast back to float so that the two can be compared
    // exactly.
    EXPECT_EQ((float) master->getDoubleAttribute("value"), processor->getParameterState().getParameter("masterGain")->getValue());
}

TEST_F(UserPresetFile, TheHeaderReaderTakesBackWhatTheWriterWrote)
{
    Tembra3PresetManager::Entry metadata;
    metadata.bank = "Bass";
    metadata.character = "Dark";
    metadata.genre = "Techno";
    metadata.tags = "sub wide";
    // Brightness and motion lie outside the 0 to 100 range on purpose and must come back as 0 and
    // 100, while 70 passes unchanged.
    metadata.brightness = -5;
    metadata.motion = 250;
    metadata.cpu = 70;
    metadata.mpe = true;
    // The writer takes the wavetable ids from the state tree, so this has to be set before the
    // file is written. The other oscillators are left alone, and A is expected to read back as
    // factory:core.
    processor->getParameterState().state.setProperty("oscBWavetableId", "user:Glass.wav", nullptr);
    const auto file = writeCurrentSound("Bass Two", &metadata);

    Tembra3PresetManager::Entry entry;
    ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    EXPECT_EQ(entry.id, "user:0123456789abcdef0123456789abcdef");
    EXPECT_EQ(entry.name, "Bass Two");
    EXPECT_EQ(entry.category, "Bass");
    EXPECT_EQ(entry.author, "Someone");
    EXPECT_EQ(entry.description, "A test sound");
    EXPECT_EQ(entry.bank, "Bass");
    EXPECT_EQ(entry.character, "Dark");
    EXPECT_EQ(entry.tags, "sub wide");
    EXPECT_EQ(entry.brightness, 0);
    EXPECT_EQ(entry.motion, 100);
    EXPECT_EQ(entry.cpu, 70);
    EXPECT_TRUE(entry.mpe);
    EXPECT_EQ(entry.oscBWavetableId, "user:Glass.wav");
    EXPECT_EQ(entry.oscAWavetableId, "factory:core");
    EXPECT_EQ(entry.source, Tembra3PresetManager::Source::User);
    EXPECT_EQ(entry.file, file);
    EXPECT_FALSE(entry.legacy);
}

TEST_F(UserPresetFile, ReadsScoresDefaultsAndDependencyOverridesOfHandWrittenFiles)
{
    // Oscillators C and D are named both at the root and among the dependencies. A non-empty
    // dependency wins, so D becomes user:Dep.wav, while the empty one for C falls back to
    // user:Root.wav. The element named Other is ignored although it carries an oscillator and an
    // id, so A keeps the default.
    const auto file = writePreset("User/Hand.tembra3preset",
                                  presetText("formatVersion=\"2\" presetId=\"user:h\" oscCWavetableId=\"user:Root.wav\" "
                                             "oscDWavetableId=\"user:Dee.wav\"",
                                             "<Metadata brightness=\"-5\" motion=\"250\"/>"
                                             "<Dependencies><Wavetable oscillator=\"C\" id=\"\"/>"
                                             "<Wavetable oscillator=\"D\" id=\"user:Dep.wav\"/><Other oscillator=\"A\" id=\"x\"/>"
                                             "</Dependencies>"));
    Tembra3PresetManager::Entry entry;
    ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    // No writer was involved here, so the reader itself brings -5 up to 0 and 250 down to 100. The
    // absent cpu score becomes 50, not 0.
    EXPECT_EQ(entry.brightness, 0);
    EXPECT_EQ(entry.motion, 100);
    EXPECT_EQ(entry.cpu, 50);
    EXPECT_FALSE(entry.mpe);
    EXPECT_EQ(entry.name, "Hand") << "the file name when the name is absent";
    EXPECT_EQ(entry.category, "User");
    EXPECT_EQ(entry.author, "Quillmere");
    EXPECT_EQ(entry.bank, "User");
    EXPECT_EQ(entry.oscCWavetableId, "user:Root.wav") << "an empty dependency ID leaves the root ID in force";
    EXPECT_EQ(entry.oscDWavetableId, "user:Dep.wav");
    EXPECT_EQ(entry.oscAWavetableId, "factory:core");
    // Without a createdUtc attribute the reader uses the creation time of the file, as ISO text
    // with separators.
    EXPECT_EQ(entry.createdUtc, file.getCreationTime().toISO8601(true));
}

TEST_F(UserPresetFile, ListsOnlyVersionsThisReaderUnderstands)
{
    struct Case { const char* attributes; bool listed; };
    // The first three rows pair the highest accepted version with the first refused one, so 109 is
    // listed and 110 is not. The format is bounded on both sides, with 0 and 3 refused. The last
    // row names a collection wavetable without the version stamps and dependency list that the
    // accepted file further down carries. Raising a supported version means moving the matching
    // pair.
    const Case cases[] = {
        { "minimumReaderVersion=\"109\"", true },   { "minimumReaderVersion=\"110\"", false },
        { "stateSchemaVersion=\"1\"", true },       { "stateSchemaVersion=\"2\"", false },
        { "dependencySchemaVersion=\"2\"", true },  { "dependencySchemaVersion=\"3\"", false },
        { "formatVersion=\"1\"", true },            { "formatVersion=\"3\"", false },
        { "formatVersion=\"0\"", false },
        { "formatVersion=\"2\" oscAWavetableId=\"factory:collection:v1:00\"", false },
    };
    // The counter gives each case its own path, so no case can be answered from a header cached
    // for the one before.
    int n = 0;
    for (const auto& c : cases)
    {
        const auto file = writePreset("User/Level" + juce::String(n++) + ".tembra3preset", presetText(c.attributes));
        Tembra3PresetManager::Entry entry;
        EXPECT_EQ(manager().parseUserPresetHeader(file, entry), c.listed) << c.attributes;
    }
    // Well-formed XML is not enough: a document with another root element is refused too.
    const auto other = writePreset("User/Other.tembra3preset", "<?xml version=\"1.0\"?><Tembra3State/>");
    Tembra3PresetManager::Entry entry;
    EXPECT_FALSE(manager().parseUserPresetHeader(other, entry));

    // A sound on a wavetable of the collection, stamped as the writer does it, is listed.
    const juce::String asset = tembra::factoryCollection::generated::assets[0].id;
    const auto collection = writePreset(
        "User/OnCollection.tembra3preset",
        presetText("formatVersion=\"2\" minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\" oscAWavetableId=\"" + asset + "\"",
                   "<Dependencies schemaVersion=\"2\"><Wavetable oscillator=\"A\" id=\"" + asset
                       + "\"/><Wavetable oscillator=\"B\" id=\"\"/><Wavetable oscillator=\"C\" id=\"\"/>"
                         "<Wavetable oscillator=\"D\" id=\"\"/></Dependencies>"));
    EXPECT_TRUE(manager().parseUserPresetHeader(collection, entry));
    EXPECT_EQ(entry.oscAWavetableId, asset);
}

TEST_F(UserPresetFile, RefusesDocumentTypeDeclarationsAndOversizedFiles)
{
    // Apart from the declaration this has a root, version, id and Parameters like a normal preset.
    // It is the presence of the declaration that must lead to refusal, before the entity in the
    // name matters.
    const auto doctype = writePreset("User/Entity.tembra3preset",
                                     "<?xml version=\"1.0\"?>\n<!DOCTYPE Tembra3Preset [<!ENTITY n SYSTEM \"/etc/hostname\">]>\n"
                                     "<Tembra3Preset formatVersion=\"2\" presetId=\"user:e\" name=\"&n;\"><Parameters/></Tembra3Preset>");
    const auto big = writePreset("User/Big.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:big\""));
    {
        // The file grows by the full size limit on top of its own text, so it ends up above the
        // limit by the length of that text. Spaces after the root element keep the XML well
        // formed, which leaves size as the only ground for refusal. The inner scope closes the
        // stream, so the bytes are on disk before the file is parsed.
        juce::FileOutputStream grow(big);
        ASSERT_TRUE(grow.openedOk());
        ASSERT_TRUE(grow.setPosition(big.getSize()));
        grow.writeRepeatedByte(' ', tembra::preset::maxPresetFileBytes);
    }
    Tembra3PresetManager::Entry entry;
    EXPECT_FALSE(manager().parseUserPresetHeader(doctype, entry));
    EXPECT_FALSE(manager().parseUserPresetHeader(big, entry));
    // The same refusal has to hold for the folder scan, which must leave both files out of the
    // library.
    manager().refresh();
    for (const auto& e : manager().entries)
        EXPECT_GE(e.compiledIndex, 0) << "only the compiled programs are listed: " << e.name;
}

TEST_F(UserPresetFile, TheHeaderCacheSkipsUnchangedFilesAndReReadsChangedOnes)
{
    const auto file = writePreset("User/Cached.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:c\" name=\"AAAA\""));
    Tembra3PresetManager::Entry entry;
    ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    // The cache recognises a file by its modification time and size. The steps below change the
    // content while holding one or both of these fixed, to show what each contributes.
    const auto stamp = file.getLastModificationTime();

    // Same size, same modification time: the cached header is used.
    ASSERT_TRUE(file.replaceWithText(presetText("formatVersion=\"2\" presetId=\"user:c\" name=\"BBBB\"")));
    ASSERT_TRUE(file.setLastModificationTime(stamp));
    ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    // AAAA and BBBB have the same length, so with the time put back nothing tells the cache of the
    // change and the old name is returned.
    EXPECT_EQ(entry.name, "AAAA");

    // Two seconds is enough to show even on file systems that store times in two-second steps,
    // such as FAT.
    ASSERT_TRUE(file.setLastModificationTime(stamp + juce::RelativeTime::seconds(2)));
    ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    EXPECT_EQ(entry.name, "BBBB");

    // The time is put back to the one cached last, and the name is one character longer, so the
    // size is the only sign of change.
    ASSERT_TRUE(file.replaceWithText(presetText("formatVersion=\"2\" presetId=\"user:c\" name=\"CCCCC\"")));
    ASSERT_TRUE(file.setLastModificationTime(stamp + juce::RelativeTime::seconds(2)));
    ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    EXPECT_EQ(entry.name, "CCCCC") << "a new size forces a re-read";

    ASSERT_TRUE(file.deleteFile());
    EXPECT_FALSE(manager().parseUserPresetHeader(file, entry)) << "a cached file that is gone is not listed";
}

TEST_F(UserPresetFile, TheHeaderCacheIsEmptiedWholeWhenFull)
{
    const auto folder = userFolder().getChildFile("Many");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto text = presetText("formatVersion=\"2\" presetId=\"user:m\"");
    Tembra3PresetManager::Entry entry;
    // The cache is shared by the whole process, and earlier tests may have left headers in it, so
    // the loop runs until the count is reached instead of writing a fixed number of files. Each
    // path is new and adds one entry. The 4096 must equal the cache's own limit: with a limit of
    // 2048 the count would drop back before reaching it and the loop would not end.
    for (int n = 0; tembra::preset::cachedPresetHeaderCount() < 4096; ++n)
    {
        const auto file = folder.getChildFile("P" + juce::String(n) + ".tembra3preset");
        ASSERT_TRUE(file.replaceWithText(text));
        ASSERT_TRUE(manager().parseUserPresetHeader(file, entry));
    }
    // One more path meets a full cache. All 4096 entries are dropped and only this one is stored,
    // hence a count of 1 and not 4096.
    const auto last = folder.getChildFile("Last.tembra3preset");
    ASSERT_TRUE(last.replaceWithText(text));
    ASSERT_TRUE(manager().parseUserPresetHeader(last, entry));
    EXPECT_EQ(tembra::preset::cachedPresetHeaderCount(), 1u);
}

TEST_F(UserPresetFile, TimesAreLocalIsoTextWithTheirOffset)
{
    // 2026-12-13T16:44:18.123Z, or 2026-12-13T17:44:18.123+01:00 away from UTC.
    const auto now = Tembra3PresetManager::utcNow();
    // Date, T and time with milliseconds take 23 characters. A final Z makes 24 and an offset such
    // as +01:00 makes 29, with its sign at index 23 and its colon at 26.
    const bool utc = now.length() == 24 && now.getLastCharacter() == 'Z';
    const bool offset = now.length() == 29 && (now[23] == '+' || now[23] == '-') && now[26] == ':';
    EXPECT_TRUE(utc || offset) << now;
    // These positions lie within the first 23 characters, which both forms share, so they hold in
    // any time zone.
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[13], ':');
    EXPECT_EQ(now[19], '.');
}
