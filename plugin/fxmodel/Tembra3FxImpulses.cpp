/*
 * Keeps a convolution impulse for each rack slot. The choices are properties of the FxRackState
 * node; from them an impulse is loaded, built for the current sample rate and published through an
 * atomic pointer that handOver copies into the engine's parameters. Importing and selecting build
 * first and then store the choice, while design and scaling edits store first and then rebuild
 * from the node. A key per slot records what its impulse was built from, so unchanged slots are
 * skipped. Replaced impulses wait in a retired list until no one else holds them, and a recursive
 * lock guards keys and list.
 */
#include "plugin/fxmodel/Tembra3FxImpulses.h"
#include "engine/core/EngineLimits.h"

#include "plugin/state/ScopedSoundTransaction.h"

#include "content/formats/CheckedAudioReader.h"
#include "engine/fxrack/FactoryImpulses.h"
#include "engine/fxrack/ImportedImpulse.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/LegalFileName.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>

// handOver indexes the engine's slot array with this class's count, so the two must stay equal.
static_assert(Tembra3FxImpulses::slotCount == tembra::limits::fxSlotCount);

namespace
{
// Compared with both slotType and the engine record's type. The factory takes its number from
// FxKind::impulse, and the two must agree.
constexpr int impulseType = 32;
constexpr int userDigestLength = 64;
constexpr int userStemCharacters = 120;
constexpr int maximumFileNameBytes = 255;
constexpr juce::int64 maximumImportBytes = 33554432; // 32 MiB
// The two exponents are reciprocals, so a length turned into a scale by setFxImpulseDesign comes
// back unchanged in getFxImpulseDesign.
constexpr double lengthExponent = 1.430676558073393; // log base 5 of 10
constexpr double lengthRoot = 0.6989700043360189;    // log base 10 of 5

const char* const formatMessage = "Choose a mono or stereo WAV, FLAC or AIFF impulse up to 12 seconds.";
const char* const libraryMessage = "Choose an impulse response from the library.";

enum class ImpulseSlotKey
{
    id,
    design,
    minimum,
    decay,
    peak,
    scale,
    count
};

// The slots' property names, made once per process: making one finds its
// pooled string under the pool's lock.
juce::Identifier slotKey(ImpulseSlotKey key, int slot)
{
    static constexpr const char* stems[(size_t) ImpulseSlotKey::count] { "impulseId",       "impulseDesignV91",
                                                                         "impulseMinimumV91", "impulseDecayV91",
                                                                         "impulsePeakV88",  "impulseScale" };
    constexpr auto slots = (size_t) Tembra3FxImpulses::slotCount;
    using Table = std::array<std::array<juce::Identifier, slots>, (size_t) ImpulseSlotKey::count>;
    static const Table table = [] {
        Table t;
        for (size_t k = 0; k < t.size(); ++k)
            for (size_t s = 0; s < slots; ++s)
                t[k][s] = juce::Identifier(stems[k] + juce::String((int) s + 1));
        return t;
    }();
    // Some getters pass the slot unchecked. Slot -1 gives "impulseId0", a name the setters here do
    // not write, instead of an access outside the table.
    if (slot >= 0 && (size_t) slot < slots)
        return table[(size_t) key][(size_t) slot];
    return juce::Identifier(stems[(size_t) key] + juce::String(slot + 1));
}

bool isAudioExtension(const juce::String& extension)
{
    for (auto* e : { "wav", "flac", "aif", "aiff" })
        if (extension.equalsIgnoreCase(e))
            return true;
    return false;
}

// What the framework's legal-name rule removes, without its 128-character cut.
juce::String withoutIllegalCharacters(const juce::String& text)
{
    return text.removeCharacters("\"#@,;:<>*^|?\\/");
}

double clampedScale(double scale, bool design)
{
    if (!std::isfinite(scale))
        return 1.0;
    // Without a design an impulse can only be shortened. With one the scale may reach 5, which
    // getFxImpulseDesign shows as 1000 percent.
    return juce::jlimit(0.05, design ? 5.0 : 1.0, scale);
}

juce::String digestOf(const juce::File& file)
{
    // A file that cannot be opened gives an empty digest; callers notice by its length or by
    // comparing it.
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        return {};
    return juce::SHA256(in).toHexString().toLowerCase();
}
} // namespace

