// What the update service knows and trusts: the installed configuration, the
// official addresses, versions, and the reader of the signed update feed.
// The feed is a JSON object whose "payload" text describes one release and
// whose "signature" is an ECDSA P-256 signature (SHA-256, raw r||s, Base64)
// of exactly that text; nothing of the payload is believed before the
// signature checks out against the configured public key.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace tembra::services::distribution
{
struct UpdateConfig
{
    juce::String version;
    juce::String keyId;
    juce::String publicKey; // 128 hexadecimal characters: the raw P-256 point x||y
    juce::String channel;
    juce::File folder;
    std::int32_t timeoutMs = 60000;

    // This build: empty trust keys, so no feed is ever accepted.
    static UpdateConfig installed();
};

struct UpdateTrust
{
    juce::String keyId, publicKey, channel;
    static UpdateTrust of(const UpdateConfig& config) { return { config.keyId, config.publicKey, config.channel }; }
};

struct UpdateVersion
{
    int major = 0, minor = 0, patch = 0;
    static std::optional<UpdateVersion> parse(const juce::String& text);
    friend bool operator<(const UpdateVersion& a, const UpdateVersion& b)
    {
        if (a.major != b.major)
            return a.major < b.major;
        if (a.minor != b.minor)
            return a.minor < b.minor;
        return a.patch < b.patch;
    }
};

struct UpdateRelease
{
    juce::String version, channel, installerUrl, sha256, notes;
    std::int64_t size = 0;
};

// The maker's web site and download gateway (scheme and host, no trailing
// slash) and the certificate authorities the transport trusts for them.
struct UpdateOrigins
{
    juce::String site, gateway;
    juce::File trustAnchors; // empty: the system's trust store
};
// The origins in force. [any]
UpdateOrigins updateOrigins();
// Test-only: points every address at local servers trusted through the given
// authority file; an empty site restores the real origins. [message]
void setUpdateOriginsForTesting(const UpdateOrigins& origins);
// The maker's web site name as shown to users.
juce::String makerSiteName();

constexpr int maxFeedBytes = 65536;
constexpr std::int64_t maxInstallerBytes = 1073741824;
constexpr int maxNotesCharacters = 8000;

juce::String updateFeedUrl(const juce::String& channel);
juce::String updateInstallerUrl(const juce::String& version, const juce::String& channel, bool viaGateway);
bool isOfficialUpdateUrl(const juce::String& url);

// The release of a feed whose signature verifies and whose description is
// for this product, platform and channel; else nothing, with the message in
// error. [any]
std::optional<UpdateRelease> parseUpdateManifest(const juce::String& text, const UpdateTrust& trust, juce::String& error);

// True only when the signature is a valid ECDSA P-256 / SHA-256 signature of
// the payload's UTF-8 bytes by the trust's public key. [any]
bool verifyUpdateSignature(const juce::String& payload, const juce::String& signature, const UpdateTrust& trust);

// Lower-case hexadecimal SHA-256 of bytes. [any]
juce::String sha256Hex(const void* data, std::size_t size);
// Of a file's content, read in pieces; empty when it cannot be read or when
// cancel became true on the way. [any]
juce::String sha256HexOfFile(const juce::File& file, const std::atomic<bool>* cancel = nullptr);
} // namespace tembra::services::distribution
