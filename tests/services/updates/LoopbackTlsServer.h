// Test-only TLS: a throwaway certificate authority with a server certificate
// it issued, a small HTTPS server on 127.0.0.1 that answers each request with
// bytes a test chooses (optionally stalling part-way), and a throwaway ECDSA
// P-256 signing key (TestSigningKey.h). Nothing here reaches beyond the loopback interface.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tembra::test
{
struct TlsTestCertificates
{
    // A new authority and a server certificate for dnsName, plus the address
    // 127.0.0.1 when includeLoopbackAddress.
    static TlsTestCertificates make(const std::string& dnsName, bool includeLoopbackAddress);
    std::string authorityPem, serverCertificatePem, serverKeyPem;
};

struct LoopbackResponse
{
    std::string bytes;
    // Send only this many bytes, then hold the connection open until the
    // client closes it or the server stops.
    std::size_t stallAfter = std::string::npos;
};

class LoopbackTlsServer
{
public:
    // Gets the request head and the body its Content-Length announces.
    using Handler = std::function<LoopbackResponse(const std::string& request)>;
    LoopbackTlsServer(const TlsTestCertificates& certificates, Handler handler);
    ~LoopbackTlsServer();

    int port() const noexcept { return listeningPort; }
    juce::String origin() const { return "https://127.0.0.1:" + juce::String(listeningPort); }
    // The authority's PEM, as a file the client may trust.
    const juce::File& authorityFile() const noexcept { return authority.getFile(); }
    std::vector<std::string> requests() const;
    // Connections that finished the TLS handshake.
    int handshakes() const noexcept { return completedHandshakes.load(); }

    // Drop every connection right after the handshake, before reading.
    std::atomic<bool> hangUpAfterHandshake { false };

    static LoopbackResponse ok(const std::string& body, const std::string& extraHeaders = {});

private:
    void serve();
    juce::TemporaryFile authority;
    Handler handler;
    void* context = nullptr;
    int listener = -1;
    int listeningPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> completedHandshakes { 0 };
    mutable std::mutex mutex;
    std::vector<std::string> received;
    std::thread thread;
};

} // namespace tembra::test
