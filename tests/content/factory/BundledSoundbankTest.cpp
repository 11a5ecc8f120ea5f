// Installation soundbanks: manifest rules, size limits, the receipt that makes
// a second refresh a no-op and lets an interrupted import resume, and the
// factory bank listing.
#include "content/factory/FactoryContentSources.h"

#include "tests/content/factory/FactoryContentFixture.h"

#include <gtest/gtest.h>

namespace
{
using tembra::content::seedBundledSoundbank;
using tembra::test::ScratchRoot;

// Builds soundbank folders in a scratch directory, seeds a library from them and checks the
// counts, the message and the receipt left behind. The fixture writes the archives and a manifest,
// and tests break one rule by changing an entry before writing. Seeding first checks the manifest
// and every entry, then imports in manifest order and records each finished preset in the receipt.
// A later run reads that receipt to decide what to skip. The last test covers the separate listing
// of factory bank files.
struct Preset
{
    std::string archive, sourcePresetId, name, bytes;
    std::string sha256; // empty: the digest of bytes
};

// A good pack of one preset called `name`.
std::string packOf(const std::string& name)
{
    // The same name must give the same bytes each time, since a test rebuilds a preset later to
    // compare its digest with the one in the receipt.
    return tembra::test::zipBytes(
        tembra::test::goodPack({ "Glass.wav" }, tembra::test::wavBytes(1, 2048, 48000.0), name).members());
}

Preset preset(int n)
{
    const auto name = "Sound " + std::to_string(n);
    return { "sound" + std::to_string(n) + ".tembra3pack", "bank:sound-" + std::to_string(n), name, packOf(name), {} };
}

// Numbering starts at 1, so list[0] is "Sound 1" and list[2] is "Sound 3".
std::vector<Preset> presets(int count)
{
    std::vector<Preset> list;
    for (int n = 1; n <= count; ++n)
        list.push_back(preset(n));
    return list;
}

struct Soundbank
{
    // Declared before the two paths because both are initialised from it.
    ScratchRoot scratch;
    juce::File folder = scratch.folder().getChildFile("Soundbanks/lush");
    juce::File root = scratch.folder().getChildFile("Library");

    Soundbank()
    {
        folder.createDirectory();
        // The receipt folder is deliberately not made here, so tests can tell from its absence
        // that a refused soundbank wrote nothing.
        root.getChildFile("Presets/User").createDirectory();
        root.getChildFile("Wavetables").createDirectory();
    }

    // Writes the archives and a matching bank.json. The JSON is joined by hand so that tests can
    // put in values a writer might reject; nothing is escaped, so texts must not contain quotes or
    // backslashes. The schema goes in without quotes, as a number.
    void write(const std::vector<Preset>& list, const std::string& id = "lush-pads",
        const std::string& bank = "Lush Pads", const std::string& schema = "1", const std::string& padding = {})
    {
        std::string json = "{\"schema\":" + schema + ",\"id\":\"" + id + "\",\"bank\":\"" + bank + "\",\"presets\":[";
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const auto& p = list[i];
            // Empty bytes leave an archive already on disk alone, but create an empty file if
            // there is none. The size test uses the first case, the empty archive case the second.
            if (!p.bytes.empty() || !folder.getChildFile(p.archive).existsAsFile())
                tembra::test::writeFile(folder.getChildFile(p.archive), p.bytes);
            json += (i ? "," : "") + std::string("{\"archive\":\"") + p.archive + "\",\"sourcePresetId\":\""
                + p.sourcePresetId + "\",\"name\":\"" + p.name + "\",\"sha256\":\""
                + (p.sha256.empty() ? tembra::test::sha(p.bytes) : p.sha256) + "\"}";
        }
        // Padding goes after the closing brace, where spaces keep the JSON valid while the file
        // grows.
        tembra::test::writeFile(folder.getChildFile("bank.json"), json + "]}" + padding);
    }

