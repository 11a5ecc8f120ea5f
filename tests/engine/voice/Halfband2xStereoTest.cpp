// The stereo half-band decimator gives the bits of a Halfband2x per channel:
// every output of a section and of the voice's factor-2 and factor-4
// cascades, for inputs that reach the state flushing (values around its
// 1e-25 floor, sub-normals, -0, infinities, NaN) as well as plain audio.
#include "engine/voice/Halfband2x.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using tembra::Halfband2x;
using tembra::StereoHalfband2x;

using tembra::test::sameBits;

// Feeds the same two-channel signals to mono sections and to the stereo version in lockstep,
// comparing after each output. The enumerators choose how fill() shapes the signals, and the table
// of named inputs drives both tests. The first test compares the double output of a single
// section; the second compares the floats of a whole cascade. Sections carry state between calls,
// so both sides must see the samples in the same order.
enum class Input
{
    sine,
    silence,
    nearFlushFloor,
    subnormals,
    negativeZeros,
    infinitiesAndNan,
    fullScale,
    decayingBursts,
};

struct NamedInput
{
    Input input;
    const char* name;
};

// Both tests walk this table, so an enumerator missing here is not tested, and one without a case
// in fill() would give the plain sine.
constexpr NamedInput inputs[] = {
    { Input::sine, "sine" },
    { Input::silence, "silence" },
    { Input::nearFlushFloor, "near the flush floor" },
    { Input::subnormals, "sub-normals" },
    { Input::negativeZeros, "-0" },
    { Input::infinitiesAndNan, "inf and NaN" },
    { Input::fullScale, "full scale" },
    { Input::decayingBursts, "decaying bursts" },
};

// Overwrites both vectors; the length comes from left, so right must be at least as long.
void fill(Input input, std::vector<float>& left, std::vector<float>& right)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const double t = static_cast<double>(i);
        float l = static_cast<float>(0.6 * std::sin(0.071 * t) + 0.2 * std::sin(2.3 * t));
        float r = static_cast<float>(0.5 * std::cos(0.173 * t));
        switch (input)
        {
        case Input::sine: break;
        case Input::silence: l = r = 0.0f; break;
        case Input::nearFlushFloor:
            // The base signal stays within 0.8 on the left and 0.5 on the right. These scales
            // therefore keep the left below 1e-25 throughout, while the right peaks near 1e-25 for
            // 30 samples and near 5e-25 for the next 60.
            l *= (i / 50) % 2 == 0 ? 1.0e-25f : 3.0e-26f;
            r *= (i / 30) % 3 == 0 ? 2.0e-25f : 1.0e-24f;
            break;
        case Input::subnormals:
            if (i % 7 == 3)
                l = std::numeric_limits<float>::denorm_min() * 77.0f;
            if (i >= 600 && i < 700)
                r = -std::numeric_limits<float>::denorm_min();
            break;
        case Input::negativeZeros:
            if (i % 5 == 1 || i >= 900)
                l = -0.0f;
            if (i >= 300)
                r = (i % 2 == 0) ? -0.0f : 0.0f;
            break;
        case Input::infinitiesAndNan:
            if (i == 101)
                l = nan;
            // Samples 202 and 203 form one pair, so both channels meet an infinity in the same
            // section call.
            if (i == 202)
                r = inf;
            if (i == 203)
                l = -inf;
            break;
        case Input::fullScale:
            // Just under the largest float, about 3.4e38: adding two of these in float would
            // already give infinity.
            l = l < 0.0f ? -3.0e38f : 3.0e38f;
            r *= 1.0e30f;
            break;
        case Input::decayingBursts:
            // 16 samples of sound, then 484 zeros in which the state can decay.
            if (i % 500 >= 16)
                l = r = 0.0f;
            break;
        }
        left[i] = l;
        right[i] = r;
    }
}
} // namespace

TEST(StereoHalfband2x, SectionMatchesTwoMonoSectionsBitForBit)
{
    std::vector<float> left(2000), right(2000);
    for (const auto& [input, name] : inputs)
    {
        SCOPED_TRACE(name);
        fill(input, left, right);
        // New sections for each input keep a NaN or infinity from reaching the next signal.
        Halfband2x monoLeft, monoRight;
        StereoHalfband2x stereo;
        for (std::size_t i = 0; i + 1 < left.size(); i += 2)
        {
            const double expectedLeft = monoLeft.process(left[i], left[i + 1]);
            const double expectedRight = monoRight.process(right[i], right[i + 1]);
            double outLeft = 0.0, outRight = 0.0;
            stereo.process(left[i], left[i + 1], right[i], right[i + 1], outLeft, outRight);
            ASSERT_TRUE(sameBits(outLeft, expectedLeft)) << i;
            ASSERT_TRUE(sameBits(outRight, expectedRight)) << i;
        }
    }
}

TEST(StereoHalfband2x, VoiceCascadesMatchMonoCascadesBitForBit)
{
    std::vector<float> left(4000), right(4000);
    for (const auto& [input, name] : inputs)
        for (int factor : { 2, 4 })
        {
            SCOPED_TRACE(testing::Message() << name << ", factor " << factor);
            fill(input, left, right);
            std::array<std::array<Halfband2x, 2>, 2> mono {}; // [channel][section]
            std::array<StereoHalfband2x, 2> stereo {};
            auto decimateMono = [factor](std::array<Halfband2x, 2>& sections, const float* b) {
                if (factor == 2)
                    return static_cast<float>(sections[0].process(b[0], b[1]));
                // Named results fix the order of the two calls, which argument evaluation would
                // not, and the section's state depends on it. They stay double until the last
                // step, since rounding them to float early could change the bits.
                const double u0 = sections[0].process(b[0], b[1]);
                const double u1 = sections[0].process(b[2], b[3]);
                return static_cast<float>(sections[1].process(u0, u1));
            };
            for (std::size_t i = 0; i + static_cast<std::size_t>(factor) <= left.size();
                 i += static_cast<std::size_t>(factor))
            {
                // Hit exactly because 2000 is a multiple of both factors; a factor of 3 would step
                // over it.
                if (i == 2000)
                {
                    // A reset mid-way clears both alike.
                    for (auto& channel : mono)
                        for (auto& section : channel)
                            section.reset();
                    for (auto& section : stereo)
                        section.reset();
                }
                const float expectedLeft = decimateMono(mono[0], left.data() + i);
                const float expectedRight = decimateMono(mono[1], right.data() + i);
                float outLeft = 0.0f, outRight = 0.0f;
                StereoHalfband2x::decimate(stereo, factor, left.data() + i, right.data() + i, outLeft, outRight);
                ASSERT_TRUE(sameBits(outLeft, expectedLeft)) << i;
                ASSERT_TRUE(sameBits(outRight, expectedRight)) << i;
            }
        }
}