juce::String fxImpulseProperty(int slot)
{
    // Must spell the name as slotKey does: slot 0 is "impulseId1".
    return "impulseId" + juce::String(slot + 1);
}

juce::String fxImpulseScaleProperty(int slot)
{
    return "impulseScale" + juce::String(slot + 1);
}

bool validUserImpulseId(const juce::String& id)
{
    const int length = id.length();
    // 66 is 64 digest digits, the dash and one more character. Bytes are checked apart from
    // characters because one character can take several bytes in UTF-8.
    if (length < 66 || length > 210 || (int) id.getNumBytesAsUTF8() > maximumFileNameBytes)
        return false;
    if (id[userDigestLength] != '-')
        return false;
    // Lower case only, as digestOf produces it, so equal content has one spelling of its digest.
    if (!id.substring(0, userDigestLength).containsOnly("0123456789abcdef"))
        return false;
    // Slashes and backslashes are among the removed characters, so an accepted ID stays a single
    // file name when it is joined to the library folder.
    if (withoutIllegalCharacters(id) != id)
        return false;
    const int dot = id.lastIndexOfChar('.');
    return dot >= 0 && isAudioExtension(id.substring(dot + 1));
}

juce::String userImpulseIdFor(const juce::String& digest, const juce::String& name, const juce::String& extension)
{
    const auto lowerExtension = extension.toLowerCase();
    // The stem: legal, at most 120 characters, and short enough that the
    // whole ID stays within the 255 bytes a file name may take.
    auto stem = tembra::platform::legalFileName(name).substring(0, userStemCharacters);
    // The extension carries its dot: ".wav" makes 64 + 1 + 4 = 69 bytes and leaves 186 for the
    // stem. A stem of 120 three-byte characters is therefore cut to 62. Dropping whole characters
    // keeps the UTF-8 intact.
    const int fixedBytes = userDigestLength + 1 + (int) lowerExtension.getNumBytesAsUTF8();
    while (stem.isNotEmpty() && fixedBytes + (int) stem.getNumBytesAsUTF8() > maximumFileNameBytes)
        stem = stem.dropLastCharacters(1);
    return digest + "-" + stem + lowerExtension;
}

juce::String userImpulseIdForFile(const juce::File& file)
{
    const auto digest = digestOf(file);
    // The empty ID fails validUserImpulseId, which is how importFxImpulse learns that the file
    // could not be read.
    if (digest.length() != userDigestLength)
        return {};
    return userImpulseIdFor(digest, file.getFileNameWithoutExtension(), file.getFileExtension());
}

