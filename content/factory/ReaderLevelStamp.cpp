// The reader level of a saved sound: each feature added after the first
// release has a level, and a sound that uses one (its parameter is present
// with a value other than the neutral one) needs at least that level. The
// stamp never lowers a level already written.
#include "content/factory/FactoryCollection.h"
#include "services/platform/XmlTreeAccess.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace tembra::factoryCollection
{
namespace
{
// How a rule picks parameters by their ID. For the two code kinds the ID pattern is written out in
// matches(), so their rows leave a and b empty and give a number range instead.
enum class Match : std::uint8_t
{
    whole,          // the ID is `a`
    suffix,         // ends with `a`
    prefixSuffix,   // begins with `a`, ends with `b`
    containsSuffix, // contains `a`, ends with `b`
    fxTypeCode,     // "fxSlot"…"TypeCode", round(v × 255) == low
    routeCode,      // …"SynthTargetV2", round(v × 65535) in low..high
};

// How the value v of a matched parameter is judged. The roles of c and e change with the test:
// threshold and scale for scaledAtLeast, centre and tolerance for off. For noise and graphic only
// e is used, as the neutral value follows from the ID.
enum class Test : std::uint8_t
{
    atLeast,     // v ≥ c
    above,       // v > c
    atMost,      // v ≤ c
    below,       // v < c
    off,         // |v − c| > e
    scaledAtLeast, // v × e ≥ c, unrounded
    noise,       // |v − d| > 1e-8, d = 0.5 for the sample pitch position, else 0
    graphic,     // |v − d| > 1e-8, d from the graphic node rule
    code,        // decided by the match
};

// One feature: the level it needs, the IDs it concerns and the test that tells a used feature from
// a neutral one. Several rows may share a level, and one parameter may match several rows.
struct Rule
{
    int level;
    Match match;
    const char* a;
    const char* b;
    Test test;
    double c;
    double e;
    // Both ends are included. Only Test::code reads them, so the other rows leave them at 0.
    std::uint32_t low = 0, high = 0;
};

constexpr double half = 0.5;

// Row for a switch: 0.5 already counts as on, 0.49 does not.
constexpr Rule on(int level, Match match, const char* a, const char* b = "")
{
    return { level, match, a, b, Test::atLeast, half, 0.0 };
}
// Row for a value whose neutral setting is exactly 0; any amount above it counts, with no
// tolerance.
constexpr Rule positive(int level, Match match, const char* a, const char* b = "")
{
    return { level, match, a, b, Test::above, 0.0, 0.0 };
}
constexpr Rule off(int level, Match match, const char* a, double centre, double tolerance, const char* b = "")
{
    return { level, match, a, b, Test::off, centre, tolerance };
}
// Row for a single effect type code. fx(8, 37) accepts the values that round to 37 on a scale of
// 255, roughly 0.1431 to 0.1471.
constexpr Rule fx(int level, std::uint32_t code)
{
    return { level, Match::fxTypeCode, "", "", Test::code, 0.0, 0.0, code, code };
}
// Row for a run of target codes, both ends included: route(84, 1803, 1814) covers twelve codes.
constexpr Rule route(int level, std::uint32_t low, std::uint32_t high)
{
    return { level, Match::routeCode, "", "", Test::code, 0.0, 0.0, low, high };
}

using M = Match;
// The highest passing row wins, so the order of rows does not affect the result; ascending levels
// only help the reader. A "SynthTargetV2" value of 1850/65535 passes the level 82 row, since 1850
// ≥ 919, and also route(89, 1847, 1854), which gives 89. Levels 3 and 38 have no row because
// requiredReaderLevel derives them from reserved references and from the NoteClipV92 element. A
// new suffix must not also end the ID of an unrelated parameter, or that parameter would raise the
// level too.
constexpr Rule rules[] = {
    on(4, M::suffix, "OvertoneV17"), on(4, M::suffix, "PartialSpectrumV18"),
    positive(6, M::suffix, "SourceV47"), positive(6, M::suffix, "ViaV47"),
    { 6, M::suffix, "LevelV47", "", Test::atMost, 0.9950258756218906, 0.0 },
    positive(7, M::suffix, "SynthesisCoreV54"), positive(7, M::suffix, "SpectrumP1V54"),
    { 7, M::prefixSuffix, "fxSlot", "TypeCode", Test::scaledAtLeast, 35.0, 255.0 },
    on(8, M::suffix, "ShapeCircuitV55"), fx(8, 37),
    on(9, M::suffix, "CombP1V56"),
    fx(10, 38), fx(11, 39), fx(12, 40),
    on(13, M::suffix, "BiquadP1V57"),
    fx(14, 41),
    on(15, M::suffix, "LadderCircuitV58"),
    on(16, M::suffix, "SpectrumSyncV59"), on(16, M::whole, "audioGraphDEnabledV59"),
    on(17, M::suffix, "SpectrumACV60"),
    on(19, M::whole, "audioGraphBalanceLawV61"),
    on(20, M::suffix, "CascadeCircuitV62"),
    fx(21, 42), fx(22, 43),
    on(23, M::suffix, "SteepSplitV64"),
    on(24, M::whole, "glideOnDetachedV65"),
    on(25, M::suffix, "PhaseBlendV66"),
    fx(26, 44),
    positive(27, M::suffix, "CycleGateV68"),
    on(28, M::suffix, "SpectrumClusterTailV69"),
    on(29, M::suffix, "SpectrumSmoothPartialsV70"),
    on(30, M::suffix, "VectorLivePhaseTapV71"),
    fx(31, 45),
    on(32, M::suffix, "LorenzV73"),
    on(33, M::suffix, "BandsTopologyV74"),
    on(34, M::suffix, "SpectrumChordStackV75"),
    on(35, M::suffix, "SpectrumLinearSplitV76"),
    on(36, M::suffix, "SpectrumAsymmetricFoldV77"),
    off(37, M::whole, "patchTrimDbV85", 0.5, 1e-6),
    off(39, M::suffix, "SustainContourV145", 0.5, 1e-8),
    off(40, M::suffix, "OctaveContourV146", 0.5, 1e-8), off(40, M::suffix, "DiscreteOctaveBaseV146", 0.5, 1e-8),
    on(41, M::suffix, "VectorSyncV147"),
    on(42, M::whole, "noiseVectorColourEnabledV148"), off(42, M::whole, "noiseVectorColourV148", 0.5, 1e-8),
    off(43, M::prefixSuffix, "voice", 0.5, 1e-8, "TuningV149"),
    off(44, M::whole, "envelopeDurationPositionV150", 0.5, 1e-8),
    positive(45, M::suffix, "NoteEventV151"),
    on(46, M::whole, "noiseRateDensityV152"),
    on(47, M::suffix, "VectorFrequencyV153"), off(47, M::suffix, "VectorFrequencyPositionV153", 0.5, 1e-8),
    { 48, M::prefixSuffix, "noise", "V154", Test::noise, 0.0, 1e-8 },
    on(49, M::whole, "noiseVectorModulationV155"),
    on(50, M::whole, "envelopeNoteStartModulationV156"),
    on(51, M::whole, "noiseVectorWhiteTapV157"),
    on(52, M::suffix, "VectorDistCombV158"), off(52, M::suffix, "VectorCombPositionV158", 0.5, 1e-8),
    positive(52, M::suffix, "VectorCombDriveV158"),
    { 52, M::suffix, "VectorCombPadV158", "", Test::below, 0.5, 0.0 },
    on(53, M::suffix, "VectorStackLevelV159"),
    positive(54, M::suffix, "OverdriveStagesV160"),
    positive(55, M::suffix, "BelowExpansionV161"),
    off(56, M::suffix, "UtilityWidthScaleV162", 0.25, 1e-8),
    positive(57, M::whole, "velocityInputTransferV163"),
    { 58, M::containsSuffix, "Graphic", "V164", Test::graphic, 0.0, 1e-8 },
    on(59, M::suffix, "FeedbackSelfPDV165"),
    off(60, M::suffix, "KindV166", 1.0, 1e-8),
    positive(61, M::suffix, "LorenzZV167"), positive(61, M::suffix, "VectorStateV168"),
    on(62, M::suffix, "OutputPostMixV169"),
    on(63, M::suffix, "SingleCompPathV170"),
    on(64, M::whole, "vectorNoteRandomV171"), off(64, M::whole, "noteRandomStartV171", 0.078369140625, 1e-8),
    off(64, M::whole, "noteRandomStrideV171", 0.09892525647288715, 1e-8),
    on(65, M::suffix, "FrameSelectionV172"),
    on(66, M::whole, "osc1PhaseStreamV173"), off(66, M::whole, "osc1PhaseFirstV173", 0.078125, 1e-8),
    off(66, M::whole, "osc1PhaseExtraV173", 0.098388671875, 1e-8),
    off(66, M::whole, "osc1PhaseStrideV173", 0.09914529914529914, 1e-8),
    positive(67, M::whole, "voiceInitRandomDrawsV174"),
    on(68, M::suffix, "PhaseStreamV175"), off(68, M::whole, "osc2PhaseExtraOffsetV175", 0.027099609375, 1e-8),
    off(68, M::whole, "osc3PhaseExtraOffsetV175", 0.05419921875, 1e-8),
    off(68, M::whole, "osc4PhaseExtraOffsetV175", 0.081298828125, 1e-8),
    positive(69, M::whole, "noteOffRandomDrawsV176"),
    on(70, M::suffix, "PostUnisonPanV177"),
    on(71, M::suffix, "StackSpatialV178"),
    on(72, M::whole, "noisePhaseStreamV179"),
    on(73, M::suffix, "VectorGrainWindowV180"),
    on(74, M::suffix, "VectorGrainPrimeV181"), off(74, M::suffix, "VectorGrainGainV181", 0.5, 1e-7),
    positive(75, M::whole, "noiseStereoWidthV182"),
    positive(76, M::whole, "referenceRandomReleaseV183"),
    { 77, M::suffix, "ContiguousPhaseV185", "", Test::above, 0.5, 0.0 },
    { 78, M::suffix, "MovingSpaceV186", "", Test::above, 0.5, 0.0 },
    on(79, M::suffix, "VectorEnsembleD1"),
    on(80, M::suffix, "VectorEnsembleD16"),
    on(82, M::suffix, "WaveCircuitV19"), on(82, M::suffix, "PartialStructureV19"),
    on(82, M::prefixSuffix, "excitation", "EnabledV23"),
    { 82, M::suffix, "SynthTargetV2", "", Test::scaledAtLeast, 919.0, 65535.0 },
    off(82, M::suffix, "ContourV20", 0.5, 1e-5), off(82, M::suffix, "ContourV21", 0.5, 1e-5),
    on(82, M::suffix, "CombFeedforwardV22"), off(82, M::suffix, "PhaseFeedbackV22", 0.5, 1e-5),
    positive(82, M::suffix, "TriggerSourceV24"), positive(82, M::whole, "audioGraphSeriesToParallelV24"),
    on(82, M::whole, "voiceSnapshotStartV25"), positive(82, M::prefixSuffix, "fxSlot", "MathFoldV25"),
    on(82, M::suffix, "PhaseNetworkV26"), on(82, M::suffix, "CurveLawV27"), on(82, M::suffix, "InstantTimesV27"),
    on(82, M::suffix, "ResonanceCurveV29"),
    positive(83, M::suffix, "OvertoneDesignBankV94"),
    on(84, M::suffix, "PartialEdgesV201"), on(84, M::prefixSuffix, "lfo", "RateLawV199"),
    positive(84, M::prefixSuffix, "lfo", "SyncGridV200"), route(84, 1803, 1814),
    on(85, M::suffix, "TankWidthLawV202"), on(85, M::suffix, "PartialStereoV203"),
    on(85, M::whole, "audioGraphPostSendLawV204"), route(85, 1815, 1818),
    on(86, M::prefixSuffix, "lfo", "FirstNoteV205"),
    on(87, M::prefixSuffix, "osc", "ZadedModalV206"), positive(87, M::suffix, "ZadedChordVoicingV207"), fx(87, 57),
    route(87, 1819, 1822),
    on(88, M::prefixSuffix, "osc", "ZadedSampleV208"), positive(88, M::prefixSuffix, "osc", "V209"),
    positive(88, M::prefixSuffix, "osc", "V212"), on(88, M::prefixSuffix, "fxSlot", "ZadedFlangerV210"),
    on(88, M::prefixSuffix, "filter", "ZadedCircuitV211"), route(88, 1823, 1846),
    positive(89, M::prefixSuffix, "osc", "V213"), on(89, M::prefixSuffix, "osc", "ZadedWindowGainV214"),
    positive(89, M::prefixSuffix, "lfo", "ShiftBitsV215"), route(89, 1847, 1854),
    on(90, M::prefixSuffix, "mseg", "FunctionRateV216"), route(90, 1855, 1858),
    positive(91, M::suffix, "ZadedResonatorMixV217"), route(91, 1859, 1874),
    on(92, M::suffix, "StackUnisonV218"), route(92, 1875, 1986),
    on(94, M::suffix, "AudioFollowModeV219"), route(94, 1987, 2002),
    on(95, M::suffix, "PitchQuantizeV220"),
    positive(96, M::suffix, "ZadedShapeV221"), positive(96, M::suffix, "ZadedSmoothV221"), route(96, 2003, 2010),
    positive(97, M::suffix, "ShiftSeedV222"),
    positive(98, M::suffix, "ZadedGrainStartWidthV223"), route(98, 2011, 2014),
    on(99, M::suffix, "ShimmerWidthLawV224"),
    on(100, M::suffix, "FunctionSyncV225"), route(100, 2015, 2018),
    on(101, M::suffix, "ReverbP1V226"), route(101, 2019, 2026),
    positive(102, M::suffix, "GrainTriggerV227"),
    on(103, M::suffix, "ZadedWindowOrderV228"),
    on(104, M::suffix, "ZadedResonatorModelV229"),
    on(105, M::suffix, "ZadedSourceLevelsV230"),
    on(106, M::whole, "audioGraphCascadeV231"),
    on(107, M::suffix, "ZadedSmoothLevelsV232"),
    on(108, M::suffix, "ZadedNormaliseSampleV233"),
    on(109, M::whole, "filter34Input"),
};

// Kept apart from the table because it depends on a child element of the preset, not on a
// parameter value.
constexpr int noteClipLevel = 38;

// substr stops at the end of the ID, so an ID shorter than the text simply compares unequal.
bool startsWith(std::string_view id, std::string_view text)
{
    return id.substr(0, text.size()) == text;
}

// The length must be tested first: for a shorter ID the subtraction would wrap round to a huge
// position and substr would throw.
bool endsWith(std::string_view id, std::string_view text)
{
    return id.size() >= text.size() && id.substr(id.size() - text.size()) == text;
}

// round(v × scale) with halves away from zero, as an unsigned 32-bit number;
// nothing for a value that has no such integer.
std::optional<std::uint32_t> roundedCode(double v, double scale)
{
    const double scaled = std::round(v * scale);
    // NaN and infinity leave here, as does anything beyond 4.0e9, which keeps positive results
    // within 32 bits (at most 4,294,967,295).
    if (!std::isfinite(scaled) || std::abs(scaled) > 4.0e9)
        return std::nullopt;
    // The step through a signed 64-bit number gives negative values a defined result: −1 becomes
    // 4,294,967,295, far above every code range in the table, so it matches no row.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled));
}

// Comparisons are case-sensitive. Prefix and suffix are tested separately, so whatever stands
// between them, such as a slot or oscillator number, is ignored.
bool matches(const Rule& rule, std::string_view id)
{
    switch (rule.match)
    {
        case Match::whole: return id == rule.a;
        case Match::suffix: return endsWith(id, rule.a);
        case Match::prefixSuffix: return startsWith(id, rule.a) && endsWith(id, rule.b);
        case Match::containsSuffix: return id.find(rule.a) != std::string_view::npos && endsWith(id, rule.b);
        case Match::fxTypeCode: return startsWith(id, "fxSlot") && endsWith(id, "TypeCode");
        case Match::routeCode: return endsWith(id, "SynthTargetV2");
    }
    return false;
}

// Neutral value of a graphic band control: gain and strength sit at the
// middle, node N's position at (N − 0.5) / 8, anything else at 0.
double graphicNeutral(std::string_view id)
{
    if (endsWith(id, "GainV164") || endsWith(id, "StrengthV164"))
        return 0.5;
    if (!endsWith(id, "PositionV164"))
        return 0.0;
    double node = 0.0;
    // Reads the decimal number straight after the first "Node" and stops at the first other
    // character. The limit on node ends a long run of digits early.
    if (const auto at = id.find("Node"); at != std::string_view::npos)
        for (auto k = at + 4; k < id.size() && id[k] >= '0' && id[k] <= '9' && node < 1.0e6; ++k)
            node = node * 10.0 + (id[k] - '0');
    // For "Node3" this is (3 − 0.5) × 0.125 = 0.3125. Without a number node stays 0 and the result
    // is −0.0625, so every value from 0 up counts as changed.
    return (node - 0.5) * 0.125;
}

bool passes(const Rule& rule, std::string_view id, double v)
{
    switch (rule.test)
    {
        case Test::atLeast: return v >= rule.c;
        case Test::above: return v > rule.c;
        case Test::atMost: return v <= rule.c;
        case Test::below: return v < rule.c;
        case Test::off: return std::abs(v - rule.c) > rule.e;
        // Nothing is rounded here, unlike in the code test. With c = 35 and e = 255, a value of
        // 0.137 gives 34.935 and does not pass, although it would round to code 35.
        case Test::scaledAtLeast: return v * rule.e >= rule.c;
        case Test::noise: return std::abs(v - (id == "noiseSamplePitchPositionV154" ? 0.5 : 0.0)) > rule.e;
        case Test::graphic: return std::abs(v - graphicNeutral(id)) > rule.e;
        case Test::code:
        {
            // The scale follows the kind of match. A target value of 0.0275 gives 1802.2, which
            // rounds to 1802 and so just misses route(84, 1803, 1814).
            const auto code = roundedCode(v, rule.match == Match::fxTypeCode ? 255.0 : 65535.0);
            return code.has_value() && *code >= rule.low && *code <= rule.high;
        }
    }
    return false;
}
} // namespace

// Starts at 3 with reserved references and at 1 without, then lets each stored parameter raise the
// level. A parameter that is absent from the preset asks for nothing.
int requiredReaderLevel(const juce::XmlElement& preset)
{
    int level = containsReservedReferences(preset) ? 3 : 1;
    if (auto* values = tembra::platform::childElement(preset, "Parameters"))
        for (auto* element : values->getChildIterator())
        {
            // idText owns the characters that id points to, so it must remain a named local; a
            // view of a temporary string would dangle.
            const auto idText = element->getStringAttribute("id");
            const std::string_view id(idText.toRawUTF8());
            // A missing value reads as 0.0. That is not neutral for every row: where the centre is
            // 0.5, it counts as changed.
            const double v = element->getDoubleAttribute("value", 0.0);
            for (const auto& rule : rules)
                if (rule.level > level && matches(rule, id) && passes(rule, id, v))
                    level = rule.level;
        }
    // The presence of the element is enough, even if it is empty. The maximum keeps a higher level
    // already found among the parameters.
    if (tembra::platform::childElement(preset, "NoteClipV92") != nullptr)
        level = juce::jmax(level, noteClipLevel);
    return level;
}

void stampDependencyRequirements(juce::XmlElement& preset)
{
    const bool reserved = containsReservedReferences(preset);
    const int level = requiredReaderLevel(preset);
    // With 90 in the file and 60 needed, 90 stays; with 1 in the file and 89 needed, 89 is
    // written. A missing attribute counts as 1, so the attribute exists afterwards in either case.
    preset.setAttribute("minimumReaderVersion", juce::jmax(preset.getIntAttribute("minimumReaderVersion", 1), level));
    // Unlike the reader level, the schema is set outright and can go down: a preset that has lost
    // its last reserved reference returns from 2 to 1.
    const int schema = reserved ? 2 : 1;
    preset.setAttribute("dependencySchemaVersion", schema);
    // validateDependencyRequirements tests the schema on the root and on this element, so both
    // must carry the same number. A missing element is not created here.
    if (auto* dependencies = tembra::platform::childElement(preset, "Dependencies"))
        dependencies->setAttribute("schemaVersion", schema);
}
} // namespace tembra::factoryCollection
