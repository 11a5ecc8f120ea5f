// Content-pack manifests: strict semantic versions, the validator's issue list
// and order, and the canonical text byte for byte.
#include "content/presets/ContentPackManifest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
using namespace tembra::preset;

// Concatenates count copies of piece, or gives an empty string when count is zero or less. The
// digests below use it: two characters times 32 make the 64 hex digits that the validator accepts.
std::string repeat(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Each call builds a new manifest that passes validation, so a test can break one rule in its copy
// and expect only the issues of that rule. Both lists are stored in the reverse of their canonical
// order.
ContentPackManifest demoManifest()
{
    ContentPackManifest m;
    m.manifestVersion = 1;
    m.packageId = "demo.strings";
    m.packageVersion = { 1, 2, 0 };
    m.displayName = "Demo = Strings";
    m.vendor = "Example Vendor";
    m.signatureAlgorithm = "none";
    m.dependencies = { { "core.waves", { 1, 0, 0 }, false }, { "alpha.pack", { 2, 1, 3 }, true } };
    // The upper-case digest AB… is valid and comes out in lower case in the canonical text. The
    // bar in "pad|soft" sits in the last field, where it stays as it is.
    m.entries = {
        { "Wavetables/Pad.wav", repeat("AB", 32), 1024, ContentAssetKind::wavetable, "" },
        { "Presets/Soft Pad.tembra3preset", repeat("0f", 32), 2048, ContentAssetKind::preset, "pad|soft" },
    };
    return m;
}

// Keeps order and repeats, so comparing the result with { 5 } also proves that the issue was
// raised exactly once.
std::vector<int> codesOf(const std::vector<ContentPackIssue>& issues)
{
    std::vector<int> codes;
    for (const auto& issue : issues)
        codes.push_back(issue.code);
    return codes;
}

TEST(SemanticVersion, ParsesOnlyStrictTriples)
{
    struct Case
    {
        std::string text;
        bool parses;
        SemanticVersion expected;
    };
    // The numeric cases sit at the edges of a 32-bit int: 2147483647 parses and 2147483648 does
    // not. 4294967295 would turn into -1 if the digits were gathered in 32 bits without an
    // overflow check, and the twenty-digit number does not fit 64 bits either.
    const std::vector<Case> cases {
        { "1.2.3", true, { 1, 2, 3 } },
        { "0.0.0", true, { 0, 0, 0 } },
        { "2147483647.10.0", true, { 2147483647, 10, 0 } },
        { "01.2.3", false, {} },
        { "1.2", false, {} },
        { "1.2.3.4", false, {} },
        { "1.-2.3", false, {} },
        { "+1.2.3", false, {} },
        { "1.2.3 ", false, {} },
        { " 1.2.3", false, {} },
        { "1..3", false, {} },
        { "1.2.", false, {} },
        { "", false, {} },
        { "1.2.2147483648", false, {} },
        { "4294967295.0.0", false, {} },
        { "99999999999999999999.0.0", false, {} },
        { "1.2.3a", false, {} },
    };
    // A failed parse must leave the caller's version as it was. 7.8.9 equals no expected value, so
    // a partial write, such as the 1 and 2 of "1.2.3a", would show.
    const SemanticVersion untouched { 7, 8, 9 };
    for (const auto& c : cases)
    {
        SemanticVersion version = untouched;
        EXPECT_EQ(parseSemanticVersion(c.text, version), c.parses) << '"' << c.text << '"';
        EXPECT_EQ(version, c.parses ? c.expected : untouched) << '"' << c.text << '"';
    }
}

TEST(SemanticVersion, PrintsNegativePartsWithSign)
{
    EXPECT_EQ((SemanticVersion { 1, 2, 0 }).toString(), "1.2.0");
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
    // Such text is for display only: the parser refuses a sign, as "1.-2.3" shows above.
    EXPECT_EQ((SemanticVersion { -1, 0, -2147483647 - 1 }).toString(), "-1.0.-2147483648");
}

TEST(ContentPackRules, PackageIds)
{
    // An id has 1 to 96 characters. Dots and hyphens may stand inside but not at either end, and
    // two dots may not meet, while underscores may stand at the ends. Upper case, spaces, slashes
    // and non-ASCII bytes are refused.
    const std::vector<std::pair<std::string, bool>> cases {
        { "demo.strings", true },       { "a", true },           { "a_b-c.d9", true },
        { std::string(96, 'a'), true }, { std::string(97, 'a'), false },
        { "", false },                  { "Demo", false },       { ".a", false },
        { "-a", false },                { "a-", false },         { "a.", false },
        { "_a_", true },                { "a..b", false },       { "a b", false },
        { "a/b", false },               { "caf\xC3\xA9", false },
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(isValidContentPackageId(id), valid) << '"' << id << '"';
}

TEST(ContentPackRules, RelativePaths)
{
    // Dots are refused only when they form a whole segment, so "..a/b.." passes and "a/../b" does
    // not. Non-ASCII bytes are allowed here, unlike in package ids. The case with a zero byte
    // passes its length of 3, because a plain literal would end at that byte and test the valid
    // path "a".
    const std::vector<std::pair<std::string, bool>> cases {
        { "Presets/Soft Pad.tembra3preset", true },
        { "a", true },
        { "Wavetables/Caf\xC3\xA9.wav", true },
        { "..a/b..", true },
        { std::string(512, 'a'), true },
        { std::string(513, 'a'), false },
        { "", false },
        { "/a", false },
        { "\\a", false },
        { "a//b", false },
        { "a/", false },
        { "./a", false },
        { "a/./b", false },
        { "a/../b", false },
        { "..", false },
        { "C:x", false },
        { "a\\b", false },
        { "a:b", false },
        { "a\tb", false },
        { "a\x7F", false },
        { std::string("a\0b", 3), false },
        { "a\"b", false },
        { "a*b", false },
        { "a<b", false },
        { "a>b", false },
        { "a?b", false },
        { "a|b", false },
    };
    for (const auto& [path, safe] : cases)
        EXPECT_EQ(isSafeContentRelativePath(path), safe) << '"' << path << '"';
}

TEST(ContentPackRules, KindNames)
{
    EXPECT_EQ(contentAssetKindName(ContentAssetKind::preset), "preset");
    EXPECT_EQ(contentAssetKindName(ContentAssetKind::wavetable), "wavetable");
    EXPECT_EQ(contentAssetKindName(ContentAssetKind::sample), "sample");
    EXPECT_EQ(contentAssetKindName(ContentAssetKind::metadata), "metadata");
    EXPECT_EQ(contentAssetKindName(ContentAssetKind::other), "other");
    // Values outside the enum must still give a name, because the canonical text prints the kind
    // of unvalidated entries too.
    EXPECT_EQ(contentAssetKindName(static_cast<ContentAssetKind>(-1)), "other");
    EXPECT_EQ(contentAssetKindName(static_cast<ContentAssetKind>(42)), "other");
}

TEST(ContentPackManifest, DemoIsValidAndHasTheTenCanonicalLines)
{
    const auto manifest = demoManifest();
    EXPECT_TRUE(validateContentPackManifest(manifest).empty());

    // The equals sign is escaped but the bar is not. A file line therefore splits at its first
    // four bars, and everything after them is the last field, here "pad|soft".
    const std::string expected = "manifestVersion=1\n"
                                 "packageId=demo.strings\n"
                                 "packageVersion=1.2.0\n"
                                 "displayName=Demo \\x3D Strings\n"
                                 "vendor=Example Vendor\n"
                                 "signatureAlgorithm=none\n"
                                 "dependency=alpha.pack|2.1.3|optional\n"
                                 "dependency=core.waves|1.0.0|required\n"
                                 "file=Presets/Soft Pad.tembra3preset|"
                               + repeat("0f", 32) + "|2048|preset|pad|soft\n"
                               + "file=Wavetables/Pad.wav|" + repeat("ab", 32) + "|1024|wavetable|\n";
    EXPECT_EQ(canonicalContentPackManifest(manifest), expected);

    // Signature texts never appear, and list order does not matter.
    auto signedManifest = manifest;
    // Only the key id and signature are left out of the text. The algorithm has its own line, so
    // changing it here would make the comparison fail.
    signedManifest.signatureKeyId = "key-1";
    signedManifest.signature = "c2lnbmF0dXJl";
    // These swaps put both lists into sorted order, so the sorted and the reversed input are now
    // both shown to give the same text.
    std::swap(signedManifest.entries[0], signedManifest.entries[1]);
    std::swap(signedManifest.dependencies[0], signedManifest.dependencies[1]);
    EXPECT_EQ(canonicalContentPackManifest(signedManifest), expected);
}

TEST(ContentPackManifest, CanonicalTextEscapesAndSortsIgnoringCase)
{
    ContentPackManifest m;
    m.manifestVersion = 1;
    m.packageId = "p";
    m.displayName = "Line\nbreak\r=\\|";
    m.vendor = "V";
    m.signatureAlgorithm = "none";
    // Ignoring case gives a, A/b, b; a plain byte comparison would put A/b first, since 'A' sorts
    // before 'a'. The short and empty digests would not validate, yet the text is still produced,
    // with AA in lower case and the unknown kind 9 as "other".
    m.entries = {
        { "b", "AA", 1, ContentAssetKind::sample, "x=y" },
        { "A/b", "", 2, static_cast<ContentAssetKind>(9), "" },
        { "a", "", 3, ContentAssetKind::metadata, "" },
    };
    const std::string text = canonicalContentPackManifest(m);
    EXPECT_EQ(text, "manifestVersion=1\n"
                    "packageId=p\n"
                    "packageVersion=0.0.0\n"
                    "displayName=Line\\x0Abreak\\x0D\\x3D\\x5C|\n"
                    "vendor=V\n"
                    "signatureAlgorithm=none\n"
                    "file=a||3|metadata|\n"
                    "file=A/b||2|other|\n"
                    "file=b|aa|1|sample|x\\x3Dy\n");
    // Six header lines and three files make nine. A line break left unescaped in the display name
    // would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

TEST(ContentPackManifest, EmptyManifestGivesIssuesInOrder)
{
    const auto issues = validateContentPackManifest({});
    // Version 0.0.0 is accepted, so code 2 is absent, and empty lists raise nothing. An empty
    // algorithm is an issue of its own and is not read as "none".
    const std::vector<ContentPackIssue> expected {
        { 0, "manifestVersion" }, { 1, "" }, { 3, "displayName" }, { 4, "vendor" }, { 11, "" },
    };
    EXPECT_EQ(issues, expected);
}

TEST(ContentPackManifest, EntryAndDependencyIssues)
{
    auto m = demoManifest();
    m.packageVersion = { 1, -1, 0 };
    m.entries = {
        { "Presets/A.tembra3preset", repeat("ab", 32), 1, ContentAssetKind::preset, "" },
        { "presets/a.tembra3preset", repeat("AB", 32), 1, ContentAssetKind::preset, "" },
        { "a//b", "xyz", 1, ContentAssetKind::preset, "" },
        { "a//B", repeat("g", 64), 1, ContentAssetKind::preset, "" },
    };
    // Ids are compared without regard to case, so "Demo.Strings" is malformed, a repeat of the
    // line above and a dependency on the package itself, all at once. The second core.waves is a
    // repeat although its optional flag differs.
    m.dependencies = {
        { "demo.strings", { 1, 0, 0 }, false },
        { "Demo.Strings", { 0, -1, 0 }, false },
        { "core.waves", { 1, 0, 0 }, false },
        { "core.waves", { 1, 0, 0 }, true },
    };
    // Issues follow list order, entries before dependencies, and one item can raise several.
    // "a//B" gives 5 for the empty segment, 6 because it repeats "a//b" (an unsafe path still
    // counts as seen) and 7 because g is no hex digit, although the length of 64 is right. Code 2
    // carries the version text for the manifest but the id for a dependency.
    const std::vector<ContentPackIssue> expected {
        { 2, "1.-1.0" },
        { 6, "presets/a.tembra3preset" },
        { 5, "a//b" },
        { 7, "a//b" },
        { 5, "a//B" },
        { 6, "a//B" },
        { 7, "a//B" },
        { 10, "demo.strings" },
        { 8, "Demo.Strings" },
        { 9, "Demo.Strings" },
        { 10, "Demo.Strings" },
        { 2, "Demo.Strings" },
        { 9, "core.waves" },
    };
    EXPECT_EQ(validateContentPackManifest(m), expected);
    // Both case twins still appear in the canonical text.
    const auto text = canonicalContentPackManifest(m);
    EXPECT_NE(text.find("file=Presets/A.tembra3preset|"), std::string::npos);
    EXPECT_NE(text.find("file=presets/a.tembra3preset|"), std::string::npos);
}

TEST(ContentPackManifest, SelfDependencyNeedsAPackageId)
{
    ContentPackManifest m;
    m.dependencies = { { "", { 0, 0, 0 }, false } };
    // Both ids are empty and so equal, but only the malformed id (8) is reported, not a
    // self-dependency (10). The signature issue comes after those of the dependencies.
    const std::vector<ContentPackIssue> expected {
        { 0, "manifestVersion" }, { 1, "" }, { 3, "displayName" }, { 4, "vendor" }, { 8, "" }, { 11, "" },
    };
    EXPECT_EQ(validateContentPackManifest(m), expected);
}

TEST(ContentPackManifest, UnsafeEntryPathsAreReported)
{
    for (const std::string path : { "a//b", "a/", "./a", "a/../b", "C:x", "a\\b", "/etc/passwd", "../up" })
    {
        auto m = demoManifest();
        m.entries = { { path, repeat("ab", 32), 1, ContentAssetKind::preset, "" } };
        // With a good digest and a single entry, the path is the only thing that can fail, so
        // exactly one issue 5 is expected.
        EXPECT_EQ(codesOf(validateContentPackManifest(m)), std::vector<int> { 5 }) << path;
    }
}

TEST(ContentPackManifest, SignatureRules)
{
    struct Case
    {
        std::string algorithm, keyId, signature;
        std::vector<ContentPackIssue> issues;
    };
    // "none" needs both the key id and the signature empty, and "ed25519" needs both filled. Names
    // match by exact case, so "Ed25519" is unknown. The text "sig" passes, which shows that
    // validation checks for presence and does not verify a signature.
    const std::vector<Case> cases {
        { "none", "", "", {} },
        { "none", "", "sig", { { 11, "none" } } },
        { "none", "key", "", { { 11, "none" } } },
        { "ed25519", "key", "sig", {} },
        { "ed25519", "key", "", { { 11, "ed25519" } } },
        { "ed25519", "", "sig", { { 11, "ed25519" } } },
        { "Ed25519", "key", "sig", { { 11, "Ed25519" } } },
        { "", "", "", { { 11, "" } } },
    };
    for (const auto& c : cases)
    {
        auto m = demoManifest();
        m.signatureAlgorithm = c.algorithm;
        m.signatureKeyId = c.keyId;
        m.signature = c.signature;
        EXPECT_EQ(validateContentPackManifest(m), c.issues) << c.algorithm << '/' << c.keyId << '/' << c.signature;
    }
}
} // namespace
