// The portable pack reader: crafted archives are refused with their exact
// messages, good packs (and the tolerated variations) are read in full.
#include "tests/content/presets/PortablePackFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace portable = tembra::portable;
using namespace tembra::test;

namespace
{
// GoogleTest builds a new fixture for every test, so each test has its own temporary path, and
// juce::TemporaryFile deletes the file when the fixture goes. temp must stay declared above file,
// because file is initialised from it.
struct PackReader : ::testing::Test
{
    juce::TemporaryFile temp { ".tembra3pack" };
    juce::File file = temp.getFile();

    // Turns one read into a comparable string: the text of a portable::Failure, or "accepted" when
    // readBundle returns. Another exception type is not caught here and so fails the test instead
    // of passing for a message. Calls within a test write to the same path, one archive after
    // another.
    std::string readMessage(const std::string& zip)
    {
        writeFile(file, zip);
        try
        {
            (void) portable::readBundle(file);
        }
        catch (const portable::Failure& failure)
        {
            return failure.what();
        }
        return "accepted";
    }
};

// Replaces the first occurrence of `from` in the pack's file data (and re-lists the manifest).
PackContents withPreset(const std::string& preset)
{
    // Swaps the whole preset, which is files[0], and then rebuilds the manifest from the changed
    // files. Without that second step the old byte count and digest would no longer fit, and the
    // reader would stop at the manifest before it reached the XML under test.
    auto pack = goodPack();
    pack.files[0].data = preset;
    pack.manifest = manifestBytes(pack.files);
    return pack;
}

// One table row, used by both tables below. The archive is held as a function, so it is built only
// when the loop reaches its row, and message is either the exact failure text or "accepted".
struct Case
{
    const char* name;
    std::function<std::string()> zip;
    const char* message;
};

TEST_F(PackReader, CraftedArchivesGiveTheirExactMessages)
{
    // The cases rely on a fixed member order from goodPack(): m[0] is the preset, m[1] the WAV,
    // m[2] its sidecar and the last member the manifest. Each case changes as little as it can, so
    // that earlier checks still pass and the expected message comes from the check being tested.
    // Rebuilding or keeping the manifest is part of that choice.
    const std::vector<Case> cases {
        { "empty zip", [] { return zipBytes({}); }, "Invalid portable archive entry count." },
        { "too short", [] { return std::string(21, 'x'); }, "The portable archive is missing or exceeds 256 MiB." },
        { "folder member",
          [] {
              auto m = goodPack().members();
              m.insert(m.begin(), ZipMember { "Wavetables/", "", false, false, std::nullopt });
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "lower-case folder",
          [] {
              auto m = goodPack().members();
              // Only the first letter of the folder differs. The manifest still lists the old
              // name, yet the path message is expected, so names have to be judged before the
              // inventory is compared. The same holds for the other renamed members below.
              m[1].name = "wavetables/Glass.wav";
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "sub-folder",
          [] {
              auto m = goodPack().members();
              m[1].name = "Wavetables/sub/x.wav";
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "parent path",
          [] {
              auto m = goodPack().members();
              m[1].name = "../Glass.wav";
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "absolute path",
          [] {
              auto m = goodPack().members();
              m[1].name = "/tmp/Glass.wav";
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "backslash",
          [] {
              auto m = goodPack().members();
              // Each doubled backslash is one character in the name. On Windows it separates
              // folders, so this name would climb two levels although it starts with the permitted
              // folder.
              m[1].name = "Wavetables/..\\..\\Glass.wav";
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "drive letter",
          [] {
              auto m = goodPack().members();
              // A colon can mark a drive or a stream on Windows, so it is refused even after the
              // permitted folder prefix.
              m[1].name = "Wavetables/C:Glass.wav";
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "case collision",
          [] {
              auto m = goodPack().members();
              // Either name would do alone; the pair is what fails, since a file system that
              // ignores letter case would write both to one file.
              m.insert(m.begin() + 1, ZipMember { "Wavetables/A.wav", "x", false, false, std::nullopt });
              m.insert(m.begin() + 1, ZipMember { "Wavetables/a.wav", "x", false, false, std::nullopt });
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "symbolic link",
          [] {
              auto m = goodPack().members();
              m[1].symbolicLink = true;
              return zipBytes(m);
          },
          "Unsafe, linked, duplicated or case-colliding archive path." },
        { "oversized sidecar",
          [] {
              auto m = goodPack().members();
              // One byte more than 64 KiB (65536 + 1). The data itself stays small, so the refusal
              // has to come from the declared size.
              m[2].declaredSize = 65537;
              return zipBytes(m);
          },
          "An archive file exceeds its declared portable limit." },
        { "empty member",
          [] {
              auto m = goodPack().members();
              // Zero gets the same message as too large a size: a member must declare at least one
              // byte.
              m[2].declaredSize = 0;
              return zipBytes(m);
          },
          "An archive file exceeds its declared portable limit." },
        { "compression ratio",
          [] {
              // The declared sizes add up to 1100000 bytes: 2 for the manifest and 1099998 for the
              // WAV.
              std::vector<ZipMember> m { { "manifest.json", "{}", false, false, std::nullopt },
                                         { "Wavetables/x.wav", "abc", false, false, 1100000 - 2 } };
              // Fixing the archive at 1000 bytes makes the ratio exact: 1100000 / 1000 = 1100 to
              // 1. The size check is an EXPECT because an ASSERT cannot be used in a function that
              // returns a value.
              const auto bytes = zipBytes(m, 1000);
              EXPECT_EQ(bytes.size(), 1000u);
              return bytes;
          },
          "Archive expansion or compression-ratio limit exceeded." },
        { "no manifest",
          [] {
              auto m = goodPack().members();
              m.pop_back();
              return zipBytes(m);
          },
          "Portable manifest is missing." },
        { "manifest of brackets",
          [] {
              auto m = goodPack().members();
              // 65536 opening brackets are not refused for their size, as that would give another
              // message. A parser that recursed once per bracket would go 65536 levels deep, so
              // this also guards the stack.
              m.back().data = std::string(65536, '[');
              return zipBytes(m);
          },
          "Unsupported portable manifest." },
        { "format in other case",
          [] {
              auto pack = goodPack();
              // Only letter case differs in the format name, so the comparison has to be
              // case-sensitive.
              pack.manifest = manifestBytes(pack.files, "1", "tembra3portablepreset");
              return zipBytes(pack.members());
          },
          "Unsupported portable manifest." },
        { "manifest in latin-1",
          [] {
              auto m = goodPack().members();
              // The byte E9 is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence,
              // and the quote after it cannot continue one.
              m.back().data = "{\"format\":\"\xe9\"}";
              return zipBytes(m);
          },
          "The package contains invalid UTF-8 text." },
        { "inventory count",
          [] {
              auto pack = goodPack();
              auto listed = pack.files;
              listed.pop_back();
              // The manifest leaves out the last file while pack.members() still carries it, so
              // the two counts differ by one.
              pack.manifest = manifestBytes(listed);
              return zipBytes(pack.members());
          },
          "Manifest inventory does not match archive contents." },
        { "wrong byte count",
          [] {
              auto pack = goodPack();
              auto m = pack.members();
              auto listed = pack.files;
              // The manifest is made from data one byte longer than the member. That spoils the
              // digest as well, so the expected message also fixes the order: sizes are compared
              // before digests.
              listed[1].data += "x";
              m.back().data = manifestBytes(listed);
              return zipBytes(m);
          },
          "Invalid portable manifest inventory." },
        { "wrong digest",
          [] {
              auto pack = goodPack();
              auto m = pack.members();
              auto listed = pack.files;
              // Flipping one bit keeps the length, so the byte count still agrees and only the
              // digest can tell the difference.
              listed[1].data[100] ^= 1;
              m.back().data = manifestBytes(listed);
              return zipBytes(m);
          },
          "Portable asset SHA-256 verification failed: Wavetables/Glass.wav" },
        { "inflates past its size",
          [] {
              auto pack = goodPack();
              auto m = pack.members();
              // The declared size and the manifest both say ten bytes too few and so agree with
              // each other. The excess shows only once the member is actually unpacked.
              m[0].declaredSize = (std::uint32_t) pack.files[0].data.size() - 10;
              auto listed = pack.files;
              listed[0].data.resize(listed[0].data.size() - 10);
              m.back().data = manifestBytes(listed);
              return zipBytes(m);
          },
          "An archive entry expands beyond its declared size." },
        { "truncated member",
          [] {
              auto pack = goodPack();
              auto m = pack.members(false);
              // The mirror image of the case above: header and manifest agree on ten bytes more
              // than the member holds, so only reading to its end uncovers the shortage.
              m[0].declaredSize = (std::uint32_t) pack.files[0].data.size() + 10;
              auto listed = pack.files;
              listed[0].data += std::string(10, ' ');
              m.back().data = manifestBytes(listed);
              return zipBytes(m);
          },
          "A package file is truncated or cannot be decompressed." },
        { "comment in the preset",
          [] { return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }, "Glass", "", "<!-- hi -->")).members()); },
          "XML declarations/entities are not allowed in portable presets." },
        { "doctype",
          [] {
              // The document type, with its own entity, stands before the root element. It gets
              // the same refusal as the plain comment in the case above.
              return zipBytes(withPreset("<!DOCTYPE x [<!ENTITY a \"b\">]>" + presetBytes({ "user:Glass.wav" })).members());
          },
          "XML declarations/entities are not allowed in portable presets." },
        { "unbalanced",
          [] {
              auto preset = presetBytes({ "user:Glass.wav" });
              // Cuts the text from the last closing root tag onwards. The tag must be present,
              // since rfind would otherwise give npos and resize would throw.
              preset.resize(preset.rfind("</Tembra3Preset>"));
              return zipBytes(withPreset(preset).members());
          },
          "Unbalanced portable XML." },
        { "stray closing tag",
          [] { return zipBytes(withPreset("</a>" + presetBytes({ "user:Glass.wav" })).members()); },
          "Portable XML nesting or element limit exceeded." },
        { "deep nesting",
          [] {
              // Forty nested elements, all properly closed, so the tags balance and depth alone is
              // at fault. The stray closing tag above shares this message: it would take the depth
              // below zero.
              std::string deep;
              for (int i = 0; i < 40; ++i)
                  deep += "<a>";
              for (int i = 0; i < 40; ++i)
                  deep += "</a>";
              return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }, "Glass", "", "<PatternBanks>" + deep + "</PatternBanks>")).members());
          },
          "Portable XML nesting or element limit exceeded." },
        { "tag without end",
          [] { return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }) + "<a b=\"x>").members()); },
          "Malformed portable XML." },
        { "processing instruction inside an element",
          [] {
              // This one is expected to fail with the parse message, not the one for declarations,
              // although its tags balance.
              return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }, "Glass", "", "<Macro2State><?pi x?></Macro2State>")).members());
          },
          "Cannot parse portable XML." },
        { "three-channel WAV",
          [] { return zipBytes(goodPack({ "Glass.wav" }, wavBytes(3, 256, 48000.0)).members()); },
          "Invalid or oversized WAV dependency." },
        { "4 kHz WAV",
          [] { return zipBytes(goodPack({ "Glass.wav" }, wavBytes(1, 256, 4000.0)).members()); },
          "Invalid or oversized WAV dependency." },
        { "NaN samples",
          [] {
              // The message differs from the one for a bad channel count or sample rate, so the
              // sample values themselves must be looked at, not just the WAV header.
              return zipBytes(goodPack({ "Glass.wav" }, wavBytes(1, 256, 48000.0, true, std::numeric_limits<float>::quiet_NaN())).members());
          },
          "WAV dependency contains non-finite samples." },
        { "unreferenced wavetable",
          [] {
              auto pack = goodPack();
              // The preset no longer names a wavetable while the WAV and its sidecar stay in the
              // pack. The manifest is rebuilt, so nothing but the missing reference is wrong.
              pack.files[0].data = presetBytes({});
              pack.manifest = manifestBytes(pack.files);
              return zipBytes(pack.members());
          },
          "The archive contains an unreferenced wavetable." },
        { "missing sidecar",
          [] {
              auto pack = goodPack();
              // Removes the sidecar from files before the manifest is made, so the inventory
              // matches and the gap is found only through the preset's reference.
              pack.files.pop_back();
              pack.manifest = manifestBytes(pack.files);
              return zipBytes(pack.members());
          },
          "A referenced wavetable or its frame settings is missing from the archive." },
        { "bad sidecar",
          [] {
              auto pack = goodPack();
              // Well-formed XML with a matching manifest entry, which leaves the setting values as
              // the only ground for refusal.
              pack.files[2].data = "<Tembra3Wavetable version=\"2\" frameSize=\"1000\"/>";
              pack.manifest = manifestBytes(pack.files);
              return zipBytes(pack.members());
          },
          "Invalid wavetable import settings." },
        { "linked instrument",
          [] { return zipBytes(withPreset(presetBytes({ "user:Keys.tembra3inst" })).members()); },
          "Linked SFZ instruments are local references. Keep the original SFZ and sample folder with this preset." },
        { "vector motion path",
          [] { return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }, "Glass", "", "<VectorMotionPath/>")).members()); },
          "Unexpected or duplicated data in portable preset." },
        { "parameter out of range",
          [] {
              auto preset = presetBytes({ "user:Glass.wav" });
              // The nine characters replaced are value="1" with both quotes, so a value such as
              // "1.0" is not hit. If the text were absent, replace would throw std::out_of_range.
              preset.replace(preset.find("value=\"1\""), 9, "value=\"1.5\"");
              return zipBytes(withPreset(preset).members());
          },
          "Invalid or duplicated preset parameter." },
        { "user impulse",
          [] { return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }, "Glass", "", "<FxRackState impulseId3=\"user:ir:mine\"/>")).members()); },
          "Imported impulse responses are local library assets. Keep the impulse file with the native preset." },
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which archive
    // it was.
    for (const auto& c : cases)
        EXPECT_EQ(readMessage(c.zip()), c.message) << c.name;
}

