// Replays of recorded runs: the input words of a run, three bytes per frame
// (paddle low byte, paddle high byte, flags byte), stepped through a fresh
// model. Replays come from outside (files, the ranking service), so the reader
// refuses anything longer than a run can be (72,000 frames, ten minutes at
// 120 frames per second), partial frames, unknown difficulties and words the
// model refuses, and never reads past the bytes it is given.
#pragma once

#include "game/ViduduVozorModel.h"

#include <cstddef>
#include <cstdint>

namespace tembra::ui
{
inline constexpr std::size_t viduduVozorMaxReplayFrames = 72000;
inline constexpr std::size_t viduduVozorReplayFrameBytes = 3;

enum class ViduduVozorReplayStatus
{
    ok,
    tooLong,         // more than 72,000 frames
    partialFrame,    // the size is no multiple of three bytes
    badDifficulty,   // not Easy, Normal or Hard
    refusedWord,     // a word with bits 18-23 set
    framesAfterEnd   // words after the run ended
};

struct ViduduVozorReplayResult
{
    ViduduVozorReplayStatus status = ViduduVozorReplayStatus::ok;
    std::size_t framesStepped = 0; // frames applied before a refusal stopped the replay
    ViduduVozorModel model {};     // the run after the last applied frame
};

// The user-facing text of a status ("" for ok).
const char* viduduVozorReplayMessage(ViduduVozorReplayStatus status) noexcept;

// Input word of frame i of a replay (the caller checks i against the size).
ViduduVozorInput viduduVozorReplayWord(const std::uint8_t* bytes, std::size_t frame) noexcept;

// Replays bytes from a new run with this seed and difficulty. Size and
// difficulty are checked before any frame runs.
ViduduVozorReplayResult replayViduduVozor(std::uint32_t seed, std::int32_t difficulty, const std::uint8_t* bytes,
                                          std::size_t size) noexcept;

// A 64-bit digest (FNV-1a) of every field of the model, field by field in a
// fixed order and byte order, so equal digests mean equal runs.
std::uint64_t viduduVozorDigest(const ViduduVozorModel& model) noexcept;
} // namespace tembra::ui