namespace tembra::fximpulse
{
namespace
{
std::shared_ptr<ImpulseReverb> build(const ImpulseBuffer& source, double sourceRate, const BuildSettings& s)
{
    Tembra3ImportedImpulse::Design design { s.minimumPhase, s.decaySeconds };
    // With the design off a null pointer is passed, so minimum phase and decay do not reach the
    // build; keyFor leaves them out for the same reason.
    auto impulse = Tembra3ImportedImpulse::fromSource(source, sourceRate, s.sampleRate, s.scale, s.peak,
                                                      s.design ? &design : nullptr);
    return impulse;
}
} // namespace

std::shared_ptr<ImpulseReverb> loadImpulseFile(const juce::File& file, juce::String& error, const BuildSettings& settings)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = tembra::audiofile::open(formats, file, 2);
    if (opened.verdict == tembra::audiofile::Verdict::truncated)
    {
        error = "Could not read the impulse response.";
        return nullptr;
    }
    const auto& reader = opened.reader;
    // 2304000 samples are 12 seconds at 192000 Hz, the highest rate accepted; the division applies
    // the same 12 seconds to lower rates, 576000 samples at 48000 Hz. Checking before the buffers
    // are made bounds their size and lets the length fit an int.
    const bool accepted = reader != nullptr && reader->numChannels >= 1 && reader->numChannels <= 2
                          && reader->lengthInSamples >= 1 && reader->lengthInSamples <= 2304000
                          && reader->sampleRate >= 8000.0 && reader->sampleRate <= 192000.0
                          && (double) reader->lengthInSamples / reader->sampleRate <= 12.0;
    if (!accepted)
    {
        error = formatMessage;
        return nullptr;
    }
    const int channels = (int) reader->numChannels;
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> samples(channels, length);
    if (!reader->read(&samples, 0, length, 0, true, channels > 1))
    {
        error = "Could not read the impulse response.";
        return nullptr;
    }
    ImpulseBuffer source(channels, length);
    for (int c = 0; c < channels; ++c)
    {
        const float* in = samples.getReadPointer(c);
        float* out = source.channel(c);
        // A single NaN or infinity in the response would spread through the convolved output, so
        // such samples become silence.
        for (int i = 0; i < length; ++i)
            out[i] = std::isfinite(in[i]) ? in[i] : 0.0f;
    }
    auto impulse = build(source, reader->sampleRate, settings);
    if (impulse == nullptr)
        error = "Could not read the impulse response.";
    return impulse;
}

std::shared_ptr<ImpulseReverb> loadLibraryImpulse(const juce::File& folder, const juce::String& id, juce::String& error,
                                                  const BuildSettings& settings)
{
    // Factory IDs are looked up first, since they need not have the digest form that user IDs must
    // pass below.
    if (const auto* response = factoryIr::find(id.toStdString()))
    {
        auto impulse = build(factoryIr::makeImpulse(*response), factoryIr::sampleRate, settings);
        if (impulse == nullptr)
            error = libraryMessage;
        return impulse;
    }
    // A default File stands for no library folder. A well-formed ID whose file is gone fails
    // inside loadImpulseFile, which sets its own message.
    if (id.isNotEmpty() && validUserImpulseId(id) && folder != juce::File())
        return loadImpulseFile(folder.getChildFile(id), error, settings);
    error = libraryMessage;
    return nullptr;
}
} // namespace tembra::fximpulse

Tembra3FxImpulses::Tembra3FxImpulses(juce::AudioProcessorValueTreeState& p, std::function<int(int)> type,
                                     std::function<juce::File()> folder)
    : parameters(p), slotType(std::move(type)), library(std::move(folder))
{
}

Tembra3FxImpulses::~Tembra3FxImpulses() = default;

void Tembra3FxImpulses::setSampleRate(double rate) noexcept
{
    // A rate that is not finite and positive is ignored and the previous one stays. Nothing is
    // rebuilt here: the rate is part of each key, so the next restore rebuilds the slots that have
    // an impulse.
    if (std::isfinite(rate) && rate > 0.0)
        sampleRate.store(rate, std::memory_order_release);
}

juce::ValueTree Tembra3FxImpulses::rackNode() const
{
    return parameters.state.getChildWithName("FxRackState");
}

Tembra3FxImpulses::Wanted Tembra3FxImpulses::wantedFor(const juce::ValueTree& node, int slot) const
{
    Wanted w;
    // Without a node the defaults stand, and their empty ID means that the slot has no impulse.
    if (!node.isValid())
        return w;
    w.id = node.getProperty(slotKey(ImpulseSlotKey::id, slot)).toString();
    w.design = (bool) node.getProperty(slotKey(ImpulseSlotKey::design, slot), false);
    w.minimumPhase = (bool) node.getProperty(slotKey(ImpulseSlotKey::minimum, slot), false);
    w.decay = (double) node.getProperty(slotKey(ImpulseSlotKey::decay, slot), 0.0);
    w.peak = (bool) node.getProperty(slotKey(ImpulseSlotKey::peak, slot), false);
    // The scale's upper limit depends on the design flag, so that flag has to be read first.
    w.scale = clampedScale((double) node.getProperty(slotKey(ImpulseSlotKey::scale, slot), 1.0), w.design);
    return w;
}

