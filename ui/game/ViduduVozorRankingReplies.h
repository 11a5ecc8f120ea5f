// The ranking service's replies, read as outside input: the bytes are capped
// and their nesting checked before the JSON parser sees them, and each reply
// is accepted only when every field the client relies on is present, of the
// right type and in range. Nothing else in a reply is read.
#pragma once

#include "ui/game/ViduduVozorOnline.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tembra::ui::ranking
{
inline constexpr int maxWorldEntries = 20;
inline constexpr int maxNickCharacters = 32;
inline constexpr int dateCharacters = 10;
inline constexpr int minTicketCharacters = 101, maxTicketCharacters = 8192;

// The reply body as JSON: a void var for more than 16,384 bytes, text that
// is not UTF-8 or JSON, or nesting deeper than 8 levels. [any]
juce::var parseReply(const void* data, std::size_t size);

// A JSON object (the framework's value also calls arrays objects). [any]
bool isJsonObject(const juce::var& value);
// An integer (32 or 64 bits) from low to high. [any]
bool boundedInt(const juce::var& value, std::int64_t low, std::int64_t high);
// A string of 101 to 8,192 characters from A-Z, a-z, 0-9, "_", "-" and ".". [any]
bool validTicket(const juce::var& value);

struct StartReply
{
    std::uint32_t seed = 0;
    juce::String ticket;
};
// A start reply for the protocol sent; in replay mode it must echo the seed
// sent and use 1,920-frame chunks, live runs use 480. [any]
std::optional<StartReply> readStart(const juce::var& reply, int protocol, bool replayMode, std::uint32_t replaySeed);

struct CheckpointReply
{
    juce::String ticket;
    std::int32_t frames = 0;
};
// A checkpoint reply confirming this frame count, score and level. [any]
std::optional<CheckpointReply> readCheckpoint(const juce::var& reply, std::int64_t frames, std::int32_t score,
                                              std::int32_t level);

// The published nickname (as received) of a finish reply that confirms this
// score and level. [any]
std::optional<juce::String> readFinish(const juce::var& reply, std::int32_t score, std::int32_t level);

// The world list: at most 20 rows, each one valid; nicknames come back
// cleaned and difficulties clamped to 0..2. [any]
std::optional<std::vector<ViduduVozorOnline::Entry>> readWorld(const juce::var& reply);

// The protocol version a start request carries for a difficulty. [any]
int protocolFor(int difficulty) noexcept;
} // namespace tembra::ui::ranking
