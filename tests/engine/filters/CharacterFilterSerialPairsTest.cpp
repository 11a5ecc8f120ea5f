// Two filter pairs in series over a block, the second pair's stretches run
// beside the first pair's next ones, give bit for bit what the first pair's
// block, the link and the second pair's block give one after the other: the
// outputs of both pairs, the second pair's inputs and the states left behind
// (a second block goes on from them). Over modes that pipeline and ones that
// do not (24 dB sections, the contour, other drive styles), drives whose root
// divides, half-wet mixes, stereo stretches that break the lockstep, hostile
// samples, a switch pending in one pair, and lengths around the stretch.
#include "engine/filters/CharacterFilter.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

using tembra::test::sameBits;

// Compares a pipelined run of two filter pairs in series with a plain run of the same pairs, stage
// by stage. Each case builds eight filters, four for the pipeline and four for the reference, from
// the same settings. Both runs get the same input and the same link function, which turns the
// first pair's output into the second pair's input. Two blocks are played through the same
// filters, so the second starts from the state the first left. One extra sample per filter then
// exposes a difference in state that the outputs had not yet shown.
struct Case
{
    const char* name;
    FilterMode modeA, modeB;
    // Only the second pair takes the slope and the contour; the first pair is always built with
    // both off.
    bool slopeB24;
    bool curveB;
    float resonanceA, resonanceB;
    float drive1, drive2;
    DriveStyle style1, style2;
    // 1 is fully wet; lower values blend the dry input in, as in the half-wet case with 0.5.
    float mix1, mix2;
    bool stereo;      // the right input differs over part of the block
    bool strict;      // the second pair hears the first pair's output alone
    bool switchLater; // the second pair switches mode before the second block
};

// Rows are filled by position, so two neighbouring values of the same type can be swapped without
// a compile error. The two flags after the modes are slopeB24 and curveB; the last three are
// stereo, strict and switchLater.
const Case cases[] = {
    { "low-pass into low-pass", FilterMode::lowPass, FilterMode::lowPass, false, false, 0.0f, 0.0f, 1.0f, 1.0f,
      DriveStyle::tanh, DriveStyle::tanh, 1.0f, 1.0f, false, false, false },
    { "resonant, driven, half wet, strict", FilterMode::lowPass, FilterMode::lowPass, false, false, 0.9f, 0.6f, 3.5f,
      2.0f, DriveStyle::tanh, DriveStyle::tanh, 0.5f, 0.75f, false, true, false },
    { "modes apart", FilterMode::bandPass, FilterMode::highPass, false, false, 0.5f, 0.3f, 1.0f, 5.0f,
      DriveStyle::tanh, DriveStyle::tanh, 1.0f, 0.3f, false, false, false },
    { "peak into notch", FilterMode::peak, FilterMode::notch, false, false, 0.7f, 0.7f, 1.5f, 1.0f, DriveStyle::tanh,
      DriveStyle::tanh, 1.0f, 1.0f, false, false, false },
    { "stereo stretch", FilterMode::lowPass, FilterMode::lowPass, false, false, 0.4f, 0.4f, 1.0f, 1.0f,
      DriveStyle::tanh, DriveStyle::tanh, 1.0f, 1.0f, true, false, false },
    { "24 dB second pair", FilterMode::lowPass, FilterMode::lowPass, true, false, 0.2f, 0.2f, 1.0f, 1.0f,
      DriveStyle::tanh, DriveStyle::tanh, 1.0f, 1.0f, false, false, false },
    { "contour on the second pair", FilterMode::lowPass, FilterMode::highPass, false, true, 0.8f, 0.8f, 1.0f, 1.0f,
      DriveStyle::tanh, DriveStyle::tanh, 1.0f, 1.0f, false, false, false },
    { "other drive style", FilterMode::lowPass, FilterMode::lowPass, false, false, 0.3f, 0.3f, 2.0f, 2.0f,
      DriveStyle::tanh, static_cast<DriveStyle>(1), 1.0f, 1.0f, false, false, false },
    { "switch pending", FilterMode::lowPass, FilterMode::lowPass, false, false, 0.3f, 0.3f, 1.0f, 1.0f,
      DriveStyle::tanh, DriveStyle::tanh, 1.0f, 1.0f, false, false, true },
};