juce::String Tembra3FxImpulses::keyFor(const Wanted& w, double rate) const
{
    // An empty key matches the one publish stores for an empty slot, so slots that stay empty are
    // not published again.
    if (w.id.isEmpty())
        return {};
    // Anything that changes the built impulse must be in the key, or restoreFxImpulses would keep
    // the old one. Scales that agree to six decimals count as equal.
    auto key = w.id + "|" + juce::String(rate) + "|" + juce::String(w.scale, 6);
    if (w.peak)
        key << "|peak";
    if (w.design)
        key << "|design|" << (w.minimumPhase ? "1" : "0") << "|" << juce::String(w.decay, 6);
    return key;
}

void Tembra3FxImpulses::publish(int slot, std::shared_ptr<tembra::ImpulseReverb> impulse, const juce::String& key)
{
    // A failed load stores an empty key, so the next restore sees a mismatch and tries again, for
    // instance once a missing file is back.
    keys[(size_t) slot] = impulse != nullptr ? key : juce::String();
    auto previous = published[(size_t) slot].exchange(std::move(impulse));
    // Raised after the exchange, while handOver reads the count before the pointers: a count it
    // has seen is never ahead of the impulses it then loads.
    publications.fetch_add(1, std::memory_order_acq_rel);
    // The engine's parameters may still share the old impulse. Keeping a reference here means that
    // dropping theirs in handOver does not free the memory there.
    if (previous != nullptr)
        retired.push_back(std::move(previous));
}

void Tembra3FxImpulses::restoreFxImpulses(const juce::ValueTree& node)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    const double rate = getSampleRate();
    const auto folder = libraryFolder();
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto wanted = wantedFor(node, slot);
        const auto key = keyFor(wanted, rate);
        // This is what makes a restore cheap: only slots whose ID, rate, scale or other build
        // settings changed are loaded again.
        if (key == keys[(size_t) slot])
            continue;
        std::shared_ptr<tembra::ImpulseReverb> impulse;
        if (wanted.id.isNotEmpty())
        {
            juce::String ignored;
            impulse = tembra::fximpulse::loadLibraryImpulse(
                folder, wanted.id, ignored, { rate, wanted.scale, wanted.peak, wanted.design, wanted.minimumPhase, wanted.decay });
        }
        // A null impulse is published too, for an empty ID or a failed load, so the slot does not
        // go on using the previous response. getFxImpulseLabel then reports a chosen one as
        // missing.
        publish(slot, std::move(impulse), key);
    }
    releaseUnusedRetired();
}

void Tembra3FxImpulses::rebuildFromNode()
{
    restoreFxImpulses(rackNode());
}

