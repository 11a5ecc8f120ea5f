// The snapshot fills family by family; that gives the record of the one
// interleaved fill order only while no engine field is written by two
// families with rules whose result depends on which runs last. These tests
// find every field of the voice part that more than one family writes (over
// three sets of parameter values) and pin how the shared ones read.
#include "tests/plugin/processor/SnapshotFamilyFixture.h"

#include "plugin/processor/snapshot/ParameterSnapshot.h"

#include <cstddef>
#include <cstring>
#include <set>

namespace
{
using namespace tembra::snapshot;
using Voice = tembra::SynthVoiceParameters;

struct FamilyOverlap : ::testing::Test
{
    Tembra3AudioProcessor processor;

    void setEveryParameter(float normalised)
    {
        for (auto* param : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
                if (auto* cell = processor.getParameterState().getRawParameterValue(ranged->paramID))
                    cell->store(ranged->convertFrom0to1(normalised));
    }
    void set(const char* id, float plain) { processor.getParameterState().getRawParameterValue(id)->store(plain); }

    // The bytes of the voice part one family writes: those that differ from
    // either of two fill patterns afterwards.
    template <class Family>
    std::vector<bool> writtenBytes()
    {
        RawParameterCache familyCache(processor.getParameterState());
        Family family;
        family.bind(familyCache);
        auto scratch = std::make_unique<tembra::SynthParameters>();
        const std::size_t n = sizeof(Voice);
        std::vector<bool> written(n, false);
        for (unsigned char pattern : { static_cast<unsigned char>(0x00), static_cast<unsigned char>(0x7F) })
        {
            std::memset(static_cast<void*>(&scratch->voicePart()), pattern, n);
            family.fill({ familyCache, 120.0, false }, *scratch);
            const auto* bytes = reinterpret_cast<const unsigned char*>(&scratch->voicePart());
            for (std::size_t i = 0; i < n; ++i)
                written[i] = written[i] || bytes[i] != pattern;
        }
        return written;
    }

    const tembra::SynthParameters& fillAll()
    {
        cache = std::make_unique<RawParameterCache>(processor.getParameterState());
        snapshot.bind(*cache);
        record = std::make_unique<tembra::SynthParameters>();
        snapshot.fill({ *cache, 120.0, false }, *record);
        return *record;
    }

    std::unique_ptr<RawParameterCache> cache;
    ParameterSnapshot snapshot;
    std::unique_ptr<tembra::SynthParameters> record;
};
} // namespace

TEST_F(FamilyOverlap, OnlyTheCurveLawAndTheTimeScaleFlagAreWrittenByTwoFamilies)
{
    std::set<std::size_t> shared;
    for (float normalised : { 0.0f, 0.5f, 1.0f })
    {
        setEveryParameter(normalised);
        const std::vector<std::vector<bool>> families { writtenBytes<VoiceSnapshot>(),     writtenBytes<OscillatorSnapshot>(),
                                                        writtenBytes<FilterSnapshot>(),    writtenBytes<ModulatorSnapshot>(),
                                                        writtenBytes<SceneSnapshot>(),     writtenBytes<FxPerformanceSnapshot>() };
        for (std::size_t i = 0; i < sizeof(Voice); ++i)
        {
            int writers = 0;
            for (const auto& f : families)
                writers += f[i] ? 1 : 0;
            if (writers > 1)
                shared.insert(i);
        }
    }
    std::set<std::size_t> expected;
    for (std::size_t i = 0; i < sizeof(std::int32_t); ++i)
        expected.insert(offsetof(Voice, envelopeCurveLaw) + i);
    for (std::size_t i = 0; i < sizeof(float); ++i)
        expected.insert(offsetof(Voice, envelopeTimeScale) + i);
    // A new shared field must be filled in the order of the fill table; add
    // it here with a test of how it reads.
    EXPECT_EQ(shared, expected);
}

TEST_F(FamilyOverlap, SharedFieldsReadTheSameWhicheverFamilyWritesLast)
{
    // The curve law: both families read "envelopeCurveLaw" as a switch.
    set("envelopeCurveLaw", 1.0f);
    EXPECT_EQ(fillAll().envelopeCurveLaw, 1);
    set("envelopeCurveLaw", 0.0f);
    EXPECT_EQ(fillAll().envelopeCurveLaw, 0);

    // The time-scale flag: set by either envelope's scale above 1, never cleared.
    set("ampEnvTimeScale", 1.0f);
    set("env2TimeScale", 1.0f);
    EXPECT_EQ(fillAll().envelopeTimeScale[0], 0.0f);
    set("ampEnvTimeScale", 4.0f);
    EXPECT_EQ(fillAll().envelopeTimeScale[0], 1.0f);
    set("ampEnvTimeScale", 1.0f);
    set("env2TimeScale", 3.0f);
    EXPECT_EQ(fillAll().envelopeTimeScale[0], 1.0f);
    set("env2TimeScale", 1.0f);
}
