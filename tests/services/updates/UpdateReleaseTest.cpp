// Versions, official addresses, the signed feed and the preference file.
#include "services/updates/UpdatePreferences.h"
#include "services/updates/UpdateRelease.h"
#include "tests/services/updates/UpdateTestKit.h"

#include <gtest/gtest.h>

using namespace tembra::services::distribution;
using tembra::test::TestSigningKey;
using tembra::test::UpdateFeedBuilder;

TEST(UpdateVersion, ParsesOnlyThreeCanonicalPieces)
{
    // The cases sit on the limits: 65535 is accepted and 65536 is not, leading zeros and trailing
    // characters fail, and "12345.12345.12345" has 17 characters, the longest form that parses.
    const struct
    {
        const char* text;
        bool parses;
    } cases[] = { { "1.0.106", true },      { "0.0.0", true },      { "65535.0.1", true },    { "1.0", false },
                  { "1.0.0.0", false },     { "1.01.0", false },    { "65536.0.0", false },   { "1.0.1a", false },
                  { "1.2.3 ", false },      { "12345.12345.1234", true }, { "12345.12345.12345", true },
                  { "012345.1234.12345", false }, { "00001.000001.00001", false }, { "", false } };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateVersion::parse(c.text).has_value(), c.parses) << c.text;
    // Any text of 18 characters fails, even one made of valid pieces.
    EXPECT_FALSE(UpdateVersion::parse("12345.12345.123456").has_value());
    // This one has 18 characters too, but no dots at all.
    EXPECT_FALSE(UpdateVersion::parse("123456789012345678").has_value());
    EXPECT_TRUE(*UpdateVersion::parse("1.0.106") < *UpdateVersion::parse("1.1.0"));
    EXPECT_FALSE(*UpdateVersion::parse("2.0.0") < *UpdateVersion::parse("1.9.9"));
}

TEST(UpdateAddresses, InstallerUrlsExistOnlyForKnownChannels)
{
    const auto site = updateOrigins().site;
    EXPECT_EQ(updateInstallerUrl("1.2.3", "stable", false), site + "/tembra3/releases/stable/1.2.3/Tembra3-1.2.3-Windows-x64.exe");
    EXPECT_TRUE(updateInstallerUrl("1.2.3", "beta", false).isNotEmpty());
    // Beta has a direct address but none through the gateway, so the same channel gives a
    // different answer for each value of the last argument.
    EXPECT_TRUE(updateInstallerUrl("1.2.3", "beta", true).isEmpty());
    for (const bool gateway : { false, true })
    {
        // An unknown channel and a version of two pieces give an empty address by either route.
        EXPECT_TRUE(updateInstallerUrl("1.2.3", "nightly", gateway).isEmpty());
        EXPECT_TRUE(updateInstallerUrl("1.2", "stable", gateway).isEmpty());
    }
    // Addresses made by the builders must pass the official check, or the product would refuse its
    // own feed and installer.
    EXPECT_TRUE(isOfficialUpdateUrl(updateFeedUrl("stable")));
    EXPECT_TRUE(isOfficialUpdateUrl(site + "/tembra3/updates/stable/windows-x64.json"));
    EXPECT_TRUE(isOfficialUpdateUrl(updateInstallerUrl("1.2.3", "stable", true)));
    // In turn: a path that climbs out of its folder, a wrong file name in a correct folder, a
    // foreign host with a valid path, and no address.
    for (const auto& url : { site + "/tembra3/releases/stable/1.2.3/../../x.exe", site + "/tembra3/releases/stable/1.2.3/Other.exe",
                             juce::String("https://example.invalid/tembra3/updates/r2/windows-x64.json"), juce::String() })
        EXPECT_FALSE(isOfficialUpdateUrl(url)) << url;
}

// Both feeds are signed by the same test key and differ only in their key id, yet they stop with
// different messages: the id is judged apart from the signature.
TEST(UpdateManifest, ThisBuildsEmptyKeysAcceptNoFeed)
{
    const auto trust = UpdateTrust::of(UpdateConfig::installed());
    TestSigningKey key;
    UpdateFeedBuilder feed(key);
    juce::String error;
    feed.keyId = "";
    EXPECT_FALSE(parseUpdateManifest(feed.text(), trust, error));
    EXPECT_EQ(error, "Update signature could not be verified. Nothing was downloaded.");
    feed.keyId = "release-2026";
    EXPECT_FALSE(parseUpdateManifest(feed.text(), trust, error));
    EXPECT_EQ(error, "Unrecognised update information.");
}

