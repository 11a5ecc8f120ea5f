// The load road through the real processor: a user preset comes back whole,
// bad files change nothing, locks and corrections apply, and the one
// parameter writer skips what it must.
#include "content/presets/PresetLoadRules.h"
#include "content/factory/FactoryCollection.h"
#include "content/presets/Tembra3PresetManager.h"
#include "engine/modulation/RecordedVectorPath.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace
{
using Source = Tembra3PresetManager::Source;

// Writes small preset files into the scratch user folder, loads them through the manager of a real
// processor, and compares parameters, state tree, status text and undo history with what the file
// should give. A test loads either by id, which needs a refresh() after the file is written, or
// through an entry built by hand, which skips the manager's list. All loads act on the one
// parameter state of the fixture, so values set before a load are the background it must replace
// or keep. The note clip and calibration table tests call their functions directly, without a
// processor.
struct PresetLoad : ::testing::Test, tembra::test::PresetFolderFixture
{
    juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }
    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        auto* p = state().getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    float normalised(const juce::String& id) { return parameter(id).getValue(); }
    // Gives the value in the parameter's own units, such as dB or percent, where normalised()
    // gives the 0 to 1 position that preset files store.
    float actual(const juce::String& id) { return parameter(id).convertFrom0to1(parameter(id).getValue()); }
    float toNormalised(const juce::String& id, float value) { return parameter(id).convertTo0to1(value); }
    // Comparing children as XML text covers their properties and nested children in one check.
    juce::String child(const char* name) { return state().state.getChildWithName(name).toXmlString(); }

    // A user file with these root attributes and the given parameter elements
    // and children (inside the root, after "Parameters").
    juce::File writeUser(const juce::String& name, const juce::String& attributes, const juce::String& parameterElements,
                         const juce::String& children = {})
    {
        return writePreset("User/" + name + ".tembra3preset",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Tembra3Preset formatVersion=\"2\" name=\"" + name
                               + "\" category=\"Test\" " + attributes + "><Parameters>" + parameterElements + "</Parameters>"
                               + children + "</Tembra3Preset>\r\n");
    }
    juce::String element(const juce::String& id, float normalisedValue)
    {
        // Nine decimals are finer than the spacing of floats near 1, so the text adds no visible
        // error to a comparison within 1e-4.
        return "<Parameter id=\"" + id + "\" value=\"" + juce::String(normalisedValue, 9) + "\"/>";
    }
    // The id comes from the argument and not from the file's presetId, which lets a test load one
    // file as a factory or a user entry under an id of its choice.
    static Tembra3PresetManager::Entry entryOf(const juce::File& file, Source source = Source::User,
                                               const juce::String& id = "user:test")
    {
        Tembra3PresetManager::Entry entry;
        entry.source = source;
        entry.file = file;
        entry.id = id;
        entry.name = file.getFileNameWithoutExtension();
        entry.category = "Test";
        return entry;
    }
    bool load(const juce::File& file, Source source = Source::User, const juce::String& id = "user:test")
    {
        return manager().loadEntry(entryOf(file, source, id), true);
    }
};

// The first parameter of the registry whose ID begins with the prefix.
juce::String firstWithPrefix(Tembra3PresetManager& manager, const char* prefix)
{
    // Discrete parameters are passed over, because a value such as 0.3 could snap to a step and
    // fail the later comparison.
    for (const auto& record : manager.getMetadataRegistry())
        if (record.id.startsWith(prefix) && !record.discrete)
            return record.id;
    // Empty when nothing matches; the caller has to check before it uses the result as an id.
    return {};
}
} // namespace

