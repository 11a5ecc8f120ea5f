// The collection asset store: the embedded archive validates once, every kind
// of damage is refused with its message, and a failed store never re-reads.
#include "content/factory/CollectionAssetStore.h"
#include "content/factory/CollectionStoreCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <deque>
#include <thread>

using namespace tembra::factoryCollection;

namespace
{
// Rebuilds the embedded asset archive in memory, alters it in a chosen way and checks the exact
// message with which ImmutableAssetStore refuses it. OwnedPack starts from copies of the generated
// rows and the archive members; a case edits them and usually calls seal, which zips the members
// again and takes a fresh digest, so the change gets past the archive digest and reaches a deeper
// check. The pack handed to a store holds pointers into the OwnedPack, which therefore has to
// outlive that store. Further tests cover concurrent checking, the shared store, and the decode
// and read steps on their own.
struct Member
{
    juce::String path;
    juce::MemoryBlock bytes;
};

// Gives lower-case hex text, the form that the comparisons with the generated digests rely on.
std::string sha256(const juce::MemoryBlock& block)
{
    return juce::SHA256(block.getData(), block.getSize()).toHexString().toStdString();
}

// Keeps the archive's entry order. The damage cases depend on it when they pick members by
// position.
std::vector<Member> embeddedMembers()
{
    const auto pack = embeddedAssetPack();
    // The stream reads the embedded bytes in place, without a copy, and the ZipFile takes
    // ownership of the stream.
    juce::ZipFile zip(new juce::MemoryInputStream(pack.archiveData, static_cast<size_t>(pack.archiveSize), false), true);
    std::vector<Member> members;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(i));
        Member m{zip.getEntry(i)->filename, {}};
        stream->readIntoMemoryBlock(m.bytes);
        members.push_back(std::move(m));
    }
    return members;
}

juce::MemoryBlock zipOf(const std::vector<Member>& members)
{
    juce::ZipFile::Builder builder;
    // The builder owns the streams, but they borrow the members' bytes, which must stay put until
    // writeToStream has run. Level 0 stores the data uncompressed, and the fixed entry time keeps
    // the result the same for the same members.
    for (const auto& m : members)
        builder.addEntry(new juce::MemoryInputStream(m.bytes, false), 0, m.path, juce::Time(2026, 10, 1, 0, 0, 0, 0, true));
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

// A pack that owns its archive, its rows and the texts it changed.
struct OwnedPack
{
    // A deque because push_back leaves its existing elements where they are. In a vector, growth
    // could move short strings together with their inline characters and break pointers already
    // handed out by keep.
    std::deque<std::string> texts;
    // A copy, so a case can change rows without touching the generated table. The text pointers
    // inside still lead to the generated strings until a case replaces them.
    std::vector<Asset> rows{generated::assets, generated::assets + generated::assetCount};
    std::vector<Member> members = embeddedMembers();
    juce::MemoryBlock archive;
    std::string digest;

    const char* keep(std::string text)
    {
        texts.push_back(std::move(text));
        return texts.back().c_str();
    }
    // Rebuilds the archive from the members; its digest becomes the expected one.
    void seal()
    {
        // The digest must be taken after the archive is rebuilt. Changing a member later calls for
        // another seal; changing a row does not, since rows are not part of the archive.
        archive = zipOf(members);
        digest = sha256(archive);
    }
    // Lends pointers without copying. Sealing again or growing rows afterwards may invalidate a
    // pack obtained earlier.
    AssetPack pack() const { return {archive.getData(), archive.getSize(), digest.c_str(), rows.data(), rows.size()}; }
};

// Writes constant samples, with the right value used only when there is a second channel.
juce::MemoryBlock wavFile(int channels, int length, float left, float right)
{
    juce::MemoryBlock block;
    {
        // The inner scope matters: destroying the writer completes the WAV header and deletes the
        // stream, which then trims the block to the bytes written. The block is not ready before
        // that.
        auto* stream = new juce::MemoryOutputStream(block, false);
        juce::WavAudioFormat format;
        // JUCE writes 32-bit WAV as floating point, which lets the infinity used by the decode
        // test survive in the file.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream, 48000.0, static_cast<unsigned>(channels), 32, {}, 0));
        juce::AudioBuffer<float> buffer(channels, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample(0, i, left);
            if (channels > 1)
                buffer.setSample(1, i, right);
        }
        writer->writeFromAudioSampleBuffer(buffer, 0, length);
    }
    return block;
}
} // namespace