TEST_F(PackReader, ToleratedVariationsAreRead)
{
    // These packs stray from the usual form but must still load. They mark how far the refusals
    // above may be tightened without turning away readable packs.
    const std::vector<Case> cases {
        { "upper-case digest",
          [] {
              auto pack = goodPack();
              auto json = pack.manifest;
              const auto digest = sha(pack.files[1].data);
              // A SHA-256 digest is 32 bytes, hence 64 hexadecimal characters. Only the WAV's
              // digest is changed to capitals, so digests have to be compared without regard to
              // letter case.
              json.replace(json.find(digest), 64, juce::String(digest).toUpperCase().toStdString());
              pack.manifest = json;
              return zipBytes(pack.members());
          },
          "accepted" },
        { "schemaVersion as text",
          [] {
              auto pack = goodPack();
              // The argument goes into the JSON with its quotes, giving the text "1" where the
              // other packs have the number 1.
              pack.manifest = manifestBytes(pack.files, "\"1\"");
              return zipBytes(pack.members());
          },
          "accepted" },
        { "> inside a quoted attribute",
          [] { return zipBytes(withPreset(presetBytes({ "user:Glass.wav" }, "A > B")).members()); }, "accepted" },
        { "two members", [] { return zipBytes(goodPack({}).members()); }, "accepted" },
        { "stored members", [] { return zipBytes(goodPack().members(false)); }, "accepted" },
        { "192 kHz with one frame",
          [] { return zipBytes(goodPack({ "Glass.wav" }, wavBytes(2, 1, 192000.0)).members()); }, "accepted" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readMessage(c.zip()), c.message) << c.name;
}

TEST_F(PackReader, AGoodPackComesBackWhole)
{
    // The first and third oscillators share one wavetable and the second has none. The file is
    // stored once, which gives three items: the preset, the WAV and the sidecar.
    const auto pack = goodPack({ "Glass.wav", "", "Glass.wav" });
    writeFile(file, zipBytes(pack.members()));
    const auto bundle = portable::readBundle(file);
    ASSERT_EQ(bundle.items.size(), 3u);
    // The manifest is not among the items, but its bytes count towards totalBytes, so the sum
    // starts with them.
    std::int64_t total = (std::int64_t) pack.manifest.size();
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bundle.items[i].path, juce::String(pack.files[i].path));
        EXPECT_EQ(bundle.items[i].kind, juce::String(pack.files[i].kind));
        EXPECT_EQ(bundle.items[i].dependencyId, juce::String(pack.files[i].dependencyId));
        EXPECT_EQ(bundle.items[i].data, juce::MemoryBlock(pack.files[i].data.data(), pack.files[i].data.size()));
        total += (std::int64_t) pack.files[i].data.size();
    }
    EXPECT_EQ(bundle.totalBytes, total);
    ASSERT_NE(bundle.preset, nullptr);
    EXPECT_EQ(bundle.preset->getStringAttribute("oscCWavetableId"), "user:Glass.wav");
}

