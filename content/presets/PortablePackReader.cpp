// The hardened reader of portable preset packs: sizes from the ZIP directory
// are bounded before anything is inflated, the manifest is checked against the
// members, every member's digest is verified and every document and WAV is
// checked completely. Nothing is written.
#include "content/presets/PortablePack.h"

#include "content/formats/CheckedAudioReader.h"
#include "content/presets/PresetIdentityHelpers.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/XmlTreeAccess.h"
#include "services/platform/ZipEntryNames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace tembra::portable
{
namespace
{
constexpr std::int64_t chunkBytes = 16384;
constexpr int minMembers = 2;
constexpr int maxMembers = 12;
// Relates the sum of declared sizes to the archive size: a pack of 1000 bytes may expand to
// 1024000 bytes at most.
constexpr std::int64_t maxCompressionRatio = 1024;
constexpr std::size_t maxXmlDepth = 32;
constexpr std::size_t maxXmlTags = 29184;
constexpr int wavBlockFrames = 4096;
constexpr std::int64_t maxWavFrames = 16777216;

bool endsWithIgnoringCase(const juce::String& s, const char* suffix) { return s.endsWithIgnoreCase(suffix); }

bool isHexDigest(const juce::String& s)
{
    return s.length() == 64 && s.containsOnly("0123456789abcdefABCDEF");
}

// Meant for paths that have passed safeRelative; what is neither manifest, preset nor settings is
// then a WAV.
std::int64_t memberLimit(const juce::String& path)
{
    if (path == "manifest.json")
        return maxManifestBytes;
    if (path == "Preset.tembra3preset")
        return maxPresetBytes;
    if (endsWithIgnoringCase(path, ".tembra3wt"))
        return maxSettingsBytes;
    return maxWavBytes;
}

// Ends at the first zero byte, as text() does.
std::size_t textLength(const juce::MemoryBlock& bytes)
{
    const auto* p = static_cast<const char*>(bytes.getData());
    for (std::size_t i = 0; i < bytes.getSize(); ++i)
        if (p[i] == 0)
            return i;
    return bytes.getSize();
}

// Decodes each sequence and accepts only the shortest form of a valid code point. The euro sign E2
// 82 AC starts with cp 2, becomes 0x82 and then 0x20AC, which is above its min of 0x800.
bool strictUtf8(const unsigned char* p, std::size_t n) noexcept
{
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0, min = 0;
        // Lead bytes C0 and C1 could only start overlong forms, F5 and above lie beyond U+10FFFF,
        // and 80 to BF are continuation bytes, so none of these matches a case.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; min = 0x10000; }
        else
            return false;
        // The last continuation byte has index i + extra, so a sequence cut off at the end of the
        // text fails before it is read.
        if (i + (std::size_t) extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned d = p[i + (std::size_t) k];
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // min catches overlong forms that the lead byte does not give away: E0 80 AF decodes to
        // 0x2F, a slash, and is refused because 0x2F is below 0x800. Surrogates are refused too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

// The tag scan that runs before the parser: no declarations, bounded depth
// and tag count, balanced tags.
void scanTags(const char* p, std::size_t n)
{
    // Covers comments and CDATA sections as well as DOCTYPE, since all of them begin with these
    // two characters. It looks at the raw text, so the pair is refused inside an attribute value
    // too.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (p[i] == '<' && p[i + 1] == '!')
            throw Failure("XML declarations/entities are not allowed in portable presets.");

    // An element with one self-closing child takes depth to 1, leaves it there and brings it back
    // to 0, with tags ending at 3, because closing tags count as well.
    std::size_t depth = 0, tags = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (p[i] != '<')
            continue;
        std::size_t j = i + 1;
        char quote = 0;
        // Looks for the end of the tag outside quotes, so a ">" in an attribute value does not end
        // it. An unclosed quote runs to the end of the text and is reported as malformed.
        for (; j < n; ++j)
        {
            if (quote != 0)
            {
                if (p[j] == quote)
                    quote = 0;
            }
            else if (p[j] == '"' || p[j] == '\'')
                quote = p[j];
            else if (p[j] == '>')
                break;
        }
        if (j >= n)
            throw Failure("Malformed portable XML.");
        const std::size_t start = i + 1;
        // Continues behind this tag, so a "<" within a quoted value is not taken for the start of
        // another one.
        i = j;
        // The XML prolog and processing instructions add neither to the tag count nor to the
        // depth.
        if (start < j && p[start] == '?')
            continue;
        if (tags >= maxXmlTags)
            throw Failure("Portable XML nesting or element limit exceeded.");
        ++tags;
        if (start < j && p[start] == '/')
            --depth; // unsigned: a stray closing tag wraps and trips the limit
        else if (!(j > start && p[j - 1] == '/'))
            ++depth;
        if (depth > maxXmlDepth)
            throw Failure("Portable XML nesting or element limit exceeded.");
    }
    if (depth != 0)
        throw Failure("Unbalanced portable XML.");
}

// A missing property, or a value that is no object, gives an empty string rather than an error;
// the checks on the result have to refuse it.
juce::String member(const juce::var& object, const char* key) { return object.getProperty(key, {}).toString(); }

// Version 1 may leave out sampleRate, confidence and sampledAudio, which then read as 0, 0 and
// "0". frameSize, frames and sourceFrames are needed in both versions, since a missing one reads
// as 0 and falls out of its range.
bool validSettings(const juce::XmlElement& root)
{
    if (!tembra::platform::hasTag(root, "Tembra3Wavetable"))
        return false;
    const int version = root.getIntAttribute("version");
    if (version != 1 && version != 2)
        return false;
    if (version == 2)
        for (const char* name : { "frameSize", "sourceFrames", "frames", "sampleRate", "confidence", "sampledAudio" })
            if (!root.hasAttribute(name))
                return false;
    const auto frameSize = root.getStringAttribute("frameSize").getLargeIntValue();
    const auto frames = root.getStringAttribute("frames").getLargeIntValue();
    const auto sourceFrames = root.getStringAttribute("sourceFrames").getLargeIntValue();
    const double confidence = root.getDoubleAttribute("confidence");
    const double sampleRate = root.getDoubleAttribute("sampleRate");
    const auto sampled = root.getStringAttribute("sampledAudio", "0");
    // A power of two has a single bit set: 2048 & 2047 is 0, while 3000 & 2999 is 2992.
    const bool powerOfTwo = frameSize >= 32 && frameSize <= 65536 && (frameSize & (frameSize - 1)) == 0;
    const bool rateOk = std::isfinite(sampleRate)
                        && ((sampleRate >= 8000.0 && sampleRate <= 384000.0) || (version == 1 && sampleRate == 0.0));
    return powerOfTwo && frames >= 1 && frames <= 256 && sourceFrames >= frames && sourceFrames <= maxWavFrames
           && std::isfinite(confidence) && confidence >= 0.0 && confidence <= 1.0 && rateOk
           && (sampled == "0" || sampled == "1");
}
} // namespace

// Returns exactly the declared number of bytes or throws, for plain files as well as inflated
// entries. The limit is tested before any memory is reserved for the size.
juce::MemoryBlock readBounded(juce::InputStream& in, std::int64_t declared, std::int64_t limit)
{
    // Compared as unsigned, so a negative size such as -1 turns into a huge one and is refused by
    // the same test.
    if ((std::uint64_t) declared > (std::uint64_t) limit)
        throw Failure("A package file exceeds its size limit.");
    juce::MemoryBlock out((std::size_t) declared, false);
    std::int64_t done = 0;
    while (done < declared)
    {
        // 40000 declared bytes are asked for as 16384, 16384 and 7232. A read may return fewer
        // than asked, and the loop then goes on from there.
        const int want = (int) std::min(chunkBytes, declared - done);
        const int got = in.read(static_cast<char*>(out.getData()) + done, want);
        if (got <= 0)
            throw Failure("A package file is truncated or cannot be decompressed.");
        done += got;
    }
    char extra = 0;
    // One more byte must not be there: an entry that inflates past its declared size, or a file
    // that grew since its length was taken, is refused instead of being cut short.
    if (in.read(&extra, 1) > 0)
        throw Failure("An archive entry expands beyond its declared size.");
    return out;
}

// Length and bytes come from one open stream, so they belong to the same file even if the name is
// given to another one in between.
juce::MemoryBlock readFile(const juce::File& file, std::int64_t limit)
{
    if (!file.existsAsFile())
        throw Failure("Missing referenced file: " + file.getFileName());
    const auto in = tembra::platform::openRegularFile(file);
    if (in == nullptr)
        throw Failure("Cannot read referenced file: " + file.getFileName());
    return readBounded(*in, in->getTotalLength(), limit);
}

// Resolves links in the part of the path that exists and normalises the rest, so it also works for
// a file still to be created. Callers compare the parent of the result with a folder to tell
// whether a name leads out of it.
juce::File canonical(const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(file.getFullPathName().toStdString(), error);
    if (error || resolved.empty() || !resolved.is_absolute())
        throw Failure("Cannot resolve package path: " + file.getFullPathName());
    auto text = resolved.lexically_normal().string();
    // Stops at a single character, so that "/" itself survives.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return juce::File(juce::String::fromUTF8(text.c_str()));
}

juce::String text(const juce::MemoryBlock& bytes)
{
    const std::size_t n = textLength(bytes);
    // The length is passed on as an int, so blocks of 2 GiB and more are refused.
    if (bytes.getSize() >= ((std::size_t) 1 << 31) || !strictUtf8(static_cast<const unsigned char*>(bytes.getData()), n))
        throw Failure("The package contains invalid UTF-8 text.");
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) n);
}