TEST_F(PresetLoad, SaveChangeLoadBringsTheWholeSoundBack)
{
    // A spread of parameters away from their defaults. Matrix routes stay as
    // they are: a load gives a macro that lost its route a new one
    // (PerformanceMacrosTest), which is no part of the round trip.
    auto isRouteField = [](const juce::String& id) { return id.startsWith("mod") && juce::CharacterFunctions::isDigit(id[3]); };
    std::vector<std::pair<juce::String, float>> values;
    int n = 0;
    // The counter moves only for parameters that belong to a preset, and each 41st of those is
    // picked. A pick that turns out to be a route field is dropped and not replaced by its
    // neighbour.
    for (const auto& record : manager().getMetadataRegistry())
        if (Tembra3PresetManager::isPresetScopedParameter(record.id) && n++ % 41 == 0 && !isRouteField(record.id))
        {
            // Lands well away from the default on either side: a default of 0.3 gets 0.8, a
            // default of 0.5 gets 0.2.
            manager().setNormalisedValue(record.id, record.defaultValue < 0.5f ? 0.8f : 0.2f);
            // Keeps the value read back and not the one asked for, since a stepped parameter may
            // snap; the check after the load can then be exact.
            values.emplace_back(record.id, normalised(record.id));
        }
    // Guards the sample itself: if the registry shrank or the filter caught too much, the round
    // trip would prove little.
    ASSERT_GT(values.size(), 20u);
    auto& tree = state().state;
    // Wavetable choices are properties on the root of the state tree and not parameters, so the
    // loop above does not cover them.
    tree.setProperty("oscBWavetableId", "user:tables/glass", nullptr);
    tree.setProperty("oscDWavetableId", "user:tables/voice", nullptr);

    // The six state children.
    processor->setMacroName(1, "Grit");
    processor->getSequencerPatterns().storePatternBank(2);
    processor->getOrCreateFxRackState().setProperty("impulseId3", "user:hall", nullptr);
    juce::ValueTree scenes("SceneMetadata");
    scenes.setProperty("scene1Name", "Dawn", nullptr);
    tree.appendChild(scenes, nullptr);
    tembra::RecordedVectorPath path;
    // Only points 1 and 2 are filled in; point 0 keeps the value the path was built with and still
    // counts as one of the three.
    path.count = 3;
    path.points[1] = { 0.5f, 0.25f };
    path.points[2] = { 1.0f, 1.0f };
    processor->getVectorMotionPathState().set(path, nullptr);
    juce::ValueTree clip("NoteClipV92");
    clip.setProperty("length", 4.0, nullptr);
    juce::ValueTree note("Note");
    // The note runs from beat 1 to 1.5, inside the clip length of 4, so the clip check of the load
    // accepts it.
    for (auto [key, value] : { std::pair<const char*, juce::var> { "beat", 1.0 }, { "length", 0.5 }, { "velocity", 0.8 },
                               { "pitch", 64 }, { "channel", 1 } })
        note.setProperty(key, value, nullptr);
    clip.appendChild(note, nullptr);
    processor->loadMelodyClip(clip);

    const char* children[] = { "PatternBanks", "Macro2State", "SceneMetadata", "FxRackState", "VectorMotionPath", "NoteClipV92" };
    std::map<juce::String, juce::String> saved;
    for (auto* name : children)
    {
        saved[name] = child(name);
        // Each child must exist before the save, or two missing children would later compare as
        // equal.
        ASSERT_TRUE(state().state.getChildWithName(name).isValid()) << name;
    }

    ASSERT_TRUE(manager().saveUserPreset("Round Trip", "Pad", "", "")) << manager().statusText;
    // Taken straight after the save, while the manager still points at the saved preset.
    const auto id = manager().currentPresetId;

    // Another sound.
    manager().loadInitPreset();
    // Makes oscillator B differ from the saved "user:tables/glass", so the later check proves that
    // the load wrote it.
    tree.setProperty("oscBWavetableId", "factory:core", nullptr);
    EXPECT_FALSE(state().state.getChildWithName("NoteClipV92").isValid());

    // Leaves the load as the only thing in the history, which the single undo at the end depends
    // on.
    processor->getUndoManager().clearUndoHistory();
    const int sequence = manager().getLoadSequence();
    ASSERT_TRUE(manager().loadPresetById(id)) << manager().statusText;

    for (const auto& [parameterId, value] : values)
        EXPECT_EQ(normalised(parameterId), value) << parameterId;
    EXPECT_EQ(tree.getProperty("oscBWavetableId").toString(), "user:tables/glass");
    EXPECT_EQ(tree.getProperty("oscDWavetableId").toString(), "user:tables/voice");
    EXPECT_EQ(tree.getProperty("oscAWavetableId").toString(), "factory:core");
    for (auto* name : children)
        EXPECT_EQ(child(name), saved[name]) << name;

    EXPECT_EQ(manager().statusText, "User / Pad / Round Trip");
    // A finished load moves the sequence by two, and so does a refused one in the next test.
    EXPECT_EQ(manager().getLoadSequence(), sequence + 2);
    EXPECT_EQ(manager().getRecents()[0], id);
    EXPECT_EQ(manager().currentSource, Source::User);
    EXPECT_EQ(manager().currentName, "Round Trip");

    // One undo step, named after the preset, takes the whole load back.
    auto& undo = processor->getUndoManager();
    EXPECT_EQ(undo.getUndoDescription(), "Load user preset Round Trip");
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(undo.canUndo());
    // The state before the load was the Init preset, so undoing it returns the first sampled
    // parameter to its default and removes the note clip again.
    EXPECT_EQ(normalised(values.front().first), parameter(values.front().first).getDefaultValue());
    EXPECT_FALSE(state().state.getChildWithName("NoteClipV92").isValid());
}

