// The verified HTTPS transport against a loopback TLS server whose authority
// exists only for the test.
#include "services/net/HttpResponseReader.h"
#include "services/net/HttpsStream.h"
#include "tests/services/updates/LoopbackTlsServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tembra::services::net;
using tembra::test::LoopbackResponse;
using tembra::test::LoopbackTlsServer;
using tembra::test::TlsTestCertificates;

namespace
{
const TlsTestCertificates& loopbackCertificates()
{
    // Made on first use and then shared, so the tests that use it all meet the same authority and
    // server name.
    static const auto certificates = TlsTestCertificates::make("localhost", true);
    return certificates;
}

std::string readAll(HttpsStream& stream)
{
    std::string body;
    char buffer[1000];
    // The loop stops at 0 and at negative results alike, so the body may be cut short; callers
    // check isError() to tell an end from a failure.
    for (int got; (got = stream.read(buffer, sizeof(buffer))) > 0;)
        body.append(buffer, static_cast<size_t>(got));
    return body;
}

// Trusts exactly the authority of the given server. Passing another server's authority is how a
// test gets an untrusted peer.
HttpsSettings trusting(const LoopbackTlsServer& server)
{
    HttpsSettings settings;
    settings.trustAnchors = server.authorityFile();
    return settings;
}
} // namespace

