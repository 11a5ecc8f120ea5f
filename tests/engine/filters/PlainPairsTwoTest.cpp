// Two voices' plain "Ladder" or "OTA 12" pairs run together
// (processPairBlockMixedTwo) give, bit for bit, what each pair gives run on
// its own (processPairBlockMixed), and the bits recorded from the runs one
// pair at a time: hostile inputs (NaN, infinities, huge, sub-normal values),
// cutoffs, resonances and drives moving between runs (a drive that is not
// finite among them), runs of odd lengths, every mode, two rates.
#include "engine/filters/CharacterFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace plainPairsTwoTest
{
using namespace tembra;

// Each case drives two equal sets of four filters through the same 30 runs, with filters 0 and 1
// forming one pair and 2 and 3 the other. One set goes through the joint call, the other through
// two single-pair calls, and the outputs are compared sample by sample as bit patterns. The
// outputs of the joint call also feed a running hash that is checked against the case's stored
// number once the runs are over. Filter states and the input position carry on from run to run, so
// both sets need the same tuning, input and order of runs.
struct Case
{
    const char* name;
    FilterModel model;
    FilterMode mode;
    bool slope24;
    double rate;
    // Hash of every output bit of the case, taken run by run, then filter by filter, then sample
    // by sample. It depends on the input formula, the tuning and the tables of lengths, drives and
    // styles, so a change to any of these calls for new numbers in all rows.
    std::uint64_t expected;
};

const Case cases[] = {
    { "OTA 12 low-pass", FilterModel::ota12, FilterMode::lowPass, false, 48000.0, 0x57387869e87218dcull },
    { "OTA 12 high-pass", FilterModel::ota12, FilterMode::highPass, false, 44100.0, 0x92e777918752a976ull },
    { "OTA 12 band-pass", FilterModel::ota12, FilterMode::bandPass, false, 96000.0, 0xcae6903e4bc3dcd5ull },
    { "OTA 12 notch", FilterModel::ota12, FilterMode::notch, false, 48000.0, 0x2b9934e1eec0927dull },
    { "ladder 12 dB low-pass", FilterModel::ladder, FilterMode::lowPass, false, 44100.0, 0x066abfcb59d1e7dbull },
    { "ladder 24 dB low-pass", FilterModel::ladder, FilterMode::lowPass, true, 48000.0, 0xfb1850eb4d4fc419ull },
    { "ladder high-pass", FilterModel::ladder, FilterMode::highPass, true, 96000.0, 0x210dc433a3c37dcbull },
    { "ladder band-pass", FilterModel::ladder, FilterMode::bandPass, false, 48000.0, 0xd26f80880968f33eull },
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Filter k's input at sample t: tones apart, hostile values here and there.
float input(int k, int t)
{
    const float f = 0.011f + 0.007f * static_cast<float>(k);
    float x = (0.5f + 0.4f * static_cast<float>(k)) * std::sin(f * static_cast<float>(t))
              + 0.2f * std::sin(0.31f * static_cast<float>(t + 3 * k));
    // The pattern repeats every 211 samples and is shifted by 37 per filter, so the pairs meet
    // hostile values at different moments. At t = 17 filter 0 gets NaN while filter 2, at 17 + 74
    // = 91, gets -3.0e38.
    switch ((t + 37 * k) % 211)
    {
        case 17: x = nan; break;
        case 40: x = inf; break;
        case 41: x = -inf; break;
        case 90: x = 1.0e30f; break;
        // Still finite, but close to the float limit of about 3.4e38, so merely doubling it
        // overflows.
        case 91: x = -3.0e38f; break;
        case 120: x = 1.0e-39f; break;
        case 150: x = 40.0f; break;
        default: break;
    }
    return x;
}

struct Four
{
    std::array<std::unique_ptr<CharacterFilter>, 4> f;
    explicit Four(const Case& c)
    {
        for (auto& p : f)
        {
            p = std::make_unique<CharacterFilter>();
            p->prepare(c.rate, 48000.0);
            p->setModel(c.model);
            p->setMode(c.mode);
            p->setSlope24(c.slope24);
        }
    }
    // Cutoffs and resonances of run r, different on every filter.
    void tune(int r)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Run 0 gives filter 0 300 Hz and filter 3 300 + 510 + 3 * 830 = 3300 Hz. The highest
            // value from this formula is 7450 Hz, for filter 3 in run 2.
            const float hz = 300.0f + 170.0f * static_cast<float>(k) + 830.0f * static_cast<float>((r * 7 + k) % 9);
            const float res = r % 5 == 4 ? 1.0f : 0.12f * static_cast<float>((r + 2 * k) % 8);
            // Runs 12 and 25 ask for 30 kHz on all four filters, which is above half the sample
            // rate at 44.1 and 48 kHz but below it at 96 kHz.
            f[static_cast<std::size_t>(k)]->setCutoffAndResonance(r % 13 == 12 ? 30000.0f : hz, res);
        }
    }
};