TEST_F(PresetLoad, BadFilesAreRefusedWithTheirMessageAndChangeNothing)
{
    // Builds the given number of identical notes, all on one beat, so that a case varies only the
    // count or the start.
    auto notes = [](int count, double beat) {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << "<Note beat=\"" << beat << "\" length=\"0.5\" velocity=\"0.5\" pitch=\"60\" channel=\"1\"/>";
        return text;
    };
    // Names a table for all four oscillators, as the root attributes of its case do, so the
    // unavailable collection table on A is what stops the load.
    const juce::String dependencies
        = "<Dependencies schemaVersion=\"2\"><Wavetable oscillator=\"A\" id=\"factory:collection:v1:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"/>"
          "<Wavetable oscillator=\"B\" id=\"factory:core\"/><Wavetable oscillator=\"C\" id=\"factory:core\"/>"
          "<Wavetable oscillator=\"D\" id=\"factory:core\"/></Dependencies>";
    struct Case
    {
        const char* what;
        juce::String text; // whole file, or root attributes + children when it begins with a space
        const char* message;
    };
    // Texts with a leading space are pieces: the loop puts them inside the root tag and adds the
    // closing bracket, which is why some end in an open "<Parameters/". For example, the "no
    // parameters" case becomes a root with format version 2 whose only child is Nothing.
    const Case cases[] = {
        { "root X", "<?xml version=\"1.0\"?><X/>", "Invalid preset file." },
        { "not XML", "Tembra3Preset", "Invalid preset file." },
        { "doctype", "<?xml version=\"1.0\"?><!DOCTYPE Tembra3Preset [<!ENTITY e \"x\">]><Tembra3Preset><Parameters/></Tembra3Preset>",
          "Invalid preset file." },
        { "format 3", " formatVersion=\"3\"", "Preset was created by a newer Tembra3 format." },
        { "format 0", " formatVersion=\"0\"", "Preset format is too old or invalid." },
        { "reader 110", " minimumReaderVersion=\"110\"", "Preset requires a newer Tembra3 reader." },
        { "state schema 2", " stateSchemaVersion=\"2\"", "Preset state schema is newer than this Tembra3 build." },
        { "dependency schema 3", " dependencySchemaVersion=\"3\"", "Preset dependency schema is newer than this Tembra3 build." },
        { "collection reference", " minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\" oscAWavetableId=\"factory:collection:v1:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\" "
          "oscBWavetableId=\"factory:core\" oscCWavetableId=\"factory:core\" oscDWavetableId=\"factory:core\">"
          + dependencies + "<Parameters/",
          "Compiled Factory dependency is unavailable: factory:collection:v1:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef" },
        { "no parameters", " formatVersion=\"2\"><Nothing/", "Preset contains no parameter data." },
        { "vector path", " formatVersion=\"2\"><Parameters/><VectorMotionPath data=\"AAAA\"/", "Invalid recorded Vector Motion path." },
        { "257 notes", " minimumReaderVersion=\"38\"><Parameters/><NoteClipV92 length=\"1024\">" + notes(257, 0.0) + "</NoteClipV92",
          "Invalid recorded note clip or reader requirement." },
        { "clip length 0.01", " minimumReaderVersion=\"38\"><Parameters/><NoteClipV92 length=\"0.01\">" + notes(1, 0.0) + "</NoteClipV92",
          "Invalid recorded note clip or reader requirement." },
        { "reader 37", " minimumReaderVersion=\"37\"><Parameters/><NoteClipV92 length=\"4\">" + notes(1, 0.0) + "</NoteClipV92",
          "Invalid recorded note clip or reader requirement." },
        { "note at the clip end", " minimumReaderVersion=\"38\"><Parameters/><NoteClipV92 length=\"4\">" + notes(1, 4.0) + "</NoteClipV92",
          "Invalid recorded note in preset." },
    };

    manager().setActualValue("masterGain", -20.0f);
    // Name, id and source are markers for the identity before the load; a refused file must not
    // replace the name or the id.
    manager().currentName = "Before";
    manager().currentPresetId = "user:before";
    manager().currentSource = Source::User;
    const float before = normalised("masterGain");
    for (const auto& c : cases)
    {
        // A leading "<" or plain text means a whole document and is written as it stands, which
        // the cases about a wrong root, broken XML and a doctype need.
        juce::String text = c.text;
        if (text.startsWith(" "))
        {
            // Every case but the last sets the masterGain element the load would apply.
            text = "<?xml version=\"1.0\"?><Tembra3Preset name=\"Bad\"" + text + "></Tembra3Preset>";
            // Wrapped cases without a Parameters or Nothing element of their own, such as "format
            // 3", get a masterGain of 0.9. If the load wrote values before it had checked the
            // header, the comparison with the -20 set above would show it.
            if (!text.contains("<Parameters/>") && !text.contains("<Nothing/>"))
                text = text.replace("></Tembra3Preset>", "><Parameters>" + element("masterGain", 0.9f) + "</Parameters></Tembra3Preset>");
        }
        // Each round overwrites the same file, and the entry built by hand lets it load without a
        // refresh.
        const auto file = writePreset("User/Bad.tembra3preset", text);
        // A refused load must leave no undo step either, and the cleared history makes that
        // visible for each case alone.
        processor->getUndoManager().clearUndoHistory();
        const int sequence = manager().getLoadSequence();
        EXPECT_FALSE(load(file)) << c.what;
        EXPECT_EQ(manager().statusText, c.message) << c.what;
        EXPECT_EQ(normalised("masterGain"), before) << c.what;
        EXPECT_FALSE(processor->getUndoManager().canUndo()) << c.what;
        EXPECT_EQ(manager().currentPresetId, "user:before") << c.what;
        EXPECT_EQ(manager().currentName, "Before") << c.what;
        EXPECT_EQ(manager().getLoadSequence(), sequence + 2) << c.what;
    }
}

