// Preset IDs and SHA-256 digests: the worked IDs, the slug's shape, and the
// digest checked against JUCE's SHA-256 for short inputs and a 64 MiB stream.
#include "content/presets/PresetIdentityHelpers.h"
#include "tests/support/AllocationGuard.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tembra::preset;

// Checks how preset IDs are formed from names and how SHA-256 digests are computed and compared.
// Slugs and legacy IDs are tested with worked values and with seeded random names. The digest code
// is compared with published values and with JUCE, first on short inputs and then on a long
// stream. Both sides of the stream test use the same byte generator from the same start state, so
// neither has to store the data.
struct SlugCase
{
    std::string name;
    std::string slug;
};

TEST(PresetIdentity, SlugsOfWorkedNames)
{
    // Each run of characters other than ASCII letters and digits becomes one hyphen, and hyphens
    // at the edges are dropped. In "Caf\xC3\xA9 Noir" the two accent bytes and the space form one
    // run, giving "caf-noir". A name with nothing left falls back to "preset". The last literal is
    // split because b would otherwise be read as part of the hex escape.
    const std::vector<SlugCase> cases {
        { "Deep Bass 2!", "deep-bass-2" },
        { "  --Hello__World--  ", "hello-world" },
        { "Caf\xC3\xA9 Noir", "caf-noir" },
        { "", "preset" },
        { "!!!", "preset" },
        { "\xD0\x93\xD0\xBB\xD1\x83\xD0\xB1\xD0\xBE\xD0\xBA\xD0\xB8\xD0\xB9", "preset" }, // Cyrillic only
        { "ABC", "abc" },
        { "a\x01\x7F" "b", "a-b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeStableSlug(c.name), c.slug) << "name: " << c.name;

    EXPECT_EQ(makeFactoryPresetId("Deep Bass 2!"), "factory:deep-bass-2");
    // Two names with no ASCII letter share one ID.
    EXPECT_EQ(makeFactoryPresetId("\xD0\x91\xD0\xB0\xD1\x81"), "factory:preset");
    EXPECT_EQ(makeFactoryPresetId("\xE9\x9F\xB3"), "factory:preset");
}

TEST(PresetIdentity, SlugNeverHasEdgeOrDoubledHyphens)
{
    // Seeded random byte strings weighted towards separators.
    std::uint32_t s = 0x12345678u;
    // A xorshift generator with a fixed seed, so a failure repeats on every run. The state must
    // not be zero, or it would stay zero.
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    // Only three of these eleven characters are letters or digits, so long separator runs and
    // names without any slug character come up often.
    const std::string alphabet = "aZ9 -_!\x80\xFF\t.";
    for (int n = 0; n < 2000; ++n)
    {
        std::string name;
        const auto length = next() % 12;
        for (std::uint32_t i = 0; i < length; ++i)
            name.push_back(alphabet[next() % alphabet.size()]);
        const auto slug = makeStableSlug(name);
        // This must stop the test on an empty slug, because front() and back() on an empty string
        // are undefined.
        ASSERT_FALSE(slug.empty());
        EXPECT_NE(slug.front(), '-') << name;
        EXPECT_NE(slug.back(), '-') << name;
        EXPECT_EQ(slug.find("--"), std::string::npos) << name;
    }
}

TEST(PresetIdentity, LegacyIdsAreFnv1a64InSixteenDigits)
{
    // With no bytes to fold in, the hash is its starting value.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("abc"), 0xe71fa2190541574bull);
    EXPECT_EQ(makeLegacyUserPresetId("abc"), "user:legacy:e71fa2190541574b");
    EXPECT_EQ(makeLegacyUserPresetId(""), "user:legacy:cbf29ce484222325");
    // Bytes are hashed unsigned: 0xFF differs from a sign-extended fold.
    EXPECT_EQ(fnv1a64("\xFF"), (0xcbf29ce484222325ull ^ 0xFFull) * 0x100000001b3ull);

    // Find a text whose hash starts with a zero nibble: still 16 digits, zero-padded.
    std::string text;
    // The loop has no upper bound, but about one hash in 256 is small enough, so it ends after a
    // few hundred tries on average.
    for (int i = 0;; ++i)
    {
        text = "preset-" + std::to_string(i);
        // Below 2^56 the top eight bits are zero, which makes the first two hex digits 0.
        if (fnv1a64(text) < (1ull << 56))
            break;
    }
    const auto id = makeLegacyUserPresetId(text);
    // 12 characters of prefix plus 16 digits. Without the zero padding the ID would be shorter,
    // and the substr calls below would read the wrong part.
    ASSERT_EQ(id.size(), 28u);
    EXPECT_EQ(id.substr(0, 14), "user:legacy:00");
    EXPECT_EQ(std::stoull(id.substr(12), nullptr, 16), fnv1a64(text));
}

TEST(PresetIdentity, FormatVersionsAndScores)
{
    for (const int v : { 1, 2 })
        EXPECT_TRUE(isReadableFormatVersion(v)) << v;
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // in an int.
    for (const int v : { 0, 3, -1, -2147483647 - 1 })
        EXPECT_FALSE(isReadableFormatVersion(v)) << v;

    const std::vector<std::pair<int, int>> scores { { -5, 0 }, { 0, 0 }, { 57, 57 }, { 100, 100 }, { 250, 100 } };
    for (const auto& [score, clamped] : scores)
        EXPECT_EQ(clampMetadataScore(score), clamped) << score;
}

std::string juceSha256(const void* data, std::size_t size)
{
    return juce::SHA256(data, size).toHexString().toStdString();
}

TEST(PresetDigest, KnownDigests)
{
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This text is 56 bytes long, so the padding and the length field no longer fit in the first
    // 64-byte block and a second one is needed.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(PresetDigest, MatchesJuceForEveryLengthUpTo130AndAllocatesOnlyTheResult)
{
    std::string bytes;
    // The range covers the points where padding changes, such as 55 to 56 and 63 to 64 bytes, and
    // goes past two full blocks.
    for (std::size_t length = 0; length <= 130; ++length)
    {
        std::string digest;
        {
            // The guard's scope holds only the hashing, so the JUCE digest and the growing input
            // are not counted. The one allocation is the 64-character result, too long for the
            // string's internal buffer.
            tembra::test::AllocationGuard guard;
            digest = sha256Hex(bytes);
            EXPECT_EQ(guard.allocations(), 1u) << length;
        }
        EXPECT_EQ(digest, juceSha256(bytes.data(), bytes.size())) << "length " << length;
        bytes.push_back(static_cast<char>((length * 37 + 11) & 0xFF));
    }
}

// Deterministic bytes produced on demand, so a large stream is never held whole.
class ByteGenerator
{
public:
    // The state carries over between calls, so the byte sequence does not depend on how it is cut
    // into chunks. The stream test needs this, since JUCE reads in other sizes than the test
    // feeds.
    void fill(std::uint8_t* out, std::size_t size) noexcept
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            out[i] = static_cast<std::uint8_t>(state >> 11);
        }
    }

private:
    // Each new generator starts here and so repeats the same sequence. The value must not be zero.
    std::uint32_t state = 0x2545F491u;
};

class GeneratorStream final : public juce::InputStream
{
public:
    explicit GeneratorStream(juce::int64 totalBytes) : total(totalBytes) {}

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    int read(void* destination, int maxBytes) override
    {
        // Never hands out more than is left, and returns 0 at the end. The cast cannot lose bits,
        // because the result is no larger than maxBytes.
        const auto count = static_cast<int>(std::min<juce::int64>(maxBytes, total - position));
        generator.fill(static_cast<std::uint8_t*>(destination), static_cast<std::size_t>(count));
        position += count;
        return count;
    }
    juce::int64 getPosition() override { return position; }
    // Seeking is refused because the generator can only run forwards.
    bool setPosition(juce::int64) override { return false; }

private:
    ByteGenerator generator;
    juce::int64 total;
    juce::int64 position = 0;
};

TEST(PresetDigest, StreamsSixtyFourMebibytesWithoutAllocating)
{
    constexpr std::size_t totalBytes = std::size_t { 64 } << 20;

    // Uneven chunk sizes make the block top-up path run at every call.
    ByteGenerator generator;
    // 6151 is the largest chunk used below, 4093 + 2 * 1029. The buffer is made before the guard
    // starts, so it is not counted.
    std::vector<std::uint8_t> chunk(6151);
    std::string streamed;
    {
        tembra::test::AllocationGuard guard;
        Sha256 hasher;
        for (std::size_t done = 0, pass = 0; done < totalBytes; ++pass)
        {
            // Sizes cycle through 4093, 5122 and 6151, none a multiple of the 64-byte block. The
            // minimum cuts the last chunk so the total is exact.
            const std::size_t size = std::min(totalBytes - done, std::size_t { 4093 } + (pass % 3) * 1029);
            generator.fill(chunk.data(), size);
            hasher.update(chunk.data(), size);
            done += size;
        }
        streamed = hasher.finishHex();
        EXPECT_EQ(guard.allocations(), 1u);
    }

    // A length of -1 makes JUCE read to the end of the stream.
    GeneratorStream reference(static_cast<juce::int64>(totalBytes));
    EXPECT_EQ(streamed, juce::SHA256(reference, -1).toHexString().toStdString());
}

TEST(PresetDigest, SplitFeedingEqualsOneShot)
{
    std::string bytes(300, '\0');
    ByteGenerator generator;
    generator.fill(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    const auto whole = sha256Hex(bytes);
    // Piece sizes lie around the padding limit (55, 56), one block (63, 64, 65) and two blocks
    // (129).
    for (const std::size_t piece : { 1u, 7u, 55u, 56u, 63u, 64u, 65u, 129u })
    {
        Sha256 hasher;
        // substr shortens the final piece: 300 bytes in pieces of 129 are fed as 129, 129 and 42.
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            hasher.update(std::string_view(bytes).substr(at, piece));
        // An empty update with a null pointer is allowed and must leave the digest unchanged.
        hasher.update(nullptr, 0);
        EXPECT_EQ(hasher.finishHex(), whole) << "piece " << piece;
    }
}

TEST(PresetDigest, MatchesAcceptsEitherCaseAndRefusesMalformedTexts)
{
    const std::string digest = sha256Hex("abc");
    std::string upper = digest;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    EXPECT_TRUE(sha256Matches("abc", digest));
    EXPECT_TRUE(sha256Matches("abc", upper));
    EXPECT_FALSE(sha256Matches("abd", digest));
    EXPECT_FALSE(sha256Matches("abc", digest.substr(0, 63)));
    EXPECT_FALSE(sha256Matches("abc", digest + "0"));
    // The first, a middle and the last position are tried, so a check that stops early is noticed.
    // The letter g is the first one past the hex digits.
    for (const std::size_t at : { 0u, 31u, 63u })
    {
        std::string bad = digest;
        bad[at] = 'g';
        EXPECT_FALSE(sha256Matches("abc", bad)) << at;
        EXPECT_FALSE(isSha256Hex(bad));
    }
    EXPECT_TRUE(isSha256Hex(upper));
    EXPECT_FALSE(isSha256Hex(""));
}
} // namespace