TEST(UpdateManifest, ASignedFeedIsCheckedFieldByField)
{
    TestSigningKey key;
    const UpdateTrust trust { "test-key", key.publicKeyHex(), "stable" };
    // Starts filled, so the empty check after a good parse proves that success clears it.
    juce::String error = "stale";
    UpdateFeedBuilder good(key);
    const auto release = parseUpdateManifest(good.text(), trust, error);
    ASSERT_TRUE(release.has_value()) << error;
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(release->version, "1.1.0");
    EXPECT_EQ(release->size, good.size);

    const auto invalid = "Update information contains invalid release details.";
    const auto other = "This update is for a different product, platform or release channel.";
    // Each case makes one change to an otherwise valid feed. Edited fields expect a message about
    // the details, not about the signature, so the feed has to be signed after the change; tamper
    // is the case that expects a signature failure. The sizes lie just outside the range, at 0 and
    // one above the maximum. The address for 1.1.1 is well formed but does not belong to the
    // feed's version 1.1.0.
    const struct
    {
        std::function<void(UpdateFeedBuilder&)> change;
        juce::String message;
    } cases[] = {
        { [](auto& f) { f.sha256 = f.sha256.toUpperCase(); }, invalid },
        { [](auto& f) { f.sha256 = f.sha256.substring(1); }, invalid },
        { [](auto& f) { f.size = 0; }, invalid },
        { [](auto& f) { f.size = maxInstallerBytes + 1; }, invalid },
        { [](auto& f) { f.notes = juce::String::repeatedString("n", maxNotesCharacters + 1); }, invalid },
        { [](auto& f) { f.installerUrl = updateInstallerUrl("1.1.1", "stable", false); }, invalid },
        { [](auto& f) { f.version = "1.1"; }, invalid },
        { [](auto& f) { f.product = "Other"; }, other },
        { [](auto& f) { f.platform = "linux-x64"; }, other },
        { [](auto& f) { f.channel = "beta"; }, other },
        { [](auto& f) { f.tamper = true; }, "Update signature could not be verified. Nothing was downloaded." },
        { [](auto& f) { f.keyId = "another-key"; }, "Unrecognised update information." },
        { [](auto& f) { f.schema = 2; }, "Unrecognised update information." },
        { [](auto& f) { f.padding = 70000; }, "Update information is too large." },
    };
    for (const auto& c : cases)
    {
        // A new builder for each case keeps one change from leaking into the next.
        UpdateFeedBuilder feed(key);
        c.change(feed);
        EXPECT_FALSE(parseUpdateManifest(feed.text(), trust, error));
        // The payload is printed on failure, because the message alone does not tell which case
        // broke.
        EXPECT_EQ(error, c.message) << feed.payload();
    }
}

TEST(UpdateSignature, OnlyTheRightKeyOverTheExactPayloadVerifies)
{
    // Two independent keys, so a signature can be well formed and still come from the wrong
    // signer.
    TestSigningKey key, otherKey;
    const UpdateTrust trust { "k", key.publicKeyHex(), "stable" };
    const juce::String payload = "{\"a\":1}";
    const auto signature = key.sign(payload);
    EXPECT_TRUE(verifyUpdateSignature(payload, signature, trust));
    // One added space changes the digest, so the payload must be verified exactly as received,
    // never trimmed or rewritten first.
    EXPECT_FALSE(verifyUpdateSignature(payload + " ", signature, trust));
    EXPECT_FALSE(verifyUpdateSignature(payload, otherKey.sign(payload), trust));
    EXPECT_FALSE(verifyUpdateSignature(payload, signature, { "", key.publicKeyHex(), "stable" }));
    // Dropping two digits leaves 63 of the 64 bytes of the point.
    EXPECT_FALSE(verifyUpdateSignature(payload, signature, { "k", key.publicKeyHex().substring(2), "stable" }));
    // Four Base64 characters carry three bytes, so 61 of the signature's 64 bytes remain.
    EXPECT_FALSE(verifyUpdateSignature(payload, signature.substring(4), trust));
    // The Base64 must match strictly; a leading space is not skipped.
    EXPECT_FALSE(verifyUpdateSignature(payload, " " + signature, trust));
    // A point that is not on the curve is no key.
    EXPECT_FALSE(verifyUpdateSignature(payload, signature, { "k", juce::String::repeatedString("11", 64), "stable" }));
}

namespace
{
// A fixed time in milliseconds, passed in as the current time, so the results do not depend on the
// clock.
constexpr std::int64_t now = 1'800'000'000'000;

// Fills two fields with values other than their defaults before applying the text, so a test can
// tell a default that was really set from one left untouched. The text must be accepted; known is
// the version handed on for a missing reminder version.
UpdatePreferences read(const juce::String& json, const juce::String& known = {})
{
    UpdatePreferences prefs;
    prefs.automatic = false;
    prefs.skippedVersion = "in memory";
    EXPECT_TRUE(applyUpdatePreferences(json.toRawUTF8(), json.getNumBytesAsUTF8(), now, known, prefs)) << json;
    return prefs;
}

// The reminderHours key marks a file in the newer form. Without it a reminder far ahead is taken
// for an old one, so the same time can be read in two ways.
juce::String remindUntil(std::int64_t value, bool withHours)
{
    return "{\"remindUntil\": " + juce::String(value) + (withHours ? ", \"reminderHours\": 24}" : "}");
}
} // namespace

