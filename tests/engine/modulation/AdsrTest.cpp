// ADSR envelope: exact stage lengths, curve laws, modes, retiming and clamps.
#include "engine/modulation/Adsr.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using tembra::ADSR;
using Stage = tembra::ADSR::Stage;

namespace
{
// Only the four basic stage values are set here. Delay, hold, curves, curve law, loop and AD mode
// keep what Parameters {} gives them, so a test that needs them sets them on the returned struct
// before passing it on.
ADSR::Parameters makeParams(float a, float d, float s, float r)
{
    ADSR::Parameters p {};
    p.attackSeconds = a;
    p.decaySeconds = d;
    p.sustainLevel = s;
    p.releaseSeconds = r;
    return p;
}

// The rate goes in before the parameters, and no note is started: the caller has to call noteOn
// before a stage can run.
ADSR makeEnvelope(double rate, const ADSR::Parameters& p)
{
    ADSR env;
    env.prepare(rate);
    env.setParameters(p);
    return env;
}

// Runs until the stage changes; returns the number of samples it took.
int samplesUntilStageLeaves(ADSR& env, Stage s, int limit = 10000000)
{
    // The count includes the sample on which the stage changes, since the stage is read before
    // each step. An envelope already in another stage gives 0, and a stage that does not end gives
    // the limit, so a stuck envelope fails the comparison instead of hanging the run.
    int n = 0;
    while (env.getStage() == s && n < limit)
    {
        env.processSample();
        ++n;
    }
    return n;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

// Attack reaches 1 on exactly round(rate x time) samples, from any start level,
// at several rates and under both curve laws.
class AdsrAttackLength : public ::testing::TestWithParam<std::tuple<double, float, float, int>>
{
};

// The attack is stepped one sample at a time: below 1 and not falling up to the last sample but
// one, then exactly 1 on the last.
TEST_P(AdsrAttackLength, PeakOnExactSample)
{
    const auto [rate, seconds, startLevel, law] = GetParam();
    // The decay time is non-zero so that the stage after the peak is decay. With a zero decay the
    // envelope would pass straight on to sustain.
    auto p = makeParams(seconds, 1.0f, 0.5f, 1.0f);
    p.attackCurve = 0.6f;
    p.curveLaw = static_cast<std::uint8_t>(law);
    ADSR env = makeEnvelope(rate, p);
    // Bring the level to startLevel: a held sustain at that level.
    if (startLevel > 0.0f)
    {
        // Zero attack and decay take noteOn straight to sustain, so one processed sample leaves
        // the envelope holding startLevel.
        ADSR::Parameters pre = makeParams(0.0f, 0.0f, startLevel, 1.0f);
        pre.curveLaw = p.curveLaw;
        env.setParameters(pre);
        env.noteOn(true);
        env.processSample();
        ASSERT_FLOAT_EQ(env.getCurrentLevel(), startLevel);
        // No sample is processed between this call and the next noteOn, so the change of sustain
        // level to 0.5 has no time to move the level away from startLevel.
        env.setParameters(p);
    }
    // noteOn(false) keeps the present level as the start of the attack; noteOn(true) would restart
    // from 0 and make the startLevel cases meaningless.
    env.noteOn(false);
    ASSERT_EQ(env.getStage(), Stage::attack);
    // Rounded to the nearest sample: 44100 x 0.001 s = 44.1 gives 44, and 48000 x 0.0123 s = 590.4
    // gives 590.
    const int expected = static_cast<int>(std::round(rate * seconds));
    float previous = startLevel;
    for (int i = 1; i < expected; ++i)
    {
        const float v = env.processSample();
        ASSERT_LT(v, 1.0f) << "sample " << i;
        // Equal neighbours are allowed because a positive curve starts so slowly that the first
        // steps can be smaller than a float can resolve next to a start level such as 0.9.
        ASSERT_GE(v, previous) << "sample " << i;
        previous = v;
    }
    // Exact equality is meant: the last attack sample has to be 1 itself, not a rounded curve
    // value close to it.
    EXPECT_EQ(env.processSample(), 1.0f);
    EXPECT_EQ(env.getStage(), Stage::decay);
}

// 4 rates x 3 times x 3 start levels x 2 laws = 72 cases.
INSTANTIATE_TEST_SUITE_P(RatesLevelsLaws, AdsrAttackLength,
    ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0, 192000.0),
                       ::testing::Values(0.001f, 0.0123f, 0.25f),
                       ::testing::Values(0.0f, 0.4f, 0.9f),
                       ::testing::Values(0, 1)));