    juce::File receipt(const std::string& id = "lush-pads") const
    {
        return root.getChildFile("BundledSoundbanks").getChildFile(id + ".json");
    }
    juce::var receiptJson() const { return juce::JSON::parse(receipt().loadFileAsString()); }
    int completedCount() const
    {
        const auto json = receiptJson(); // keeps the object alive while it is read
        auto* completed = json["completed"].getDynamicObject();
        // -1 means no readable list at all, which keeps a missing receipt apart from one with no
        // finished presets.
        return completed != nullptr ? completed->getProperties().size() : -1;
    }
    int presetFiles() const
    {
        return root.getChildFile("Presets/User/Lush Pads")
            .findChildFiles(juce::File::findFiles, true, "*.tembra3preset")
            .size();
    }
};

// Compares the whole outcome, including the exact message; a run without failures is expected to
// leave the message empty.
void expectResult(
    const tembra::content::SeedResult& r, int imported, int skipped, int failures, const juce::String& message = {})
{
    EXPECT_EQ(r.imported, imported) << r.message;
    EXPECT_EQ(r.skipped, skipped) << r.message;
    EXPECT_EQ(r.failures, failures) << r.message;
    EXPECT_EQ(r.message, message);
}
} // namespace

TEST(BundledSoundbank, ImportsOnceAndASecondRefreshSkipsEverything)
{
    Soundbank s;
    s.write(presets(3));
    expectResult(seedBundledSoundbank(s.folder, s.root), 3, 0, 0);
    EXPECT_EQ(s.presetFiles(), 3);

    const auto text = s.receipt().loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    // With all CR LF pairs removed, a remaining LF would be one that stood alone.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends with CR LF";
    const auto receipt = s.receiptJson();
    EXPECT_EQ(static_cast<int>(receipt["schema"]), 1);
    EXPECT_TRUE(static_cast<bool>(receipt["complete"]));
    // The receipt stores the digest of the manifest it was made from, so a changed manifest can be
    // told from the one already handled.
    EXPECT_EQ(receipt["manifestSha256"].toString(),
        juce::String(tembra::test::sha(s.folder.getChildFile("bank.json").loadFileAsString().toStdString())));
    // Finished presets are keyed by source ID, with the digest of the archive as the value.
    EXPECT_EQ(receipt["completed"]["bank:sound-2"].toString(), juce::String(tembra::test::sha(preset(2).bytes)));
    // The keys must appear in this fixed order. The closing quote in the search text keeps
    // "complete" from matching inside "completed".
    EXPECT_TRUE(text.indexOf("\"schema\"") < text.indexOf("\"manifestSha256\"")
        && text.indexOf("\"manifestSha256\"") < text.indexOf("\"complete\"")
        && text.indexOf("\"complete\"") < text.indexOf("\"completed\""));
    EXPECT_TRUE(s.root.getChildFile("BundledSoundbanks").findChildFiles(juce::File::findFiles, false, "*").size() == 1)
        << "no temporary file stays behind";

    expectResult(seedBundledSoundbank(s.folder, s.root), 0, 3, 0);
    // Removes the imported files but leaves the receipt. The next run still skips all three,
    // because the receipt decides and not the files.
    s.root.getChildFile("Presets/User/Lush Pads").deleteRecursively();
    expectResult(seedBundledSoundbank(s.folder, s.root), 0, 3, 0);
    EXPECT_EQ(s.presetFiles(), 0) << "deleted presets do not come back while the receipt is complete";
}

