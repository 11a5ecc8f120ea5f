/*
 * Mints a small certificate chain in memory and runs a blocking HTTPS server on one background
 * thread. make() returns PEM text; the constructor loads it into an SSL context, binds a free
 * loopback port and starts serve(). That loop takes one connection at a time: handshake, read,
 * record the request, call the handler, write the reply. The test thread and the serving thread
 * share the recorded requests under a mutex, and the flags and handshake count as atomics.
 * Destruction wakes the loop and joins it before the listener and the context go.
 */
#include "tests/services/updates/LoopbackTlsServer.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tembra::test
{
namespace
{
std::string pemOfCertificate(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The BIO owns the bytes behind data, so they are copied before it is freed.
    std::string text(data, static_cast<size_t>(size));
    BIO_free(bio);
    return text;
}

std::string pemOfKey(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // The null cipher and password leave the key unencrypted, so the constructor can load it
    // without a passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(bio);
    return text;
}

// Call this after the public key is set, since "hash" is computed from it, and before X509_sign,
// whose signature covers the extensions.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        throw std::runtime_error("certificate extension");
    // -1 appends. The certificate keeps its own copy, so the extension is freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Header names match in any case. The leading line break keeps a name such as X-Content-Length
// from matching, and 17 is the length of the text searched for: "Content-Length: 42" on its own
// line gives 42. A missing or negative length gives 0.
std::size_t contentLength(const std::string& head)
{
    const auto lower = juce::String(head).toLowerCase().toStdString();
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return static_cast<std::size_t>(std::max<juce::int64>(0, juce::String(lower.substr(at + 17)).getLargeIntValue()));
}

// Returns an unsigned certificate that the caller owns, extends and then signs.
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, long serial)
{
    X509* certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which extensions need.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Valid from an hour ago until a day from now, so a slightly different clock does no harm.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself, which makes it a root.
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    return certificate;
}
} // namespace

