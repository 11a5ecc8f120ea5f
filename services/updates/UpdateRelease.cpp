/*
 * Builds the official feed and installer addresses and decides whether a received feed is
 * believed. The bytes pass a size limit and a UTF-8 check, then the outer JSON object is read and
 * its payload text verified against the trust's public key. After that the payload itself is
 * parsed and its product, channel, version, address, digest and size are checked. A refused feed
 * leaves a message in error and returns nothing. The origins behind the addresses are shared
 * between threads and guarded by a mutex.
 */
#include "services/updates/UpdateRelease.h"
#include "services/updates/UpdateFeedBytes.h"

#include "services/platform/SafeJsonReader.h"
#include "services/platform/Utf8Text.h"
#include "services/platform/UserDataFolder.h"
#include "services/platform/RegularFileInput.h"

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <mutex>

namespace tembra::services::distribution
{
namespace
{
const char* const productName = "Tembra3";
const char* const platformName = "windows-x64";

std::mutex originsMutex;
UpdateOrigins testOrigins;

UpdateOrigins realOrigins()
{
    return { "https://quillmere.com", "https://downloads.quillmere.com", {} };
}

bool isInteger(const juce::var& value) { return value.isInt() || value.isInt64(); }

bool isLowerHex(const juce::String& text, int length)
{
    return text.length() == length && text.containsOnly("0123456789abcdef");
}

// Strict standard Base64 (padding required, no white space) into bytes.
bool decodeBase64(const juce::String& text, juce::MemoryBlock& bytes)
{
    // Four characters carry three bytes, so the length must be a multiple of four; a 64-byte
    // signature takes 88 characters ending in "==".
    if (text.isEmpty() || text.length() % 4 != 0 || text.length() > 4096
        || !text.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
        return false;
    const int padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
    // The allowed set above includes '=', so this refuses one that stands before the padding, as
    // in "AB=C".
    if (text.substring(0, text.length() - padding).containsChar('='))
        return false;
    juce::MemoryOutputStream out(bytes, false);
    return juce::Base64::convertFromBase64(out, text);
}

bool readHexBytes(const juce::String& text, unsigned char* bytes, int count)
{
    // Checked first, so each pair below has two valid digits; bytes needs room for count values.
    if (text.length() != count * 2 || !text.containsOnly("0123456789abcdefABCDEF"))
        return false;
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(text.substring(i * 2, i * 2 + 2).getHexValue32());
    return true;
}

// ECDSA P-256 over SHA-256 of message, with the raw point (x||y) and the raw
// signature (r||s).
bool verifyP256(const unsigned char* point64, const unsigned char* signature64, const void* message, std::size_t size)
{
    unsigned char encodedPoint[65];
    // 0x04 marks an uncompressed point, with x and y following in full.
    encodedPoint[0] = 0x04;
    std::memcpy(encodedPoint + 1, point64, 64);

    bool ok = false;
    EVP_PKEY* key = nullptr;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* keyContext = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    unsigned char* der = nullptr;
    // The steps run left to right and stop at the first failure, so key stays null unless the
    // group name and the point were both accepted.
    if (builder != nullptr && keyContext != nullptr && sig != nullptr && digest != nullptr
        && OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1
        && OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, encodedPoint, sizeof(encodedPoint)) == 1
        && (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr && EVP_PKEY_fromdata_init(keyContext) == 1
        && EVP_PKEY_fromdata(keyContext, &key, EVP_PKEY_PUBLIC_KEY, params) == 1)
    {
        BIGNUM* r = BN_bin2bn(signature64, 32, nullptr);
        BIGNUM* s = BN_bin2bn(signature64 + 32, 32, nullptr);
        // ECDSA_SIG_set0 takes over r and s on success, and sig then frees them; on the other path
        // they still belong to this function.
        if (r != nullptr && s != nullptr && ECDSA_SIG_set0(sig, r, s) == 1)
        {
            // OpenSSL verifies ECDSA signatures in DER form, so the raw r and s are encoded first;
            // i2d_ECDSA_SIG allocates der.
            const int derSize = i2d_ECDSA_SIG(sig, &der);
            ok = derSize > 0 && EVP_DigestVerifyInit(digest, nullptr, EVP_sha256(), nullptr, key) == 1
                 && EVP_DigestVerify(digest, der, static_cast<std::size_t>(derSize), static_cast<const unsigned char*>(message), size) == 1;
        }
        else
        {
            BN_free(r);
            BN_free(s);
        }
    }
    // Success and failure both end here. The OpenSSL free functions accept null, so objects that
    // were not created need no test.
    OPENSSL_free(der);
    EVP_MD_CTX_free(digest);
    ECDSA_SIG_free(sig);
    EVP_PKEY_CTX_free(keyContext);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    EVP_PKEY_free(key);
    return ok;
}

juce::String hexOf(const unsigned char* bytes, unsigned int count)
{
    return juce::String::toHexString(bytes, static_cast<int>(count), 0).toLowerCase();
}
} // namespace

UpdateConfig UpdateConfig::installed()
{
    UpdateConfig config;
    config.version = JucePlugin_VersionString;
    config.channel = "stable";
    config.folder = tembra::platform::userDataFolder().getChildFile("Updates");
    return config;
}

UpdateOrigins updateOrigins()
{
    const std::lock_guard<std::mutex> held(originsMutex);
    // The site alone decides which whole set is used, and the copy is made while the lock is held.
    return testOrigins.site.isNotEmpty() ? testOrigins : realOrigins();
}

void setUpdateOriginsForTesting(const UpdateOrigins& origins)
{
    const std::lock_guard<std::mutex> held(originsMutex);
    testOrigins = origins;
}

juce::String makerSiteName() { return "quillmere.com"; }

// Accepts exactly three decimal numbers from 0 to 65535 without leading zeros, so a version has
// one spelling and its text can be compared directly: "1.4.0" parses, "1.04.0" and "1.4" do not.
std::optional<UpdateVersion> UpdateVersion::parse(const juce::String& text)
{
    // Seventeen characters fit the longest case, "65535.65535.65535".
    if (text.length() > 17)
        return {};
    const auto pieces = juce::StringArray::fromTokens(text, ".", "");
    if (pieces.size() != 3)
        return {};
    int values[3] {};
    for (int i = 0; i < 3; ++i)
    {
        const auto& piece = pieces[i];
        // At most five digits keep getIntValue within int, so 70000 reaches the range test below
        // as 70000.
        if (piece.isEmpty() || piece.length() > 5 || !piece.containsOnly("0123456789") || (piece.length() > 1 && piece[0] == '0'))
            return {};
        values[i] = piece.getIntValue();
        if (values[i] >= 65536)
            return {};
    }
    return UpdateVersion { values[0], values[1], values[2] };
}

juce::String updateFeedUrl(const juce::String& channel)
{
    const auto site = updateOrigins().site;
    if (channel == "stable")
        return site + "/tembra3/updates/r2/windows-x64.json";
    if (channel == "beta")
        return site + "/tembra3/updates/beta/windows-x64.json";
    return {};
}

// Version and channel are checked before they enter the path, so neither can add a slash or
// another folder. The gateway serves the stable channel alone; a refused combination gives an
// empty text.
juce::String updateInstallerUrl(const juce::String& version, const juce::String& channel, bool viaGateway)
{
    if (!UpdateVersion::parse(version) || (channel != "stable" && channel != "beta") || (viaGateway && channel != "stable"))
        return {};
    const auto origins = updateOrigins();
    return (viaGateway ? origins.gateway : origins.site) + "/tembra3/releases/" + channel + "/" + version + "/Tembra3-" + version
           + "-Windows-x64.exe";
}

// Takes channel and version from the path, builds the address they allow and compares the whole
// text. Without its prefix, "stable/1.4.0/Tembra3-1.4.0-Windows-x64.exe" gives three pieces and
// matches; an added query or another file name does not.
bool isOfficialUpdateUrl(const juce::String& url)
{
    const auto origins = updateOrigins();
    if (url.isEmpty())
        return false;
    if (url == updateFeedUrl("stable") || url == updateFeedUrl("beta") || url == origins.site + "/tembra3/updates/stable/windows-x64.json")
        return true;
    for (const bool gateway : { false, true })
    {
        const auto prefix = (gateway ? origins.gateway : origins.site) + "/tembra3/releases/";
        if (!url.startsWith(prefix) || url.length() >= 512)
            continue;
        const auto pieces = juce::StringArray::fromTokens(url.substring(prefix.length()), "/", "");
        if (pieces.size() == 3 && url == updateInstallerUrl(pieces[1], pieces[0], gateway))
            return true;
    }
    return false;
}

// An empty keyId fails at once, so a configuration without trust keys accepts no signature. The
// key and the decoded signature must both come to 64 bytes, because verifyP256 reads that many
// without a check of its own.
bool verifyUpdateSignature(const juce::String& payload, const juce::String& signature, const UpdateTrust& trust)
{
    unsigned char point[64];
    juce::MemoryBlock signatureBytes;
    if (trust.keyId.isEmpty() || !readHexBytes(trust.publicKey, point, 64) || !decodeBase64(signature, signatureBytes)
        || signatureBytes.getSize() != 64)
        return false;
    return verifyP256(point, static_cast<const unsigned char*>(signatureBytes.getData()), payload.toRawUTF8(),
                      payload.getNumBytesAsUTF8());
}

std::optional<UpdateRelease> parseUpdateManifestBytes(const void* data, std::size_t size, const UpdateTrust& trust,
                                                      juce::String& error)
{
    // Tested before decoding, so an oversized response costs no conversion.
    if (size > static_cast<std::size_t>(maxFeedBytes))
    {
        error = "Update information is too large.";
        return {};
    }
    const auto text = tembra::platform::utf8Text(data, size);
    if (!text)
    {
        error = "Unrecognised update information.";
        return {};
    }
    return parseUpdateManifest(*text, trust, error);
}

std::optional<UpdateRelease> parseUpdateManifest(const juce::String& text, const UpdateTrust& trust, juce::String& error)
{
    if (text.getNumBytesAsUTF8() > static_cast<std::size_t>(maxFeedBytes))
    {
        error = "Update information is too large.";
        return {};
    }
    const tembra::platform::JsonReadLimits limits { static_cast<std::size_t>(maxFeedBytes), 8 };
    const auto feed = tembra::platform::parseJsonBytes(text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
    const auto keyId = feed.getProperty("keyId", {});
    const auto payloadVar = feed.getProperty("payload", {});
    const auto signatureVar = feed.getProperty("signature", {});
    // getProperty gives the default on a var that is not an object, so after a failed parse the
    // lookups above yield void values and this test refuses the feed.
    if (feed.getDynamicObject() == nullptr || !isInteger(feed.getProperty("schema", {})) || static_cast<juce::int64>(feed.getProperty("schema", {})) != 1
        || !keyId.isString() || keyId.toString() != trust.keyId || !payloadVar.isString() || !signatureVar.isString())
    {
        error = "Unrecognised update information.";
        return {};
    }
    const auto payload = payloadVar.toString();
    // payload is the decoded JSON string, so the signature covers the text after escapes such as
    // \n are resolved, not the characters as they stand in the feed.
    if (!verifyUpdateSignature(payload, signatureVar.toString(), trust))
    {
        error = "Update signature could not be verified. Nothing was downloaded.";
        return {};
    }
    const auto release = tembra::platform::parseJsonBytes(payload.toRawUTF8(), payload.getNumBytesAsUTF8(), limits);
    // Missing and non-text values both become empty, so keys for which an empty text could pass
    // are also tested with isString.
    const auto textOf = [&release](const char* key) {
        const auto value = release.getProperty(key, {});
        return value.isString() ? value.toString() : juce::String();
    };
    if (release.getDynamicObject() == nullptr || !isInteger(release.getProperty("schema", {})) || static_cast<juce::int64>(release.getProperty("schema", {})) != 1
        || textOf("product") != productName || textOf("platform") != platformName || textOf("channel") != trust.channel
        || !release.getProperty("channel", {}).isString())
    {
        error = "This update is for a different product, platform or release channel.";
        return {};
    }
    UpdateRelease result;
    result.version = textOf("version");
    result.channel = textOf("channel");
    result.installerUrl = textOf("installerUrl");
    result.sha256 = textOf("sha256");
    result.notes = textOf("notes");
    const auto size = release.getProperty("size", {});
    // Anything but an integer becomes 0, which the size test below refuses.
    result.size = isInteger(size) ? static_cast<std::int64_t>(static_cast<juce::int64>(size)) : 0;
    // The address must be the one built from this release's own version and channel, so a
    // description of 1.4.0 cannot point to the official 1.3.0 installer. Notes may be empty but
    // must be present as text, and their limit counts characters, not bytes.
    const bool valid = release.getProperty("version", {}).isString() && UpdateVersion::parse(result.version).has_value()
                       && release.getProperty("installerUrl", {}).isString() && isOfficialUpdateUrl(result.installerUrl)
                       && (result.installerUrl == updateInstallerUrl(result.version, result.channel, false)
                           || result.installerUrl == updateInstallerUrl(result.version, result.channel, true))
                       && isLowerHex(result.sha256, 64) && result.size > 0 && result.size <= maxInstallerBytes
                       && release.getProperty("notes", {}).isString() && result.notes.length() <= maxNotesCharacters;
    if (!valid)
    {
        error = "Update information contains invalid release details.";
        return {};
    }
    error.clear();
    return result;
}

juce::String sha256Hex(const void* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return hexOf(digest, length);
}

// Feeds the file to one digest context in pieces of 64 KiB, so memory use does not grow with the
// installer. Callers compare the result with a release digest of 64 characters, which the empty
// text of a failed or cancelled run cannot equal.
juce::String sha256HexOfFile(const juce::File& file, const std::atomic<bool>* cancel)
{
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    juce::HeapBlock<char> buffer(65536);
    while (ok && !in.isExhausted())
    {
        // Looked at once per piece. With ok false, the piece read next is not hashed and the loop
        // ends.
        if (cancel != nullptr && cancel->load())
            ok = false;
        const int got = in.read(buffer, 65536);
        if (got < 0)
            ok = false;
        else if (got == 0)
            break;
        else
            ok = ok && EVP_DigestUpdate(context, buffer, static_cast<std::size_t>(got)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    return ok ? hexOf(digest, length) : juce::String();
}
} // namespace tembra::services::distribution
