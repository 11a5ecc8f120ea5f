// The game synthesizer rendered offline: voice allocation, the silent tail,
// frequency caps, world choice, output bounds and the audio-thread contract.
#include "game/ViduduVozorSound.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

namespace
{
using tembra::ui::ViduduVozorSound;

// Renders the synthesizer without an audio device, one stereo sample per call, and checks its
// voice lists, counters and output. Events wait in a queue until a sample is rendered, so the
// tests push, render at least one sample and only then look at the voices. Except for one test
// that leaves it out, prepare() comes first and sets the sample rate. The last test pushes from a
// second thread while the main thread renders.
std::unique_ptr<ViduduVozorSound> prepared(double rate)
{
    auto s = std::make_unique<ViduduVozorSound>();
    s->prepare(rate);
    return s;
}

int activeEffects(const ViduduVozorSound& s)
{
    int n = 0;
    for (const auto& v : s.getEffectVoices())
        n += v.active ? 1 : 0;
    return n;
}

// The fractional part, from 0 up to 1. It repairs a phase difference taken across a wrap: 0.05 -
// 0.93 = -0.88 becomes 0.12.
double wrapped(double d) { return d - std::floor(d); }
} // namespace

TEST(ViduduVozorSound, SeventeenEventsReplaceTheOldestVoice)
{
    auto s = prepared(48000.0);
    // No sample is rendered between these pushes, so the sixteen voices and the seventeenth event
    // all start in the same sample.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(s->pushEvent(1));
    ASSERT_TRUE(s->pushEvent(10));
    s->sampleStereo();
    EXPECT_EQ(activeEffects(*s), 16);
    EXPECT_EQ(s->getEffectVoices()[0].kind, 10) << "all were equally old: the first gave way";

    // Later, the oldest of unequal ages gives way.
    auto t = prepared(48000.0);
    // Slot 0 gets a head start of 100 samples, about 2 ms, then fifteen younger voices fill slots
    // 1 to 15. The next event has to take slot 0 and leave slot 1 alone.
    t->pushEvent(11);
    for (int i = 0; i < 100; ++i)
        t->sampleStereo();
    for (int i = 0; i < 15; ++i)
        t->pushEvent(12);
    t->sampleStereo();
    t->pushEvent(2);
    t->sampleStereo();
    EXPECT_EQ(t->getEffectVoices()[0].kind, 2);
    EXPECT_EQ(t->getEffectVoices()[1].kind, 12);
}

TEST(ViduduVozorSound, QueueHoldsThirtyTwoAndMapsExtraLifeToBonus)
{
    auto s = prepared(48000.0);
    // Kinds 0 to 14 go round twice, then 0 and 1 make 32, with nothing rendered meanwhile to empty
    // the queue.
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(s->pushEvent(i % 15));
    EXPECT_FALSE(s->pushEvent(3)) << "a full queue drops the event";
    s->sampleStereo();
    // The sample just rendered made room again. Kind 15 is the highest accepted; 16 and -1 are
    // refused even though there is space.
    EXPECT_TRUE(s->pushEvent(15));
    EXPECT_FALSE(s->pushEvent(16));
    EXPECT_FALSE(s->pushEvent(-1));
    s->sampleStereo();
    int bonus = 0;
    for (const auto& v : s->getEffectVoices())
        bonus += v.active && v.kind == 5 ? 1 : 0;
    EXPECT_GE(bonus, 1);
}