// Test input as a function of the running sample index, which keeps counting across blocks. Having
// no state, it can be asked for any index, which the stereo case uses to shift the right side.
float signal(int i, float scale)
{
    if (i == 77)
        return std::numeric_limits<float>::quiet_NaN();
    // Eight samples below the smallest normal float (about 1.18e-38), so the filters meet
    // subnormal input. They are returned unscaled.
    if (i >= 150 && i < 158)
        return 1.0e-39f;
    // Thirty loud samples. With a scale of 0.8 the bound is 12 * 0.8 * (0.6 + 0.25) = 8.16,
    // against 0.68 elsewhere.
    const float burst = i >= 300 && i < 330 ? 12.0f : 1.0f;
    return burst * scale
           * (0.6f * std::sin(0.031f * static_cast<float>(i)) + 0.25f * std::sin(0.29f * static_cast<float>(i)));
}

// Context for makeSecond. It borrows the other signal's buffers, so they must outlive the call
// that uses the link.
struct Link
{
    bool strict;
    const float* otherL;
    const float* otherR;
};

// Writes the second pair's input for samples from up to, but not including, to. The indices count
// from the start of the block, since otherL and otherR are read with the same j. Each sample
// depends on its own index alone, so the block may be made in pieces or in one go with the same
// result.
void makeSecond(const void* context, const float* firstL, const float* firstR, int from, int to, float* secondL,
                float* secondR) noexcept
{
    const Link& l = *static_cast<const Link*>(context);
    for (int j = from; j < to; ++j)
    {
        secondL[j] = l.strict ? firstL[j] : l.otherL[j] + firstL[j];
        secondR[j] = l.strict ? firstR[j] : l.otherR[j] + firstR[j];
    }
}

// Builds one filter with its own state. The pipeline's filters and the reference's must come from
// equal arguments, or they would differ before the first sample.
std::unique_ptr<CharacterFilter> make(FilterMode mode, bool slope24, bool curve, float cutoff, float resonance)
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(96000.0, 48000.0);
    f->setModel(FilterModel::clean);
    f->setMode(mode);
    f->setSlope24(slope24);
    f->setResonanceCurve(curve);
    f->setCutoffAndResonance(cutoff, resonance);
    return f;
}
} // namespace

