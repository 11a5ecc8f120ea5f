/*
 * Turns the bytes of a service reply into a JSON value and then into a small typed result, or into
 * nothing. The caller runs parseReply first and hands the value to the reader for the request it
 * made, along with what it sent, so the reader can demand the same numbers back. The readers keep
 * no state and share the same few type and range checks. One failed check rejects the whole reply,
 * so a caller never gets a partly filled result.
 */
#include "ui/game/ViduduVozorRankingReplies.h"

#include "services/platform/SafeJsonReader.h"
#include "ui/game/ViduduVozorScores.h"

#include <algorithm>

namespace tembra::ui::ranking
{
namespace
{
constexpr int replyDepth = 8;
// The largest 32-bit unsigned value, so a seed that passes this bound fits the uint32 cast in
// readStart.
constexpr std::int64_t maxSeed = 4294967295LL;
constexpr int worldProtocol = 1;
constexpr int framesPerSecond = 120;
constexpr int maxRunSeconds = 600;

// Call this only after a type check such as boundedInt, because the conversion itself also accepts
// strings and doubles.
std::int64_t integerOf(const juce::var& value) { return static_cast<juce::int64>(value); }

bool isTicketCharacter(juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}
} // namespace

juce::var parseReply(const void* data, std::size_t size)
{
    return platform::parseJsonBytes(data, size,
                                    platform::JsonReadLimits { static_cast<std::size_t>(ViduduVozorOnline::maxReplyBytes),
                                                               replyDepth });
}

bool isJsonObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

bool boundedInt(const juce::var& value, std::int64_t low, std::int64_t high)
{
    // Both widths are needed: 3000000000 is a legal seed but exceeds 2147483647, so it arrives as
    // a 64-bit value. Doubles and booleans are refused even when their value would be in range.
    if (!value.isInt() && !value.isInt64())
        return false;
    const auto v = integerOf(value);
    return v >= low && v <= high;
}

bool validTicket(const juce::var& value)
{
    if (!value.isString())
        return false;
    const auto text = value.toString();
    const int length = text.length();
    // Checking the length first keeps the character loop below from running over more than
    // maxTicketCharacters.
    if (length < minTicketCharacters || length > maxTicketCharacters)
        return false;
    for (auto c : text)
        if (!isTicketCharacter(c))
            return false;
    return true;
}

int protocolFor(int difficulty) noexcept
{
    return difficulty == 0 ? 6 : 5;
}

std::optional<StartReply> readStart(const juce::var& reply, int protocol, bool replayMode, std::uint32_t replaySeed)
{
    if (!isJsonObject(reply))
        return std::nullopt;
    // A missing field reads as a void value, which then fails its type check, so absence needs no
    // test of its own.
    const auto& seed = reply["seed"];
    const auto& ticket = reply["ticket"];
    const int chunkFrames = replayMode ? ViduduVozorOnline::replayChunkFrames : ViduduVozorOnline::liveChunkFrames;
    // Equal low and high bounds turn the range check into an equality check that also demands an
    // integer. A seed of 0 is refused.
    if (!boundedInt(reply["protocol"], protocol, protocol) || !boundedInt(seed, 1, maxSeed) || !validTicket(ticket)
        || !boundedInt(reply["chunkFrames"], chunkFrames, chunkFrames)
        || !boundedInt(reply["maxFrames"], ViduduVozorOnline::maxFrames, ViduduVozorOnline::maxFrames)
        || !boundedInt(reply["framesPerSecond"], framesPerSecond, framesPerSecond))
        return std::nullopt;
    // Compared in 64 bits by widening the seed that was sent. In a live run replaySeed is ignored
    // and the seed in the reply is taken.
    if (replayMode && integerOf(seed) != static_cast<std::int64_t>(replaySeed))
        return std::nullopt;
    return StartReply { static_cast<std::uint32_t>(integerOf(seed)), ticket.toString() };
}

std::optional<CheckpointReply> readCheckpoint(const juce::var& reply, std::int64_t frames, std::int32_t score,
                                              std::int32_t level)
{
    if (!isJsonObject(reply))
        return std::nullopt;
    const auto& ticket = reply["ticket"];
    // The terminal field must be a boolean, but its value is not passed on to the caller.
    if (!validTicket(ticket) || !boundedInt(reply["frames"], frames, frames) || !boundedInt(reply["score"], score, score)
        || !boundedInt(reply["level"], level, level) || !reply["terminal"].isBool())
        return std::nullopt;
    // The frame count comes from the caller's own argument, already proved equal to the reply's,
    // and must fit 32 bits.
    return CheckpointReply { ticket.toString(), static_cast<std::int32_t>(frames) };
}

std::optional<juce::String> readFinish(const juce::var& reply, std::int32_t score, std::int32_t level)
{
    if (!isJsonObject(reply))
        return std::nullopt;
    const auto& ok = reply["ok"];
    const auto& entry = reply["entry"];
    // The isBool test comes before the cast because a number such as 1 would also convert to true.
    if (!ok.isBool() || !static_cast<bool>(ok) || !isJsonObject(entry) || !boundedInt(entry["score"], score, score)
        || !boundedInt(entry["level"], level, level) || !entry["nick"].isString())
        return std::nullopt;
    return entry["nick"].toString();
}

std::optional<std::vector<ViduduVozorOnline::Entry>> readWorld(const juce::var& reply)
{
    if (!isJsonObject(reply) || !boundedInt(reply["protocol"], worldProtocol, worldProtocol))
        return std::nullopt;
    // A missing or non-array "scores" gives null here. An empty array is a valid reply and returns
    // an empty list, which callers can tell apart from nullopt.
    const auto* list = reply["scores"].getArray();
    if (list == nullptr || list->size() > maxWorldEntries)
        return std::nullopt;
    std::vector<ViduduVozorOnline::Entry> entries;
    entries.reserve(static_cast<std::size_t>(list->size()));
    for (const auto& item : *list)
    {
        const auto& nick = item["nick"];
        const auto& date = item["date"];
        const auto& score = item["score"];
        const auto& level = item["level"];
        const auto& seconds = item["seconds"];
        const auto& difficulty = item["difficulty"];
        // One bad row discards the whole list. The nickname limit applies to the raw text, before
        // cleanNick shortens it, and the date is checked only for being a string of the right
        // length.
        if (!isJsonObject(item) || !nick.isString() || nick.toString().length() > maxNickCharacters
            || !boundedInt(score, 1, ViduduVozorScores::maxScore) || !boundedInt(level, 1, ViduduVozorScores::maxLevel)
            || !boundedInt(seconds, 0, maxRunSeconds) || !date.isString() || date.toString().length() != dateCharacters)
            return std::nullopt;
        // A difficulty that is no integer reads as Easy, as the clamp does below 0.
        const auto d = difficulty.isInt() || difficulty.isInt64() ? std::clamp<std::int64_t>(integerOf(difficulty), 0, 2) : 0;
        // The values are positional, so their order must follow the field order of Entry. Each
        // cast fits: the largest score allowed, 1000000000, is below 2147483647, and a difficulty
        // of 7 has already become 2.
        entries.push_back({ ViduduVozorScores::cleanNick(nick.toString()), date.toString(),
                            static_cast<std::int32_t>(integerOf(score)), static_cast<std::int32_t>(integerOf(level)),
                            static_cast<std::int32_t>(integerOf(seconds)), static_cast<std::int32_t>(d) });
    }
    return entries;
}
} // namespace tembra::ui::ranking