TEST(CollectionAssetStore, EmbeddedArchiveValidatesOnceAndLoadsSharedBanks)
{
    // Starts non-empty to prove that success clears the text.
    juce::String error = "stale";
    auto store = sharedAssetStore(error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_TRUE(error.isEmpty());
    // The baseline is taken after the first call, so what follows compares read counts without
    // assuming how many reads a validation needs.
    const int reads = store->archiveReads();
    EXPECT_EQ(sharedAssetStore(error), store);
    EXPECT_EQ(store->archiveReads(), reads) << "a later call only copies the outcome";

    const juce::String id = generated::assets[3].id;
    auto bank = store->load(id, error);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->frameCount(), 64);
    EXPECT_EQ(store->load(id, error), bank) << "the same bank object is shared";

    // Upper-cases the whole ID and then restores the prefix, so only the tail differs: a tail of
    // abc becomes ABC. The refusal shows that IDs are matched with regard to case.
    EXPECT_EQ(store->load(id.toUpperCase().replace("FACTORY:COLLECTION:V1:", "factory:collection:v1:"), error), nullptr);
    EXPECT_EQ(error, "Unknown compiled Factory asset ID");

    juce::MemoryBlock wav, sidecar;
    ASSERT_TRUE(store->copyEncoded(id, wav, sidecar, error)) << error;
    // The copies are the encoded file bytes, so their digests must equal those in the asset's row.
    EXPECT_EQ(sha256(wav), generated::assets[3].wavSha256);
    EXPECT_EQ(sha256(sidecar), generated::assets[3].sidecarSha256);
    // This wavetable ID is valid in a loaded sound, but it is not an asset of the collection
    // store.
    EXPECT_FALSE(store->copyEncoded("factory:core", wav, sidecar, error));
    EXPECT_EQ(error, "Unknown compiled Factory asset ID");
}