TEST(ViduduVozorSound, SilenceAfterTheTailIsExactlyZero)
{
    const double rate = 8000.0;
    auto s = prepared(rate);
    s->pushEvent(7); // level clear: 0.86 s
    int lastSounding = -1;
    int firstZero = -1;
    float tailPeak = 0.0f, fadePeak = 0.0f;
    // At 8000 Hz the tail is 18000 samples. The last 0.22 s, 1760 samples, is the fade, so the
    // echo peak is taken over samples 1 to 16239 after the last voice and the fade peak over 16240
    // to 17999.
    const int tail = static_cast<int>(std::floor(2.25 * rate));
    for (int i = 0; i < static_cast<int>(5.0 * rate); ++i)
    {
        const auto [l, r] = s->sampleStereo();
        if (activeEffects(*s) > 0)
            lastSounding = i;
        // Compared with exact zero, so a tiny remainder that is still decaying counts as sound.
        const bool zero = l == 0.0f && r == 0.0f;
        if (lastSounding >= 0 && i > lastSounding)
        {
            const int quiet = i - lastSounding; // samples since the last voice
            if (quiet < tail - static_cast<int>(0.22 * rate))
                tailPeak = std::fmax(tailPeak, std::fabs(l));
            else if (quiet < tail)
                fadePeak = std::fmax(fadePeak, std::fabs(l));
            if (quiet >= tail)
            {
                EXPECT_TRUE(zero) << "sample " << i;
                if (firstZero < 0)
                    firstZero = i;
            }
        }
    }
    // The 0.86 s voice lasts about 6880 samples, so 6400 leaves a margin while still proving that
    // the event sounded for its length.
    ASSERT_GT(lastSounding, static_cast<int>(0.8 * rate));
    EXPECT_GT(tailPeak, 0.0f) << "the echo rings on after the voice";
    EXPECT_LT(fadePeak, tailPeak) << "the returns fade out";
    EXPECT_EQ(s->getTailSamples(), 0);
}

TEST(ViduduVozorSound, FrequenciesAreCappedAtLowRates)
{
    auto s = prepared(8000.0);
    s->pushEvent(10); // diamond: 8 x root, far above 960 Hz with the onset blip
    s->sampleStereo();
    const double p0 = s->getEffectVoices()[0].phase;
    s->sampleStereo();
    const double p1 = s->getEffectVoices()[0].phase;
    // Phase counts cycles, so its advance per sample times the rate is the frequency: 0.12 cycle
    // at 8000 Hz is 960 Hz.
    EXPECT_NEAR(wrapped(p1 - p0) * 8000.0, 960.0, 1e-6);

    // Rates outside 8000 to 192000 Hz are pulled to the nearer end instead of being refused.
    auto low = prepared(1000.0);
    EXPECT_EQ(low->getSampleRate(), 8000.0);
    auto high = prepared(1.0e6);
    EXPECT_EQ(high->getSampleRate(), 192000.0);
}

TEST(ViduduVozorSound, LevelElevenAndLevelZeroPlayWorldOne)
{
    // Returns the frequency of the first lead note after one sample, or 0 if no lead started,
    // which cannot equal the expected pitch.
    const auto firstLead = [](std::int32_t level) {
        auto s = prepared(48000.0);
        s->setMusicState(true, level);
        s->sampleStereo();
        for (const auto& v : s->getMusicVoices())
            if (v.active && v.type == static_cast<std::int32_t>(ViduduVozorSound::MusicVoiceType::lead))
                return v.frequency;
        return 0.0f;
    };
    // The melody opens an octave above the root. Doubling a float is exact, so the comparisons can
    // demand equality.
    const float worldOne = static_cast<float>(2.0 * static_cast<double>(tembra::ui::viduduVozorThemes[0].root));
    EXPECT_EQ(firstLead(1), worldOne);
    EXPECT_EQ(firstLead(11), worldOne);
    EXPECT_EQ(firstLead(0), worldOne);
    // Without a level that differs, a synthesizer stuck on one world would pass the checks above.
    EXPECT_NE(firstLead(2), worldOne);
}