TEST(CharacterFilterSerialPairs, PipelineEqualsThePairsOneAfterTheOther)
{
    // A run covers 2 * n samples, so short lengths miss the special input: the NaN at 77 needs n
    // of 40 or more, the subnormals from 150 need 128, and the burst at 300 is reached only by 200
    // and 256.
    const int lengths[] = { 1, 16, 40, 64, 65, 128, 200, 256 };
    for (const Case& c : cases)
        for (int n : lengths)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", n " << n);
            // Pipelined filters (p) and the reference (r): first pair a, second b.
            auto paL = make(c.modeA, false, false, 2500.0f, c.resonanceA), paR = make(c.modeA, false, false, 2500.0f, c.resonanceA);
            auto pbL = make(c.modeB, c.slopeB24, c.curveB, 9000.0f, c.resonanceB),
                 pbR = make(c.modeB, c.slopeB24, c.curveB, 9000.0f, c.resonanceB);
            auto raL = make(c.modeA, false, false, 2500.0f, c.resonanceA), raR = make(c.modeA, false, false, 2500.0f, c.resonanceA);
            auto rbL = make(c.modeB, c.slopeB24, c.curveB, 9000.0f, c.resonanceB),
                 rbR = make(c.modeB, c.slopeB24, c.curveB, 9000.0f, c.resonanceB);
            const auto size = static_cast<std::size_t>(n);
            for (int block = 0; block < 2; ++block)
            {
                // The switch goes to the second pair of both runs, at the same sample, and is
                // still pending when the block starts. The case begins in low-pass, so band-pass
                // is a real change.
                if (block == 1 && c.switchLater)
                    for (CharacterFilter* f : { pbL.get(), pbR.get(), rbL.get(), rbR.get() })
                    {
                        f->setMode(FilterMode::bandPass);
                        f->setCutoffAndResonance(9000.0f, c.resonanceB);
                    }
                std::vector<float> inL(size), inR(size), otherL(size), otherR(size);
                for (int j = 0; j < n; ++j)
                {
                    // Continues the signal over the block border: with n = 200, sample 100 of the
                    // second block is i = 300, the start of the burst.
                    const int i = block * n + j;
                    const auto u = static_cast<std::size_t>(j);
                    inL[u] = signal(i, 0.8f);
                    // The right side runs five samples ahead for i from 70 to 89, then matches the
                    // left again. It therefore meets the NaN at i = 72 and the left at 77, so the
                    // sides also take it at different times.
                    inR[u] = c.stereo && i >= 70 && i < 90 ? signal(i + 5, 0.8f) : inL[u];
                    otherL[u] = otherR[u] = 0.1f * std::sin(0.013f * static_cast<float>(i));
                }
                const Link link { c.strict, otherL.data(), otherR.data() };
                std::vector<float> pFirstL(size), pFirstR(size), pSecondL(size), pSecondR(size), pOutL(size),
                    pOutR(size);
                // The first pair's output and the second pair's input are written out as well, so
                // the stages between can be compared and not just the end result.
                CharacterFilter::processSerialPairBlocksMixed(
                    *paL, *paR, *pbL, *pbR, inL.data(), inR.data(), pFirstL.data(), pFirstR.data(),
                    CharacterFilter::SerialLink { makeSecond, &link }, pSecondL.data(), pSecondR.data(), pOutL.data(),
                    pOutR.data(), n, c.drive1, c.style1, c.mix1, c.drive2, c.style2, c.mix2);

                std::vector<float> rFirstL(size), rFirstR(size), rSecondL(size), rSecondR(size), rOutL(size),
                    rOutR(size);
                CharacterFilter::processPairBlockMixed(*raL, *raR, inL.data(), inR.data(), rFirstL.data(),
                                                       rFirstR.data(), n, c.drive1, c.style1, c.mix1);
                // The reference makes the whole link in one call. It has to stand between the two
                // block calls, as it reads the first pair's finished output and fills the second
                // pair's input.
                makeSecond(&link, rFirstL.data(), rFirstR.data(), 0, n, rSecondL.data(), rSecondR.data());
                CharacterFilter::processPairBlockMixed(*rbL, *rbR, rSecondL.data(), rSecondR.data(), rOutL.data(),
                                                       rOutR.data(), n, c.drive2, c.style2, c.mix2);
                for (std::size_t j = 0; j < size; ++j)
                {
                    // The stages are checked in signal order, so at a given sample the message
                    // names the earliest one that differs. Plain == would not do, because a NaN
                    // never equals itself and the input contains one.
                    ASSERT_TRUE(sameBits(pFirstL[j], rFirstL[j]) && sameBits(pFirstR[j], rFirstR[j]))
                        << "block " << block << ", first pair, sample " << j;
                    ASSERT_TRUE(sameBits(pSecondL[j], rSecondL[j]) && sameBits(pSecondR[j], rSecondR[j]))
                        << "block " << block << ", second inputs, sample " << j;
                    ASSERT_TRUE(sameBits(pOutL[j], rOutL[j]) && sameBits(pOutR[j], rOutR[j]))
                        << "block " << block << ", second pair, sample " << j << ": " << pOutL[j] << " against "
                        << rOutL[j];
                }
            }
            // The states left: one more sample each, per sample.
            for (auto [p, r] : { std::pair { paL.get(), raL.get() }, std::pair { paR.get(), raR.get() },
                                 std::pair { pbL.get(), rbL.get() }, std::pair { pbR.get(), rbR.get() } })
                ASSERT_TRUE(sameBits(p->processSample(0.25f, 1.0f, DriveStyle::tanh),
                                     r->processSample(0.25f, 1.0f, DriveStyle::tanh)));
        }
}