// Follows a note from delay to idle and compares the length of each stage with its time. The first
// case gives 480, 960, 240, 4800 and 14400 samples. Curved decay and release are used to show that
// the curve does not change a length.
TEST(Adsr, StageLengthsThroughAFullCycle)
{
    struct Case { double rate; float delay, attack, hold, decay, release; };
    const Case cases[] = {
        {48000.0, 0.01f, 0.02f, 0.005f, 0.1f, 0.3f},
        {44100.0, 0.0f, 0.5f, 0.0f, 0.25f, 1.0f},
        {96000.0, 0.002f, 0.0001f, 0.01f, 0.0f, 0.04f},
    };
    for (const auto& c : cases)
    {
        auto p = makeParams(c.attack, c.decay, 0.3f, c.release);
        p.delaySeconds = c.delay;
        p.holdSeconds = c.hold;
        p.decayCurve = -0.7f;
        p.releaseCurve = 0.4f;
        ADSR env = makeEnvelope(c.rate, p);
        env.noteOn(true);
        // Expected length in samples, at least 1. The shortest time in the table, 96000 x 0.0001 s
        // = 9.6, gives 10.
        auto len = [&](float t) { return std::max(1, static_cast<int>(std::round(c.rate * t))); };
        // A stage with zero time is skipped, not run for one sample. Without this test the helper
        // would return 0 where len gives 1.
        if (c.delay > 0.0f)
        {
            EXPECT_EQ(samplesUntilStageLeaves(env, Stage::delay), len(c.delay));
        }
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::attack), len(c.attack));
        if (c.hold > 0.0f)
        {
            EXPECT_EQ(samplesUntilStageLeaves(env, Stage::hold), len(c.hold));
        }
        if (c.decay > 0.0f)
        {
            EXPECT_EQ(samplesUntilStageLeaves(env, Stage::decay), len(c.decay));
        }
        EXPECT_EQ(env.getStage(), Stage::sustain);
        for (int i = 0; i < 100; ++i)
            EXPECT_FLOAT_EQ(env.processSample(), 0.3f);
        env.noteOff();
        EXPECT_TRUE(env.isReleasing());
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::release), len(c.release));
        EXPECT_EQ(env.getStage(), Stage::idle);
        EXPECT_EQ(env.getCurrentLevel(), 0.0f);
    }
}

// Checks the shape function directly for both laws, then one decay through the envelope itself.
TEST(Adsr, CurveLawsAtWorkedPoints)
{
    // Power law: t^(1 + 5|c|) for c > 0, 1 - (1 - t)^k for c < 0.
    EXPECT_FLOAT_EQ(ADSR::shapeForLaw(0.5f, 1.0f, 0), std::pow(0.5f, 6.0f));
    // c = -1 gives k = 6, so the value is 1 - 0.015625 = 0.984375, the mirror image of the c = 1
    // case above.
    EXPECT_FLOAT_EQ(ADSR::shapeForLaw(0.5f, -1.0f, 0), 1.0f - std::pow(0.5f, 6.0f));
    // c = 0.2 gives the exponent 1 + 5 x 0.2 = 2, so 0.25 becomes 0.0625.
    EXPECT_FLOAT_EQ(ADSR::shapeForLaw(0.25f, 0.2f, 0), std::pow(0.25f, 2.0f));
    // Exponential law: expm1(10 c t) / expm1(10 c).
    EXPECT_NEAR(ADSR::shapeForLaw(0.5f, 0.5f, 1), std::expm1(2.5) / std::expm1(5.0), 1e-6);
    EXPECT_NEAR(ADSR::shapeForLaw(0.5f, -1.0f, 1), std::expm1(-5.0) / std::expm1(-10.0), 1e-6);
    // Linear below 1e-5, progress clamped.
    for (int law : {0, 1})
    {
        // Exact equality: a zero curve has to return the progress untouched. The exponential
        // formula would divide 0 by 0 here.
        EXPECT_EQ(ADSR::shapeForLaw(0.3f, 0.0f, static_cast<std::uint8_t>(law)), 0.3f);
        EXPECT_EQ(ADSR::shapeForLaw(0.3f, 1.0e-6f, static_cast<std::uint8_t>(law)), 0.3f);
        EXPECT_EQ(ADSR::shapeForLaw(-1.0f, 0.7f, static_cast<std::uint8_t>(law)), 0.0f);
        EXPECT_FLOAT_EQ(ADSR::shapeForLaw(2.0f, 0.7f, static_cast<std::uint8_t>(law)), 1.0f);
    }
    // A positive curve starts slowly on a falling stage too: the decay stays high.
    auto p = makeParams(0.0f, 0.1f, 0.0f, 0.1f);
    // At 1000 Hz the decay lasts 100 samples and the zero attack takes no time, so 50 samples put
    // the decay at t = 0.5. The fall from 1 to 0 has then covered 0.5^6 = 0.015625, which leaves
    // 0.984375.
    p.decayCurve = 1.0f;
    ADSR env = makeEnvelope(1000.0, p);
    env.noteOn(true);
    for (int i = 0; i < 50; ++i)
        env.processSample();
    EXPECT_NEAR(env.getCurrentLevel(), 1.0f - std::pow(0.5f, 6.0f), 1e-6f);
}

