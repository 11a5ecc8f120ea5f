// A throwaway ECDSA P-256 key that signs test update feeds the way the
// release tooling would: SHA-256 of the payload, raw r||s, standard Base64.
#pragma once

#include <juce_core/juce_core.h>

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <vector>

namespace tembra::test
{
// Owns one key pair for its lifetime. ECDSA signatures normally differ from call to call, so tests
// should verify them rather than compare their text.
class TestSigningKey
{
public:
    TestSigningKey() : key(EVP_EC_gen("P-256")) {}
    ~TestSigningKey() { EVP_PKEY_free(key); }
    // A copy would free the same key twice.
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    // The public point x||y as 128 hexadecimal characters.
    juce::String publicKeyHex() const
    {
        // An uncompressed point is a marker byte followed by x and y of 32 bytes each, so the hex
        // text starts at point + 1.
        unsigned char point[65] {};
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &length);
        return juce::String::toHexString(point + 1, 64, 0).toLowerCase();
    }

    juce::String sign(const juce::String& payload) const
    {
        EVP_MD_CTX* digest = EVP_MD_CTX_new();
        size_t derLength = 0;
        const auto* message = reinterpret_cast<const unsigned char*>(payload.toRawUTF8());
        EVP_DigestSignInit(digest, nullptr, EVP_sha256(), nullptr, key);
        // With no buffer this call gives only the largest possible length; the second call signs
        // and sets the real one.
        EVP_DigestSign(digest, nullptr, &derLength, message, payload.getNumBytesAsUTF8());
        std::vector<unsigned char> der(derLength);
        EVP_DigestSign(digest, der.data(), &derLength, message, payload.getNumBytesAsUTF8());
        EVP_MD_CTX_free(digest);
        const unsigned char* cursor = der.data();
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength));
        unsigned char raw[64] {};
        // DER integers vary in length. Padding each to 32 bytes with leading zeros keeps s at
        // offset 32.
        BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw, 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw + 32, 32);
        ECDSA_SIG_free(sig);
        return juce::Base64::toBase64(raw, sizeof(raw));
    }

private:
    EVP_PKEY* key;
};
} // namespace tembra::test