bool Tembra3FxImpulses::importFxImpulse(int slot, const juce::File& file, juce::String& error)
{
    // The file extension comes with its dot, which is stripped before the comparison. The size is
    // checked before the whole file is read for its digest.
    if (slot < 0 || slot >= slotCount || slotType(slot) != impulseType || !file.existsAsFile()
        || !isAudioExtension(file.getFileExtension().fromFirstOccurrenceOf(".", false, false))
        || file.getSize() > maximumImportBytes)
    {
        error = "Select a convolution slot and a WAV, FLAC or AIFF file (up to 32 MiB).";
        return false;
    }
    // The ID joins the content's digest and the file's name, so importing the same file again
    // gives the same ID.
    const auto id = userImpulseIdForFile(file);
    if (!validUserImpulseId(id))
    {
        error = "Invalid impulse filename.";
        return false;
    }
    const auto folder = libraryFolder();
    if (folder == juce::File() || !folder.createDirectory())
    {
        error = "Cannot create the Impulses library.";
        return false;
    }

    // Held until the choice is committed, so no other import, selection or restore can change keys
    // or impulses in between.
    const std::lock_guard<std::recursive_mutex> guard(lock);
    const double rate = getSampleRate();
    auto node = rackNode();
    auto wanted = wantedFor(node, slot);
    // Importing the same impulse again keeps its length scale; a different one starts at full
    // length. Peak scaling and the design settings carry over in both cases.
    const bool same = wanted.id == id;
    if (!same)
        wanted.scale = 1.0;
    wanted.id = id;
    // Built from the chosen file before anything is copied, so an unusable file leaves the library
    // and the stored choice as they were.
    auto impulse = tembra::fximpulse::loadImpulseFile(
        file, error, { rate, wanted.scale, wanted.peak, wanted.design, wanted.minimumPhase, wanted.decay });
    if (impulse == nullptr)
        return false;

    const auto target = folder.getChildFile(id);
    // The name contains the content's digest, so a file already there is taken as the same impulse
    // and not copied again.
    if (!target.existsAsFile())
    {
        const auto temporary = folder.getChildFile("ir-" + juce::Uuid().toString().substring(0, 12) + ".tmp");
        // The copy is hashed again, which catches a source that changed after its ID was made.
        // Until the rename, the .tmp ending keeps it out of getUserFxImpulseIds.
        const bool copied = tembra::platform::copyRegularFile(file, temporary) && digestOf(temporary) == id.substring(0, userDigestLength);
        bool failed = false;
        if (!copied)
        {
            error = "Could not copy the impulse to the user library.";
            failed = true;
        }
        else if (!temporary.moveFileTo(target) && !target.existsAsFile())
        {
            error = "Could not rename the imported impulse in the user library.";
            failed = true;
        }
        // After a successful rename nothing is left under this name. Otherwise this removes a bad
        // copy, or one made needless because the target appeared in the meantime.
        temporary.deleteFile();
        if (failed)
            return false;
    }

    commitChoice("Import impulse response", slot, wanted, same, std::move(impulse), rate);
    return true;
}

void Tembra3FxImpulses::commitChoice(const char* transactionName, int slot, const Wanted& wanted, bool same,
                                     std::shared_ptr<tembra::ImpulseReverb> impulse, double rate)
{
    {
        // Callers hold the lock, since publish below changes keys and the retired list. The inner
        // block ends the transaction before the impulse is published.
        ScopedSoundTransaction transaction(parameters, transactionName);
        // The node is created without the undo manager, so undoing takes back the properties but
        // leaves the node.
        auto node = parameters.state.getOrCreateChildWithName("FxRackState", nullptr);
        node.setProperty(slotKey(ImpulseSlotKey::id, slot), wanted.id, parameters.undoManager);
        // An absent scale reads as 1.0 in wantedFor, the value the new impulse was built with.
        if (!same)
            node.removeProperty(slotKey(ImpulseSlotKey::scale, slot), parameters.undoManager);
    }
    // Storing the key of these same settings lets a following restore find a match and skip a
    // second build.
    publish(slot, std::move(impulse), keyFor(wanted, rate));
    releaseUnusedRetired();
}

bool Tembra3FxImpulses::selectFxImpulse(int slot, const juce::String& id, juce::String& error)
{
    if (slot < 0 || slot >= slotCount || slotType(slot) != impulseType)
    {
        error = "Select a Convolution Reverb slot.";
        return false;
    }
    const std::lock_guard<std::recursive_mutex> guard(lock);
    auto node = rackNode();
    auto wanted = wantedFor(node, slot);
    const bool same = wanted.id == id;
    // Reselecting a working impulse adds no undo step. If the same ID has nothing published, the
    // load is tried again.
    if (same && publishedImpulse(slot) != nullptr)
        return true;
    if (!same)
        wanted.scale = 1.0;
    wanted.id = id;
    const double rate = getSampleRate();
    auto impulse = tembra::fximpulse::loadLibraryImpulse(
        libraryFolder(), id, error, { rate, wanted.scale, wanted.peak, wanted.design, wanted.minimumPhase, wanted.decay });
    // Nothing has been stored yet, so a failed load leaves the old choice and its impulse in use.
    if (impulse == nullptr)
        return false;
    commitChoice("Select impulse response", slot, wanted, same, std::move(impulse), rate);
    return true;
}