// With nothing to wait for, noteOn and noteOff change the stage through to its end before a sample
// is processed.
TEST(Adsr, AllTimesZero)
{
    ADSR env = makeEnvelope(48000.0, makeParams(0.0f, 0.0f, 0.6f, 0.0f));
    env.noteOn(true);
    EXPECT_EQ(env.getStage(), Stage::sustain);
    EXPECT_FLOAT_EQ(env.processSample(), 0.6f);
    env.noteOff();
    EXPECT_EQ(env.getStage(), Stage::idle);
    EXPECT_EQ(env.processSample(), 0.0f);

    auto ad = makeParams(0.0f, 0.0f, 0.6f, 0.0f);
    // AD mode has no sustain to stop at, so with zero times the note is over within noteOn and the
    // envelope is idle.
    ad.adMode = true;
    ADSR adEnv = makeEnvelope(48000.0, ad);
    adEnv.noteOn(true);
    EXPECT_FALSE(adEnv.isActive());
    EXPECT_EQ(adEnv.processSample(), 0.0f);
}

// At 1000 Hz the attack is 10 samples and the decay 20. noteOff comes 5 samples into the decay and
// changes nothing, which leaves 15. The sustain of 0.8 and the release of 0.5 s play no part.
TEST(Adsr, AdModeDecaysToZeroAndIgnoresNoteOff)
{
    auto p = makeParams(0.01f, 0.02f, 0.8f, 0.5f);
    p.adMode = true;
    ADSR env = makeEnvelope(1000.0, p);
    env.noteOn(true);
    EXPECT_EQ(samplesUntilStageLeaves(env, Stage::attack), 10);
    for (int i = 0; i < 5; ++i)
        env.processSample();
    env.noteOff();
    EXPECT_EQ(env.getStage(), Stage::decay);
    EXPECT_EQ(samplesUntilStageLeaves(env, Stage::decay), 15);
    EXPECT_EQ(env.getStage(), Stage::idle);
}

// While the note is held, the end of the decay leads back to attack, giving cycles of 10 + 20
// samples.
TEST(Adsr, AdModeLoopRestartsWhileHeldAndDecaysOnNoteOff)
{
    auto p = makeParams(0.01f, 0.02f, 0.8f, 0.5f);
    p.adMode = true;
    p.loop = true;
    ADSR env = makeEnvelope(1000.0, p);
    env.noteOn(true);
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::attack), 10);
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::decay), 20);
        EXPECT_EQ(env.getStage(), Stage::attack) << "cycle " << cycle;
    }
    // Goes 4 samples into the fourth attack, so that noteOff arrives at a level between 0 and 1.
    for (int i = 0; i < 4; ++i)
        env.processSample();
    const float level = env.getCurrentLevel();
    env.noteOff();
    EXPECT_EQ(env.getStage(), Stage::decay);
    const float next = env.processSample();
    EXPECT_LT(next, level);
    // One decay sample was already taken for the comparison above, so 19 more make the full 20:
    // the decay runs its whole time although it began below the peak.
    EXPECT_EQ(samplesUntilStageLeaves(env, Stage::decay), 19);
    EXPECT_EQ(env.getStage(), Stage::idle);
}