// Each step guards the next: size, then UTF-8 up to the first zero byte, then the tag scan, and
// only what passes all three reaches the parser. Empty input throws, and the result is not null.
std::unique_ptr<juce::XmlElement> parseXml(const juce::MemoryBlock& bytes, std::int64_t limit)
{
    if (bytes.getSize() == 0 || (std::int64_t) bytes.getSize() > limit)
        throw Failure("XML exceeds the portable preset limit.");
    (void) text(bytes);
    const std::size_t n = textLength(bytes);
    const auto* p = static_cast<const char*>(bytes.getData());
    scanTags(p, n);
    // The shared front end scans once more (it also refuses processing
    // instructions inside elements, on which the framework's parser hangs).
    platform::XmlReadLimits limits;
    // The depth and element limits sit one above what scanTags has already enforced: 33 levels
    // against 32 and 29185 elements against 29184 tags.
    limits.maxBytes = (std::size_t) limit;
    limits.maxDepth = (int) maxXmlDepth + 1;
    limits.maxElements = (int) maxXmlTags + 1;
    auto document = platform::parseXmlBytes(p, n, limits);
    if (document == nullptr)
        throw Failure("Cannot parse portable XML.");
    return document;
}

// Decodes the whole file, so damage in the middle is found as well as a bad header. The stream
// refers to the caller's block without copying it, so the block must outlive the reader.
void validateWav(const juce::MemoryBlock& bytes)
{
    const auto opened = audiofile::openWav(std::make_unique<juce::MemoryInputStream>(bytes, false), 2);
    // Tested first, so a cut-off file gets the decode message rather than the one for invalid
    // files.
    if (opened.verdict == audiofile::Verdict::truncated)
        throw Failure("Cannot decode WAV dependency.");
    const auto& reader = opened.reader;
    // isfinite is needed besides the range, because a NaN rate would be neither below 8000 nor
    // above 384000 and would pass both comparisons.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > maxWavFrames
        || (reader->numChannels != 1 && reader->numChannels != 2) || !std::isfinite(reader->sampleRate)
        || reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        throw Failure("Invalid or oversized WAV dependency.");
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> block(channels, wavBlockFrames);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += wavBlockFrames)
    {
        const int frames = (int) std::min<juce::int64>(wavBlockFrames, reader->lengthInSamples - at);
        if (!reader->read(&block, 0, frames, at, true, channels > 1))
            throw Failure("Cannot decode WAV dependency.");
        for (int c = 0; c < channels; ++c)
        {
            const float* s = block.getReadPointer(c);
            // Floating-point WAV data can hold NaN or infinity, which decoding alone does not
            // report as an error.
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(s[i]))
                    throw Failure("WAV dependency contains non-finite samples.");
        }
    }
}

