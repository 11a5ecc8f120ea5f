// The real transport: a non-blocking socket driven by poll, with an eventfd
// beside it so that cancel() wakes any wait at once; TLS through OpenSSL with
// peer verification on and the host name (or address) checked against the
// certificate.
#include "services/net/HttpsStream.h"

#include "services/net/HttpResponseReader.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace tembra::services::net
{
namespace
{
// Compares against ASCII ranges only, so an accented letter, an underscore or a bracket fails
// whatever the locale.
bool isHostNameCharacter(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A write to a connection the peer has closed raises SIGPIPE, which ends the
// whole process (the host's, in a plug-in) unless handled. The signal is
// held back on this thread while the stream works and any instance of it
// raised meanwhile is discarded.
class ScopedSigpipeBlock
{
public:
    ScopedSigpipeBlock()
    {
        // The same one-signal set serves the block here and the drain in the destructor.
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        // Asked before the block goes on: a SIGPIPE already pending belongs to the caller and must
        // not be swallowed later.
        wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    }
    ~ScopedSigpipeBlock()
    {
        if (!wasPending)
        {
            const timespec none { 0, 0 };
            // With a zero time-out sigtimedwait returns at once when nothing is pending, which
            // ends the loop without waiting.
            while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE)
            {
            }
        }
        // Comes after the drain, because unblocking delivers a signal that is still pending.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

private:
    sigset_t pipeOnly {}, previous {};
    bool wasPending = false;
};

// Bytes travel from receive() through takeBody() into body, and read() hands them out from there.
// connect() must have succeeded before read() gives anything. Only cancelled and wakeDescriptor
// are used by cancel(); all other state is unsynchronised and belongs to the owner thread.
class TlsHttpsStream final : public HttpsStream
{
public:
    TlsHttpsStream(HttpsUrl target, HttpsSettings options, std::string requestBody)
        : url(std::move(target)), settings(std::move(options)), postBody(std::move(requestBody))
    {
        // Made here rather than in connect(), so a cancel() that arrives first is already recorded
        // in the descriptor.
        wakeDescriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }

    ~TlsHttpsStream() override
    {
        if (ssl != nullptr)
            SSL_free(ssl);
        if (context != nullptr)
            SSL_CTX_free(context);
        // SSL_set_fd leaves ownership of the socket with the caller, so SSL_free does not close
        // it.
        if (socketDescriptor >= 0)
            ::close(socketDescriptor);
        if (wakeDescriptor >= 0)
            ::close(wakeDescriptor);
    }

    void setExtraHeaders(const juce::String& headerLines) override { extraHeaders = headerLines; }

    bool connect() override
    {
        // A repeated call after success returns true without a second request; without a wake
        // descriptor the result is false, since no wait could be interrupted.
        if (connected || wakeDescriptor < 0)
            return connected;
        const ScopedSigpipeBlock noSigpipe;
        // One absolute deadline for the steps that follow: with 8000 ms, a socket that took 3000
        // leaves 5000 for the handshake and the request together. readHead() goes by the idle
        // time-out instead.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + settings.connectTimeoutMs;
        // Each step needs what the one before it set up, and the first false skips the rest.
        // Whatever was created by then is released by the destructor.
        if (!openSocket(deadline) || !handshake(deadline) || !sendRequest(deadline) || !readHead(deadline))
        {
            failed = true;
            return false;
        }
        connected = true;
        return true;
    }

    int getStatusCode() const override { return head.statusCode; }
    // A chunked body is measured only by its own framing, so no total is announced for it.
    std::int64_t getTotalLength() const override { return head.chunked ? -1 : head.contentLength; }
    juce::StringPairArray getResponseHeaders() const override { return head.headers; }
    // The end of the body once every received byte was read, not when the last one arrived.
    bool isExhausted() const override { return finished && body.empty() && pending.empty(); }
    bool isError() const override { return failed; }

    // Returns what is at hand, often less than maxBytes, and touches the network only when body is
    // empty.
    int read(void* destination, int maxBytes) override
    {
        if (!connected || maxBytes <= 0)
            return 0;
        const ScopedSigpipeBlock noSigpipe;
        // One pass may yield nothing to return, for example when a piece holds only part of a
        // chunk-size line, so the loop runs until there are bytes, an end or a failure.
        while (body.empty() && !finished && !failed)
        {
            if (cancelled.load())
            {
                failed = true;
                break;
            }
            if (!pending.empty())
            {
                // Body bytes that arrived together with the head go first. The swap empties
                // pending before they are consumed, so the next pass cannot feed them twice.
                std::string piece;
                piece.swap(pending);
                takeBody(piece);
                continue;
            }
            char buffer[16384];
            // The deadline is renewed for each call, so it limits silence and not the length of
            // the whole transfer.
            const int got = receive(buffer, sizeof(buffer), juce::Time::getMillisecondCounterHiRes() + settings.idleTimeoutMs);
            if (got > 0)
                takeBody(std::string(buffer, static_cast<size_t>(got)));
            else if (got == 0)
            {
                // The peer closed: the end only when no framing said otherwise.
                if (head.chunked || (head.contentLength >= 0 && received < head.contentLength))
                    failed = true;
                // Set for a cut-off body as well: a close after 600 of 1000 announced bytes leaves
                // both failed and finished true.
                finished = true;
            }
            else
                failed = true;
        }
        // With 16384 bytes in body and maxBytes 4096, this call returns 4096 and the next three
        // are served without the network.
        const auto count = std::min(body.size(), static_cast<size_t>(maxBytes));
        std::memcpy(destination, body.data(), count);
        body.erase(0, count);
        return static_cast<int>(count);
    }

    void cancel() override
    {
        // The flag is set before the wake-up, so a thread that the descriptor wakes finds it set,
        // and one that checked the flag just earlier is still woken.
        cancelled.store(true);
        if (wakeDescriptor >= 0)
        {
            // An eventfd takes exactly an eight-byte integer. Nothing reads it back, so it stays
            // readable and each later poll returns at once too.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wakeDescriptor, &one, sizeof(one));
        }
    }

private:
    // Waits until the socket is ready for the given events; false on a
    // cancel, a time-out or an error.
    bool waitFor(short events, double deadlineMs)
    {
        for (;;)
        {
            if (cancelled.load())
                return false;
            // Recomputed on each pass, so interrupted or partial waits do not extend the deadline.
            const auto left = deadlineMs - juce::Time::getMillisecondCounterHiRes();
            if (left <= 0)
                return false;
            pollfd fds[2] = { { socketDescriptor, events, 0 }, { wakeDescriptor, POLLIN, 0 } };
            // Adding one keeps a remainder such as 0.4 ms from truncating to 0 and spinning. The
            // cap keeps the value in int range; a longer wait simply goes round again.
            const int result = ::poll(fds, 2, static_cast<int>(std::min(left + 1.0, 60000.0)));
            if (result < 0 && errno == EINTR)
                continue;
            // Tested before the socket, so a cancel wins when both are ready.
            if (result < 0 || (fds[1].revents & POLLIN) != 0)
                return false;
            // Hang-up and error count as ready, because the caller's next call on the socket is
            // what reports the cause. A result of 0 means only this slice ran out.
            if (result > 0)
                return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
        }
    }

    // After an OpenSSL call that could not finish: waits for what it needs;
    // false on any other error, a time-out or a cancel.
    bool waitForTls(int error, double deadlineMs)
    {
        // The direction comes from OpenSSL, not from the caller's operation: a TLS read may have
        // to write first, and a write may have to read.
        if (error == SSL_ERROR_WANT_READ)
            return waitFor(POLLIN, deadlineMs);
        if (error == SSL_ERROR_WANT_WRITE)
            return waitFor(POLLOUT, deadlineMs);
        return false;
    }

    bool openSocket(double deadlineMs)
    {
        addrinfo hints {};
        // A literal address is only converted, with no name lookup; a name may give IPv4 and IPv6
        // results.
        hints.ai_family = url.hostIsAddress ? AF_INET : AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = url.hostIsAddress ? AI_NUMERICHOST : 0;
        addrinfo* found = nullptr;
        if (::getaddrinfo(url.host.toRawUTF8(), juce::String(url.port).toRawUTF8(), &hints, &found) != 0)
            return false;
        bool ok = false;
        // Addresses are tried in the resolver's order until one connects. They share the deadline,
        // so a slow one leaves less time for the rest.
        for (auto* address = found; address != nullptr && !ok && !cancelled.load(); address = address->ai_next)
        {
            socketDescriptor = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                        address->ai_protocol);
            if (socketDescriptor < 0)
                continue;
            int error = 0;
            if (::connect(socketDescriptor, address->ai_addr, address->ai_addrlen) != 0)
            {
                error = errno;
                // A non-blocking connect normally reports EINPROGRESS. The socket turning writable
                // means only that the attempt is over; SO_ERROR then replaces error with the
                // outcome, 0 for connected.
                if (error == EINPROGRESS && waitFor(POLLOUT, deadlineMs))
                {
                    socklen_t length = sizeof(error);
                    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                        error = EIO;
                }
                else if (error == EINPROGRESS)
                    error = ETIMEDOUT;
            }
            ok = error == 0;
            if (!ok)
            {
                ::close(socketDescriptor);
                // Reset so that the destructor cannot close a descriptor number that has since
                // been given to something else.
                socketDescriptor = -1;
            }
        }
        ::freeaddrinfo(found);
        return ok;
    }

    bool handshake(double deadlineMs)
    {
        context = SSL_CTX_new(TLS_client_method());
        if (context == nullptr)
            return false;
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        // With this mode a chain that does not verify makes SSL_connect itself fail.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        // The configured file replaces the system store and is not added to it; if the chosen
        // source cannot be loaded, the connection is refused.
        const bool anchors = settings.trustAnchors != juce::File()
                                 ? SSL_CTX_load_verify_locations(context, settings.trustAnchors.getFullPathName().toRawUTF8(), nullptr) == 1
                                 : SSL_CTX_set_default_verify_paths(context) == 1;
        if (!anchors)
            return false;
        ssl = SSL_new(context);
        if (ssl == nullptr || SSL_set_fd(ssl, socketDescriptor) != 1)
            return false;
        // Lifts OpenSSL's demand that a retried write come from the same buffer address.
        SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        auto* parameters = SSL_get0_param(ssl);
        // A wildcard must fill a whole label: *.host can match, ab*.host cannot.
        X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (url.hostIsAddress)
        {
            // An address is compared with the certificate's IP entries. Server name indication
            // carries only names, so it is sent just in the other branch, where the server may
            // need it to pick its certificate.
            if (X509_VERIFY_PARAM_set1_ip_asc(parameters, url.host.toRawUTF8()) != 1)
                return false;
        }
        else if (SSL_set1_host(ssl, url.host.toRawUTF8()) != 1
                 || SSL_set_tlsext_host_name(ssl, const_cast<char*>(url.host.toRawUTF8())) != 1)
            return false;
        for (;;)
        {
            // On a non-blocking socket the handshake takes several calls; each one resumes where
            // the last stopped.
            const int result = SSL_connect(ssl);
            if (result == 1)
                break;
            if (!waitForTls(SSL_get_error(ssl, result), deadlineMs))
                return false;
        }
        ERR_clear_error();
        // The verify result is also X509_V_OK when the peer presented no certificate, so its
        // presence is checked separately.
        return SSL_get_verify_result(ssl) == X509_V_OK && SSL_get0_peer_certificate(ssl) != nullptr;
    }

    bool sendRequest(double deadlineMs)
    {
        // The body alone decides the method; an empty one cannot be sent as a POST.
        const bool post = !postBody.empty();
        juce::String request;
        // The port appears only when it is not the default, as in "Host: name:8443".
        request << (post ? "POST " : "GET ") << url.target << " HTTP/1.1\r\n"
                << "Host: " << url.host << (url.port != 443 ? ":" + juce::String(url.port) : juce::String()) << "\r\n";
        if (!hasUserAgent(extraHeaders))
            request << "User-Agent: Tembra3/" << JucePlugin_VersionString << "\r\n";
        // The connection serves one request, and its close can mark the end of a body that has no
        // other framing.
        request << "Connection: close\r\n";
        if (post)
            request << "Content-Length: " << juce::String(static_cast<juce::int64>(postBody.size())) << "\r\n";
        // Each extra line brings its own line break, so the one added here forms the blank line
        // that ends the head.
        request << extraHeaders << "\r\n";
        const std::string bytes = request.toStdString() + postBody;
        size_t sent = 0;
        while (sent < bytes.size())
        {
            size_t written = 0;
            // The offset moves only on success, so a retry after a wait offers the same bytes
            // again.
            const int result = SSL_write_ex(ssl, bytes.data() + sent, bytes.size() - sent, &written);
            if (result == 1)
            {
                sent += written;
                continue;
            }
            if (!waitForTls(SSL_get_error(ssl, result), deadlineMs))
                return false;
        }
        return true;
    }

    // Decrypted bytes into buffer: the count, 0 when the peer closed, -1 on
    // an error, a time-out or a cancel.
    int receive(char* buffer, size_t size, double deadlineMs)
    {
        for (;;)
        {
            if (cancelled.load())
                return -1;
            size_t got = 0;
            const int result = SSL_read_ex(ssl, buffer, size, &got);
            if (result == 1)
                return static_cast<int>(got);
            const int error = SSL_get_error(ssl, result);
            // The peer's TLS close notice, an orderly end of the stream.
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            {
                if (!waitForTls(error, deadlineMs))
                    return -1;
                continue;
            }
            // A peer that closes without a TLS close notice ends the body only
            // where the framing says it is complete (read() checks that).
            const auto reason = ERR_peek_last_error();
            // The reason is taken first, since clearing empties the queue; a stale entry would
            // distort what SSL_get_error says about a later call.
            ERR_clear_error();
            if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL)
                if (reason == 0 || ERR_GET_REASON(reason) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
                    return 0;
            return -1;
        }
    }

    bool readHead(double connectDeadlineMs)
    {
        // Waiting for the response counts as idle time, so a server slow to answer gets the idle
        // time-out for each receive.
        juce::ignoreUnused(connectDeadlineMs);
        std::string bytes;
        char buffer[4096];
        for (;;)
        {
            // Searches all bytes so far, so a terminator split between two reads is still found.
            const auto end = bytes.find("\r\n\r\n");
            if (end != std::string::npos)
            {
                // end + 2 keeps the last header line's break and drops the blank line. With a
                // limit of 16384, the terminator may start at 16380 at the latest.
                if (end + 4 > static_cast<size_t>(settings.maxHeadBytes) || !parseHttpResponseHead(bytes.data(), end + 2, head))
                    return false;
                pending = bytes.substr(end + 4);
                // Nothing will follow, so read() must not wait for the peer.
                if (head.contentLength == 0 && !head.chunked)
                    finished = true;
                return true;
            }
            // Checked before each receive, so the buffer never grows more than one 4096-byte read
            // past the limit.
            if (bytes.size() > static_cast<size_t>(settings.maxHeadBytes))
                return false;
            const int got = receive(buffer, sizeof(buffer), juce::Time::getMillisecondCounterHiRes() + settings.idleTimeoutMs);
            if (got <= 0)
                return false;
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }

    void takeBody(const std::string& bytes)
    {
        if (head.chunked)
        {
            if (!decoder.feed(bytes.data(), bytes.size(), body))
                failed = true;
            else if (decoder.isFinished())
                finished = true;
            return;
        }
        if (head.contentLength >= 0)
        {
            // Bytes past the announced length are dropped: with length 100 and 90 received, a
            // piece of 30 adds 10.
            const auto wanted = static_cast<size_t>(std::min<std::int64_t>(head.contentLength - received, static_cast<std::int64_t>(bytes.size())));
            body.append(bytes, 0, wanted);
            received += static_cast<std::int64_t>(wanted);
            if (received >= head.contentLength)
                finished = true;
            return;
        }
        // Without framing only the peer's close ends the body, so finished is left to read().
        body += bytes;
        received += static_cast<std::int64_t>(bytes.size());
    }

    static bool hasUserAgent(const juce::String& headerLines)
    {
        // Header names ignore case, so any spelling of the name suppresses the built-in line.
        for (const auto& line : juce::StringArray::fromLines(headerLines))
            if (line.trimStart().startsWithIgnoreCase("User-Agent:"))
                return true;
        return false;
    }

    const HttpsUrl url;
    const HttpsSettings settings;
    const std::string postBody;
    juce::String extraHeaders;
    // Atomic because cancel() may set it from another thread; it is never cleared, so a cancelled
    // stream stays cancelled.
    std::atomic<bool> cancelled { false };
    int wakeDescriptor = -1;
    int socketDescriptor = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    HttpResponseHead head;
    ChunkedBodyDecoder decoder;
    // pending holds raw bytes that came with the head, still in their framing; body holds decoded
    // bytes not yet read.
    std::string pending, body;
    // Counts body bytes taken, not those handed out; it stays 0 for a chunked body.
    std::int64_t received = 0;
    bool connected = false, finished = false, failed = false;
};
} // namespace

// Splits the URL by hand and accepts only what passes every check. On false, parsed may be partly
// filled and must not be used.
bool parseHttpsUrl(const juce::String& url, HttpsUrl& parsed)
{
    parsed = {};
    if (url.length() > 2048 || !url.startsWith("https://"))
        return false;
    // The target is pasted into the request line, so a space or line break here would change the
    // request.
    for (auto c : url)
        if (c <= 32 || c >= 127 || c == '\\' || c == '#')
            return false;
    const auto rest = url.substring(8);
    const int slash = rest.indexOfChar('/');
    const auto authority = slash < 0 ? rest : rest.substring(0, slash);
    parsed.target = slash < 0 ? juce::String("/") : rest.substring(slash);
    if (authority.isEmpty() || authority.containsChar('@'))
        return false;
    const int colon = authority.indexOfChar(':');
    parsed.host = colon < 0 ? authority : authority.substring(0, colon);
    if (colon >= 0)
    {
        const auto port = authority.substring(colon + 1);
        // Five digits at most keep the conversion from overflowing; 99999 gets through here and
        // fails the range check below.
        if (port.isEmpty() || port.length() > 5 || !port.containsOnly("0123456789"))
            return false;
        parsed.port = port.getIntValue();
        if (parsed.port < 1 || parsed.port > 65535)
            return false;
    }
    if (parsed.host.isEmpty() || parsed.host.length() > 253 || parsed.host.startsWithChar('.') || parsed.host.startsWithChar('-'))
        return false;
    for (auto c : parsed.host)
        if (!isHostNameCharacter(c))
            return false;
    in_addr address {};
    parsed.hostIsAddress = ::inet_pton(AF_INET, parsed.host.toRawUTF8(), &address) == 1;
    // The resolver could still read a short form such as 127.1 as an address, while the
    // certificate check would treat it as a name.
    if (!parsed.hostIsAddress && parsed.host.containsOnly("0123456789."))
        return false; // an address in a form inet_pton does not take
    return true;
}

// Nothing touches the network until connect() is called on the result.
HttpsStreamPtr openHttpsStream(const juce::String& url, const HttpsSettings& settings, const juce::String& postBody)
{
    HttpsUrl parsed;
    if (!parseHttpsUrl(url, parsed))
        return {};
    return std::make_shared<TlsHttpsStream>(std::move(parsed), settings, postBody.toStdString());
}
} // namespace tembra::services::net
