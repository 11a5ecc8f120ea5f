// Content-pack manifests: the record that names a pack (ID, version, display
// name, vendor), its dependencies on other packs and its files with sizes and
// SHA-256 digests. Here are the semantic version it uses, the rules for
// package IDs and relative paths, a validator that lists every rule a manifest
// breaks, and the canonical line text that always gives one manifest the same
// bytes (signature texts left out, dependencies and files sorted).
//
// Plain C++, pure and usable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tembra::preset
{
struct SemanticVersion
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    // "major.minor.patch", negative parts with a leading "-".
    std::string toString() const;

    bool operator==(const SemanticVersion&) const = default;
};

// Strict "N.N.N": digits only, no leading zeros, each part at most 2147483647.
// Fills `version` only on success.
bool parseSemanticVersion(std::string_view text, SemanticVersion& version);

// 1 to 96 bytes of a-z, 0-9, "-", "." and "_"; not starting with "." or "-",
// not ending with "-" or "."; no "..".
bool isValidContentPackageId(std::string_view id) noexcept;

// A relative "/" path that stays inside its root: no drive, no leading "/",
// no "\", no empty, "." or ".." segment, no control bytes or " * : < > ? |.
bool isSafeContentRelativePath(std::string_view path) noexcept;

enum class ContentAssetKind : int
{
    preset = 0,
    wavetable = 1,
    sample = 2,
    metadata = 3,
    other = 4,
};

// "preset", "wavetable", "sample", "metadata"; any other value is "other".
std::string_view contentAssetKindName(ContentAssetKind kind) noexcept;

struct ContentPackEntry
{
    std::string path;
    std::string sha256;
    std::uint64_t bytes = 0;
    ContentAssetKind kind = ContentAssetKind::preset;
    std::string label;
};

struct ContentPackDependency
{
    std::string packageId;
    SemanticVersion minimumVersion;
    bool optional = false;
};

struct ContentPackManifest
{
    int manifestVersion = 0;
    std::string packageId;
    SemanticVersion packageVersion;
    std::string displayName;
    std::string vendor;
    std::vector<ContentPackEntry> entries;
    std::vector<ContentPackDependency> dependencies;
    std::string signatureAlgorithm;
    std::string signatureKeyId;
    std::string signature;
};

// What a manifest breaks; `subject` names the field, path, ID or algorithm.
enum class ContentPackIssueCode : int
{
    manifestVersion = 0,
    packageId = 1,
    negativeVersion = 2,
    displayName = 3,
    vendor = 4,
    unsafePath = 5,
    duplicatePath = 6,
    badDigest = 7,
    dependencyId = 8,
    duplicateDependency = 9,
    selfDependency = 10,
    signature = 11,
};

struct ContentPackIssue
{
    int code = 0;
    std::string subject;

    bool operator==(const ContentPackIssue&) const = default;
};

// Every broken rule in a fixed order; empty when the manifest is valid.
std::vector<ContentPackIssue> validateContentPackManifest(const ContentPackManifest& manifest);

// One line per item, each ending "\n": fixed fields, then "dependency=" lines
// sorted by ID and "file=" lines sorted by path (both ignoring ASCII case).
std::string canonicalContentPackManifest(const ContentPackManifest& manifest);

// Line feed, carriage return, "=" and "\" as "\x" + two upper-case hex digits.
std::string escapeCanonical(std::string_view text);
} // namespace tembra::preset
