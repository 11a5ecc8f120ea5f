/*
 * Checks and decodes HTTP/1.x responses in two independent parts. parseHttpResponseHead takes a
 * complete head in one call and settles how the body is framed: by chunks, by a length, or with no
 * body. ChunkedBodyDecoder takes a chunked body in pieces of any size and keeps its position
 * between calls. Both refuse malformed input instead of repairing it.
 */
#include "services/net/HttpResponseReader.h"

namespace tembra::services::net
{
namespace
{
constexpr std::size_t maxLineBytes = 8192;
constexpr int maxHeaderFields = 100;

bool isToken(const juce::String& text)
{
    if (text.isEmpty())
        return false;
    // Refusing the space also refuses a name with a blank before the colon, such as
    // "Content-Length : 5".
    for (auto c : text)
        if (c <= 32 || c >= 127 || juce::String("()<>@,;:\\\"/[]?={}").containsChar(c))
            return false;
    return true;
}

bool parseDecimal(const juce::String& text, std::int64_t& value)
{
    // Eighteen digits stay below the 64-bit signed maximum of about 9.2e18, so the conversion
    // cannot overflow. value is left alone on failure.
    if (text.isEmpty() || text.length() > 18 || !text.containsOnly("0123456789"))
        return false;
    value = text.getLargeIntValue();
    return true;
}
} // namespace

bool parseHttpResponseHead(const char* data, std::size_t size, HttpResponseHead& head)
{
    // Cleared first, but a later failure can leave it partly filled, so its contents count only
    // when the result is true.
    head = {};
    if (data == nullptr || size == 0 || size > 65536)
        return false;
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char>(data[i]);
        // A null byte would also end the juce::String built below too early.
        if (c == 0 || (c < 32 && c != '\r' && c != '\n' && c != '\t') || c == 127)
            return false;
    }
    // Field values are ASCII or Latin-1 bytes; read them byte for byte.
    juce::String text;
    // A byte above 127 becomes two bytes of UTF-8, so twice the size is enough.
    text.preallocateBytes(size * 2);
    for (std::size_t i = 0; i < size; ++i)
        text += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(data[i])));
    // Every line ends in CR LF, the last one included.
    if (!text.endsWith("\r\n"))
        return false;
    juce::StringArray lines;
    for (int start = 0; start < text.length();)
    {
        const int end = text.indexOf(start, "\r\n");
        if (end < 0)
            return false;
        lines.add(text.substring(start, end));
        start = end + 2;
    }
    // Splitting removed the proper pairs, so a CR or LF still inside a line stood alone.
    for (const auto& line : lines)
        if (line.containsChar('\r') || line.containsChar('\n'))
            return false;
    // Status line: HTTP/1.x SSS reason
    const auto& status = lines[0];
    // The version and its space fill positions 0 to 8 and the code 9 to 11. "HTTP/1.1 200" passes
    // without a reason, while "HTTP/1.1 2000" fails because position 12 is not a space.
    if (!(status.startsWith("HTTP/1.1 ") || status.startsWith("HTTP/1.0 ")) || status.length() < 12)
        return false;
    const auto code = status.substring(9, 12);
    if (!code.containsOnly("0123456789") || (status.length() > 12 && status[12] != ' '))
        return false;
    head.statusCode = code.getIntValue();
    if (head.statusCode < 100 || head.statusCode > 599)
        return false;

    if (lines.size() - 1 > maxHeaderFields)
        return false;
    juce::String transferCoding;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const int colon = line.indexOfChar(':');
        if (colon <= 0)
            return false; // also refuses obsolete folded lines
        const auto name = line.substring(0, colon);
        if (!isToken(name))
            return false;
        const auto value = line.substring(colon + 1).trim();
        if (name.equalsIgnoreCase("Content-Length"))
        {
            std::int64_t length = 0;
            // A repeated length is accepted only when it agrees: 5 and 5 pass, 5 and 6 are
            // refused, because the end of the body would be ambiguous.
            if (!parseDecimal(value, length) || (head.contentLength >= 0 && head.contentLength != length))
                return false;
            head.contentLength = length;
        }
        else if (name.equalsIgnoreCase("Transfer-Encoding"))
        {
            if (transferCoding.isNotEmpty())
                return false;
            transferCoding = value.toLowerCase();
        }
        else if (name.equalsIgnoreCase("Content-Encoding"))
        {
            // The body is not decompressed here, so a real content coding is refused.
            if (value.isNotEmpty() && !value.equalsIgnoreCase("identity"))
                return false;
        }
        // Repeated fields are joined, so two lengths of 5 read "5, 5" here while contentLength
        // holds the number 5.
        if (head.headers.containsKey(name))
            head.headers.set(name, head.headers[name] + ", " + value);
        else
            head.headers.set(name, value);
    }
    // Decided after the loop, so the order of the two framing fields does not matter. A list such
    // as "gzip, chunked" is refused.
    if (transferCoding.isNotEmpty())
    {
        if (transferCoding != "chunked")
            return false;
        head.chunked = true;
        head.contentLength = -1; // the chunk framing wins over any length
    }
    // Responses that never carry a body.
    if (head.statusCode == 204 || head.statusCode == 304 || head.statusCode < 200)
    {
        head.chunked = false;
        head.contentLength = 0;
    }
    return true;
}

