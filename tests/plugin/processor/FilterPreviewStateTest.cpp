// Filter preview state: the model and mode resolution that the filter
// bindings and the editor's previews share, and which modes a slot supports.
#include "plugin/processor/FilterPreviewState.h"

#include <gtest/gtest.h>

using tembra::FilterMode;
using tembra::ui::FilterPreviewState;
using tembra::ui::resolveFilterPreviewState;

namespace
{
// Each member has a default, so a case names only the inputs it is about and the rest select the
// legacy path. C++ wants designated initialisers in declaration order, so moving a member breaks
// the tables that use them.
struct Inputs
{
    int legacyModel = 0, legacyMode = 0, family = 0, response = 0;
    bool slope24 = false, voltage = false;
    int circuit = 0, revision = 0, highPass = 1;
    float p1 = 0.0f, p2 = 0.0f;
};

// The call is positional and its first four arguments are all int, so a swapped pair would still
// compile and resolve to a wrong model or mode. p1 and p2 travel as one braced argument.
FilterPreviewState resolve(const Inputs& i)
{
    return resolveFilterPreviewState(i.legacyModel, i.legacyMode, i.family, i.response, i.slope24, i.voltage,
                                     i.circuit, i.revision, i.highPass, { i.p1, i.p2 });
}

// Usable at compile time.
static_assert(resolveFilterPreviewState(0, 0, 2, 2, true, false, 0, 0, 1, { 0.0f, 0.0f }).mode == FilterMode::lowPass);
} // namespace

TEST(FilterPreviewState, StartValues)
{
    // The supports() table at the end changes only the fields a row needs and leaves these start
    // values in the others, so a changed default can alter its results too.
    const FilterPreviewState s;
    EXPECT_EQ(s.model, 0);
    EXPECT_TRUE(s.classicModes);
    EXPECT_EQ(s.vectorKernel, 0);
    EXPECT_EQ(s.vowelPosition, 0.5f);
    EXPECT_EQ(s.vowelStructure, 0.5f);
    EXPECT_EQ(s.lowHighBalance, 0.5f);
    EXPECT_EQ(s.dcoHighpass, 1);
    EXPECT_EQ(s.allpassStages, 6);
    EXPECT_EQ(s.steepSpread, 0.5f);
    EXPECT_EQ(s.phaseBlendBalance, 0.5f);
    EXPECT_FALSE(s.feedbackDrive);
}

// Precedence runs circuit, voltage, family, legacy pair: family 5 alone gives model 3, with
// voltage it gives 6, and with circuit 2 on top it gives 8. The slope input counts in only some
// branches: voltage and palisade report 24 dB with it off, OTA reports 12 dB with it on, and
// compass goes by the revision (0 gives 12 dB, 1 gives 24 dB).
TEST(FilterPreviewState, ResolvesEveryBranch)
{
    struct Case
    {
        const char* name;
        Inputs in;
        int model;
        FilterMode mode;
        // Expected classicModes, true only where circuit, voltage and family are all unset.
        bool legacy;
        bool slope24;
        // Expected circuitId. Legacy rows give the model plus 1, family rows 100 plus the family
        // held to 5 (8 gives 105), voltage 106, and circuits 106 plus their number (5 gives 111).
        // OTA, circuit 6, is the exception: its model 2 plus 1 gives 3.
        int label;
    };
    const Case cases[] = {
        { "legacy ladder", { .legacyModel = 1, .legacyMode = 1 }, 1, FilterMode::highPass, true, true, 2 },
        { "legacy comb bypass", { .legacyModel = 3, .legacyMode = 3 }, 3, FilterMode::bypass, true, false, 4 },
        { "legacy clamps", { .legacyModel = 9, .legacyMode = -2 }, 3, FilterMode::lowPass, true, false, 4 },
        { "clean band boost", { .family = 1, .response = 5, .slope24 = true }, 0, FilterMode::peak, false, true, 101 },
        { "ladder refuses HP", { .family = 2, .response = 2 }, 1, FilterMode::lowPass, false, false, 102 },
        { "ladder keeps bypass", { .family = 2, .response = 9 }, 1, FilterMode::bypass, false, false, 102 },
        { "state variable notch", { .family = 3, .response = 4 }, 4, FilterMode::notch, false, false, 103 },
        { "formant LP gives vowel", { .family = 4, .response = 1 }, 5, FilterMode::vowelMorph, false, false, 104 },
        { "comb legacy response", { .family = 5, .response = 0 }, 3, FilterMode::combPositive, false, false, 105 },
        { "comb negative", { .family = 5, .response = 8 }, 3, FilterMode::combNegative, false, false, 105 },
        { "family above range", { .family = 8, .response = 1 }, 3, FilterMode::combPositive, false, false, 105 },
        { "voltage LP", { .family = 5, .response = 2, .voltage = true }, 6, FilterMode::lowPass, false, true, 106 },
        { "voltage bypass", { .response = 9, .voltage = true }, 6, FilterMode::bypass, false, true, 106 },
        { "palisade", { .response = 2, .circuit = 1 }, 7, FilterMode::lowPass, false, true, 107 },
        { "cinder bypass", { .response = 9, .circuit = 3 }, 9, FilterMode::bypass, false, true, 109 },
        { "compass bright 12", { .circuit = 4, .revision = 0 }, 10, FilterMode::lowPass, false, false, 110 },
        { "compass round 24", { .circuit = 4, .revision = 1 }, 10, FilterMode::lowPass, false, true, 110 },
        { "prism notch", { .response = 4, .slope24 = true, .circuit = 5 }, 11, FilterMode::notch, false, true, 111 },
        { "prism peak falls back", { .response = 5, .circuit = 5 }, 11, FilterMode::lowPass, false, false, 111 },
        { "OTA classic HP", { .response = 2, .slope24 = true, .circuit = 6 }, 2, FilterMode::highPass, false, false, 3 },
        { "circuit over voltage and family", { .family = 5, .voltage = true, .circuit = 2 }, 8, FilterMode::lowPass, false,
          true, 108 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto s = resolve(c.in);
        EXPECT_EQ(s.model, c.model);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.classicModes, c.legacy);
        EXPECT_EQ(s.slope24, c.slope24);
        EXPECT_EQ(s.circuitId, c.label);
    }
}

