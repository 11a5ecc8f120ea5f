// One HTTPS request (a GET, or a POST when it carries a body), read as a stream. The framework's own web streams do
// not verify TLS peers on this platform, so every network read of the product
// goes through this interface: the real transport (openHttpsStream) accepts
// only https URLs, checks the peer's certificate chain and host name, follows
// no redirects, times out while connecting and while idle, caps the response
// head, and can be cancelled from any thread, which ends a transfer at once.
// Tests put a fake or a loopback server behind the same interface.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace tembra::services::net
{
class HttpsStream
{
public:
    virtual ~HttpsStream() = default;

    // Extra request header lines ("Name: value\r\n" each); before connect. A
    // "User-Agent" line among them replaces the transport's own. [owner]
    virtual void setExtraHeaders(const juce::String& headerLines) = 0;
    // Connects, sends the request and reads the response head. False on any
    // failure, an unverified peer or a cancel. [owner]
    virtual bool connect() = 0;
    virtual int getStatusCode() const = 0;
    // The announced body length, or -1 when the server did not say.
    virtual std::int64_t getTotalLength() const = 0;
    virtual juce::StringPairArray getResponseHeaders() const = 0;
    // Up to maxBytes body bytes; 0 at the end, on an error or after a cancel. [owner]
    virtual int read(void* destination, int maxBytes) = 0;
    virtual bool isExhausted() const = 0;
    // True when the transfer failed or the body arrived incomplete.
    virtual bool isError() const = 0;
    // Ends connect or read at once. [any]
    virtual void cancel() = 0;
};

using HttpsStreamPtr = std::shared_ptr<HttpsStream>;

struct HttpsSettings
{
    // PEM file of the only trusted certificate authorities; empty: the
    // system's trust store.
    juce::File trustAnchors;
    int connectTimeoutMs = 8000; // resolving, connecting and the TLS handshake
    int idleTimeoutMs = 30000;   // longest wait for any byte afterwards
    int maxHeadBytes = 16384;
};

// The parts of an https URL the transport uses.
struct HttpsUrl
{
    juce::String host;
    int port = 443;
    juce::String target; // path and query, starting with "/"
    bool hostIsAddress = false;
};

// Only "https://host[:port][/path]" with a plain host name or IPv4 address,
// no user part, no fragment and no spaces or control characters. [any]
bool parseHttpsUrl(const juce::String& url, HttpsUrl& parsed);

// The real transport; null when the URL is not an acceptable https URL. A
// non-empty body is sent as a POST with its length, as UTF-8. [any]
HttpsStreamPtr openHttpsStream(const juce::String& url, const HttpsSettings& settings = {},
                               const juce::String& postBody = {});
} // namespace tembra::services::net
