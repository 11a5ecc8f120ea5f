/*
 * Checks content pack manifests and renders them as canonical text. validateContentPackManifest
 * runs the ID, path, version, digest and signature rules and collects every breach in a list
 * instead of stopping at the first. canonicalContentPackManifest writes the fields in a fixed
 * order, with dependencies and files sorted and special characters escaped, so the list order of
 * differently named items does not affect the text. It does not validate, so a caller that needs a
 * valid manifest must run the check itself.
 */
#include "content/presets/ContentPackManifest.h"

#include "content/presets/AsciiText.h"
#include "content/presets/PresetIdentityHelpers.h"

#include <algorithm>
#include <unordered_set>

namespace tembra::preset
{
namespace
{
// Parsed versions cannot be negative, but a SemanticVersion filled in directly can, so the
// validator tests for it.
bool hasNegativePart(const SemanticVersion& v) noexcept { return v.major < 0 || v.minor < 0 || v.patch < 0; }

// One piece of "N.N.N": non-empty digits, no leading zero except "0" itself, at most 2^31 - 1.
bool parseVersionPart(std::string_view piece, std::int32_t& value) noexcept
{
    if (piece.empty() || (piece.size() > 1 && piece.front() == '0'))
        return false;
    std::int64_t parsed = 0;
    for (const char c : piece)
    {
        if (c < '0' || c > '9')
            return false;
        // Testing after each digit keeps parsed at or below 2147483647 before the next
        // multiplication, so the 64-bit value cannot overflow however long the text is.
        parsed = parsed * 10 + (c - '0');
        if (parsed > 2147483647)
            return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

void addIssue(std::vector<ContentPackIssue>& issues, ContentPackIssueCode code, std::string_view subject)
{
    // The subject is copied into a string, so an issue stays usable after the manifest is gone.
    issues.push_back({ static_cast<int>(code), std::string(subject) });
}

// Byte order after ASCII lower-casing; a prefix sorts before the longer key.
bool lessIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    // Compared as unsigned, so bytes of 0x80 and above sort after ASCII whether or not the
    // platform's char is signed.
    const auto lower = [](char c) { return static_cast<unsigned char>(lowerAsciiChar(c)); };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto ca = lower(a[i]);
        const auto cb = lower(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    // Keys of equal length that match give false in both directions, as the sort requires of
    // equivalent elements.
    return a.size() < b.size();
}
} // namespace

std::string SemanticVersion::toString() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

bool parseSemanticVersion(std::string_view text, SemanticVersion& version)
{
    // Exactly two dots guarantee that both searches below succeed. "1.2.3" splits at 1 and 3 into
    // "1", "2" and "3", while "1..3" passes here and fails on its empty middle piece.
    if (std::count(text.begin(), text.end(), '.') != 2)
        return false;
    const auto firstDot = text.find('.');
    const auto secondDot = text.find('.', firstDot + 1);
    SemanticVersion parsed;
    if (! parseVersionPart(text.substr(0, firstDot), parsed.major)
        || ! parseVersionPart(text.substr(firstDot + 1, secondDot - firstDot - 1), parsed.minor)
        || ! parseVersionPart(text.substr(secondDot + 1), parsed.patch))
        return false;
    // Assigned only after all three parts parse, so the caller's version is unchanged on failure.
    version = parsed;
    return true;
}

bool isValidContentPackageId(std::string_view id) noexcept
{
    if (id.empty() || id.size() > 96)
        return false;
    for (const char c : id)
    {
        // Upper case is refused rather than folded, so a valid ID has a single spelling.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (! allowed)
            return false;
    }
    // An underscore may stand at either end; dots and hyphens may only stand inside.
    if (id.front() == '.' || id.front() == '-' || id.back() == '-' || id.back() == '.')
        return false;
    return id.find("..") == std::string_view::npos;
}

bool isSafeContentRelativePath(std::string_view path) noexcept
{
    if (path.empty() || path.size() > 512)
        return false;
    if (path.front() == '/' || path.front() == '\\')
        return false;
    const char first = path.front();
    if (path.size() >= 2 && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && path[1] == ':')
        return false;
    for (const char c : path)
    {
        // Without the unsigned conversion, UTF-8 bytes could be negative where char is signed and
        // would fail the control character test; as it is, they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\')
            return false;
        if (c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|')
            return false;
    }
    // Checks each piece between slashes. "a//b" and "a/" fail on an empty piece and "a/../b" on
    // the parent reference, while "a..b" is an ordinary name and passes.
    std::size_t start = 0;
    while (true)
    {
        const auto slash = path.find('/', start);
        const auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// These names are written into the canonical text, so changing one changes the text of every
// manifest with an entry of that kind. A value outside the enum reads as "other".
std::string_view contentAssetKindName(ContentAssetKind kind) noexcept
{
    switch (kind)
    {
        case ContentAssetKind::preset: return "preset";
        case ContentAssetKind::wavetable: return "wavetable";
        case ContentAssetKind::sample: return "sample";
        case ContentAssetKind::metadata: return "metadata";
        case ContentAssetKind::other:
        default: return "other";
    }
}

std::vector<ContentPackIssue> validateContentPackManifest(const ContentPackManifest& manifest)
{
    using Code = ContentPackIssueCode;
    // An empty list at the end means that no rule was broken; one entry or dependency can add
    // several issues.
    std::vector<ContentPackIssue> issues;

    if (manifest.manifestVersion != 1)
        addIssue(issues, Code::manifestVersion, "manifestVersion");
    if (! isValidContentPackageId(manifest.packageId))
        addIssue(issues, Code::packageId, manifest.packageId);
    if (hasNegativePart(manifest.packageVersion))
        addIssue(issues, Code::negativeVersion, manifest.packageVersion.toString());
    if (manifest.displayName.empty())
        addIssue(issues, Code::displayName, "displayName");
    if (manifest.vendor.empty())
        addIssue(issues, Code::vendor, "vendor");

    // Paths are compared in lower case, so "Kick.wav" and "kick.wav" count as duplicates, which
    // they would be on a file system that ignores case. The first occurrence is accepted and each
    // later one reported.
    std::unordered_set<std::string> seenPaths;
    for (const auto& entry : manifest.entries)
    {
        if (! isSafeContentRelativePath(entry.path))
            addIssue(issues, Code::unsafePath, entry.path);
        if (! seenPaths.insert(lowerAscii(entry.path)).second)
            addIssue(issues, Code::duplicatePath, entry.path);
        if (! isSha256Hex(entry.sha256))
            addIssue(issues, Code::badDigest, entry.path);
    }

    // Folding lets a misspelt ID be matched too: in package "base", a dependency on "Base" is
    // reported both as an invalid ID and as a self dependency.
    const std::string ownId = lowerAscii(manifest.packageId);
    std::unordered_set<std::string> seenDependencies;
    for (const auto& dependency : manifest.dependencies)
    {
        const std::string id = lowerAscii(dependency.packageId);
        if (! isValidContentPackageId(dependency.packageId))
            addIssue(issues, Code::dependencyId, dependency.packageId);
        if (! seenDependencies.insert(id).second)
            addIssue(issues, Code::duplicateDependency, dependency.packageId);
        // An empty package ID is reported already; without this test an empty dependency ID would
        // also count as the package itself.
        if (! manifest.packageId.empty() && id == ownId)
            addIssue(issues, Code::selfDependency, dependency.packageId);
        if (hasNegativePart(dependency.minimumVersion))
            addIssue(issues, Code::negativeVersion, dependency.packageId);
    }

    // "none" must come with neither field and "ed25519" with both, so two flags are needed: a key
    // ID without a signature breaks either rule. Only the presence of the fields is tested here.
    const bool hasKeyOrSignature = ! manifest.signatureKeyId.empty() || ! manifest.signature.empty();
    const bool hasKeyAndSignature = ! manifest.signatureKeyId.empty() && ! manifest.signature.empty();
    if (manifest.signatureAlgorithm == "none")
    {
        if (hasKeyOrSignature)
            addIssue(issues, Code::signature, "none");
    }
    else if (manifest.signatureAlgorithm == "ed25519")
    {
        if (! hasKeyAndSignature)
            addIssue(issues, Code::signature, "ed25519");
    }
    else
    {
        // The algorithm name is matched exactly, so "Ed25519" or an empty name ends up here.
        addIssue(issues, Code::signature, manifest.signatureAlgorithm);
    }
    return issues;
}

std::string escapeCanonical(std::string_view text)
{
    constexpr char upperHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        // Line breaks and '=' give the text its structure, so inside a value they become hex:
        // "a=b" turns into "a\x3Db". The backslash is escaped too, so a value that literally
        // contains "\x3D" stays distinct from an escaped '='.
        if (c == '\n' || c == '\r' || c == '=' || c == '\\')
        {
            const auto byte = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped.push_back(upperHex[byte >> 4]);
            escaped.push_back(upperHex[byte & 0xF]);
        }
        else
        {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string canonicalContentPackManifest(const ContentPackManifest& manifest)
{
    std::string text;
    const auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\n");
    };
    // The order and spelling of these keys are part of the format: changing either gives a
    // different text for the same manifest.
    line("manifestVersion", std::to_string(manifest.manifestVersion));
    line("packageId", escapeCanonical(manifest.packageId));
    line("packageVersion", manifest.packageVersion.toString());
    line("displayName", escapeCanonical(manifest.displayName));
    line("vendor", escapeCanonical(manifest.vendor));
    // The algorithm is included, but signatureKeyId and signature are not, so filling in those two
    // leaves the text unchanged.
    line("signatureAlgorithm", escapeCanonical(manifest.signatureAlgorithm));

    // Stable sorts: keys equal ignoring case keep their list order.
    std::vector<const ContentPackDependency*> dependencies;
    // Sorting pointers leaves the manifest's own order alone and avoids copies; they stay valid
    // because the manifest outlives this call.
    for (const auto& dependency : manifest.dependencies)
        dependencies.push_back(&dependency);
    std::stable_sort(dependencies.begin(), dependencies.end(), [](const auto* a, const auto* b) {
        return lessIgnoringCase(a->packageId, b->packageId);
    });
    // A dependency on "base.kit" from 1.2.0 that is optional reads
    // "dependency=base.kit|1.2.0|optional".
    for (const auto* dependency : dependencies)
        line("dependency", escapeCanonical(dependency->packageId) + "|" + dependency->minimumVersion.toString() + "|"
                               + (dependency->optional ? "optional" : "required"));

    std::vector<const ContentPackEntry*> entries;
    for (const auto& entry : manifest.entries)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return lessIgnoringCase(a->path, b->path); });
    // The digest is lower-cased so that the same hash written in upper case gives the same line.
    for (const auto* entry : entries)
        line("file", escapeCanonical(entry->path) + "|" + lowerAscii(entry->sha256) + "|" + std::to_string(entry->bytes)
                         + "|" + std::string(contentAssetKindName(entry->kind)) + "|" + escapeCanonical(entry->label));
    return text;
}
} // namespace tembra::preset