TEST(FilterPreviewState, CircuitControlsOnlyFromTheCircuitBranch)
{
    // Revision and high-pass position are clamped on the way in, 7 to 2 and -3 to 0, while p1 and
    // p2 pass through unchanged.
    const auto s = resolve({ .circuit = 4, .revision = 7, .highPass = -3, .p1 = 0.25f, .p2 = 0.75f });
    EXPECT_EQ(s.circuitP1, 0.25f);
    EXPECT_EQ(s.circuitP2, 0.75f);
    EXPECT_EQ(s.duoRevision, 2);
    EXPECT_EQ(s.dcoHighpass, 0);

    // Without a circuit, revision 2, position 3 and p1 0.5 are all dropped, and the circuit
    // parameters equal a default-constructed set.
    const auto family = resolve({ .family = 1, .revision = 2, .highPass = 3, .p1 = 0.5f });
    EXPECT_TRUE(family.circuitParameters() == tembra::FilterCircuitParameters {});
}

TEST(FilterPreviewState, SupportsFollowsTheFirstRuleThatApplies)
{
    using M = FilterMode;
    // Joins the answers into one string, a character per mode in enum order, so a mismatch prints
    // the whole row. The expected strings must grow if filterModeCount does.
    const auto modes = [](const FilterPreviewState& s) {
        std::string out;
        for (int m = 0; m < tembra::filterModeCount; ++m)
            out += s.supports(static_cast<M>(m)) ? '1' : '0';
        return out;
    };
    // Columns: LP HP BP bypass notch peak vowel comb+ comb-.
    struct Case
    {
        const char* name;
        FilterPreviewState s;
        const char* expected;
    };
    const auto with = [](int model, bool legacy) {
        FilterPreviewState s;
        s.model = model;
        s.classicModes = legacy;
        return s;
    };
    // The flagged states sit on a model whose own row differs, which shows that the flag is looked
    // at before the model: formant alone gives 000100100, with feedback drive 100100000. Only the
    // legacy one keeps its model's row.
    auto fb = with(5, false);
    fb.feedbackDrive = true;
    auto k13 = with(0, false);
    k13.vectorKernel = 13;
    auto k14 = with(0, false);
    k14.vectorKernel = 14;
    auto k1 = with(3, false);
    k1.vectorKernel = 1;
    auto k7 = with(0, false);
    k7.vectorKernel = 7;
    auto blend = with(0, false);
    blend.phaseBlend = true;
    auto split = with(5, false);
    split.steepSplit = true;
    auto legacySplit = with(0, true);
    legacySplit.steepSplit = true;
    const Case cases[] = {
        { "feedback drive", fb, "100100000" },
        { "discrete state", k13, "111100000" },
        { "one-pole", k14, "110100000" },
        { "vector kernel 1", k1, "111100000" },
        { "other vector kernels", k7, "100100000" },
        { "phase blend", blend, "100100000" },
        { "steep split", split, "111110000" },
        { "steep split ignored on legacy", legacySplit, "111100000" },
        { "prism", with(11, false), "111110000" },
        { "palisade", with(7, false), "100100000" },
        { "compass", with(10, false), "100100000" },
        { "extended kernel", with(14, false), "000100000" },
        { "legacy clean", with(0, true), "111100000" },
        { "clean", with(0, false), "111111000" },
        { "ladder", with(1, false), "100100000" },
        { "OTA", with(2, false), "111110000" },
        { "state variable", with(4, false), "111110000" },
        { "comb", with(3, false), "000100011" },
        { "formant", with(5, false), "000100100" },
        { "voltage", with(6, false), "100100000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(modes(c.s), c.expected) << c.name;
    EXPECT_TRUE(with(1, false).supports(M::bypass));
}