// The attack time does not shrink with the distance left: rising from 0.4 to 1 in 1 s at 48000 Hz
// takes 48000 samples, not 60 percent of them.
TEST(Adsr, NoteOnWithoutFromZeroRisesFromPresentLevelOverFullTime)
{
    auto p = makeParams(0.0f, 0.0f, 0.4f, 1.0f);
    ADSR env = makeEnvelope(48000.0, p);
    env.noteOn(true);
    env.processSample();
    p.attackSeconds = 1.0f;
    p.decaySeconds = 0.5f;
    env.setParameters(p);
    env.noteOn(false);
    EXPECT_FLOAT_EQ(env.getCurrentLevel(), 0.4f);
    EXPECT_EQ(samplesUntilStageLeaves(env, Stage::attack), 48000);
    EXPECT_EQ(env.getCurrentLevel(), 1.0f);
}

// At 1000 Hz the stages last 10 (delay), 20 (attack), 10 (hold), 20 (decay) and 50 (release)
// samples. Each samplesIn is shorter than its stage, so noteOff falls inside the stage under test.
TEST(Adsr, NoteOffFromEveryStageReleasesFromPresentLevel)
{
    struct Case { Stage stage; int samplesIn; };
    const Case cases[] = {
        {Stage::delay, 5}, {Stage::attack, 7}, {Stage::hold, 3}, {Stage::decay, 12}, {Stage::sustain, 2}};
    for (const auto& c : cases)
    {
        auto p = makeParams(0.02f, 0.02f, 0.5f, 0.05f);
        p.delaySeconds = 0.01f;
        p.holdSeconds = 0.01f;
        ADSR env = makeEnvelope(1000.0, p);
        // Start from a non-zero level so the delay holds something.
        env.noteOn(true);
        // 30 samples cover the delay of 10 and the attack of 20, so the second note starts from
        // level 1.
        for (int i = 0; i < 30; ++i)
            env.processSample();
        env.noteOn(false);
        while (env.getStage() != c.stage)
            env.processSample();
        for (int i = 0; i < c.samplesIn && env.getStage() == c.stage; ++i)
            env.processSample();
        ASSERT_EQ(env.getStage(), c.stage);
        const float from = env.getCurrentLevel();
        EXPECT_GT(from, 0.0f);
        env.noteOff();
        EXPECT_EQ(env.getStage(), Stage::release);
        EXPECT_LT(env.processSample(), from);
        // The comparison above used the first release sample; 49 more complete the 50 of a 0.05 s
        // release, whichever stage it started from.
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::release), 49);
        EXPECT_EQ(env.getStage(), Stage::idle);
    }
    // A zero release goes idle at once.
    ADSR env = makeEnvelope(1000.0, makeParams(0.1f, 0.1f, 0.5f, 0.0f));
    env.noteOn(true);
    env.processSample();
    env.noteOff();
    EXPECT_FALSE(env.isActive());
}

