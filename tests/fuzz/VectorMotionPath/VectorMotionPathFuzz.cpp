// Feeds bytes to the recorded vector path reader, as stored text and as a raw
// stream. Whatever comes in, the reader returns the empty path or a valid
// one, and a valid one survives encode and decode unchanged.
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "services/platform/Utf8Text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void check(const tembra::RecordedVectorPath& path)
{
    using State = Tembra3VectorMotionPathState;
    if (path.count == 0)
    {
        if (!(path == State::emptyPath()))
            std::abort();
        return;
    }
    if (!path.isValid() || !std::isfinite(path.cycleSeconds) || path.cycleSeconds < 0.01f || path.cycleSeconds > 120.0f)
        std::abort();
    for (int i = 0; i < path.count; ++i)
    {
        const auto& p = path.points[(size_t) i];
        if (!(std::abs(p.x) <= 1.0f && std::abs(p.y) <= 1.0f) || path.flags[(size_t) i] > 7)
            std::abort();
    }
    if (!(State::decode(State::encode(path)) == path))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using State = Tembra3VectorMotionPathState;
    check(State::decodeStream(data, size));
    // The text form comes from string properties: UTF-8 text only.
    if (const auto text = tembra::platform::utf8Text(data, std::min<std::size_t>(size, 1u << 20)))
        check(State::decode(*text));
    return 0;
}