// Judges a single path component. With both kinds of slash, "." and ".." refused, a name that
// passes cannot lead into another folder.
bool safeName(const juce::String& name)
{
    const int length = name.length();
    if (length < 1 || length > 160 || name != name.trim() || name == "." || name == ".." || name.endsWithChar('.'))
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < 32 || c == 127 || juce::String("/\\:<>\"|?*").containsChar(c))
            return false;
    }
    // The stem ends at the first dot and is compared as a whole, so "con.wav" and "COM1.old.wav"
    // are refused while "Console.wav" passes.
    const auto stem = name.upToFirstOccurrenceOf(".", false, false).toUpperCase();
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                             "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                             "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return !devices.contains(stem);
}

// Admits the two fixed names and direct children of Wavetables. "Wavetables/../x.wav" leaves
// "../x.wav" for safeName, which refuses the slash.
bool safeRelative(const juce::String& path)
{
    if (path == "manifest.json" || path == "Preset.tembra3preset")
        return true;
    if (!path.startsWith("Wavetables/"))
        return false;
    // 11 is the length of "Wavetables/".
    const auto rest = path.substring(11);
    return safeName(rest) && (rest.endsWithIgnoreCase(".wav") || rest.endsWithIgnoreCase(".tembra3wt"));
}

// The size goes along with the pointer, so zero bytes in binary data are hashed like any other.
juce::String sha(const void* data, std::size_t size)
{
    return juce::String(preset::sha256Hex(std::string_view(static_cast<const char*>(data), size)));
}