std::uint64_t hashSamples(std::uint64_t h, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Hashes the bit pattern, not the value, so +0 and -0 count as different. The xor comes
        // before the multiply as in FNV-1a, but takes a whole 32-bit word at a time, so the result
        // is not that of the bytewise hash.
        h ^= std::bit_cast<std::uint32_t>(x[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(PlainPairsTwo, TwoVoicesPairsGiveTheirOwnBits)
{
    // Ten lengths against seven drives: no combination recurs within 30 runs. One round is 777
    // samples, so a case covers 2331 per filter. No length may exceed 256, the room each filter
    // has in the buffers.
    constexpr int lengths[] = { 1, 7, 64, 65, 200, 3, 129, 256, 2, 50 };
    constexpr float drives[] = { 1.0f, 3.5f, 20.0f, nan, 0.4f, 8.0f, inf };
    constexpr DriveStyle styles[] = { DriveStyle::tanh, DriveStyle::tanh, DriveStyle::asymmetric, DriveStyle::softClip,
                                      DriveStyle::clean, DriveStyle::tanh, DriveStyle::tanh };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Four together(c), alone(c);
        std::uint64_t h = 0xcbf29ce484222325ull;
        int t = 0, heard = 0;
        std::vector<float> in(4 * 256), out(4 * 256), ref(4 * 256);
        for (int r = 0; r < 30; ++r)
        {
            const int n = lengths[r % 10];
            together.tune(r);
            alone.tune(r);
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < n; ++j)
                    in[static_cast<std::size_t>(k * 256 + j)] = input(k, t + j);
            // The offset of 3 gives the pairs different drives in the same run. In run 0 the
            // second pair gets NaN beside a plain 1.0, and in run 3 the first gets NaN while the
            // second gets infinity.
            const float da = drives[r % 7], db = drives[(r + 3) % 7];
            const DriveStyle sa = styles[r % 7], sb = styles[(r + 1) % 7];
            const float ma = r % 3 == 0 ? 1.0f : 0.7f, mb = r % 4 == 1 ? 0.25f : 1.0f;
            auto at = [](std::vector<float>& v, int k) { return v.data() + k * 256; };
            const CharacterFilter::MixedPairRun a { together.f[0].get(), together.f[1].get(), at(in, 0), at(in, 1),
                                                    at(out, 0), at(out, 1), da, sa, ma };
            const CharacterFilter::MixedPairRun b { together.f[2].get(), together.f[3].get(), at(in, 2), at(in, 3),
                                                    at(out, 2), at(out, 3), db, sb, mb };
            CharacterFilter::processPairBlockMixedTwo(a, b, n);
            CharacterFilter::processPairBlockMixed(*alone.f[0], *alone.f[1], at(in, 0), at(in, 1), at(ref, 0),
                                                   at(ref, 1), n, da, sa, ma);
            CharacterFilter::processPairBlockMixed(*alone.f[2], *alone.f[3], at(in, 2), at(in, 3), at(ref, 2),
                                                   at(ref, 3), n, db, sb, mb);
            for (int k = 0; k < 4; ++k)
            {
                for (int j = 0; j < n; ++j)
                {
                    const auto i = static_cast<std::size_t>(k * 256 + j);
                    // Compared as integers because a NaN would not equal itself as a float and +0
                    // would equal -0. A mismatch ends the whole test, so later cases do not run.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(ref[i]))
                        << "run " << r << ", filter " << k << ", sample " << j;
                }
                h = hashSamples(h, at(out, k), n);
                for (int j = 0; j < n; ++j)
                    heard += std::isfinite(out[static_cast<std::size_t>(k * 256 + j)])
                             && out[static_cast<std::size_t>(k * 256 + j)] != 0.0f;
            }
            t += n;
        }
        // Two paths that both return zeros would agree, so more than 8391 of the 9324 outputs must
        // be finite and non-zero.
        EXPECT_GT(heard, 4 * t * 9 / 10); // the outputs are sound, not flushed
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
    }
}
} // namespace plainPairsTwoTest
