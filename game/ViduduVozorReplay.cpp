// Replay checking and the model digest.
#include "game/ViduduVozorReplay.h"

#include <cstring>

namespace tembra::ui
{
namespace
{
// Re-runs a recorded game through the same stepViduduVozor that live play uses, and condenses a
// model into one 64-bit number for comparing runs. The replay rebuilds the model from its seed,
// rejects malformed input before the first frame and stops at the first frame the model will not
// take. The digest is an FNV-1a hash over the fields in a fixed order, so two models agree only if
// fed identically, bit for bit, hash collisions aside.
struct Digest
{
    std::uint64_t value = 14695981039346656037ull;

    void bytes(std::uint64_t v, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            // Bytes go in lowest first by shifting, so the result does not depend on the machine's
            // byte order: 0x01020304 feeds 04, 03, 02, 01.
            value ^= (v >> (8 * i)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
    void u8(std::uint8_t v) noexcept { bytes(v, 1); }
    void flag(bool v) noexcept { bytes(v ? 1u : 0u, 1); }
    void i32(std::int32_t v) noexcept { bytes(static_cast<std::uint32_t>(v), 4); }
    void u32(std::uint32_t v) noexcept { bytes(v, 4); }
    void u64(std::uint64_t v) noexcept { bytes(v, 8); }
    void f32(float v) noexcept
    {
        std::uint32_t bits = 0;
        // Hashes the exact bit pattern, so even 0.0 and -0.0 give different digests.
        std::memcpy(&bits, &v, sizeof bits);
        bytes(bits, 4);
    }
    // Goes field by field because the struct's padding bytes have no defined value and would make
    // equal balls differ.
    void ball(const ViduduVozorModel::Ball& b) noexcept
    {
        f32(b.x), f32(b.y), f32(b.vx), f32(b.vy), flag(b.alive), flag(b.glued), f32(b.portalCooldown), u64(b.cutMask),
            flag(b.onTwin);
    }
};
} // namespace

const char* viduduVozorReplayMessage(ViduduVozorReplayStatus status) noexcept
{
    switch (status)
    {
        case ViduduVozorReplayStatus::ok: return "";
        case ViduduVozorReplayStatus::tooLong: return "Replay is longer than ten minutes.";
        case ViduduVozorReplayStatus::partialFrame: return "Replay ends inside a frame.";
        case ViduduVozorReplayStatus::badDifficulty: return "Replay names an unknown difficulty.";
        case ViduduVozorReplayStatus::refusedWord: return "Replay holds an invalid input word.";
        case ViduduVozorReplayStatus::framesAfterEnd: return "Replay goes on after the run ended.";
    }
    // Reached only by a status value outside the cases above.
    return "Replay could not be read.";
}

// Does no range check: the caller must keep frame below the number of whole frames. Bytes FF 7F 01
// give 0x017FFF, a paddle near the middle plus the serve bit.
ViduduVozorInput viduduVozorReplayWord(const std::uint8_t* bytes, std::size_t frame) noexcept
{
    const std::uint8_t* f = bytes + frame * viduduVozorReplayFrameBytes;
    return static_cast<ViduduVozorInput>(f[0]) | (static_cast<ViduduVozorInput>(f[1]) << 8)
           | (static_cast<ViduduVozorInput>(f[2]) << 16);
}

ViduduVozorReplayResult replayViduduVozor(std::uint32_t seed, std::int32_t difficulty, const std::uint8_t* bytes,
                                          std::size_t size) noexcept
{
    ViduduVozorReplayResult result;
    result.model = ViduduVozorModel(seed);
    // The checks form a chain, so only the first failure is reported.
    if (size > viduduVozorMaxReplayFrames * viduduVozorReplayFrameBytes)
        result.status = ViduduVozorReplayStatus::tooLong;
    else if (size % viduduVozorReplayFrameBytes != 0)
        result.status = ViduduVozorReplayStatus::partialFrame;
    else if (difficulty < 0 || difficulty > 2)
        result.status = ViduduVozorReplayStatus::badDifficulty;
    // An empty replay also leaves here, with the freshly built model.
    if (result.status != ViduduVozorReplayStatus::ok || size == 0 || bytes == nullptr)
        return result;

    result.model.difficulty = difficulty;
    const std::size_t frames = size / viduduVozorReplayFrameBytes;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const ViduduVozorInput word = viduduVozorReplayWord(bytes, i);
        // stepViduduVozor returns false both for a finished run and for a refused word, so testing
        // gameOver first tells the two apart.
        if (result.model.gameOver)
        {
            result.status = ViduduVozorReplayStatus::framesAfterEnd;
            break;
        }
        if (! stepViduduVozor(result.model, word))
        {
            result.status = ViduduVozorReplayStatus::refusedWord;
            break;
        }
        // Counts accepted frames only, so after a failure in this loop it equals the index of the
        // frame that was turned down.
        ++result.framesStepped;
    }
    return result;
}

// Covers every data field of the model. A field added there belongs here too, and any change in
// order or width changes all digests.
std::uint64_t viduduVozorDigest(const ViduduVozorModel& m) noexcept
{
    Digest d;
    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        d.u8(m.alive[k]), d.i32(m.hits[k]), d.i32(m.maxHits[k]), d.u8(m.kinds[k]);
    }
    for (const auto& b : m.extraBalls)
        d.ball(b);
    for (const auto& c : m.capsules)
        d.f32(c.x), d.f32(c.y), d.i32(c.kind), d.flag(c.active);
    for (const auto& s : m.shots)
        d.f32(s.x), d.f32(s.y), d.flag(s.active), d.flag(s.piercing), d.u64(s.hitMask);
    d.ball(m.ball);
    for (const float t : { m.paddleX, m.sizeTimer, m.laserTimer, m.slowTimer, m.glueTimer, m.guardTimer, m.pulseTimer,
                           m.twinTimer, m.mirrorTimer, m.cutTimer, m.ghostTimer, m.swapTimer })
        d.f32(t);
    for (const std::int32_t v : { m.swapFrom, m.swapTo, m.difficulty, m.score, m.lives, m.level, m.paddleSize })
        d.i32(v);
    d.flag(m.launched), d.flag(m.gameOver), d.u32(m.rng);
    for (const auto& e : m.events)
        d.i32(e.kind), d.f32(e.x), d.f32(e.y), d.i32(e.value);
    // The event ring and its read position are hashed as well, so two equal runs match only if
    // their events were drained equally far.
    d.u32(m.eventRead), d.u32(m.eventWrite), d.i32(m.bricksBroken), d.f32(m.fireCooldown);
    return d.value;
}
} // namespace tembra::ui