TEST(CollectionAssetStore, DamagedPacksFailWithTheirMessage)
{
    struct Case
    {
        const char* what;
        std::function<void(OwnedPack&)> damage;
        const char* message; // empty: validates
    };
    const Case cases[] = {
        {"members rebuilt unchanged", [](OwnedPack& p) { p.seal(); }, ""},
        {"one archive byte flipped",
         [](OwnedPack& p) {
             // Does not seal. It copies the real archive, flips the lowest bit of the middle byte
             // (index 500 of 1000) and keeps the generated digest, so the bytes no longer match
             // it.
             const auto pack = embeddedAssetPack();
             p.archive.replaceAll(pack.archiveData, static_cast<size_t>(pack.archiveSize));
             static_cast<char*>(p.archive.getData())[p.archive.getSize() / 2] ^= 1;
             p.digest = generated::archiveSha256;
         },
         "Compiled Factory asset pack identity/count mismatch"},
        {"19 rows", [](OwnedPack& p) { p.seal(); p.rows.pop_back(); }, "Compiled Factory asset pack identity/count mismatch"},
        {"21 rows", [](OwnedPack& p) { p.seal(); p.rows.push_back(p.rows.front()); },
         "Compiled Factory asset pack identity/count mismatch"},
        {"a 41st member",
         [](OwnedPack& p) {
             // Twenty rows with a WAV and a sidecar apiece account for 40 members. Sealing
             // afterwards makes the digest fit, which leaves the extra member as the reason for
             // refusal.
             p.members.push_back({"Wavetables/notes.txt", juce::MemoryBlock("extra", 5)});
             p.seal();
         },
         "Compiled Factory asset inventory mismatch"},
        {"two assets share a member path",
         [](OwnedPack& p) {
             p.seal();
             // Both rows now claim one sidecar. The archive itself is intact, so the fault lies in
             // the table alone.
             p.rows[1].sidecarPath = p.rows[0].sidecarPath;
         },
         "Invalid compiled Factory asset row"},
        {"a member name in other case",
         [](OwnedPack& p) {
             // Changes the case of the file name but not of the folder or extension:
             // Wavetables/a.wav becomes Wavetables/A.WAV here and Wavetables/A.wav after the next
             // line. The member count stays right, so the name comparison has to catch it.
             p.members[0].path = "Wavetables/" + p.members[0].path.fromFirstOccurrenceOf("/", false, false).toUpperCase();
             p.members[0].path = p.members[0].path.replace(".WAV", ".wav");
             p.seal();
         },
         "Unexpected compiled Factory archive entry"},
        {"a confidence rounded to four decimals",
         [](OwnedPack& p) {
             auto& sidecar = p.members[1].bytes;
             const auto text = sidecar.toString().replace("0.9141090512275696", "0.9141");
             // replace returns the text unchanged when nothing matches, and the case would then
             // test nothing. A failure here leaves just this lambda, not the whole test.
             ASSERT_NE(text, sidecar.toString());
             sidecar = juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
             // The row's digest and size are brought in line with the edited sidecar, otherwise a
             // byte check would refuse it before the settings are compared.
             p.rows[0].sidecarSha256 = p.keep(sha256(sidecar));
             p.rows[0].sidecarSize = sidecar.getSize();
             p.seal();
         },
         "Compiled Factory settings mismatch"},
        {"a WAV whose audio digest differs",
         [](OwnedPack& p) {
             // Borrows another asset's audio digest while the WAV bytes and their own digest still
             // agree, so the mismatch shows up only once the audio is decoded.
             p.rows[2].audioSha256 = p.rows[3].audioSha256;
             p.seal();
         },
         "Compiled Factory decoded audio mismatch"},
        // Assets are checked side by side: the fourth fails at once, the first
        // only after its decode, and the first in table order still speaks.
        {"two damaged assets",
         [](OwnedPack& p) {
             p.rows[0].audioSha256 = p.rows[1].audioSha256;
             p.rows[3].wavSize += 1;
             p.seal();
         },
         "Compiled Factory decoded audio mismatch"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh pack for each case, since the damage is done in place. It is declared before the
        // store so that it is destroyed after it.
        OwnedPack owned;
        c.damage(owned);
        ImmutableAssetStore store(owned.pack());
        juce::String error;
        // An empty message stands for success, so the return value and the text are checked
        // against the same field.
        EXPECT_EQ(store.validate(error), juce::String(c.message).isEmpty());
        EXPECT_EQ(error, c.message);
    }
}

TEST(CollectionAssetStore, FailedValidationIsFinalAndNeverReReads)
{
    OwnedPack owned;
    owned.members.push_back({"Wavetables/notes.txt", juce::MemoryBlock("extra", 5)});
    owned.seal();
    ImmutableAssetStore store(owned.pack());
    juce::String error;
    EXPECT_FALSE(store.validate(error));
    const int reads = store.archiveReads();
    // The first validation must really have read the archive; otherwise the unchanged count at the
    // end would prove nothing.
    EXPECT_GT(reads, 0);
    // Cleared so that the message checked next must come from the second call, which has to repeat
    // the stored outcome.
    error.clear();
    EXPECT_FALSE(store.validate(error));
    EXPECT_EQ(error, "Compiled Factory asset inventory mismatch");
    // After a failed validation, load and copyEncoded answer with their own message rather than
    // the reason for the failure.
    EXPECT_EQ(store.load(generated::assets[0].id, error), nullptr);
    EXPECT_EQ(error, "Compiled Factory asset store is not validated");
    juce::MemoryBlock wav, sidecar;
    EXPECT_FALSE(store.copyEncoded(generated::assets[0].id, wav, sidecar, error));
    EXPECT_EQ(error, "Compiled Factory asset store is not validated");
    EXPECT_EQ(store.archiveReads(), reads);
}

TEST(CollectionAssetStore, BackgroundCheckGivesEveryCallerTheSameOutcomeOnce)
{
    struct Case
    {
        const char* what;
        bool damaged;
        const char* message;
    };
    const Case cases[] = {
        {"sound pack", false, ""},
        {"a 41st member", true, "Compiled Factory asset inventory mismatch"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OwnedPack owned;
        if (c.damaged)
            owned.members.push_back({"Wavetables/notes.txt", juce::MemoryBlock("extra", 5)});
        owned.seal();

        // The reads of a check on the caller's thread.
        int directReads = 0;
        {
            // A separate store over the same pack measures what one check costs in reads. This
            // gives the threaded part an exact number to match, for the damaged pack as well.
            ImmutableAssetStore direct(owned.pack());
            juce::String error;
            EXPECT_EQ(direct.validate(error), !c.damaged);
            EXPECT_EQ(error, c.message);
            directReads = direct.archiveReads();
        }

        auto store = std::make_shared<ImmutableAssetStore>(owned.pack());
        BackgroundStoreCheck check;
        check.begin(store);
        check.begin(store); // a second start changes nothing
        std::vector<std::thread> callers;
        // Uses int because vector<bool> packs its elements, so threads writing neighbouring ones
        // would race. The -1 would expose a slot that was not written.
        std::vector<int> outcomes(4, -1);
        std::vector<juce::String> errors(4, "stale");
        // t is captured by value since the loop goes on changing it. The vectors are captured by
        // reference, and each thread writes its own slot without resizing them.
        for (size_t t = 0; t < outcomes.size(); ++t)
            callers.emplace_back([&, t] { outcomes[t] = store->validate(errors[t]) ? 1 : 0; });
        // Joining makes the threads' writes visible here before the vectors are read.
        for (auto& caller : callers)
            caller.join();
        check.join();
        for (size_t t = 0; t < outcomes.size(); ++t)
        {
            EXPECT_EQ(outcomes[t], c.damaged ? 0 : 1);
            EXPECT_EQ(errors[t], c.message);
        }
        EXPECT_EQ(store->archiveReads(), directReads) << "the check ran once";
        check.begin(store); // after the outcome: no second check
        check.join();
        juce::String error;
        EXPECT_EQ(store->validate(error), !c.damaged);
        EXPECT_EQ(store->archiveReads(), directReads);
        // An ID is reported as contained only when validation succeeded, although the row table
        // lists it in both cases.
        EXPECT_EQ(store->contains(generated::assets[0].id), !c.damaged);
    }
}

TEST(CollectionAssetStore, CheckerLeftWhileItsCheckRunsWaitsAndKeepsTheStore)
{
    OwnedPack owned;
    owned.seal();
    // A weak pointer observes the store's lifetime without prolonging it.
    std::weak_ptr<ImmutableAssetStore> watched;
    {
        // The inner block ends the checker's life while the pack is still alive, so the running
        // check can go on reading the pack's buffers.
        BackgroundStoreCheck check;
        auto store = std::make_shared<ImmutableAssetStore>(owned.pack());
        watched = store;
        check.begin(std::move(store)); // the only owner now is the running check
    } // the destructor waits for the check
    EXPECT_TRUE(watched.expired()) << "the store lives exactly as long as its check needs it";
}

TEST(CollectionAssetStore, SharedStoreCheckStartedEarlyIsTheStoreOfLaterCalls)
{
    // The shared store belongs to the whole process, so an earlier test may already have finished
    // its check. The expectations hold either way.
    beginSharedAssetStoreCheck();
    juce::String error = "stale";
    const auto store = sharedAssetStore(error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_TRUE(error.isEmpty());
    const int reads = store->archiveReads();
    // Starting again after the outcome is known must neither replace the store nor read the
    // archive.
    beginSharedAssetStoreCheck();
    EXPECT_EQ(sharedAssetStore(error), store);
    EXPECT_EQ(store->archiveReads(), reads);
}

TEST(CollectionAssetStore, DecodeAveragesStereoAndRefusesOverlongWavs)
{
    std::vector<float> samples;
    double rate = 0.0;
    juce::String error;
    ASSERT_TRUE(ImmutableAssetStore::decode(wavFile(2, 100, 0.5f, -0.25f), samples, rate, error)) << error;
    ASSERT_EQ(samples.size(), 100u);
    // The channels are averaged: (0.5 + -0.25) / 2 = 0.125. A plain sum would give 0.25.
    EXPECT_FLOAT_EQ(samples[10], 0.125f);
    EXPECT_EQ(rate, 48000.0);

    // The limit is inclusive: 131072 samples pass and one more is refused, with the same message
    // as a file that has no usable header.
    EXPECT_TRUE(ImmutableAssetStore::decode(wavFile(1, 131072, 0.1f, 0.0f), samples, rate, error)) << error;
    EXPECT_FALSE(ImmutableAssetStore::decode(wavFile(1, 131073, 0.1f, 0.0f), samples, rate, error));
    EXPECT_EQ(error, "Invalid compiled Factory WAV header");
    EXPECT_FALSE(ImmutableAssetStore::decode(juce::MemoryBlock("RIFF", 4), samples, rate, error));
    EXPECT_EQ(error, "Invalid compiled Factory WAV header");
    // The header and length are fine here, so the refusal comes from looking at the sample values.
    EXPECT_FALSE(ImmutableAssetStore::decode(wavFile(1, 16, std::numeric_limits<float>::infinity(), 0.0f), samples, rate, error));
    EXPECT_EQ(error, "Nonfinite compiled Factory WAV audio");
}

TEST(CollectionAssetStore, ReadProvesSizeAndDigestOfOneMember)
{
    const auto pack = embeddedAssetPack();
    juce::ZipFile zip(new juce::MemoryInputStream(pack.archiveData, static_cast<size_t>(pack.archiveSize), false), true);
    const auto& a = generated::assets[0];
    juce::MemoryBlock out;
    juce::String error;
    // Reads the member successfully first, which proves the path, size and digest that the cases
    // below then vary.
    EXPECT_TRUE(ImmutableAssetStore::read(zip, a.sidecarPath, static_cast<unsigned long>(a.sidecarSize), a.sidecarSha256, out, error));
    struct Case
    {
        const char* path;
        unsigned long size;
        const char* digest;
        const char* message;
    };
    // Kept in a named string because the table below stores its c_str() pointer.
    const std::string upper = juce::String(a.sidecarPath).toUpperCase().toStdString();
    // A case departs from the good call in a single argument, so its message points to one check.
    // The last uses the real digest of the WAV, which is well formed but belongs to another
    // member.
    const Case cases[] = {
        {upper.c_str(), static_cast<unsigned long>(a.sidecarSize), a.sidecarSha256, "Missing compiled Factory archive entry"},
        {a.sidecarPath, static_cast<unsigned long>(a.sidecarSize) + 1, a.sidecarSha256, "Compiled Factory archive size mismatch"},
        {a.sidecarPath, 0, a.sidecarSha256, "Compiled Factory archive size mismatch"},
        {a.sidecarPath, static_cast<unsigned long>(a.sidecarSize), a.wavSha256, "Compiled Factory asset byte hash mismatch"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(ImmutableAssetStore::read(zip, c.path, c.size, c.digest, out, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}