// The delay is 5 samples long. The fifth still returns the held 0, while the stage and the stored
// level have already moved on, so the output and getCurrentLevel differ at that point.
TEST(Adsr, DelayHoldsLevelAndReturnsItOnTheLastDelaySample)
{
    auto p = makeParams(0.0f, 0.01f, 0.5f, 0.01f);
    p.delaySeconds = 0.005f;
    ADSR env = makeEnvelope(1000.0, p);
    env.noteOn(true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(env.processSample(), 0.0f);
    // Zero attack: level jumped to 1 and the decay runs.
    EXPECT_EQ(env.getStage(), Stage::decay);
    EXPECT_EQ(env.getCurrentLevel(), 1.0f);
}

// A new sustain level is reached in 240 samples, 5 ms at 48000 Hz, by steps of 0.6 / 240 = 0.0025.
TEST(Adsr, SustainChangesGlideAndAdModeSwitchDecays)
{
    auto p = makeParams(0.0f, 0.0f, 0.2f, 0.1f);
    ADSR env = makeEnvelope(48000.0, p);
    env.noteOn(true);
    env.processSample();
    p.sustainLevel = 0.8f;
    env.setParameters(p);
    float previous = env.getCurrentLevel();
    // 239 samples stay strictly below the target; the 240th, checked after the loop, lands on it.
    for (int i = 1; i < 240; ++i)
    {
        const float v = env.processSample();
        EXPECT_GT(v, previous);
        EXPECT_LT(v, 0.8f);
        EXPECT_NEAR(v - previous, 0.6f / 240.0f, 1e-4f);
        previous = v;
    }
    EXPECT_FLOAT_EQ(env.processSample(), 0.8f);

    // Turning AD mode on during a sustain leaves nothing to hold, so the envelope decays from 0.8
    // to idle over 0.01 s = 480 samples.
    p.adMode = true;
    p.decaySeconds = 0.01f;
    env.setParameters(p);
    EXPECT_EQ(env.getStage(), Stage::decay);
    EXPECT_EQ(samplesUntilStageLeaves(env, Stage::decay), 480);
    EXPECT_EQ(env.getStage(), Stage::idle);
}

// Speed 1 makes the stages four times shorter (100 to 25 samples), -1 four times longer (400), and
// 0 leaves them alone. Without loop the speed has no effect. Decay and release are 2 and 3 times
// the attack time, so their counts follow from attackSamples.
TEST(Adsr, LoopSpeedScalesEveryStage)
{
    struct Case { bool loop; float speed; int attackSamples; };
    const Case cases[] = {{true, 1.0f, 25}, {true, -1.0f, 400}, {true, 0.0f, 100}, {false, 1.0f, 100}};
    for (const auto& c : cases)
    {
        auto p = makeParams(0.1f, 0.2f, 0.5f, 0.3f);
        p.loop = c.loop;
        p.loopSpeed = c.speed;
        ADSR env = makeEnvelope(1000.0, p);
        env.noteOn(true);
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::attack), c.attackSamples);
        EXPECT_EQ(samplesUntilStageLeaves(env, Stage::decay), 2 * c.attackSamples);
        if (c.loop)
        {
            // The loop replaces the sustain by a release and restarts.
            EXPECT_EQ(env.getStage(), Stage::release);
            // isReleasing reports a release caused by noteOff, not the one that is part of the
            // loop.
            EXPECT_FALSE(env.isReleasing());
            EXPECT_EQ(samplesUntilStageLeaves(env, Stage::release), 3 * c.attackSamples);
            EXPECT_EQ(env.getStage(), Stage::attack);
            // noteOff arrives in the attack of the next cycle and ends the loop: this release
            // leads to idle, not to another attack.
            env.noteOff();
            EXPECT_TRUE(env.isReleasing());
            samplesUntilStageLeaves(env, Stage::release);
            EXPECT_EQ(env.getStage(), Stage::idle);
        }
        else
        {
            EXPECT_EQ(env.getStage(), Stage::sustain);
        }
    }
}

TEST(Adsr, LoopWithZeroTimesStillAdvances)
{
    auto p = makeParams(0.0f, 0.0f, 0.5f, 0.0f);
    p.loop = true;
    ADSR env = makeEnvelope(48000.0, p);
    env.noteOn(true);
    // Each one-sample loop release ends and the next cycle starts from the
    // sustain level in the same sample: the loop neither stalls nor goes idle.
    for (int i = 0; i < 20; ++i)
    {
        const float v = env.processSample();
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, 0.5f) << i;
        EXPECT_EQ(env.getStage(), Stage::release) << i;
        EXPECT_EQ(env.getStageProgress(), 0.0f) << i;
    }
    EXPECT_TRUE(env.isActive());
    // Loop release noted as looping, not releasing.
    EXPECT_FALSE(env.isReleasing());

    // The same zero times in AD mode: the loop has to stay active while held and go idle at
    // noteOff, as the decay has no length.
    auto ad = p;
    ad.adMode = true;
    ADSR adEnv = makeEnvelope(48000.0, ad);
    adEnv.noteOn(true);
    for (int i = 0; i < 10; ++i)
    {
        adEnv.processSample();
        EXPECT_TRUE(adEnv.isActive());
    }
    adEnv.noteOff();
    EXPECT_FALSE(adEnv.isActive());
}