// Used on packs that are read and on items about to be exported. It expects filled items, sets
// bundle.preset and demands exactly one WAV and one settings file for each "user:" id the preset
// refers to.
void validateItems(Bundle& bundle)
{
    const Item* presetItem = nullptr;
    for (const auto& item : bundle.items)
        if (item.path == "Preset.tembra3preset")
        {
            presetItem = &item;
            break;
        }
    if (presetItem == nullptr || presetItem->kind != "preset" || presetItem->dependencyId.isNotEmpty())
        throw Failure("Portable preset entry is missing.");
    bundle.preset = parseXml(presetItem->data, maxPresetBytes);

    std::set<juce::String> referenced;
    for (const auto& id : dependencies(*bundle.preset, false))
        if (id.startsWith("user:"))
            referenced.insert(id);

    std::set<juce::String> wavIds, settingsIds;
    for (const auto& item : bundle.items)
    {
        // Compared by address, so a second item under the preset's path is not skipped and fails
        // the checks below.
        if (&item == presetItem)
            continue;
        // Everything in referenced starts with "user:", so an empty or foreign dependency id ends
        // here and substring(5) below removes exactly that prefix.
        if (referenced.count(item.dependencyId) == 0)
            throw Failure("The archive contains an unreferenced wavetable.");
        const auto expected = "Wavetables/" + item.dependencyId.substring(5);
        if (item.kind == "wavetable")
        {
            // insert reports false for a second WAV with the same id.
            if (item.path != expected || !wavIds.insert(item.dependencyId).second)
                throw Failure("Invalid wavetable inventory entry.");
            validateWav(item.data);
        }
        else
        {
            const auto settingsPath = expected.upToLastOccurrenceOf(".", false, false) + ".tembra3wt";
            if (item.kind != "wavetable-settings" || item.path != settingsPath
                || !settingsIds.insert(item.dependencyId).second)
                throw Failure("Invalid wavetable settings inventory entry.");
            const auto settings = parseXml(item.data, maxSettingsBytes);
            if (!validSettings(*settings))
                throw Failure("Invalid wavetable import settings.");
        }
    }
    // By now both sets can hold only referenced ids, so a difference means that one is missing.
    if (wavIds != referenced || settingsIds != referenced)
        throw Failure("A referenced wavetable or its frame settings is missing from the archive.");
}