TEST(ViduduVozorSound, NewLevelRestartsTheMelodyAndPauseContinuesIt)
{
    auto s = prepared(8000.0);
    const double eighth = 0.5 * 60.0 / static_cast<double>(tembra::ui::viduduVozorThemes[2].tempo);
    s->setMusicState(true, 3);
    // Stopping after 3.5 eighths puts steps 0 to 3 in the past and step 4 half an eighth ahead, so
    // resuming falls between two notes.
    for (int i = 0; i < static_cast<int>(3.5 * eighth * 8000.0); ++i)
        s->sampleStereo();
    s->setMusicState(false, 3);
    // Half a second of pause is longer than the half eighth left before step 4, so a melody clock
    // that kept running would have passed that step.
    for (int i = 0; i < 4000; ++i)
        s->sampleStereo();
    const auto leads = [&] { // notes started in the last sample
        int n = 0;
        // After one rendered sample a new note is 1/8000 s old. The bound of 1.5 samples accepts
        // that age and rejects notes two samples old or more.
        for (const auto& v : s->getMusicVoices())
            n += v.active && v.age > 0.0 && v.age < 1.5 / 8000.0 ? 1 : 0;
        return n;
    };
    // Resuming within the level: the next step (step 4 of world 3's melody, a note) waits its turn.
    s->setMusicState(true, 3);
    s->sampleStereo();
    EXPECT_EQ(leads(), 0);
    // A new level sounds at once from step 0 (world 4: lead, bass and three pad notes).
    s->setMusicState(true, 4);
    s->sampleStereo();
    EXPECT_EQ(leads(), 5);
}

TEST(ViduduVozorSound, OutputStaysWithinTheLimitAndFinite)
{
    for (int level = 1; level <= 10; ++level)
    {
        auto s = prepared(level % 2 == 0 ? 44100.0 : 8000.0);
        s->setMusicState(true, level);
        float peak = 0.0f;
        bool finite = true;
        for (int i = 0; i < 8000; ++i)
        {
            // Fifteen events at once, twenty times in the run, keep nearly all sixteen voices busy
            // to push the output towards its limit.
            if (i % 400 == 0)
                for (int k = 0; k < 15; ++k)
                    s->pushEvent(k);
            const auto [l, r] = s->sampleStereo();
            // Tracked apart from the peak because fmax ignores a NaN operand and would hide it.
            finite = finite && std::isfinite(l) && std::isfinite(r);
            peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
        }
        EXPECT_TRUE(finite) << "level " << level;
        EXPECT_LE(peak, ViduduVozorSound::outputLimit) << "level " << level;
        // Keeps silence from passing as output within the limit.
        EXPECT_GT(peak, 0.01f) << "level " << level;
    }
}

TEST(ViduduVozorSound, RenderingAllocatesNothing)
{
    auto s = prepared(48000.0);
    s->setMusicState(true, 5);
    // Created after prepare() and setMusicState(), so memory taken during setup is not counted.
    tembra::test::AllocationGuard guard;
    for (int i = 0; i < 4800; ++i)
    {
        if (i % 100 == 0)
            s->pushEvent(i % 15);
        s->sampleStereo();
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(ViduduVozorSound, WithoutDelayMemoryOnlyTheDryVoicesSound)
{
    ViduduVozorSound s; // never prepared: no effect chain
    EXPECT_FALSE(s.hasDelayMemory());
    s.pushEvent(2);
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const auto [l, r] = s.sampleStereo();
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        peak = std::fmax(peak, std::fabs(l));
    }
    EXPECT_GT(peak, 0.0f);
}

TEST(ViduduVozorSound, EventsCrossThreadsWithoutLossOrRepeat)
{
    auto s = prepared(48000.0);
    constexpr std::uint32_t total = 3000;
    std::thread panel([&] {
        // The count moves on only when a push is accepted. A full queue makes the thread retry the
        // same event, so exactly 3000 are accepted.
        for (std::uint32_t sent = 0; sent < total;)
        {
            if (s->pushEvent(static_cast<std::int32_t>(sent % 15)))
                ++sent;
            else
                std::this_thread::yield();
            // Mixes music changes into the event stream: at 97 music goes off with level 18, at
            // 194 it comes on with level 15.
            if (sent % 97 == 0)
                s->setMusicState(sent % 2 == 0, static_cast<std::int32_t>(1 + sent % 20));
        }
    });
    // Rendering must come before join(): the other thread needs it to empty the queue and could
    // otherwise wait forever.
    while (s->getTriggerCount() < total)
        s->sampleStereo();
    panel.join();
    // A few more samples would let a repeated event raise the count past the total.
    for (int i = 0; i < 10; ++i)
        s->sampleStereo();
    EXPECT_EQ(s->getTriggerCount(), total);
}
