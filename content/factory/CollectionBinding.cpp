// Binding the compiled collection to the live parameter tree: every compiled
// descriptor must meet the live parameter of its ID bit for bit, the later
// controls must stand at their positions, and the tables must be sound.
// Only reads the tree; runs when the preset manager is built, the process's
// first binding on a thread of its own while the processor is still built.
#include "content/factory/AppendedControlChecks.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "content/factory/CollectionBindingMemo.h"
#include "content/factory/FactoryCollection.h"
#include "content/presets/Sha256Blocks.h"
#include "plugin/processor/ParameterIdIndex.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace tembra::factoryCollection
{
namespace
{
constexpr std::uint64_t compiledHostCount = 8270;
// Eight fewer than compiledHostCount: bindImpl refuses a macro CC descriptor and looks up macro1CC
// to macro8CC separately.
constexpr std::uint64_t describedCount = 8262;
constexpr std::uint64_t builtInProgramCount = 440;
constexpr std::uint64_t legacyProgramCount = 292;
constexpr std::uint64_t fixtureProgramCount = 2000;
constexpr size_t digestLength = 64;
// Counted in characters, not bytes, so accented names get the same room.
constexpr int longestText = 128;

bool fail(juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

// Unlike ==, this tells 0.0f from -0.0f and accepts a NaN that has the same bits.
bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Looks only at both ends of the ID: "macro3CC" has length 8, so the tail is read at offset 6. The
// text between is not checked.
bool isMacroCc(const char* id)
{
    const auto length = std::strlen(id);
    return std::strncmp(id, "macro", 5) == 0 && length >= 2 && std::strcmp(id + length - 2, "CC") == 0;
}

juce::String choiceDigest(juce::RangedAudioParameter& p)
{
    const auto* choices = tembra::choiceTextsOf(&p);
    if (choices == nullptr)
        return {};
    // The separator keeps list boundaries in the hash: "A", "BC" and "AB", "C" would otherwise
    // join to the same text.
    const auto joined = choices->joinIntoString(juce::String::charToString(0x1f));
    return preset::sha256DigestHex(joined.toRawUTF8(), joined.getNumBytesAsUTF8());
}

// A null on either side is a mismatch, so two absent digests never count as equal. Checking the
// length of one is enough, as strcmp then fixes the other.
bool equalDigest(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strlen(a) == digestLength && std::strcmp(a, b) == 0;
}

// juce::Uuid also parses other spellings, so the text is printed back and compared: only the
// lower-case dashed form survives the round trip.
bool isCanonicalUuid(const juce::String& text)
{
    return text.isNotEmpty() && juce::Uuid(text).toDashedString() == text;
}

bool validMetadata(const char* text)
{
    const auto value = juce::String::fromUTF8(text != nullptr ? text : "");
    return value.isNotEmpty() && value.length() <= longestText;
}
} // namespace

// The useful result is the memo that bindImpl fills; the local bank and its error text are
// dropped. After a failure the memo stays empty, so a later bind repeats the checks and reports
// for itself. The tree is captured by reference and must outlive the task. The returned future can
// be empty, so test valid() before waiting on it.
std::future<void> beginFirstBinding(juce::AudioProcessorValueTreeState& tree)
{
    if (BindingMemo::holdsBinding())
        return {};
    try
    {
        // Without launch::async the library could defer the work until someone waits on the
        // future.
        return std::async(std::launch::async, [&tree] {
            ResolvedBank bank;
            juce::String unreported;
            bank.bindTaskReplacement(tree, unreported);
        });
    }
    catch (const std::system_error&)
    {
        // No thread could be started; the next bind then does the checks on its caller's thread.
        return {};
    }
}

// Admits only a non-fixture bank with 440 programs, no legacy digest and this build's identity
// digest. That proof is what the final true tells bindImpl, which then asks for no other identity.
bool ResolvedBank::bindTaskReplacement(juce::AudioProcessorValueTreeState& tree, juce::String& error)
{
    if (bank.fixture || bank.legacyDigest != nullptr || bank.programCount != builtInProgramCount
        || !equalDigest(bank.digest, generated::bankIdentityDigest))
    {
        // bindImpl, which clears the flag first, is not reached here, so an earlier successful
        // bind would still show.
        bound = false;
        return fail(error, "Compiled task Factory selection count or digest mismatch");
    }
    return bindImpl(tree, error, false, true);
}

bool ResolvedBank::bindImpl(juce::AudioProcessorValueTreeState& tree, juce::String& error, bool trustIdentity,
                            bool taskReplacement)
{
    // Cleared first and set only at the two successful exits, so each failure below leaves the
    // bank unbound.
    bound = false;
    uncoveredParameters.clear();
    boundParameters.clear();

    const bool legacy = !bank.fixture && bank.programCount == legacyProgramCount && bank.legacyDigest != nullptr
                        && generated::legacyBankIdentityDigest != nullptr
                        && std::strcmp(bank.legacyDigest, generated::legacyBankIdentityDigest) == 0;

    const auto& list = tree.processor.getParameters();
    const int live = list.size();
    // A live count equal to the bank's passes directly. A different one passes only for a bank
    // compiled against 8270 host parameters, and only if isKnownLayoutSize accepts it.
    const bool countKnown = static_cast<std::uint64_t>(live) == bank.hostParameterCount
                            || (bank.hostParameterCount == compiledHostCount && isKnownLayoutSize(live));
    if (!countKnown || bank.parameterCount != describedCount || bank.programCount == 0)
        return fail(error, "Compiled bank host/schema count mismatch");
    // A fixture's digest is checked for its length only, not against an expected value.
    const bool fixtureIdentity = bank.programCount == fixtureProgramCount && bank.fixture && bank.digest != nullptr
                                 && std::strlen(bank.digest) == digestLength;
    if (!(trustIdentity || taskReplacement || legacy || fixtureIdentity))
        return fail(error, "Compiled bank host/schema count mismatch");

    // Stays behind the count and identity tests, so a remembered binding cannot bypass them. On
    // success both lists are already filled.
    if (BindingMemo::reuse(bank, list, boundParameters, uncoveredParameters))
    {
        bound = true;
        return true;
    }

    std::unordered_set<std::string> covered;
    covered.max_load_factor(1.0f);
    // Room for 8262 + 15000 = 23262 IDs without rehashing. The load factor is set first because
    // reserve derives the bucket count from it.
    covered.reserve(static_cast<size_t>(bank.parameterCount) + 15000);

    boundParameters.reserve(static_cast<size_t>(bank.parameterCount));
    for (std::uint64_t d = 0; d < bank.parameterCount; ++d)
    {
        const auto& descriptor = bank.parameters[d];
        const auto id = juce::String::fromUTF8(descriptor.id);
        auto* p = tembra::findParameter(tree, id);
        // The null test must come first, as the last test dereferences p. A failed insert means
        // that two descriptors share an ID.
        if (p == nullptr || !covered.insert(descriptor.id).second || isMacroCc(descriptor.id)
            || !sameBits(p->getDefaultValue(), descriptor.defaultValue))
            return fail(error, "Compiled bank default/ID mismatch: " + id);
        const auto& range = p->getNormalisableRange();
        if (!sameBits(range.start, descriptor.start) || !sameBits(range.end, descriptor.end)
            || !sameBits(range.interval, descriptor.interval) || !sameBits(range.skew, descriptor.skew)
            || range.symmetricSkew != descriptor.symmetricSkew
            || choiceDigest(*p) != juce::String::fromUTF8(descriptor.choicesSha256 != nullptr ? descriptor.choicesSha256 : ""))
            return fail(error, "Compiled bank range/choice mismatch: " + id);
        // Each pass adds exactly one pointer or fails, so the position here equals the descriptor
        // index that Override::parameterIndex refers to. The pointers belong to the tree's
        // processor.
        boundParameters.push_back(p);
    }

    for (int n = 1; n <= 8; ++n)
        if (tree.getParameter("macro" + juce::String(n) + "CC") == nullptr)
            return fail(error, "Compiled bank hardware-mapping schema mismatch");

    // With equal counts there is nothing appended to check, and uncoveredParameters stays empty.
    if (static_cast<std::uint64_t>(live) != bank.hostParameterCount)
    {
        AppendedCheckContext context { tree, list, covered, uncoveredParameters, error };
        if (!runAppendedControlChecks(context))
            return false;
    }

    for (std::uint64_t o = 0; o < bank.overrideCount; ++o)
    {
        const auto& record = bank.overrides[o];
        // NaN would slip through both range comparisons, hence isfinite. The index test also
        // protects used[index] in the program loop below.
        if (record.parameterIndex >= boundParameters.size() || !std::isfinite(record.value) || record.value < 0.0f
            || record.value > 1.0f)
            return fail(error, "Invalid compiled normalized override");
    }

    std::unordered_set<std::string> presetIds;
    std::vector<bool> used(static_cast<size_t>(bank.parameterCount), false);
    for (std::uint64_t i = 0; i < bank.programCount; ++i)
    {
        const auto& program = bank.programs[i];
        const char* id = program.presetId != nullptr ? program.presetId : "";
        // The begin test must precede the subtraction, which would otherwise wrap. With 100
        // overrides, begin 90 and count 11 fail because only 10 remain; begin 100 with count 0
        // passes.
        if (std::strncmp(id, "user:", 5) != 0 || presetIds.count(id) > 0 || program.overrideBegin > bank.overrideCount
            || program.overrideCount > bank.overrideCount - program.overrideBegin)
            return fail(error, "Invalid compiled program identity/span");
        // The prefix test above guarantees five characters, so id + 5 is the text after "user:".
        if (!isCanonicalUuid(juce::String::fromUTF8(id + 5)) || !validMetadata(program.name) || !validMetadata(program.category))
            return fail(error, "Invalid compiled program UUID/metadata");

        // Reset for each program: different programs may override the same parameter, but one
        // program may do so only once.
        std::fill(used.begin(), used.end(), false);
        for (std::uint64_t o = program.overrideBegin; o < program.overrideBegin + program.overrideCount; ++o)
        {
            const auto index = bank.overrides[o].parameterIndex;
            if (used[index])
                return fail(error, "Duplicate compiled program override");
            used[index] = true;
        }
        // Parsed only to prove that the text is valid; the trees are discarded.
        std::vector<juce::ValueTree> trees;
        if (!parseAux(program, trees, error))
            return false;
        presetIds.insert(id);
    }

    // Reached only after all checks have passed, which is what entitles a later reuse to skip
    // them.
    BindingMemo::remember(bank, list, boundParameters, uncoveredParameters);
    bound = true;
    return true;
}
} // namespace tembra::factoryCollection