TEST(PortableNames, SafeNamesAndMemberPaths)
{
    // Com10 is allowed because the reserved Windows device names with digits stop at 9. The names
    // go through fromUTF8 because one of them is not plain ASCII.
    for (const char* good : { "Bank", "Glass Pad.wav", "a.b", "Com10", "émoji ☺" })
        EXPECT_TRUE(portable::safeName(juce::String::fromUTF8(good))) << good;
    // Device names are refused in either letter case and also with an extension. Leading or
    // trailing spaces and a trailing dot are refused too; Windows drops the trailing ones, so two
    // names could end up as one file.
    for (const char* bad : { "", ".", "..", "a/b", "a\\b", "c:x", "con", "CON.txt", "lpt9.wav", " Bank", "Bank ", "Bank.",
                             "a?b", "a*b", "a|b", "a\"b", "a<b", "a>b", "tab\there" })
        EXPECT_FALSE(portable::safeName(bad)) << bad;
    // The longest permitted name has 160 characters; 161 is the first length refused.
    EXPECT_FALSE(portable::safeName(juce::String::repeatedString("x", 161)));
    EXPECT_TRUE(portable::safeName(juce::String::repeatedString("x", 160)));

    // Letter case is free in the file extension only. The folder and the manifest's name must
    // match exactly, as the refused names below show.
    for (const char* good : { "manifest.json", "Preset.tembra3preset", "Wavetables/x.WAV", "Wavetables/x.Tembra3wt" })
        EXPECT_TRUE(portable::safeRelative(good)) << good;
    for (const char* bad : { "Manifest.json", "Wavetables/", "Wavetables/x.txt", "Wavetables/../x.wav", "wavetables/x.wav",
                             "/Wavetables/x.wav", "Wavetables/a/b.wav", "Wavetables/..", "x.wav" })
        EXPECT_FALSE(portable::safeRelative(bad)) << bad;
}

