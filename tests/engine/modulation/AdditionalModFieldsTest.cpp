// Every additional destination row finds its field in the voice-level synth
// parameters, and the guard applies a list to the real record and restores it
// byte for byte.
#include "engine/modulation/AdditionalModFields.h"
#include "engine/modulation/ScopedAdditionalModulation.h"
#include "engine/records/SynthVoiceParameters.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tembra
{
namespace
{
using VoiceGuard = BasicScopedAdditionalModulation<SynthVoiceParameters>;

// Looks up the table row of a parameter id. The expectation does not stop the test, so an unknown
// id is reported by name and -1 goes back to the caller. The field lookups answer -1 with a null
// pointer, so the comparison that follows fails as well.
std::int32_t rowOf(const char* id)
{
    const auto row = additionalModParameterIndex(id);
    EXPECT_GE(row, 0) << id;
    return row;
}

// Tells by id prefix whether a row belongs to the group that has no field in the voice record. The
// row indexes the table directly, so it must lie between 0 and additionalModRowCount - 1.
bool isStackUnisonRow(std::int32_t row)
{
    return std::string_view(additionalModDescriptors[static_cast<std::size_t>(row)].parameterId).substr(0, 6) == "fxSlot";
}

// Compares raw byte addresses because the field arrives untyped; the caller passes the field's
// size. Both ends are checked, so a field that starts on the record's last byte but runs past its
// end is rejected.
bool insideRecord(const void* field, const SynthVoiceParameters& p, std::size_t size)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(&p);
    const auto* at = static_cast<const unsigned char*>(field);
    return at >= begin && at + size <= begin + sizeof(SynthVoiceParameters);
}

TEST(AdditionalModFields, EveryVoiceRowHasExactlyOneFieldOfItsKind)
{
    auto p = std::make_unique<SynthVoiceParameters>();
    int floats = 0, integers = 0, none = 0;
    // Asks both typed lookups about each row and sorts it into one of three groups. A row answered
    // by both would be written as a float and as an integer, hence the exclusive check ahead of
    // the counting.
    for (std::int32_t row = 0; row < additionalModRowCount; ++row)
    {
        SCOPED_TRACE(additionalModDescriptors[static_cast<std::size_t>(row)].parameterId);
        float* f = additionalModParameter(*p, row);
        std::int32_t* i = additionalModIntegerParameter(*p, row);
        EXPECT_FALSE(f != nullptr && i != nullptr);
        if (f != nullptr)
        {
            ++floats;
            EXPECT_TRUE(insideRecord(f, *p, sizeof(float)));
        }
        else if (i != nullptr)
        {
            ++integers;
            EXPECT_TRUE(insideRecord(i, *p, sizeof(std::int32_t)));
        }
        else
        {
            ++none;
            EXPECT_TRUE(isStackUnisonRow(row)) << "only the FX part's rows live outside the voice-level record";
        }
    }
    // The three counts partition the table: 1925 - 112 = 1813 floats, 9 integers and 112 rows
    // without a field make 1934. A row added to the table or moved to another kind has to be
    // reflected here.
    EXPECT_EQ(floats, 1925 - 112);
    EXPECT_EQ(integers, 9);
    EXPECT_EQ(none, 112);
    // Rows run from 0 to 1933, so -1 and 1934 are the nearest invalid values on either side. Row 0
    // is valid but is not an integer row, so the integer lookup must refuse it.
    EXPECT_EQ(additionalModParameter(*p, -1), nullptr);
    EXPECT_EQ(additionalModParameter(*p, 1934), nullptr);
    EXPECT_EQ(additionalModIntegerParameter(*p, 0), nullptr);
}

TEST(AdditionalModFields, OnlyTheEngineSpecificControlsShareAField)
{
    auto p = std::make_unique<SynthVoiceParameters>();
    // Groups ids by the address they resolve to. Rows are visited in ascending order, so each id
    // list ends up in table order; rows with a null float field are left out.
    std::map<const float*, std::vector<std::string>> owners;
    for (std::int32_t row = 0; row < additionalModRowCount; ++row)
        if (float* f = additionalModParameter(*p, row))
            owners[f].push_back(additionalModDescriptors[static_cast<std::size_t>(row)].parameterId);

    // Lists with a single id are dropped, leaving the real sharing. Collecting them in a set
    // removes the dependence on field addresses, which order the map and differ between runs.
    std::set<std::vector<std::string>> shared;
    for (const auto& [field, ids] : owners)
        if (ids.size() > 1)
            shared.insert(ids);

    // Four oscillators with three groups each give twelve expected lists. The ids inside a list
    // must stand in table order, since vectors compare element by element. The third control has
    // two owners where the first two have three.
    std::set<std::vector<std::string>> expected;
    for (int n = 1; n <= 4; ++n)
    {
        const auto o = "osc" + std::to_string(n);
        expected.insert({o + "Architecture13P1", o + "EngineDetail0P1", o + "Architecture12P1"});
        expected.insert({o + "Architecture13P2", o + "EngineDetail0P2", o + "Architecture12P2"});
        expected.insert({o + "Architecture13P3", o + "Architecture12P3"});
        // The grouping shows that rows share a field but not which one, so the first and third
        // control are also tied to their members. Oscillator n lives at index n - 1.
        EXPECT_EQ(additionalModParameter(*p, rowOf((o + "Architecture13P1").c_str())),
                  &p->oscillatorSources[static_cast<std::size_t>(n - 1)].detail1);
        EXPECT_EQ(additionalModParameter(*p, rowOf((o + "Architecture12P3").c_str())),
                  &p->oscillatorSources[static_cast<std::size_t>(n - 1)].detail3);
    }
    EXPECT_EQ(shared, expected);
}

TEST(AdditionalModFields, SampleRowsBindTheNamedFields)
{
    auto holder = std::make_unique<SynthVoiceParameters>();
    auto& p = *holder;
    // Pairs an id with the address it must resolve to. Numbering differs between arrays: osc1 is
    // oscillatorSources[0], yet osc3 is oscillatorBasics[1], env3 is envelopes[1] and
    // audioGraphNode6 is audioGraphNodes[6]. Only addresses are compared, so unit differences such
    // as lfo4SlewMs against slewSeconds play no part here.
    const std::pair<const char*, const float*> floats[] = {
        {"fineCents", &p.fineCents},
        {"phaseDegrees", &p.phase},
        {"osc3FineCents", &p.oscillatorBasics[1].fineCents},
        {"randomPhase", &p.randomPhase},
        {"soundDnaGrain", &p.homePerformance.soundDnaGrain},
        {"doraziSize", &p.doraziSize},
        {"lfo2Skew", &p.lfos[1].skew},
        {"lfo4SlewMs", &p.lfos[3].slewSeconds},
        {"sustainPercent", &p.ampEnvelope.sustainLevel},
        {"env3Velocity", &p.envelopes[1].velocity},
        {"env8Amount", &p.envelopes[6].amount},
        {"env5AttackMs", &p.envelopes[3].adsr.attackSeconds},
        {"mseg1DurationMs2", &p.msegs[0].cycleSeconds},
        {"mseg2Point32", &p.msegs[1].levels[31]},
        {"mseg1Time5", &p.msegs[0].times[4]},
        {"mseg4Curve31", &p.msegs[3].curves[30]},
        {"vectorMotionRateHz", &p.vectorMotion.rateHz},
        {"finishMonoBass", &p.finish.monoBassHz},
        {"macro8", &p.macros[7]},
        {"seq32Probability", &p.performance.sequencer.steps[31].probability},
        {"fm4Op3Decay", &p.fm4.operators[2].decay},
        {"osc4Fm4Op1Ratio", &p.oscillatorFm4[3].operators[0].ratio},
        {"osc2Partial64LevelV18", &p.oscillatorSources[1].partialLevels[63]},
        {"osc1WaveCircuitP40V19", nullptr},
        {"osc3PartialStructureP38V19", &p.oscillatorSources[2].partialStructure[37]},
        {"excitation2P19V23", &p.excitations[1].controls[18]},
        {"audioGraphNode6Send2", &p.audioGraphNodes[6].sends[1]},
        {"audioGraphDBalanceV59", &p.audioGraphDNode.balance},
        {"env1AttackContourV21", &p.attackContour[0]},
        {"audioGraphPostSendV37", &p.audioGraphPostSend},
        {"osc2VectorPitchRatioV91", &p.oscillatorSources[1].vectorPitchRatio},
        {"osc4VectorSpectralMaskLevel16V93", &p.oscillatorSources[3].vectorSample.maskLevels[15]},
        {"filter1SpectrumP3V54", &p.filterPair12.spectrumVowel[0][2]},
        {"filter2CombP5V56", &p.filterPair12.spectrumComb[1][4]},
        {"filter4DriveDb", &p.filterPair34.driveB},
        {"filter3Mix", &p.filterPair34.mix},
        {"filter4ReverbP3V226", &p.filterPair34.zadedReverb[1][2]},
        {"filter34StereoSpread", &p.filterPair34.stereoSpread},
        {"lfo8RateBaseV6", &p.lfoRateBase[7]},
        {"mseg3FunctionSyncV225", &p.msegs[2].syncContour},
        {"osc1ZadedGrainStartWidthV223", &p.oscillatorSources[0].zadedGrainStartWidth},
    };
    for (const auto& [id, field] : floats)
    {
        // Has to come before rowOf, which would record a failure for an id that is missing from
        // the table.
        if (field == nullptr)
            continue; // not a catalogue row
        EXPECT_EQ(additionalModParameter(p, rowOf(id)), field) << id;
    }
    EXPECT_EQ(additionalModParameterIndex("osc1WaveCircuitP40V19"), -1);
    EXPECT_EQ(additionalModIntegerParameter(p, rowOf("unisonVoices")), &p.unisonVoices);
    EXPECT_EQ(additionalModIntegerParameter(p, rowOf("chordInterval3")), &p.performance.chordIntervals[2]);
    EXPECT_EQ(additionalModIntegerParameter(p, rowOf("filter3AllpassStagesV6")), &p.filterPair34.allpassStages[0]);
    // Oscillators and MSEGs are numbered from 1 in these lookups: oscillator 2 reads index 1 and
    // MSEG 4 gives index 3. Out of range, the engine lookup answers -1 and the MSEG lookup null.
    EXPECT_EQ(additionalModOscillatorEngine(p, 2), p.oscillatorSources[1].engine);
    EXPECT_EQ(additionalModOscillatorEngine(p, 0), -1);
    EXPECT_EQ(additionalModMsegParameters(p, 4), &p.msegs[3]);
    EXPECT_EQ(additionalModMsegParameters(p, 5), nullptr);
}

TEST(AdditionalModFields, GuardOnTheRealRecordRestoresItByteForByte)
{
    auto p = std::make_unique<SynthVoiceParameters>();
    // These starting values set up the cases below: engine 12 decides which of two rows sharing
    // detail1 applies, and eight points without custom times make the guard write explicit times.
    p->oscillatorSources[0].engine = 12;
    p->fineCents = 20.0f;
    p->unisonVoices = 2;
    p->msegs[0].pointCount = 8;
    p->msegs[0].customTimes = false;
    auto before = std::make_unique<SynthVoiceParameters>(*p);
    // Confirms that the copy matches in its padding bytes too. Without this, the final memcmp
    // could fail for a reason that has nothing to do with the guard.
    ASSERT_EQ(std::memcmp(before.get(), p.get(), sizeof(SynthVoiceParameters)), 0);

    AdditionalModulation list;
    const auto add = [&list](const char* id, float value) {
        list.entries[static_cast<std::size_t>(list.count++)] = {rowOf(id), value};
    };
    add("fineCents", 0.5f);
    add("unisonVoices", 0.5f);
    add("osc1Architecture13P1", 1.0f); // OSC 1 runs engine 12: no effect
    add("osc1Architecture12P1", 0.5f);
    add("mseg1Time5", 0.1f);
    add("vectorMotionRateHz", -1.0f);
    {
        // Declared before the guard so that it counts what the guard's constructor allocates. The
        // inner scope ends before the final comparison, because the record is restored when the
        // guard is destroyed.
        tembra::test::AllocationGuard allocations;
        VoiceGuard guard(*p, list);
        EXPECT_EQ(allocations.allocations(), 0u);
        // 20 + 0.5 * 100 gives 70 cents. Further down, a value of -1 on the rate means four
        // octaves down, hence the division by 16.
        EXPECT_FLOAT_EQ(p->fineCents, 70.0f);
        EXPECT_EQ(p->unisonVoices, 6);
        EXPECT_FLOAT_EQ(p->oscillatorSources[0].detail1, before->oscillatorSources[0].detail1 + 0.5f);
        EXPECT_TRUE(p->msegs[0].customTimes);
        EXPECT_FLOAT_EQ(p->msegs[0].times[1], 1.0f / 7.0f);
        EXPECT_FLOAT_EQ(p->vectorMotion.rateHz, before->vectorMotion.rateHz / 16.0f);
        // Four float saves: fineCents, detail1, the fifth MSEG time and the vector motion rate.
        // The engine 13 row is skipped and takes no slot, and the MSEG's switch to explicit times
        // is counted apart from them.
        EXPECT_EQ(guard.floatSaveCount(), 4);
        EXPECT_EQ(guard.intSaveCount(), 1);
        EXPECT_EQ(guard.timeSaveCount(), 1);
    }
    EXPECT_EQ(std::memcmp(before.get(), p.get(), sizeof(SynthVoiceParameters)), 0);
}
} // namespace
} // namespace tembra