TEST(NoteClipGate, ANoteAsLongAsTheClipIsAccepted)
{
    // The note ends at 0 + 4, exactly the clip length, and that is allowed, while a note that
    // starts at beat 4 is refused in the test above. Velocity 1, pitch 127 and channel 16 are
    // accepted with it.
    auto preset = juce::parseXML("<Tembra3Preset minimumReaderVersion=\"38\"><NoteClipV92 length=\"4\">"
                                 "<Note beat=\"0\" length=\"4\" velocity=\"1\" pitch=\"127\" channel=\"16\"/></NoteClipV92></Tembra3Preset>");
    juce::String error;
    EXPECT_TRUE(tembra::preset::validateNoteClipPreset(*preset, error)) << error;
    // The same document with one attribute fewer, so the missing length alone causes the refusal.
    preset->getChildByName("NoteClipV92")->removeAttribute("length");
    EXPECT_FALSE(tembra::preset::validateNoteClipPreset(*preset, error)) << "a clip without a length";
}

TEST_F(PresetLoad, LockFxKeepsTheRackAndEveryEffectValue)
{
    // The order matters: the unlocked half of the test reads fxIds[1], which is fxSlot2InputDb.
    juce::StringArray fxIds { "fxSlot6Mix", "fxSlot2InputDb" };
    // Effects with their own parameter prefix are covered as well as the numbered slots, by one
    // continuous parameter for each prefix that has one.
    for (auto* prefix : { "delay", "reverb", "chorus", "distortion", "phaser" })
        if (const auto id = firstWithPrefix(manager(), prefix); id.isNotEmpty())
            fxIds.add(id);
    // Has to happen before the lock goes on, because the writer skips locked parameters.
    for (const auto& id : fxIds)
        manager().setNormalisedValue(id, 0.3f);
    processor->getOrCreateFxRackState().setProperty("impulseId2", "user:room", nullptr);
    const auto rack = child("FxRackState");
    processor->getProjectOptions().setProjectOption("lockFx", true);

    juce::String elements = element("masterGain", 0.5f);
    for (const auto& id : fxIds)
        elements << element(id, 0.9f);
    // The performance controls version marks a current file, which keeps the corrections for older
    // files out of the result. The file asks for 0.9 and another impulse, so both would show if
    // the lock let them through.
    const auto file = writeUser("Other Rack", "performanceControlsVersion=\"1\"", elements,
                                "<FxRackState impulseId2=\"user:plate\"/>");
    ASSERT_TRUE(load(file)) << manager().statusText;

    // Without this check a load that did nothing would pass the lock checks below.
    EXPECT_NEAR(normalised("masterGain"), 0.5f, 1e-4f) << "the sound itself loaded";
    for (const auto& id : fxIds)
        EXPECT_NEAR(normalised(id), 0.3f, 1e-4f) << id;
    EXPECT_EQ(child("FxRackState"), rack);

    // Unlocked, a file without a rack leaves none of the old selections.
    processor->getProjectOptions().setProjectOption("lockFx", false);
    ASSERT_TRUE(load(writeUser("No Rack", "performanceControlsVersion=\"1\"", elements)));
    EXPECT_NEAR(normalised(fxIds[1]), 0.9f, 1e-4f);
    // The rack still held "user:room" from the locked load; a file with no rack child has to clear
    // it and not leave it standing.
    EXPECT_FALSE(state().state.getChildWithName("FxRackState").hasProperty("impulseId2"));
}

TEST_F(PresetLoad, MacroControllerAssignmentsSurviveLoads)
{
    manager().setActualValue("macro1CC", 74.0f);
    const float assigned = normalised("macro1CC");
    // If the assigned controller equalled the default, a load that reset it could not be told from
    // one that kept it.
    ASSERT_NE(assigned, parameter("macro1CC").getDefaultValue());
    // The file carries its own macro1CC, so it is not enough for the load to skip the reset to
    // defaults; it must ignore the stored element too.
    ASSERT_TRUE(load(writeUser("With Cc", "performanceControlsVersion=\"1\"", element("macro1CC", 0.01f))));
    EXPECT_EQ(normalised("macro1CC"), assigned);
    manager().loadInitPreset();
    EXPECT_EQ(normalised("macro1CC"), assigned);
}

TEST_F(PresetLoad, OlderFilesGetTheEnvelopeAmountFromTheVelocity)
{
    // The empty attributes make this an older file. It has a velocity of 30 and no envelope
    // amount, so the amount becomes 100 - 30 = 70.
    ASSERT_TRUE(load(writeUser("Old Velocity", "", element("velocityAmount", toNormalised("velocityAmount", 30.0f)))));
    EXPECT_NEAR(actual("ampEnvAmount"), 70.0f, 0.01f);
    EXPECT_NEAR(actual("velocityAmount"), 30.0f, 0.01f);

    // Lacking both, the amount follows the velocity's default (100 %).
    ASSERT_TRUE(load(writeUser("No Velocity", "", element("masterGain", 0.4f))));
    // Computed from the velocity actually in force, so the check holds whatever that parameter's
    // default is.
    EXPECT_NEAR(actual("ampEnvAmount"), 100.0f - actual("velocityAmount"), 0.01f);

    // A stored amount wins.
    ASSERT_TRUE(load(writeUser("Both", "", element("velocityAmount", 0.3f) + element("ampEnvAmount", 0.25f))));
    EXPECT_NEAR(normalised("ampEnvAmount"), 0.25f, 1e-4f);
}