TEST(BundledSoundbank, ManifestsOutsideTheRulesChangeNothing)
{
    struct Case
    {
        const char* what;
        std::string id, bank, schema;
        int count;
    };
    // Each row breaks one rule and leaves the rest valid. The count rows show that 0 and 65
    // presets are both refused.
    const std::vector<Case> cases {
        { "capital in id", "Lush-pads", "Lush Pads", "1", 1 },
        { "space in id", "lush pads", "Lush Pads", "1", 1 },
        { "empty id", "", "Lush Pads", "1", 1 },
        { "81-character bank", "lush", std::string(81, 'b'), "1", 1 },
        { "dot-dot bank", "lush", "..", "1", 1 },
        { "slash in bank", "lush", "Lush/Pads", "1", 1 },
        { "schema 2", "lush", "Lush Pads", "2", 1 },
        { "no presets", "lush", "Lush Pads", "1", 0 },
        { "65 presets", "lush", "Lush Pads", "1", 65 },
    };
    for (const auto& c : cases)
    {
        Soundbank s;
        std::vector<Preset> list;
        // The archives hold a single letter and are no packs. The expected message still names the
        // manifest, so its rules are checked ahead of any import.
        for (int n = 1; n <= c.count; ++n)
            list.push_back({ "p" + std::to_string(n) + ".tembra3pack", "id-" + std::to_string(n),
                "P" + std::to_string(n), "x", {} });
        s.write(list, c.id, c.bank, c.schema);
        expectResult(seedBundledSoundbank(s.folder, s.root), 0, 0, 1, "Unsupported soundbank manifest");
        // Not even the receipt folder may appear after a refusal.
        EXPECT_FALSE(s.root.getChildFile("BundledSoundbanks").exists()) << c.what;
    }

    Soundbank accepted;
    // The longest bank name allowed, one character shorter than the refused case above.
    accepted.write(presets(1), "lush", std::string(80, 'b'));
    EXPECT_EQ(seedBundledSoundbank(accepted.folder, accepted.root).failures, 0) << "80 characters are allowed";

    Soundbank large;
    // 262144 spaces are 256 KiB, and the manifest itself comes on top. The content is otherwise
    // valid, so size alone causes the refusal, with a different message from the one for broken
    // rules.
    large.write(presets(1), "lush-pads", "Lush Pads", "1", std::string(262144, ' '));
    expectResult(seedBundledSoundbank(large.folder, large.root), 0, 0, 1, "Invalid soundbank manifest");
}

TEST(BundledSoundbank, ABadPresetEntryStopsTheWholeSoundbankBeforeAnyImport)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<Preset>&)> change;
        const char* name;
    };
    // The last column is the preset name the message must give. For a repeated source ID that is
    // the later entry, "Sound 2". The digest must be in lower case here, even when the value is
    // right.
    const std::vector<Case> cases {
        { "same name twice", [](auto& l) { l[2].name = l[0].name; }, "Sound 1" },
        { "same source ID twice", [](auto& l) { l[1].sourcePresetId = l[0].sourcePresetId; }, "Sound 2" },
        { "digest differs", [](auto& l) { l[1].sha256 = std::string(64, 'a'); }, "Sound 2" },
        { "digest in capitals",
            [](auto& l) { l[1].sha256 = juce::String(tembra::test::sha(l[1].bytes)).toUpperCase().toStdString(); },
            "Sound 2" },
        { "archive in a folder", [](auto& l) { l[2].archive = "sub/" + l[2].archive; }, "Sound 3" },
        { "not a pack name", [](auto& l) { l[0].archive = "sound1.zip"; }, "Sound 1" },
        { "empty archive",
            [](auto& l)
            {
                // The digest is the correct one for no bytes, so the entry can only be refused for
                // being empty.
                l[1].bytes = "";
                l[1].sha256 = tembra::test::sha("");
            },
            "Sound 2" },
        { "archive of 8,388,609 bytes", [](auto& l) { l[1].bytes = std::string(8388609, 'z'); }, "Sound 2" },
    };
    for (const auto& c : cases)
    {
        Soundbank s;
        auto list = presets(3);
        c.change(list);
        s.write(list);
        expectResult(
            seedBundledSoundbank(s.folder, s.root), 0, 0, 1, juce::String("Invalid bundled preset: ") + c.name);
        // Sound 1 is valid when Sound 2 or 3 is bad, yet it must not be imported: all entries are
        // checked before the first import starts.
        EXPECT_EQ(s.presetFiles(), 0) << c.what;
        EXPECT_FALSE(s.receipt().exists()) << c.what;
    }
}