TlsTestCertificates TlsTestCertificates::make(const std::string& dnsName, bool includeLoopbackAddress)
{
    EVP_PKEY* authorityKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    X509* authority = makeCertificate(authorityKey, "Tembra3 test authority", nullptr, 1);
    addExtension(authority, authority, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority, authority, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(authority, authority, NID_subject_key_identifier, "hash");
    X509_sign(authority, authorityKey, EVP_sha256());

    X509* server = makeCertificate(serverKey, dnsName.c_str(), authority, 2);
    addExtension(server, authority, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server, authority, NID_ext_key_usage, "serverAuth");
    const auto names = "DNS:" + dnsName + (includeLoopbackAddress ? ",IP:127.0.0.1" : "");
    addExtension(server, authority, NID_subject_alt_name, names.c_str());
    X509_sign(server, authorityKey, EVP_sha256());

    // Only the server's private key is handed out. The authority's key is freed below, so nothing
    // more can be issued under this root.
    TlsTestCertificates result { pemOfCertificate(authority), pemOfCertificate(server), pemOfKey(serverKey) };
    X509_free(server);
    X509_free(authority);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(authorityKey);
    return result;
}

LoopbackTlsServer::LoopbackTlsServer(const TlsTestCertificates& certificates, Handler requestHandler)
    : authority(".pem"), handler(std::move(requestHandler))
{
    authority.getFile().replaceWithText(certificates.authorityPem);
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    BIO* certificateBio = BIO_new_mem_buf(certificates.serverCertificatePem.data(), static_cast<int>(certificates.serverCertificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(certificates.serverKeyPem.data(), static_cast<int>(certificates.serverKeyPem.size()));
    X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(tls, certificate);
    SSL_CTX_use_PrivateKey(tls, key);
    // The context holds its own references to the certificate and the key, so the local ones are
    // dropped.
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBio);
    BIO_free(keyBio);
    context = tls;

    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one, so parallel
    // test runs do not collide.
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 8) != 0)
        throw std::runtime_error("loopback listen");
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listeningPort = ntohs(address.sin_port);
    // Started last, because serve() uses the context and the listener at once and without a lock.
    thread = std::thread([this] { serve(); });
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    // The flag is set before the shutdown, so that when accept4 returns with an error the loop
    // sees it and ends.
    stopping.store(true);
    ::shutdown(listener, SHUT_RDWR);
    // The listener and the context may be released only after the join, since the thread uses both
    // until it returns.
    thread.join();
    ::close(listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

// Returns a copy made under the lock, so a test can examine it while the server goes on appending.
std::vector<std::string> LoopbackTlsServer::requests() const
{
    const std::lock_guard<std::mutex> held(mutex);
    return received;
}

// Each line in extraHeaders must end with its own CRLF, because "Connection: close" follows
// directly. The length counts bytes: body "abc" gives "Content-Length: 3".
LoopbackResponse LoopbackTlsServer::ok(const std::string& body, const std::string& extraHeaders)
{
    return { "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body };
}

void LoopbackTlsServer::serve()
{
    // Clients that leave early must not end the test process.
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // The mask applies to this thread alone; a write to a closed socket then returns an error
    // instead of raising the signal.
    pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
    while (!stopping.load())
    {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
        {
            if (stopping.load())
                break;
            continue;
        }
        // Ten seconds without data ends a read, so a silent client cannot hold the only serving
        // thread for good.
        timeval timeout { 10, 0 };
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context));
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1)
        {
            ++completedHandshakes;
            if (hangUpAfterHandshake.load())
            {
                ::shutdown(client, SHUT_RDWR);
                SSL_free(ssl);
                ::close(client);
                continue;
            }
            std::string head;
            char buffer[4096];
            // A read may bring the start of the body along with the head, so head can hold both.
            // The size limit is tested before each read and can be passed by less than one buffer.
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
            {
                const int got = SSL_read(ssl, buffer, sizeof(buffer));
                if (got <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(got));
            }
            // A body announced by Content-Length is read too (up to 1 MiB).
            const auto headEnd = head.find("\r\n\r\n");
            if (headEnd != std::string::npos)
            {
                // The 4 is the blank line's CRLFCRLF: a head of 100 bytes announcing 20 needs 124
                // bytes in all.
                const auto wanted = headEnd + 4 + std::min<std::size_t>(contentLength(head.substr(0, headEnd)), 1u << 20);
                while (head.size() < wanted)
                {
                    const int got = SSL_read(ssl, buffer, sizeof(buffer));
                    if (got <= 0)
                        break;
                    head.append(buffer, static_cast<size_t>(got));
                }
            }
            {
                // Recorded before the handler runs, so a client that has its reply will find its
                // request in requests().
                const std::lock_guard<std::mutex> held(mutex);
                received.push_back(head);
            }
            // The handler runs on this thread, not on the test's.
            const auto response = handler(head);
            // The default stallAfter is the largest size_t, so the minimum is then the whole
            // reply.
            const auto count = std::min(response.stallAfter, response.bytes.size());
            size_t sent = 0;
            while (sent < count)
            {
                // 16384 bytes is the most one TLS record carries.
                const int wrote = SSL_write(ssl, response.bytes.data() + sent, static_cast<int>(std::min<size_t>(count - sent, 16384)));
                if (wrote <= 0)
                    break;
                sent += static_cast<size_t>(wrote);
            }
            if (response.stallAfter != std::string::npos)
            {
                // Hold the connection until the client leaves or the server stops.
                while (!stopping.load())
                {
                    // The short poll lets the loop notice stopping within about 20 ms, so the
                    // destructor's join is not held up.
                    pollfd fd { client, POLLIN, 0 };
                    if (::poll(&fd, 1, 20) > 0)
                    {
                        // Anything the client still sends is thrown away; zero or less means it
                        // has left.
                        if (SSL_read(ssl, buffer, sizeof(buffer)) <= 0)
                            break;
                    }
                }
            }
            else
                SSL_shutdown(ssl);
        }
        // OpenSSL's error queue belongs to the thread, so leftovers from this connection would
        // otherwise be seen by the next.
        ERR_clear_error();
        SSL_free(ssl);
        ::close(client);
    }
}

} // namespace tembra::test
