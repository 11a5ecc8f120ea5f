// The byte-level reader of an HTTP/1.1 response: the status line and header
// fields, then the body framed by Content-Length, chunked transfer coding or
// the end of the connection. Everything here comes from the network, so every
// line and count is capped and anything unusual is refused.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace tembra::services::net
{
struct HttpResponseHead
{
    int statusCode = 0;
    juce::StringPairArray headers; // names as received; compare without case
    std::int64_t contentLength = -1;
    bool chunked = false;
};

// Parses the head (without the blank line that ends it). False when it is
// malformed, carries an unsupported transfer or content coding, or
// conflicting lengths. [any]
bool parseHttpResponseHead(const char* data, std::size_t size, HttpResponseHead& head);

// Decodes a chunked body fed in pieces of any size.
class ChunkedBodyDecoder
{
public:
    // Appends the decoded bytes of this piece to output. False once the
    // framing is broken (the decoder then stays failed).
    bool feed(const char* data, std::size_t size, std::string& output);
    bool isFinished() const noexcept { return state == State::done; }
    bool hasFailed() const noexcept { return state == State::failed; }

private:
    enum class State
    {
        size,
        data,
        dataEnd,
        trailer,
        done,
        failed
    };
    State state = State::size;
    std::string line;
    std::uint64_t remaining = 0;
    std::size_t trailerBytes = 0;
};
} // namespace tembra::services::net