TEST_F(PresetLoad, PerPresetCorrectionsRunOnlyForFilesWithoutPerformanceControls)
{
    // The correction is tied to this id: an older file storing an fxSlot6Mix of 20 comes back as
    // 65.
    const juce::String id = "user:52fd3c87-b81c-5a78-8a02-5012b2042537";
    const auto mix = element("fxSlot6Mix", toNormalised("fxSlot6Mix", 20.0f));
    const auto older = writeUser("Fixed", "presetId=\"" + id + "\"", mix);
    manager().refresh();
    ASSERT_TRUE(manager().loadPresetById(id)) << manager().statusText;
    EXPECT_NEAR(actual("fxSlot6Mix"), 65.0f, 0.01f);

    older.deleteFile();
    // Same id and same mix; only the version attribute differs, and that alone keeps the stored
    // 20.
    writeUser("Fixed", "presetId=\"" + id + "\" performanceControlsVersion=\"1\"", mix);
    manager().refresh();
    ASSERT_TRUE(manager().loadPresetById(id));
    EXPECT_NEAR(actual("fxSlot6Mix"), 20.0f, 0.01f);
}

TEST_F(PresetLoad, FactoryCalibrationInsertsALimiterInTheEmptyLastSlot)
{
    // Each row holds the total adjustment in dB, whether a limiter may be inserted, and the trim
    // used with that limiter. The first row asks for 30 dB with a limiter and a trim of 2.2, the
    // second for a plain 3 dB.
    const tembra::preset::AuditionRow table[] = {
        { "user:07b30912-dd5a-5071-a18a-dbabf12fa2ed", { 30.0f, true, 2.2f } },
        { "user:d5b4aaec-7413-564b-8de5-47cfca333c2a", { 3.0f, false, 0.0f } },
    };
    manager().setAuditionTable(table);
    // The file says nothing about slot 16, so the slot is empty after the load and free for the
    // limiter.
    const auto file = writeUser("Loud", "performanceControlsVersion=\"1\"", element("masterGain", 0.5f));
    ASSERT_TRUE(load(file, Source::Factory, table[0].presetId)) << manager().statusText;

    // total 30 dB: 24 at the limiter input, 6 pulled from its threshold.
    EXPECT_EQ(actual("fxSlot16TypeCode"), 30.0f);
    EXPECT_EQ(actual("fxSlot16Enabled"), 1.0f);
    EXPECT_NEAR(actual("fxSlot16Mix"), 100.0f, 0.01f);
    EXPECT_NEAR(actual("fxSlot16InputDb"), 24.0f, 0.01f);
    EXPECT_NEAR(actual("fxSlot16OutputDb"), 0.0f, 0.01f);
    // The input takes 24 of the 30 dB, and the other 6 move the threshold from -3.5 down to -9.5.
    EXPECT_NEAR(actual("fxSlot16LimitV2P1"), -9.5f, 0.01f);
    EXPECT_NEAR(actual("fxSlot16LimitV2P2"), -3.5f, 0.01f);
    EXPECT_NEAR(actual("fxSlot16LimitV2P3"), 80.0f, 0.01f);
    // With the limiter in place the patch trim holds the row's own 2.2 and not the 30 dB, which
    // would otherwise count twice.
    EXPECT_NEAR(actual("patchTrimDbV85"), 2.2f, 0.01f);
    // The slot index starts at zero, so 15 is slot 16. This asks the processor itself, beyond the
    // parameter value.
    EXPECT_NE(processor->getFxSlotType(15), 0);
    EXPECT_EQ(manager().currentFile, juce::File()) << "a factory entry has no user file";
    EXPECT_TRUE(manager().statusText.startsWith("Factory / Test / "));

    // With slot 16 locked the plain trim applies; a user entry gets no calibration.
    processor->getProjectOptions().setProjectOption("lockFx", true);
    // The whole 30 dB now goes to the patch trim, as no limiter can be put into a locked slot.
    ASSERT_TRUE(load(file, Source::Factory, table[0].presetId));
    EXPECT_NEAR(actual("patchTrimDbV85"), 30.0f, 0.01f);
    processor->getProjectOptions().setProjectOption("lockFx", false);
    // The second row would give 3 dB under this id. A trim of 0 shows that the row was not used
    // for a user entry and that the 30 of the previous load is gone.
    ASSERT_TRUE(load(file, Source::User, table[1].presetId));
    EXPECT_NEAR(actual("patchTrimDbV85"), 0.0f, 0.01f);
}