TEST(BundledSoundbank, ArchivesMayTotalExactly128MiB)
{
    Soundbank s;
    // 8,388,608 bytes is the largest archive allowed, one byte less than the refused case above.
    // Sixteen of them make exactly 134,217,728 bytes, or 128 MiB.
    const std::string eightMiB(8388608, 'a');
    // Hashed once and set in each entry. The digest must be given explicitly, because the bytes
    // are cleared later and write would otherwise hash an empty text.
    const auto digest = tembra::test::sha(eightMiB);
    std::vector<Preset> list;
    for (int n = 1; n <= 16; ++n)
        list.push_back({ "big" + std::to_string(n) + ".tembra3pack", "big-" + std::to_string(n),
            "Big " + std::to_string(n), eightMiB, digest });
    s.write(list);
    const auto accepted = seedBundledSoundbank(s.folder, s.root);
    // The one failure comes from importing the first archive, which is no pack. The checks below
    // make sure it was not a size or entry rule.
    EXPECT_EQ(accepted.failures, 1);
    EXPECT_NE(accepted.message, "Soundbank exceeds the local import limit")
        << "the limit passes; the importer refuses the bytes";
    EXPECT_FALSE(accepted.message.startsWith("Invalid bundled preset")) << accepted.message;

    for (auto& p : list)
        p.bytes.clear(); // the files stay as written
    // One more byte takes the total past the limit, though this archive is tiny by itself.
    list.push_back({ "one.tembra3pack", "one", "One", "z", {} });
    s.write(list);
    expectResult(seedBundledSoundbank(s.folder, s.root), 0, 0, 1, "Soundbank exceeds the local import limit");
}

TEST(BundledSoundbank, AFailedImportKeepsItsProgressAndTheNextRefreshResumes)
{
    Soundbank s;
    auto list = presets(5);
    // write hashes these bytes as they are, so the digest matches and the entry passes the checks.
    // It fails only when the import opens it.
    list[2].bytes = "not a pack";
    s.write(list);
    const auto first = seedBundledSoundbank(s.folder, s.root);
    // The first two are imported, the third fails, and the run stops there: presets 4 and 5 are
    // good but are not tried.
    EXPECT_EQ(first.imported, 2);
    EXPECT_EQ(first.failures, 1);
    EXPECT_FALSE(first.message.isEmpty());
    EXPECT_EQ(s.completedCount(), 2);
    EXPECT_FALSE(static_cast<bool>(s.receiptJson()["complete"]));

    // The installation ships a mended third pack (and so a new manifest).
    list[2] = preset(3);
    s.write(list);
    // The receipt still counts although the manifest changed: presets 1 and 2 are skipped, and 3,
    // 4 and 5 are imported.
    expectResult(seedBundledSoundbank(s.folder, s.root), 3, 2, 0);
    EXPECT_EQ(s.completedCount(), 5);
    EXPECT_TRUE(static_cast<bool>(s.receiptJson()["complete"]));
    EXPECT_EQ(s.presetFiles(), 5);
}

TEST(BundledSoundbank, PresetsAlreadyInTheBankFolderAreSkippedAndRecorded)
{
    Soundbank s;
    const auto bankFolder = s.root.getChildFile("Presets/User/Lush Pads");
    bankFolder.createDirectory();
    // Two files for the two ways to recognise a preset. This one has the source ID of Sound 1
    // under another name; the next has the name Sound 2 under another ID. Either match is enough,
    // so only Sound 3 is imported.
    tembra::test::writeFile(bankFolder.getChildFile("Mine.tembra3preset"),
        "<?xml version=\"1.0\"?><Tembra3Preset presetId=\"bank:sound-1\" name=\"Mine\"/>");
    tembra::test::writeFile(bankFolder.getChildFile("Other.tembra3preset"),
        "<?xml version=\"1.0\"?><Tembra3Preset presetId=\"user:x\" name=\"Sound 2\"/>");
    s.write(presets(3));
    expectResult(seedBundledSoundbank(s.folder, s.root), 1, 2, 0);
    // Skipped presets enter the receipt as well, so the soundbank can become complete.
    EXPECT_EQ(s.completedCount(), 3);
}

