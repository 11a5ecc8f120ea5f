// Any bytes as an HTTPS response after the TLS layer: the head reader and
// the chunked body decoder never read past their input and keep their caps.
#include "services/net/HttpResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tembra::services::net;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto end = bytes.find("\r\n\r\n");
    HttpResponseHead head;
    if (end == std::string::npos || !parseHttpResponseHead(bytes.data(), end + 2, head))
        return 0;
    if (head.statusCode < 100 || head.statusCode > 599 || (head.chunked && head.contentLength != -1))
        std::abort();
    const auto body = bytes.substr(end + 4);
    if (head.chunked)
    {
        // Whole and in pieces of three bytes: the same result.
        ChunkedBodyDecoder whole, pieces;
        std::string a, b;
        const bool okWhole = whole.feed(body.data(), body.size(), a);
        bool okPieces = true;
        for (std::size_t i = 0; i < body.size() && okPieces; i += 3)
            okPieces = pieces.feed(body.data() + i, std::min<std::size_t>(3, body.size() - i), b);
        if (okWhole != okPieces || (okWhole && (a != b || whole.isFinished() != pieces.isFinished())) || a.size() > body.size())
            std::abort();
    }
    return 0;
}