TEST(UpdatePreferences, RemindersAreRepairedWhenRead)
{
    EXPECT_LT(read(remindUntil(now + 5 * dayMs, false)).remindUntil, now); // an old 7-day reminder has ended
    // Half a day ahead is near enough to be kept even without the marker.
    EXPECT_EQ(read(remindUntil(now + dayMs / 2, false)).remindUntil, now + dayMs / 2);
    // With the marker a reminder is cut to seven days from now: 365 days become 7, while the 3
    // days below stay as they are.
    EXPECT_EQ(read(remindUntil(now + 365 * dayMs, true)).remindUntil, now + 7 * dayMs);
    EXPECT_EQ(read(remindUntil(now + 3 * dayMs, true)).remindUntil, now + 3 * dayMs);
    // A negative time becomes 0.
    EXPECT_EQ(read(remindUntil(-5, true)).remindUntil, 0);
    // A last check even one millisecond in the future is dropped to 0; one millisecond in the past
    // is kept.
    EXPECT_EQ(read("{\"lastCheck\": " + juce::String(now + 1) + "}").lastCheck, 0);
    EXPECT_EQ(read("{\"lastCheck\": " + juce::String(now - 1) + "}").lastCheck, now - 1);
}

TEST(UpdatePreferences, MissingKeysTakeTheirDefaults)
{
    // The helper starts with automatic off and a skipped version, so these results come from the
    // defaults. The reminder version falls back to the known version passed in.
    const auto prefs = read("{}", "2.0.0");
    EXPECT_TRUE(prefs.automatic);
    EXPECT_TRUE(prefs.skippedVersion.isEmpty());
    EXPECT_EQ(prefs.reminderVersion, "2.0.0");
    EXPECT_FALSE(read("{\"automatic\": false}").automatic);
}

TEST(UpdatePreferences, OversizedOrForeignFilesLeaveMemoryAlone)
{
    // The texts are valid JSON of the wrong kind, no JSON, a proper object of more than 9000
    // bytes, and markup. The third would parse, so its size is what refuses it.
    for (const auto& text : { juce::String("[1,2]"), juce::String("not json"), "{\"x\": \"" + juce::String::repeatedString("a", 9000) + "\"}",
                              juce::String("<!DOCTYPE x>") })
    {
        // A refused text must return false and change nothing, so a damaged file cannot wipe what
        // the program already knows.
        UpdatePreferences prefs;
        prefs.skippedVersion = "kept";
        EXPECT_FALSE(applyUpdatePreferences(text.toRawUTF8(), text.getNumBytesAsUTF8(), now, {}, prefs)) << text.substring(0, 20);
        EXPECT_EQ(prefs.skippedVersion, "kept");
    }
}

TEST(UpdatePreferences, WrittenFileReadsBackTheSame)
{
    // The values stay inside the ranges that reading repairs: a check in the past and a reminder a
    // third of a day ahead. Otherwise the comparison at the end would fail on a repair, not on a
    // writing error.
    UpdatePreferences prefs;
    prefs.automatic = false;
    prefs.lastCheck = now - 10;
    prefs.skippedVersion = "1.2.0";
    prefs.remindUntil = now + dayMs / 3;
    prefs.noticeVersion = "1.3.0";
    prefs.reminderVersion = "1.3.0";
    const auto text = updatePreferencesText(prefs);
    EXPECT_TRUE(text.contains("\r\n"));
    // Once the CRLF pairs are removed no line feed may remain, so every line ends the same way.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    EXPECT_TRUE(text.contains("\"reminderHours\": 24"));
    EXPECT_LT(text.indexOf("\"automatic\""), text.indexOf("\"reminderHours\""));
    // Starts from the defaults, so the values compared below must come from the text.
    UpdatePreferences back;
    ASSERT_TRUE(applyUpdatePreferences(text.toRawUTF8(), text.getNumBytesAsUTF8(), now, {}, back));
    EXPECT_EQ(back.automatic, prefs.automatic);
    EXPECT_EQ(back.lastCheck, prefs.lastCheck);
    EXPECT_EQ(back.skippedVersion, prefs.skippedVersion);
    EXPECT_EQ(back.remindUntil, prefs.remindUntil);
    EXPECT_EQ(back.noticeVersion, prefs.noticeVersion);
    EXPECT_EQ(back.reminderVersion, prefs.reminderVersion);
}