TEST(BundledSoundbank, AFailingSoundbankIsRetriedByARefreshOnlyAfterItsManifestChanged)
{
    Soundbank s;
    auto list = presets(2);
    list[1].bytes = "not a pack";
    s.write(list);
    // The refresh takes the folder that holds all soundbanks, not a single one.
    const auto soundbanks = s.folder.getParentDirectory();
    tembra::content::seedBundledSoundbanks(soundbanks, s.root);
    ASSERT_EQ(s.completedCount(), 1);

    // Deleting the receipt makes a second attempt visible, since an attempt would write a new one.
    // It also shows that the memory of the failure is kept apart from the receipt.
    ASSERT_TRUE(s.receipt().deleteFile());
    tembra::content::seedBundledSoundbanks(soundbanks, s.root);
    EXPECT_FALSE(s.receipt().exists()) << "the failed soundbank is not hashed and imported again";

    // The mended pack has another digest, which changes the manifest and allows a new attempt.
    // Sound 1 is already in the bank folder and is recorded along with Sound 2.
    list[1] = preset(2);
    s.write(list);
    tembra::content::seedBundledSoundbanks(soundbanks, s.root);
    EXPECT_EQ(s.completedCount(), 2);
    EXPECT_TRUE(static_cast<bool>(s.receiptJson()["complete"]));
}

TEST(BundledSoundbank, LinkedSoundbankOrReceiptFoldersAreRefused)
{
    Soundbank s;
    s.write(presets(1));
    const auto linked = s.folder.getSiblingFile("linked");
    // The link leads to a valid soundbank, so being a link is the only reason for the refusal.
    ASSERT_TRUE(s.folder.createSymbolicLink(linked, true));
    expectResult(seedBundledSoundbank(linked, s.root), 0, 0, 1, "Invalid soundbank manifest");

    const auto elsewhere = s.scratch.folder().getChildFile("Elsewhere");
    elsewhere.createDirectory();
    // The receipt folder now leads out of the library, and following it would write receipts
    // elsewhere. The run must stop before importing anything.
    ASSERT_TRUE(elsewhere.createSymbolicLink(s.root.getChildFile("BundledSoundbanks"), true));
    expectResult(seedBundledSoundbank(s.folder, s.root), 0, 0, 1, "Unsafe soundbank library root");
    EXPECT_EQ(s.presetFiles(), 0);
}

TEST(FactoryBanks, OnlyFilesTheManifestListsAreOffered)
{
    ScratchRoot scratch;
    // The banks folder is found as a sibling of the instruments folder, so the two names and their
    // common parent matter.
    const auto instruments = scratch.folder().getChildFile("Factory Instruments");
    const auto banks = scratch.folder().getChildFile("Factory Banks");
    ASSERT_TRUE(instruments.createDirectory() && banks.getChildFile("Presets/Deep").createDirectory());
    EXPECT_EQ(tembra::content::installedFactoryBanks(instruments), juce::File()) << "no manifest: no banks";
    EXPECT_EQ(tembra::content::installedFactoryBanks(juce::File()), juce::File());

    tembra::test::writeFile(banks.getChildFile("Presets/A.tembra3preset"), "a");
    tembra::test::writeFile(banks.getChildFile("Presets/B.tembra3preset"), "b");
    tembra::test::writeFile(banks.getChildFile("Presets/Deep/C.tembra3preset"), "c");
    // B is on disk but not listed, so it must not be offered. The entries have empty values, so
    // listing depends on the paths alone.
    tembra::test::writeFile(banks.getChildFile("manifest.json"),
        "{\"files\":{\"Presets/A.tembra3preset\":{},\"Presets/Deep/C.tembra3preset\":{}}}");
    EXPECT_EQ(tembra::content::installedFactoryBanks(instruments), banks);

    auto listed = tembra::content::listedFactoryFiles(banks, "Presets", "*.tembra3preset", true);
    // Sorted so that the comparison does not depend on the order in which files are found.
    listed.sort();
    EXPECT_EQ(listed,
        (juce::Array<juce::File> {
            banks.getChildFile("Presets/A.tembra3preset"), banks.getChildFile("Presets/Deep/C.tembra3preset") }));
    // Without recursion the listed file in the Deep folder is left out.
    EXPECT_EQ(tembra::content::listedFactoryFiles(banks, "Presets", "*.tembra3preset", false),
        juce::Array<juce::File> { banks.getChildFile("Presets/A.tembra3preset") });

    // Valid JSON without a files entry offers nothing, although the presets are still on disk.
    tembra::test::writeFile(banks.getChildFile("manifest.json"), "{\"other\":{}}");
    EXPECT_TRUE(tembra::content::listedFactoryFiles(banks, "Presets", "*.tembra3preset", true).isEmpty());
}