juce::String Tembra3FxImpulses::getFxImpulseId(int slot) const
{
    const auto node = rackNode();
    return node.isValid() ? node.getProperty(slotKey(ImpulseSlotKey::id, slot)).toString() : juce::String();
}

juce::String Tembra3FxImpulses::getFxImpulseLabel(int slot) const
{
    const auto id = getFxImpulseId(slot);
    if (id.isEmpty())
        return "Choose an impulse response";
    juce::String name = id;
    if (const auto* response = tembra::factoryIr::find(id.toStdString()))
        name = response->name;
    else if (validUserImpulseId(id))
        name = id.substring(userDigestLength + 1);
    const auto node = rackNode();
    const double scale = (double) node.getProperty(slotKey(ImpulseSlotKey::scale, slot), 1.0);
    // A scale of 0.5 appends "50.0% length"; full length and above add nothing.
    if (std::isfinite(scale) && scale < 1.0)
        name << "  /  " << juce::String(scale * 100.0, 1) << "% length";
    // Nothing published means the last load failed, whether the file is absent or could not be
    // built.
    if (publishedImpulse(slot) == nullptr)
        name = "Missing IR: " + name;
    return name;
}

juce::StringArray Tembra3FxImpulses::getUserFxImpulseIds() const
{
    juce::StringArray ids;
    const auto folder = libraryFolder();
    if (!folder.isDirectory())
        return ids;
    // The pattern only narrows the search: a file put into the folder by hand, without a digest
    // prefix, fails the ID check and is not listed.
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.wav;*.flac;*.aif;*.aiff"))
        if (validUserImpulseId(file.getFileName()) && tembra::platform::isRegularFile(file))
            ids.add(file.getFileName());
    std::sort(ids.begin(), ids.end(), [](const juce::String& a, const juce::String& b) {
        // Compares what follows digest and dash, ignoring case and in natural order, so "Hall 2"
        // comes before "Hall 10".
        return a.substring(userDigestLength + 1).compareNatural(b.substring(userDigestLength + 1), false) < 0;
    });
    return ids;
}

Tembra3FxImpulses::ImpulseDesign Tembra3FxImpulses::getFxImpulseDesign(int slot) const
{
    slot = juce::jlimit(0, slotCount - 1, slot);
    const auto node = rackNode();
    ImpulseDesign d;
    d.enabled = (bool) node.getProperty(slotKey(ImpulseSlotKey::design, slot), false);
    d.minimumPhase = (bool) node.getProperty(slotKey(ImpulseSlotKey::minimum, slot), false);
    d.decaySeconds = (double) node.getProperty(slotKey(ImpulseSlotKey::decay, slot), 0.0);
    const double s = (double) node.getProperty(slotKey(ImpulseSlotKey::scale, slot), 1.0);
    // Undoes the curve of setFxImpulseDesign: scale 0.2 shows as 10 percent, 0.5 as about 37.1, 1
    // as 100 and 5 as 1000. Without a design the scale is the length itself, from 5 to 100
    // percent.
    if (d.enabled)
        d.lengthPercent = 100.0 * (s < 0.2 ? 0.1 : std::pow(std::min(s, 5.0), lengthExponent));
    else
        d.lengthPercent = 100.0 * (s < 0.05 ? 0.05 : std::min(s, 1.0));
    return d;
}