// A change of rate or stage time keeps the position as a fraction of the stage. 40 of 100 samples
// become 80 of 200, so 120 remain, and the level does not jump.
TEST(Adsr, RateChangeMidStageContinuesFromPresentLevel)
{
    auto p = makeParams(0.1f, 0.1f, 0.5f, 0.1f);
    ADSR env = makeEnvelope(1000.0, p);
    env.noteOn(true);
    for (int i = 0; i < 40; ++i)
        env.processSample();
    const float level = env.getCurrentLevel();
    EXPECT_NEAR(level, 0.4f, 1e-6f);
    env.prepare(2000.0);
    EXPECT_EQ(env.getCurrentLevel(), level);
    EXPECT_FLOAT_EQ(env.getStageProgress(), 0.4f); // sample 80 of 200
    EXPECT_EQ(samplesUntilStageLeaves(env, Stage::attack), 120);

    // Changing the attack time mid-stage keeps position ratio and level.
    ADSR env2 = makeEnvelope(1000.0, p);
    env2.noteOn(true);
    for (int i = 0; i < 50; ++i)
        env2.processSample();
    const float mid = env2.getCurrentLevel();
    // Doubling the attack at 50 of 100 samples gives 100 of 200. The remaining rise from 0.5 to 1
    // is spread over 100 samples, 0.005 each.
    p.attackSeconds = 0.2f;
    env2.setParameters(p);
    EXPECT_EQ(env2.getCurrentLevel(), mid);
    const float next = env2.processSample();
    EXPECT_NEAR(next, mid + (1.0f - mid) / 100.0f, 1e-5f);
    EXPECT_EQ(samplesUntilStageLeaves(env2, Stage::attack), 99);
}

// Rates are held to 1..768000 Hz. NaN has no nearest limit and becomes 44100.
TEST(Adsr, SampleRateClamps)
{
    ADSR env;
    env.prepare(0.0);
    EXPECT_EQ(env.getSampleRate(), 1.0);
    env.prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(env.getSampleRate(), 44100.0);
    env.prepare(1.0e7);
    EXPECT_EQ(env.getSampleRate(), 768000.0);
}

TEST(Adsr, NonFiniteAndOutOfRangeParametersAreClamped)
{
    ADSR env = makeEnvelope(48000.0, makeParams(0.5f, 0.5f, 0.5f, 0.5f));
    // NaN and infinities leave the earlier value in place, here 0.5 for each field; an infinity is
    // not clamped to a limit.
    env.setParameters(makeParams(kNaN, kInf, kNaN, -kInf));
    EXPECT_EQ(env.getParameters().attackSeconds, 0.5f);
    EXPECT_EQ(env.getParameters().decaySeconds, 0.5f);
    EXPECT_EQ(env.getParameters().sustainLevel, 0.5f);
    EXPECT_EQ(env.getParameters().releaseSeconds, 0.5f);

    // Finite values are clamped instead: times to 0..60 s, sustain to at most 1, curve to at most
    // 1 and loop speed to at least -1.
    auto p = makeParams(100.0f, -3.0f, 2.0f, 1000.0f);
    p.delaySeconds = 100.0f;
    p.attackCurve = 5.0f;
    p.loopSpeed = -7.0f;
    env.setParameters(p);
    EXPECT_EQ(env.getParameters().attackSeconds, 60.0f);
    EXPECT_EQ(env.getParameters().decaySeconds, 0.0f);
    EXPECT_EQ(env.getParameters().sustainLevel, 1.0f);
    EXPECT_EQ(env.getParameters().releaseSeconds, 60.0f);
    EXPECT_EQ(env.getParameters().attackCurve, 1.0f);
    EXPECT_EQ(env.getParameters().loopSpeed, -1.0f);
    // Extended times raise the upper limit for attack and release, so 100 s is kept and 1000 s
    // becomes 768 s. The delay is still held to 60 s.
    p.extendedTimes = true;
    env.setParameters(p);
    EXPECT_EQ(env.getParameters().attackSeconds, 100.0f);
    EXPECT_EQ(env.getParameters().releaseSeconds, 768.0f);
    EXPECT_EQ(env.getParameters().delaySeconds, 60.0f);
    // A longest stage still ends (lengths capped below 2^31).
    EXPECT_EQ(env.durationSamples(1.0e9f), 2147483646);
}

// A loop cycle is 480 + 960 + 1440 = 2880 samples, so 10000 samples pass through the looping
// stages three times. The 3000 after noteOff cover the 1440-sample release and some idle time.
TEST(Adsr, ProcessingDoesNotAllocate)
{
    auto p = makeParams(0.01f, 0.02f, 0.5f, 0.03f);
    p.attackCurve = 0.3f;
    p.loop = true;
    ADSR env = makeEnvelope(48000.0, p);
    // Created after the envelope is set up, so that only noteOn, noteOff and processing are
    // counted.
    tembra::test::AllocationGuard guard;
    env.noteOn(true);
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i)
        sum += env.processSample();
    env.noteOff();
    for (int i = 0; i < 3000; ++i)
        sum += env.processSample();
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