TEST(HttpsStream, ReadsABodyFromAVerifiedPeer)
{
    LoopbackTlsServer server(loopbackCertificates(), [](const std::string&) {
        return LoopbackTlsServer::ok("hello over tls", "ETag: \"v1\"\r\n");
    });
    auto stream = openHttpsStream(server.origin() + "/feed.json", trusting(server));
    ASSERT_NE(stream, nullptr);
    stream->setExtraHeaders("Cache-Control: no-cache\r\n");
    ASSERT_TRUE(stream->connect());
    EXPECT_EQ(stream->getStatusCode(), 200);
    EXPECT_EQ(stream->getTotalLength(), 14);
    EXPECT_EQ(stream->getResponseHeaders()["ETag"], "\"v1\"");
    EXPECT_EQ(readAll(*stream), "hello over tls");
    EXPECT_TRUE(stream->isExhausted());
    EXPECT_FALSE(stream->isError());
    const auto request = server.requests().at(0);
    // rfind() with position 0 can only match at the very start, so this checks that the request
    // begins with the line.
    EXPECT_EQ(request.rfind("GET /feed.json HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST(HttpsStream, ABodyIsPostedWithItsLengthAndACallerMayNameItsAgent)
{
    LoopbackTlsServer server(loopbackCertificates(), [](const std::string& request) {
        // Echoes the request body: the blank line ends the head, and the 4 skips its two line
        // breaks.
        return LoopbackTlsServer::ok(request.substr(request.find("\r\n\r\n") + 4));
    });
    // The accented letter takes two bytes in UTF-8, so the body has 20 characters but 21 bytes. A
    // length counted in characters would make the server lose the last byte.
    const juce::String body = juce::CharPointer_UTF8("{\n  \"nick\": \"N\xc3\x96VA\"\n}");
    auto stream = openHttpsStream(server.origin() + "/v1/finish", trusting(server), body);
    ASSERT_NE(stream, nullptr);
    stream->setExtraHeaders("Content-Type: application/json\r\nUser-Agent: Tester/1\r\n");
    ASSERT_TRUE(stream->connect());
    EXPECT_EQ(readAll(*stream), body.toStdString()) << "the server got the whole body";
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.rfind("POST /v1/finish HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("Content-Length: " + std::to_string(body.getNumBytesAsUTF8()) + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: Tester/1\r\n"), std::string::npos);
    // The caller's agent line has to replace the default one, not join it.
    EXPECT_EQ(request.find("User-Agent: Tembra3/"), std::string::npos) << "one agent line only";

    // Without a body argument the same function makes a GET, which carries no length and falls
    // back to the default agent.
    auto get = openHttpsStream(server.origin() + "/feed", trusting(server));
    ASSERT_TRUE(get->connect());
    const auto plain = server.requests().at(1);
    EXPECT_EQ(plain.rfind("GET /feed HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(plain.find("Content-Length"), std::string::npos);
    EXPECT_NE(plain.find("User-Agent: Tembra3/"), std::string::npos);
}

TEST(HttpsStream, ABodyThatArrivedAtOnceIsExhaustedOnlyWhenAllOfItWasRead)
{
    // 12000 bytes fit in one TLS record, whose limit is 16384, so the body can be decrypted in one
    // go while the caller takes 1024 bytes at a time. The stream must not call itself exhausted
    // while it still buffers the rest; draining it takes at least 12 reads.
    const std::string body(12000, 'b');
    LoopbackTlsServer server(loopbackCertificates(), [&body](const std::string&) { return LoopbackTlsServer::ok(body); });
    auto stream = openHttpsStream(server.origin() + "/big", trusting(server));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->connect());
    std::string read;
    char block[1024];
    while (!stream->isExhausted())
    {
        const int got = stream->read(block, sizeof(block));
        // A failed or empty read leaves the loop, so a broken stream shows up as a short body
        // below and not as a hang.
        if (got <= 0)
            break;
        read.append(block, static_cast<size_t>(got));
    }
    EXPECT_EQ(read.size(), body.size());
    EXPECT_TRUE(stream->isExhausted());
}

TEST(HttpsStream, RefusesPeersItCannotVerify)
{
    // A certificate for another name, and one from an authority the client
    // was not told to trust.
    LoopbackTlsServer wrongName(TlsTestCertificates::make("elsewhere.invalid", false),
                                [](const std::string&) { return LoopbackTlsServer::ok("x"); });
    // The server's own authority is trusted here, which leaves the host name as the only reason to
    // refuse.
    auto stream = openHttpsStream(wrongName.origin() + "/", trusting(wrongName));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->connect());
    EXPECT_TRUE(stream->isError());

    LoopbackTlsServer server(loopbackCertificates(), [](const std::string&) { return LoopbackTlsServer::ok("x"); });
    LoopbackTlsServer other(TlsTestCertificates::make("localhost", true), [](const std::string&) { return LoopbackTlsServer::ok("x"); });
    // Now the name is right and the authority is wrong: `other` also serves "localhost", but its
    // authority did not sign this server's certificate.
    auto untrusted = openHttpsStream(server.origin() + "/", trusting(other));
    ASSERT_NE(untrusted, nullptr);
    EXPECT_FALSE(untrusted->connect());
    // Empty settings name no trust anchors, so the test's private authority is unknown to the
    // client.
    auto systemStore = openHttpsStream(server.origin() + "/", {});
    ASSERT_NE(systemStore, nullptr);
    EXPECT_FALSE(systemStore->connect());
    // Verification has to fail before anything is sent: the server saw no request from either
    // client.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpsStream, AcceptsOnlyPlainHttpsUrls)
{
    // Refused in turn: an unencrypted scheme, user information, a space, port 0, a port above
    // 65535, an empty host, a fragment, a foreign scheme, an incomplete numeric address and a
    // bracketed IPv6 address.
    for (const char* url : { "http://127.0.0.1/", "https://user@127.0.0.1/", "https://127.0.0.1/a b", "https://127.0.0.1:0/",
                             "https://127.0.0.1:99999/", "https:///path", "https://host/x#frag", "ftp://host/",
                             "https://01.2.3/", "https://[::1]/" })
        EXPECT_EQ(openHttpsStream(url), nullptr) << url;
    HttpsUrl parsed;
    ASSERT_TRUE(parseHttpsUrl("https://downloads.example.test:8443/a/b?c=1", parsed));
    EXPECT_EQ(parsed.host, "downloads.example.test");
    EXPECT_EQ(parsed.port, 8443);
    // The target keeps the path and the query together, as the request line needs them.
    EXPECT_EQ(parsed.target, "/a/b?c=1");
    EXPECT_FALSE(parsed.hostIsAddress);
}

TEST(HttpsStream, FollowsNoRedirect)
{
    LoopbackTlsServer server(loopbackCertificates(), [](const std::string&) {
        return LoopbackResponse { "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n" };
    });
    auto stream = openHttpsStream(server.origin() + "/", trusting(server));
    ASSERT_TRUE(stream->connect());
    EXPECT_EQ(stream->getStatusCode(), 302);
    // The redirect is handed to the caller as a plain 302, and the stream makes no further request
    // of its own.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpsStream, FramingErrorsAndCapsEndTheTransfer)
{
    // `connects` is false where the head alone is enough to refuse the response; the other cases
    // deliver what arrived, and `error` tells whether the body was complete.
    struct Case
    {
        std::string response;
        bool connects;
        std::string body;
        bool error;
    };
    // The first case joins chunks of 5 and 6 bytes and ignores the extension ";x=y". The next two
    // end before their announced length, so the bytes are delivered and the error follows. The
    // last three fail in the head: an encoding that is not decoded, a head that is too large, and
    // two lengths that disagree.
    const Case cases[] = {
        { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n", true, "hello world", false },
        { "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true, "short", true },
        { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, "hel", true },
        { "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx", false, "", true },
        { "HTTP/1.1 200 OK\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", false, "", true },
        { "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false, "", true },
    };
    for (const auto& c : cases)
    {
        LoopbackTlsServer server(loopbackCertificates(), [&c](const std::string&) { return LoopbackResponse { c.response }; });
        auto stream = openHttpsStream(server.origin() + "/", trusting(server));
        ASSERT_EQ(stream->connect(), c.connects) << c.response.substr(0, 60);
        if (c.connects)
        {
            EXPECT_EQ(readAll(*stream), c.body);
        }
        // This comes after readAll() because a short body is only noticed once reading goes past
        // the bytes that came.
        EXPECT_EQ(stream->isError(), c.error) << c.response.substr(0, 60);
    }
}

TEST(HttpsStream, APeerThatHangsUpEndsTheRequestNotTheProcess)
{
    // Writing into a closed connection raises SIGPIPE, which would end the
    // host's process if the transport let it through.
    LoopbackTlsServer server(loopbackCertificates(), [](const std::string&) { return LoopbackTlsServer::ok("x"); });
    // Set before the client connects, so the handshake succeeds and the failure falls on the
    // request that follows.
    server.hangUpAfterHandshake = true;
    auto stream = openHttpsStream(server.origin() + "/", trusting(server));
    std::string headers;
    // The headers add up to over four million bytes. A small request could vanish into the
    // socket's buffer without an error, but this much keeps the client writing after the peer has
    // closed.
    for (int i = 0; i < 4000; ++i)
        headers += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
    stream->setExtraHeaders(juce::String(headers));
    EXPECT_FALSE(stream->connect());
    EXPECT_TRUE(stream->isError());
}

TEST(HttpsStream, CancelEndsAStalledTransferAtOnce)
{
    LoopbackTlsServer server(loopbackCertificates(), [](const std::string&) {
        auto response = LoopbackTlsServer::ok(std::string(100000, 'z'));
        // The body stops arriving well before the 100000 announced bytes, so the reader ends up
        // waiting.
        response.stallAfter = 5000;
        return response;
    });
    auto settings = trusting(server);
    settings.idleTimeoutMs = 600000; // only the cancel can end this read
    auto stream = openHttpsStream(server.origin() + "/", settings);
    ASSERT_TRUE(stream->connect());
    // The stream handle is captured by value, so the thread holds its own copy while the main
    // thread reads.
    std::thread canceller([stream] {
        // The pause gives the main thread time to drain what came and block in read(), the state
        // that cancel() has to break.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stream->cancel();
    });
    const auto body = readAll(*stream);
    canceller.join();
    EXPECT_LT(body.size(), 100000u);
    EXPECT_TRUE(stream->isError());
    // A cancelled stream stays unusable: either connecting again fails or nothing can be read from
    // it.
    EXPECT_FALSE(stream->connect() && stream->read(nullptr, 0) > 0);
}

TEST(HttpResponseReader, ChunkedBodiesDecodeInAnyPieces)
{
    // Chunk sizes are hexadecimal: "E" announces 14 bytes, namely " in", two line breaks and
    // "chunks.". The line breaks inside it are data, so the decoder has to go by the count and not
    // search for line ends.
    const std::string wire = "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\n";
    // The wire text is 55 bytes long. Steps of 1 split every size line and line break between
    // calls, which tests the state kept from feed to feed, while 100 delivers everything at once.
    for (size_t step : { 1u, 3u, 7u, 100u })
    {
        ChunkedBodyDecoder decoder;
        std::string out;
        for (size_t i = 0; i < wire.size(); i += step)
            ASSERT_TRUE(decoder.feed(wire.data() + i, std::min(step, wire.size() - i), out));
        EXPECT_TRUE(decoder.isFinished());
        // The trailer line after the final chunk is consumed but does not reach the output.
        EXPECT_EQ(out, "Wikipedia in\r\n\r\nchunks.");
    }
    // Refused in turn: a size that is not hexadecimal, data running past its announced 4 bytes, a
    // size line ended by a bare line feed, and a size of 13 digits.
    for (const std::string& bad : std::vector<std::string> { "zz\r\n", "4\r\nWikiX\r\n", "4\nWiki\r\n", "1234567890123\r\n" })
    {
        ChunkedBodyDecoder decoder;
        std::string out;
        EXPECT_FALSE(decoder.feed(bad.data(), bad.size(), out)) << bad;
    }
}

TEST(HttpResponseReader, HeadsAreReadStrictly)
{
    HttpResponseHead head;
    const std::string good = "HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\nCache-Control: x\r\n";
    ASSERT_TRUE(parseHttpResponseHead(good.data(), good.size(), head));
    EXPECT_EQ(head.statusCode, 304);
    // A 304 response has no body by definition, so its length is known to be 0 without a
    // Content-Length line.
    EXPECT_EQ(head.contentLength, 0);
    // Each head breaks one rule: version, status digits, folded line, missing colon, negative
    // length, unsupported transfer coding, bare line feeds and a zero byte. The last needs its
    // explicit length of 25, or the text would end at the zero.
    for (const std::string& bad : std::vector<std::string> { "HTTP/2 200\r\n", "HTTP/1.1 2000 OK\r\n", "HTTP/1.1 200 OK\r\n folded\r\n", "HTTP/1.1 200 OK\r\nNo colon\r\n",
                                   "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n",
                                   "HTTP/1.1 200 OK\nX: y\n", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n", 25) })
        EXPECT_FALSE(parseHttpResponseHead(bad.data(), bad.size(), head)) << bad;
}