void Tembra3FxImpulses::setFxImpulseDesign(int slot, const ImpulseDesign& design)
{
    if (slot < 0 || slot >= slotCount || slotType(slot) != impulseType)
        return;
    const double decay = std::isfinite(design.decaySeconds) ? juce::jlimit(0.0, 32.0, design.decaySeconds) : 0.0;
    const double length = std::isfinite(design.lengthPercent) ? design.lengthPercent : 100.0;
    // With a design, 50 percent becomes 0.5 to the power 0.699, about 0.616, and 10 percent
    // becomes 0.2, so the lower limit joins the curve without a jump. Without one, 50 percent is
    // simply 0.5.
    const double scale = design.enabled ? (length < 10.0 ? 0.2 : std::pow(std::min(length, 1000.0) / 100.0, lengthRoot))
                                        : juce::jlimit(0.05, 1.0, length / 100.0);
    {
        ScopedSoundTransaction transaction(parameters, "Edit impulse design");
        auto node = parameters.state.getOrCreateChildWithName("FxRackState", nullptr);
        auto* undo = parameters.undoManager;
        node.setProperty(slotKey(ImpulseSlotKey::design, slot), design.enabled, undo);
        node.setProperty(slotKey(ImpulseSlotKey::minimum, slot), design.minimumPhase, undo);
        node.setProperty(slotKey(ImpulseSlotKey::decay, slot), decay, undo);
        node.setProperty(slotKey(ImpulseSlotKey::scale, slot), scale, undo);
    }
    // Runs after the properties are written, because it reads them back. With the design off, a
    // new decay alone leaves the key unchanged and nothing is rebuilt.
    rebuildFromNode();
}

bool Tembra3FxImpulses::getFxImpulsePeakScaling(int slot) const
{
    return (bool) rackNode().getProperty(slotKey(ImpulseSlotKey::peak, juce::jlimit(0, slotCount - 1, slot)), false);
}

void Tembra3FxImpulses::setFxImpulsePeakScaling(int slot, bool peak)
{
    // An unchanged setting returns early, so it adds no undo step.
    if (slot < 0 || slot >= slotCount || getFxImpulsePeakScaling(slot) == peak)
        return;
    {
        ScopedSoundTransaction transaction(parameters, "Change impulse scaling");
        auto node = parameters.state.getOrCreateChildWithName("FxRackState", nullptr);
        node.setProperty(slotKey(ImpulseSlotKey::peak, slot), peak, parameters.undoManager);
    }
    rebuildFromNode();
}

std::shared_ptr<tembra::ImpulseReverb> Tembra3FxImpulses::publishedImpulse(int slot) const noexcept
{
    if (slot < 0 || slot >= slotCount)
        return nullptr;
    // The caller gets shared ownership, so the impulse stays alive even if another one is
    // published meanwhile.
    return published[(size_t) slot].load();
}

void Tembra3FxImpulses::handOver(tembra::FxParameters& fx) noexcept
{
    // Read before the pointers: an impulse published during the loop may be picked up already, but
    // the count remembered is then the older one.
    handedOverPublications = publications.load(std::memory_order_acquire);
    for (int k = 0; k < slotCount; ++k)
    {
        auto& record = fx.slots[(size_t) k];
        // A slot of another type drops its reference, so an impulse it used earlier can leave the
        // retired list once replaced.
        if (record.type == impulseType)
            record.impulse = published[(size_t) k].load();
        else
            record.impulse.reset();
    }
}

void Tembra3FxImpulses::releaseUnusedRetired()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    // A count of 1 means only this list holds the impulse. It has already been swapped out of its
    // slot, so handOver can no longer take a new reference and the count cannot rise again. The
    // lock is recursive because callers already hold it.
    retired.erase(std::remove_if(retired.begin(), retired.end(), [](const auto& r) { return r.use_count() == 1; }),
                  retired.end());
}

size_t Tembra3FxImpulses::retiredCount() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return retired.size();
}