TEST_F(PresetLoad, NonFiniteValuesNeverReachAParameter)
{
    const float gain = parameter("masterGain").getDefaultValue(); // every load starts from the defaults
    for (auto* text : { "nan", "NaN", "inf", "-inf" })
    {
        // A good value follows the bad one in the file, to show that only the broken element is
        // dropped and the load goes on.
        const auto file = writeUser("Broken", "performanceControlsVersion=\"1\"",
                                    "<Parameter id=\"masterGain\" value=\"" + juce::String(text) + "\"/>"
                                        + element("ampOutputDb", 0.75f));
        ASSERT_TRUE(load(file)) << text;
        EXPECT_TRUE(std::isfinite(normalised("masterGain"))) << text;
        // The parameter keeps the default it was given at the start of the load.
        EXPECT_EQ(normalised("masterGain"), gain) << text;
        EXPECT_NEAR(normalised("ampOutputDb"), 0.75f, 1e-4f) << text;
    }
    manager().setNormalisedValue("masterGain", std::nanf(""));
    EXPECT_EQ(normalised("masterGain"), gain);
    // Infinity is refused and not clamped: the gain stays where it was, while a finite 7.0 ends at
    // 1.0 in the writer test below.
    manager().setNormalisedValue("masterGain", std::numeric_limits<float>::infinity());
    EXPECT_EQ(normalised("masterGain"), gain);
}

namespace
{
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    // Counts only the start of a gesture, so a begin and end pair adds one.
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
    int gestures = 0;
};
} // namespace

TEST_F(PresetLoad, TheWriterSkipsUnchangedAndLockedValues)
{
    GestureCounter counter;
    auto& gain = parameter("masterGain");
    gain.addListener(&counter);
    const float start = gain.getValue();
    // Half of the 1e-6 threshold. The writer must drop it before it opens a gesture, or the host
    // would see an edit without a change.
    manager().setNormalisedValue("masterGain", start + 5.0e-7f);
    EXPECT_EQ(counter.gestures, 0) << "a change below 1e-6 is no change";
    manager().setNormalisedValue("masterGain", start + 0.1f);
    EXPECT_EQ(counter.gestures, 1);
    manager().setNormalisedValue("masterGain", 7.0f);
    EXPECT_EQ(gain.getValue(), 1.0f) << "clamped";

    processor->getProjectOptions().setProjectOption("lockMaster", true);
    manager().setNormalisedValue("masterGain", 0.2f);
    // Still the 1.0 left by the clamp, so the lock stopped the 0.2.
    EXPECT_EQ(gain.getValue(), 1.0f);
    // The counter is a local and goes away before the processor does, so it has to be unhooked
    // here.
    gain.removeListener(&counter);

    // A float holding integer codes over a wide span writes any difference.
    auto& seed = parameter("lfo1ZadedSeedV221");
    const float step = seed.convertTo0to1(1.0f);
    // Confirms that one code is smaller than the usual threshold; otherwise the next write would
    // pass by the normal rule and prove nothing.
    ASSERT_LT(step, 1.0e-6f);
    manager().setNormalisedValue("lfo1ZadedSeedV221", step);
    // With the usual threshold this write would be lost and the neighbouring code could not be
    // reached.
    EXPECT_EQ(seed.convertFrom0to1(seed.getValue()), 1.0f);
    manager().setNormalisedValue("unknownParameter", 0.5f); // nothing to write, no crash
}

