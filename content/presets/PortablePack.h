// Portable preset packs (".tembra3pack"): one user preset with the custom
// wavetables it uses, as a ZIP with a manifest of sizes and SHA-256 digests.
// The reader bounds every size before it reads, verifies every member and
// hands back the contents in memory; the installer publishes them into the
// user library all at once or not at all. Every check raises a Failure with
// the message the user sees; importBundle turns it into its Result.
#pragma once

#include "services/platform/InterProcessFileLock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tembra::portable
{
inline constexpr std::int64_t maxArchiveBytes = 268435456;
inline constexpr std::int64_t maxManifestBytes = 65536;
inline constexpr std::int64_t maxPresetBytes = 4194304;
inline constexpr std::int64_t maxSettingsBytes = 65536;
inline constexpr std::int64_t maxWavBytes = 67108864;
inline constexpr int lockTimeoutMs = 2000;

struct Failure : std::runtime_error
{
    explicit Failure(const char* message) : std::runtime_error(message) {}
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
    explicit Failure(const juce::String& message) : std::runtime_error(message.toStdString()) {}
};

struct Item
{
    juce::String path;
    juce::String kind;
    juce::String dependencyId;
    juce::MemoryBlock data;
};

struct Bundle
{
    std::vector<Item> items;
    std::unique_ptr<juce::XmlElement> preset;
    std::int64_t totalBytes = 0;
};

struct Result
{
    bool success = false;
    juce::String message;
    juce::String presetFile;
    juce::StringArray renamedAssets;
    std::int64_t archiveBytes = 0;
    std::int64_t expandedBytes = 0;
    int wavetableCount = 0;
};

// ---- reader ----------------------------------------------------------------

// Exactly `declared` bytes of the stream, never more than `limit`; one byte
// past the declared size is an error.
juce::MemoryBlock readBounded(juce::InputStream& in, std::int64_t declared, std::int64_t limit);
juce::MemoryBlock readFile(const juce::File& file, std::int64_t limit);
// The weakly canonical path (links and dot parts of the existing part resolved).
juce::File canonical(const juce::File& file);
// Strict UTF-8 (RFC 3629) up to the first zero byte.
juce::String text(const juce::MemoryBlock& bytes);
std::unique_ptr<juce::XmlElement> parseXml(const juce::MemoryBlock& bytes, std::int64_t limit);
void validateWav(const juce::MemoryBlock& bytes);
bool safeName(const juce::String& name);
bool safeRelative(const juce::String& path);
juce::String sha(const void* data, std::size_t size);
inline juce::String sha(const juce::MemoryBlock& bytes) { return sha(bytes.getData(), bytes.getSize()); }
void validateItems(Bundle& bundle);
Bundle readBundle(const juce::File& pack);

// ---- portable preset rules and the pack lock --------------------------------

// The four oscillator wavetable IDs (A to D) of a portable preset document,
// or a Failure with the first broken rule.
std::vector<juce::String> dependencies(const juce::XmlElement& preset, bool allowCollectionReferences);

// "Tembra3Portable-" + 24 hex digits of the SHA-256 of the folder's canonical path.
juce::String lockName(const juce::File& folder);

// Holds the pack lock of one folder for its lifetime; waits at most 2 s.
class Lock
{
public:
    explicit Lock(const juce::File& folder);

private:
    platform::InterProcessFileLock lock;
};

// ---- installer -------------------------------------------------------------

struct Cleanup
{
    struct Owned
    {
        juce::File file;
        juce::String digest;
    };

    Cleanup() = default;
    ~Cleanup();
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

    std::vector<Owned> staged;
    std::vector<Owned> published;
    std::vector<juce::File> createdDirectories;
    bool committed = false;
};

juce::File caseFile(const juce::File& folder, const juce::String& name);
void ensureDirectory(const juce::File& folder, Cleanup& cleanup);
bool equalFile(const juce::File& file, const juce::MemoryBlock& bytes);
// Gives the staged file the new name without ever replacing a file: a hard
// link (the caller removes the staged name), or where links are unsupported a
// rename that refuses an existing name.
void publishNewFile(const juce::File& staged, const juce::File& destination);
void publishByRename(const juce::File& staged, const juce::File& destination);

// Installs a pack into presetFolder/bank and wavetableFolder; never throws for
// a failure that has a message.
Result importBundle(const juce::File& pack, const juce::File& presetFolder, const juce::File& wavetableFolder,
                    const juce::String& bank);

// ---- exporter ---------------------------------------------------------------

// Writes the preset document and the custom wavetables it uses (taken from
// wavetableDirectory; compiled collection tables become user assets) as a new
// pack at destination, never replacing a file. Never throws; safe on a worker
// thread: it touches only its own copy of the document and files.
Result exportBundle(const juce::XmlElement& preset, const juce::File& wavetableDirectory, const juce::File& destination);

// Starts exportBundle on a one-off worker thread with its own document (take
// it with createPortablePresetSnapshot on the message thread); the editor
// polls the future, so the message thread never waits for the files.
std::future<Result> exportBundleAsync(std::unique_ptr<juce::XmlElement> preset, const juce::File& wavetableDirectory,
                                      const juce::File& destination);

// The frame-settings sidecar derived from a WAV that has none.
juce::MemoryBlock deriveSettings(const juce::MemoryBlock& wav);

namespace detail
{
// Test seam: called before each staged file is written (index in plan order)
// and before each file is published; a throw there acts as a failed write.
extern std::function<void(const char* step, int index)> importProbe;
// Test seam: called with "publish" just before the export publishes its archive.
extern std::function<void(const char* step)> exportProbe;
} // namespace detail
} // namespace tembra::portable