TEST(PortableText, StrictUtf8)
{
    auto bytes = [](std::string s) { return juce::MemoryBlock(s.data(), s.size()); };
    EXPECT_EQ(portable::text(bytes("ab\0cd")), "ab");
    // A valid three-byte sequence: E2, 98 and BA carry the bits 2, 18 and 3A (hex), which make
    // U+263A.
    EXPECT_EQ(portable::text(bytes("\xe2\x98\xba")), juce::String::fromUTF8("\xe2\x98\xba"));
    // In order: a lone continuation byte, "/" in an overlong two-byte and three-byte form, the
    // surrogate U+D800, U+110000 just past the last code point, a lead byte UTF-8 never uses, and
    // a sequence cut short.
    for (const char* bad : { "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x98" })
        EXPECT_THROW((void) portable::text(bytes(bad)), portable::Failure) << bad;
}

TEST(PortableBoundedRead, StopsAtTheDeclaredSizeAndTheLimit)
{
    juce::MemoryInputStream in("abcdef", 6, false);
    // Works like readMessage for a single call: the failure's text, or "ok" if the body returns.
    auto message = [](const std::function<void()>& body) -> std::string {
        try
        {
            body();
        }
        catch (const portable::Failure& f)
        {
            return f.what();
        }
        return "ok";
    };
    // The arguments after the stream are the declared size and the limit. A negative size is
    // treated like one above the limit.
    EXPECT_EQ(message([&] { juce::MemoryInputStream s("abc", 3, false); (void) portable::readBounded(s, -1, 10); }),
              "A package file exceeds its size limit.");
    // The stream holds only 3 bytes, yet the limit message is expected and not the truncation one,
    // so the limit of 10 is checked before reading.
    EXPECT_EQ(message([&] { juce::MemoryInputStream s("abc", 3, false); (void) portable::readBounded(s, 11, 10); }),
              "A package file exceeds its size limit.");
    EXPECT_EQ(message([&] { juce::MemoryInputStream s("abc", 3, false); (void) portable::readBounded(s, 4, 10); }),
              "A package file is truncated or cannot be decompressed.");
    // Two bytes are declared and three are there. Stopping quietly after two would hide the
    // excess, so the reader has to look past the declared end.
    EXPECT_EQ(message([&] { juce::MemoryInputStream s("abc", 3, false); (void) portable::readBounded(s, 2, 10); }),
              "An archive entry expands beyond its declared size.");
    // The declared size, the limit and the data are all 6 bytes: a size equal to the limit is
    // still accepted.
    EXPECT_EQ(portable::readBounded(in, 6, 6).toString(), "abcdef");
}
} // namespace