TEST_F(PresetLoad, LocksFollowTheProjectOptions)
{
    struct Case { const char* option; const char* id; bool locked; };
    // The false rows are near misses. "masterGainX" shows that masterGain is matched whole, while
    // "MidiInput" and "Fx" show that upper and lower case count.
    const Case cases[] = {
        { "lockMaster", "masterGain", true },       { "lockMaster", "masterGainX", false },
        { "lockQuality", "qualityMode", true },     { "lockPolyphony", "voiceLimit", true },
        { "lockMidi", "midiInputChannel", true },   { "lockMidi", "mpeMemberChannels", true },
        { "lockMidi", "pitchBendRange", true },     { "lockMidi", "modMidiCcNumber", true },
        { "lockMidi", "fxSlot3HoldCc", true },      { "lockMidi", "fxSlot3HoldLatch", true },
        { "lockMidi", "MidiInput", false },         { "lockFx", "fxSlot1Mix", true },
        { "lockFx", "reverbSize", true },           { "lockFx", "phaserRate", true },
        { "lockFx", "Fx", false },                  { "lockFx", "masterGain", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(manager().isParameterLocked(c.id)) << c.id << " with every lock off";
        processor->getProjectOptions().setProjectOption(c.option, true);
        EXPECT_EQ(manager().isParameterLocked(c.id), c.locked) << c.option << " " << c.id;
        // Switched off again so that the check with every lock off holds at the start of the next
        // case.
        processor->getProjectOptions().setProjectOption(c.option, false);
    }
    // The controller number of a macro stays out of presets while the macro value belongs to them,
    // which is why assignments survive a load.
    EXPECT_FALSE(Tembra3PresetManager::isPresetScopedParameter("macro8CC"));
    EXPECT_TRUE(Tembra3PresetManager::isPresetScopedParameter("macro8"));
    // A number outside the enum gives an empty name.
    EXPECT_EQ(Tembra3PresetManager::sourceName(static_cast<Source>(9)), "");
}

TEST_F(PresetLoad, EntriesAreFoundByIdOrByTheirPath)
{
    const auto file = writeUser("By Path", "presetId=\"user:aaaa\" performanceControlsVersion=\"1\"", element("masterGain", 0.3f));
    manager().refresh();
    EXPECT_FALSE(manager().loadPresetById("user:none"));
    EXPECT_EQ(manager().statusText, "Preset not found.");
    // The size is the first index past the end, the closest one that must be refused.
    EXPECT_FALSE(manager().loadPreset(manager().entries.size(), false));
    EXPECT_EQ(manager().statusText, "Preset index is out of range.");
    // The full path after "user:" also finds the entry, even though the file has an id of its own.
    ASSERT_TRUE(manager().loadPresetById("user:" + file.getFullPathName()));
    // The current id becomes the one stored in the file and not the path it was looked up by.
    EXPECT_EQ(manager().currentPresetId, "user:aaaa");
    EXPECT_EQ(manager().currentFile, file);

    // A Project entry and an unbound compiled program are refused without a message.
    manager().statusText = "unchanged";
    auto project = entryOf(file, Source::Project);
    EXPECT_FALSE(manager().loadEntry(project, true));
    auto compiled = entryOf({}, Source::Factory);
    // An index of 0 already makes this a compiled entry. It has no file to fall back on, so with
    // no bank bound the load can only refuse.
    compiled.compiledIndex = 0;
    manager().bindCompiledBank(nullptr);
    EXPECT_FALSE(manager().loadEntry(compiled, true));
    EXPECT_EQ(manager().statusText, "unchanged");
}

TEST(PresetCalibrationTables, LookupsAreExact)
{
    // One id is the beginning of another here, so a lookup that matched prefixes would return 1.5
    // for "user:ab" where 2.0 is right.
    const tembra::preset::HeadroomRow rows[] = { { "user:a", 1.5f }, { "user:ab", 2.0f }, { "user:b", 3.0f } };
    EXPECT_EQ(tembra::preset::catalogHeadroomDb("user:ab", rows), 2.0f);
    EXPECT_EQ(tembra::preset::catalogHeadroomDb("user:b", rows), 3.0f);
    // "user:aa" would sort between the first two rows but is in neither, so it gets 0, meaning no
    // adjustment.
    EXPECT_EQ(tembra::preset::catalogHeadroomDb("user:aa", rows), 0.0f);
    EXPECT_EQ(tembra::preset::catalogHeadroomDb("user:", rows), 0.0f);
    EXPECT_EQ(tembra::preset::factoryAuditionAdjustment("user:x").insertLimiter, false);
}

TEST(PresetCalibrationTables, ShippedRowsAreSortedFoundAndWithinTheirRanges)
{
    const auto headroom = tembra::preset::catalogHeadroomTable();
    for (size_t i = 0; i < headroom.size(); ++i)
    {
        const auto& row = headroom[i];
        if (i > 0)
        {
            // Strictly less in byte order, so the check rules out duplicate ids as well as rows
            // out of order.
            EXPECT_LT(std::strcmp(headroom[i - 1].presetId, row.presetId), 0) << row.presetId;
        }
        EXPECT_TRUE(juce::String(row.presetId).startsWith("user:")) << row.presetId;
        EXPECT_GE(row.headroomDb, 1.4f) << row.presetId;
        EXPECT_LE(row.headroomDb, 14.7f) << row.presetId;
        // Looks each row up by its own id through the public function, so a row that cannot be
        // reached fails here.
        EXPECT_EQ(tembra::preset::catalogHeadroomDb(row.presetId), row.headroomDb) << row.presetId;
    }
    const auto audition = tembra::preset::factoryAuditionTable();
    for (size_t i = 0; i < audition.size(); ++i)
    {
        const auto& row = audition[i];
        const juce::String id(row.presetId);
        if (i > 0)
        {
            EXPECT_LT(std::strcmp(audition[i - 1].presetId, row.presetId), 0) << id;
        }
        // Audition rows may also name programs of the compiled collection, which the headroom
        // table does not allow.
        EXPECT_TRUE(id.startsWith("user:") || id.startsWith("factory:collection:v1:preset:")) << id;
        EXPECT_GE(row.adjustment.adjustDb, -7.2f) << id;
        EXPECT_LE(row.adjustment.adjustDb, 37.0f) << id;
        if (row.adjustment.insertLimiter)
        {
            EXPECT_GE(row.adjustment.limiterTrimDb, -2.9f) << id;
            EXPECT_LE(row.adjustment.limiterTrimDb, 5.6f) << id;
        }
        else
        {
            // The trim is only meant to go with an inserted limiter, so a row without one has to
            // leave it at zero.
            EXPECT_EQ(row.adjustment.limiterTrimDb, 0.0f) << id;
        }
        EXPECT_EQ(tembra::preset::factoryAuditionAdjustment(row.presetId).adjustDb, row.adjustment.adjustDb) << id;
    }
}

namespace
{
// A compiled bank that writes nothing and answers as told.
struct StubBank : tembra::factoryCollection::ResolvedBank
{
    bool succeed = true;
    juce::String message;
    // Mutable because apply() is const and still has to count its calls.
    mutable int applied = 0;
    bool apply(std::uint64_t, juce::AudioProcessorValueTreeState&, juce::UndoManager&, const IsLocked&, const IsAvailable& available,
               const std::function<void()>&, juce::String& error) const override
    {
        // Counted before anything can refuse, so failed loads are included in the total.
        ++applied;
        // Tests the availability callback that the manager hands in. A wrong answer fails the load
        // without a message, which the caller then sees as the general failure text.
        if (!available("factory:core") || available("factory:collection:v1:glass"))
            return false; // the core table is available, an unknown collection table is not
        error = message;
        return succeed;
    }
};
} // namespace

TEST_F(PresetLoad, CompiledProgramsRaiseAnExistingLimiter)
{
    StubBank bank;
    manager().bindCompiledBank(&bank);
    auto entry = entryOf({}, Source::Factory, "factory:collection:v1:preset:06cc6f64-9576-587f-bc84-6e69725d5968");
    // An index of 0 or more goes to the bank, so the entry needs no file.
    entry.compiledIndex = 2;

    // The bank refuses and leaves the message empty, so the manager supplies its own text; with a
    // message set, the bank's words are passed on.
    bank.succeed = false;
    EXPECT_FALSE(manager().loadEntry(entry, true));
    EXPECT_EQ(manager().statusText, "Factory collection load failed.");
    bank.message = "Compiled bank not bound";
    EXPECT_FALSE(manager().loadEntry(entry, true));
    EXPECT_EQ(manager().statusText, "Compiled bank not bound");

    // Slot 16 holds a full limiter: the input rises to 24 dB, the threshold
    // takes the next 32.5 dB, the amplifier the rest.
    bank.succeed = true;
    bank.message = {};
    // The row points into entry.id, so the entry must stay alive and unchanged while the table is
    // in use. It asks for 40 dB without a new limiter.
    const tembra::preset::AuditionRow table[] = { { entry.id.toRawUTF8(), { 40.0f, false, 0.0f } } };
    manager().setAuditionTable(table);
    // The stub writes no parameters, so these three values stand in for the sound a compiled
    // program would have set.
    manager().setActualValue("fxSlot16TypeCode", 30.0f);
    manager().setActualValue("fxSlot16InputDb", 20.0f);
    manager().setActualValue("fxSlot16LimitV2P1", -3.5f);
    ASSERT_TRUE(manager().loadEntry(entry, true)) << manager().statusText;
    EXPECT_NEAR(actual("fxSlot16InputDb"), 24.0f, 0.01f);
    // Of the 40 dB the input takes 4, from 20 to 24. The threshold takes 32.5, from -3.5 to -36,
    // and the last 3.5 go to the amplifier.
    EXPECT_NEAR(actual("fxSlot16LimitV2P1"), -36.0f, 0.01f);
    EXPECT_NEAR(actual("ampOutputDb"), 3.5f, 0.01f);
    EXPECT_NEAR(actual("patchTrimDbV85"), 0.0f, 0.01f);
    EXPECT_EQ(manager().currentSource, Source::Factory);
    // Two refused loads and one that succeeded.
    EXPECT_EQ(bank.applied, 3);
    // The bank is a local and the manager outlives it, so the pointer is taken back before the
    // test returns.
    manager().bindCompiledBank(nullptr);
}

TEST_F(PresetLoad, DependencyWavetablesOverrideTheRootOnlyWithAnId)
{
    // A has an empty dependency id, so the root's "user:a" stays. B is listed twice and the later
    // "user:b3" wins over both "user:b2" and the root. E is no oscillator here and does not stop
    // the load.
    const auto file = writeUser("Tables", "performanceControlsVersion=\"1\" oscAWavetableId=\"user:a\" oscBWavetableId=\"user:b\"",
                                element("masterGain", 0.5f),
                                "<Dependencies><Wavetable oscillator=\"A\" id=\"\"/><Wavetable oscillator=\"B\" id=\"user:b2\"/>"
                                "<Wavetable oscillator=\"B\" id=\"user:b3\"/><Wavetable oscillator=\"E\" id=\"user:e\"/></Dependencies>");
    ASSERT_TRUE(load(file)) << manager().statusText;
    const auto& tree = state().state;
    EXPECT_EQ(tree.getProperty("oscAWavetableId").toString(), "user:a");
    EXPECT_EQ(tree.getProperty("oscBWavetableId").toString(), "user:b3");
    // C is named in neither place and ends up on the core table.
    EXPECT_EQ(tree.getProperty("oscCWavetableId").toString(), "factory:core");
}