// Returns a bundle with its preset parsed and its wavetables matched to it, or throws; a caller
// does not get a partly checked one.
Bundle readBundle(const juce::File& pack)
{
    // A missing pack counts as 0 bytes and fails the lower bound just below.
    const std::int64_t archiveBytes = pack.existsAsFile() ? pack.getSize() : 0;
    if (archiveBytes < 22 || archiveBytes > maxArchiveBytes)
        throw Failure("The portable archive is missing or exceeds 256 MiB.");

    auto packStream = tembra::platform::openRegularFile(pack);
    if (packStream == nullptr)
        throw Failure("The portable archive is missing or exceeds 256 MiB.");
    if (!platform::zipEntryNamesAreUtf8(*packStream))
        throw Failure("The package contains invalid UTF-8 text.");
    // The name check may have moved the read position, so the stream is rewound before ZipFile
    // reads it. With true, ZipFile also owns the released stream.
    packStream->setPosition(0);
    juce::ZipFile zip(packStream.release(), true);
    const int count = zip.getNumEntries();
    // The least is a manifest and a preset that uses no custom wavetables.
    if (count < minMembers || count > maxMembers)
        throw Failure("Invalid portable archive entry count.");

    std::map<juce::String, int> indexOf;
    std::set<juce::String> lowered;
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        // Names are compared in lower case, so "A.wav" next to "a.wav" is refused; on a
        // case-insensitive file system the two would be one file.
        if (entry == nullptr || entry->isSymbolicLink || !safeRelative(entry->filename)
            || !lowered.insert(entry->filename.toLowerCase()).second)
            throw Failure("Unsafe, linked, duplicated or case-colliding archive path.");
        if (entry->uncompressedSize < 1 || entry->uncompressedSize > memberLimit(entry->filename))
            throw Failure("An archive file exceeds its declared portable limit.");
        // Sums the declared sizes. readBounded later holds each entry to its declared size, so the
        // bound also covers what is really inflated.
        total += entry->uncompressedSize;
        if (total > maxArchiveBytes || total > maxCompressionRatio * archiveBytes)
            throw Failure("Archive expansion or compression-ratio limit exceeded.");
        indexOf[entry->filename] = i;
    }

    const auto manifestAt = indexOf.find("manifest.json");
    if (manifestAt == indexOf.end())
        throw Failure("Portable manifest is missing.");
    juce::MemoryBlock manifestBytes;
    {
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(manifestAt->second));
        if (in == nullptr)
            throw Failure("Cannot read portable manifest.");
        manifestBytes = readBounded(*in, zip.getEntry(manifestAt->second)->uncompressedSize, maxManifestBytes);
    }
    const auto manifestText = text(manifestBytes);
    platform::JsonReadLimits jsonLimits;
    jsonLimits.maxBytes = (std::size_t) maxManifestBytes;
    const auto manifest = platform::parseJsonBytes(manifestText.toRawUTF8(), manifestText.getNumBytesAsUTF8(), jsonLimits);
    if (!manifest.isObject() || member(manifest, "format") != "Tembra3PortablePreset"
        || (int) manifest.getProperty("schemaVersion", 0) != 1 || member(manifest, "presetPath") != "Preset.tembra3preset")
        throw Failure("Unsupported portable manifest.");
    const auto* files = manifest.getProperty("files", {}).getArray();
    // One more for the manifest, which does not list itself. The loop below takes each path once
    // and only if the archive has it, so equal counts mean that no member goes unlisted.
    if (files == nullptr || files->size() + 1 != count)
        throw Failure("Manifest inventory does not match archive contents.");

    Bundle bundle;
    std::set<juce::String> listed;
    for (const auto& file : *files)
    {
        const auto path = member(file, "path");
        const auto digest = member(file, "sha256");
        const auto at = indexOf.find(path);
        // The tests run left to right, so the iterator is compared with end() before it is
        // followed for the size. A missing "bytes" reads as -1 and matches no entry, since sizes
        // are at least 1.
        if (!file.isObject() || path == "manifest.json" || !safeRelative(path) || !listed.insert(path.toLowerCase()).second
            || at == indexOf.end() || !isHexDigest(digest)
            || (juce::int64) file.getProperty("bytes", -1) != zip.getEntry(at->second)->uncompressedSize)
            throw Failure("Invalid portable manifest inventory.");
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(at->second));
        if (in == nullptr)
            throw Failure("Cannot decompress portable asset.");
        // memberLimit was already applied to this same size in the directory loop.
        auto bytes = readBounded(*in, zip.getEntry(at->second)->uncompressedSize, maxWavBytes);
        // isHexDigest lets upper-case digits through, hence the lowering before the comparison.
        // The bytes are hashed before validateItems parses them.
        if (sha(bytes) != digest.toLowerCase())
            throw Failure("Portable asset SHA-256 verification failed: " + path);
        bundle.items.push_back({ path, member(file, "kind"), member(file, "dependencyId"), std::move(bytes) });
    }
    // Includes the manifest, like the payload that exportBundle reports as expandedBytes.
    bundle.totalBytes = total;
    validateItems(bundle);
    return bundle;
}
} // namespace tembra::portable