// Appends decoded bytes to output and returns false once the framing is broken; output may then
// already hold earlier data. True does not mean the body is complete, only that nothing is wrong
// so far. "5", "hello", "0" and an empty line, each ended by CR LF, pass through size, data,
// dataEnd, size and trailer to done. Bytes after done are ignored.
bool ChunkedBodyDecoder::feed(const char* data, std::size_t size, std::string& output)
{
    std::size_t i = 0;
    while (i < size && state != State::failed && state != State::done)
    {
        if (state == State::data)
        {
            // remaining is above 0 in this state, since a size of 0 goes to trailer, so each round
            // makes progress.
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, size - i));
            output.append(data + i, take);
            i += take;
            remaining -= take;
            if (remaining == 0)
                state = State::dataEnd;
            continue;
        }
        const char c = data[i++];
        if (c != '\n')
        {
            line.push_back(c);
            // Stops a line that never ends from growing without bound; the CR counts towards the
            // 8192 bytes.
            if (line.size() > maxLineBytes)
                state = State::failed;
            continue;
        }
        if (line.empty() || line.back() != '\r')
        {
            state = State::failed;
            break;
        }
        line.pop_back();
        if (state == State::dataEnd)
        {
            // Only CR LF may follow the data, so a chunk longer than its stated size fails here.
            state = line.empty() ? State::size : State::failed;
        }
        else if (state == State::size)
        {
            // Hex size, optionally followed by ";extension".
            const auto end = line.find(';');
            const auto digits = line.substr(0, end);
            // Twelve hex digits are 48 bits, so value cannot overflow. "1a;x=1" gives the digits
            // "1a" and a size of 26.
            if (digits.empty() || digits.size() > 12)
            {
                state = State::failed;
                break;
            }
            std::uint64_t value = 0;
            for (const char d : digits)
            {
                const int nibble = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(d));
                if (nibble < 0)
                {
                    state = State::failed;
                    break;
                }
                value = value * 16 + static_cast<std::uint64_t>(nibble);
            }
            // The break above leaves only the digit loop, so the failure is tested again before
            // value is used.
            if (state == State::failed)
                break;
            remaining = value;
            state = value == 0 ? State::trailer : State::data;
        }
        else if (state == State::trailer)
        {
            // Adds the stripped CR LF back and sums over all trailer lines, so many short ones are
            // bounded as well. Their contents are discarded.
            trailerBytes += line.size() + 2;
            if (line.empty())
                state = State::done;
            else if (trailerBytes > maxLineBytes)
                state = State::failed;
        }
        line.clear();
    }
    return state != State::failed;
}
} // namespace tembra::services::net
