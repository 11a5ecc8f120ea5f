// What the source panel's dials and menus mean per engine: the bound IDs,
// captions, units and the readouts' zero and negative texts, chosen through
// the panel's own engine and Zaded menus.
#include "tests/ui/sources/SourcePanelTestKit.h"

#include "engine/oscillators/OscillatorTables.h"

using tembra::test::sources::SourcePanelFixture;
using tembra::test::sources::reedChoice;
using tembra::test::sources::emberChoice;
using tembra::test::sources::crosswindChoice;
using tembra::test::sources::zadedChoice;
using tembra::test::sources::overtoneChoice;
using tembra::test::sources::fmChoice;
using tembra::test::sources::prismChoice;

namespace
{

// Readout title: caption, then the unit in brackets.
juce::String titleOf(Tembra3Dial& dial) { return dial.readout.getTitle(); }
} // namespace

// Adds nothing to SourcePanelFixture except a suite name of its own. The tests find controls by
// role, such as "p1" or "character", and not by parameter ID, so one role can be checked again
// after an engine change to see what it binds now.
class SourceDialRoles : public SourcePanelFixture
{
};

// Oscillator indices start at zero while the IDs count from one, so index 2 expects osc3Gain.
// Index 0 is mixed: coarse and level use IDs without a prefix, but warpAmount uses osc1WarpAmount,
// so an ID can't be built from a prefix alone.
TEST_F(SourceDialRoles, BasicDialsBindTheFocusedOscillatorsOwnOrLegacyIds)
{
    auto& panel = makePanel();
    struct Case
    {
        int oscillator;
        const char* role;
        const char* id;
    };
    // The last row leaves oscillator 3 focused, and the osc4 checks after the loop depend on that.
    // A row for another oscillator added at the end would break them.
    const Case cases[] = {
        { 0, "coarse", "coarseSemitones" }, { 0, "level", "oscillatorGain" }, { 0, "warpAmount", "osc1WarpAmount" },
        { 2, "fine", "osc3FineCents" },     { 2, "level", "osc3Gain" },       { 3, "pan", "osc4Pan" },
    };
    for (const auto& c : cases)
    {
        panel.focusOscillator(c.oscillator);
        auto& d = dial(panel, c.role);
        // A dial carries its ID both as component name and as property, and both must follow the
        // focus.
        EXPECT_EQ(d.getName(), c.id);
        EXPECT_EQ(d.getProperties()["parameterId"].toString(), c.id);
    }
    // The power button and the warp menu keep their ID under "tembraParameterId", while dials use
    // "parameterId".
    EXPECT_EQ(control<juce::TextButton>(panel, "power").getProperties()["tembraParameterId"].toString(), "osc4Enabled");
    EXPECT_EQ(control<juce::ComboBox>(panel, "warpMode").getProperties()["tembraParameterId"].toString(), "osc4WarpMode");

    // The power button writes its parameter.
    auto& power = control<juce::TextButton>(panel, "power");
    // The button has to start on, because JUCE sends no notification when the toggle state doesn't
    // change, and the write below would then never happen. The synchronous notification lets the
    // parameter be read on the next line.
    ASSERT_TRUE(power.getToggleState());
    power.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(plain("osc4Enabled"), 0.0f);
}

TEST_F(SourceDialRoles, ReedShowsSubRangeAsAMenuAndEmberBindsAccentInItsPlace)
{
    auto& panel = makePanel();
    choose(engineBox(panel), reedChoice);
    // This reference is used again after the switch to Ember, so the panel has to hide the menu
    // and keep the component alive.
    auto& subRange = control<juce::ComboBox>(panel, "p2Choice");
    EXPECT_TRUE(subRange.isVisible());
    EXPECT_FALSE(dial(panel, "p2").isVisible());
    EXPECT_EQ(panel.detailChoiceParameterId(), "osc1Architecture7P2");
    EXPECT_EQ(panel.getDetailChoiceCaption(), "SUB RANGE");
    // Stops the test unless there are exactly three entries, since the text at index 2 and the
    // choice of 3 below both need the third one.
    ASSERT_EQ(subRange.getNumItems(), 3);
    EXPECT_EQ(subRange.getItemText(2), "-2 OCT PULSE");
    EXPECT_EQ(dial(panel, "p1").getCaption(), "SUB LEVEL");
    EXPECT_EQ(dial(panel, "character").getCaption(), "EDGE");

    // The menu edits its parameter.
    choose(subRange, 3);
    EXPECT_EQ(plain("osc1Architecture7P2"), 2.0f);

    choose(engineBox(panel), emberChoice);
    EXPECT_FALSE(subRange.isVisible());
    auto& accent = dial(panel, "p2");
    EXPECT_TRUE(accent.isVisible());
    EXPECT_EQ(accent.getName(), "osc1Architecture8P2");
    EXPECT_EQ(titleOf(accent), "ACCENT (%)");
    EXPECT_EQ(titleOf(dial(panel, "p1")), "ACCENT DECAY (ms)");
    EXPECT_TRUE(dial(panel, "p3").isVisible());
}

TEST_F(SourceDialRoles, FmBindsIndexAndRatioToTheBankTheOscillatorUses)
{
    // Choice 2 in the oscillator menu is index 1, the same oscillator that
    // setOscillatorFmOwnBank(1, true) addresses below. Until that call its dials bind the
    // unprefixed fm4 IDs.
    auto& panel = makePanel();
    choose(control<juce::ComboBox>(panel, "oscillator"), 2);
    choose(engineBox(panel), fmChoice);
    EXPECT_EQ(dial(panel, "p1").getName(), "fm4Index");
    EXPECT_EQ(dial(panel, "p2").getName(), "fm4Op2Ratio");
    EXPECT_EQ(titleOf(dial(panel, "p2")), "RATIO 2 (x)");
    EXPECT_EQ(titleOf(dial(panel, "p1")), "INDEX (%)");
    EXPECT_FALSE(dial(panel, "p3").isVisible());
    EXPECT_EQ(dial(panel, "character").getCaption(), "OPERATOR COLOR");

    // The bank changes on the processor and not through a menu, so the panel must settle before
    // the names are read. The dials have to rebind although the engine stays the same, and the
    // title must not change with the bank.
    processor->setOscillatorFmOwnBank(1, true);
    settle(panel);
    EXPECT_EQ(dial(panel, "p1").getName(), "osc2Fm4Index");
    EXPECT_EQ(dial(panel, "p2").getName(), "osc2Fm4Op2Ratio");
    EXPECT_EQ(titleOf(dial(panel, "p2")), "RATIO 2 (x)");
}

TEST_F(SourceDialRoles, ClassicEnginesBindTheirDetailParameters)
{
    auto& panel = makePanel();
    for (int engine : { 1, 2, 3, 5, 6 })
    {
        // Names the engine in a failure message, as the same checks run for each entry in the
        // list.
        SCOPED_TRACE(engine);
        choose(engineBox(panel), engine + 1);
        // The table is indexed by engine number and the menu choice is one higher: engine 5 is
        // choice 6 and binds osc1EngineDetail5P1. Captions and help are compared with the table,
        // so rewording them there needs no change here.
        const auto& row = tembra::oscillatorEngineTraits[(size_t) engine];
        EXPECT_EQ(dial(panel, "p1").getName(), "osc1EngineDetail" + juce::String(engine) + "P1");
        EXPECT_EQ(dial(panel, "p2").getName(), "osc1EngineDetail" + juce::String(engine) + "P2");
        EXPECT_EQ(dial(panel, "p1").getCaption(), row.detail1Label);
        EXPECT_EQ(dial(panel, "p2").getHelpText(), row.detail2Help);
        EXPECT_EQ(dial(panel, "character").getName(), "osc1Character");
        EXPECT_EQ(dial(panel, "wave").getName(), "osc1Wave");
        EXPECT_FALSE(dial(panel, "p3").isVisible());
    }
    // Back to engine 0, where the wave dial of the first oscillator must leave osc1Wave for the
    // unprefixed wavetablePosition.
    choose(engineBox(panel), 1);
    EXPECT_EQ(dial(panel, "wave").getName(), "wavetablePosition");
    EXPECT_EQ(dial(panel, "character").getCaption(), "SPECTRAL COLOR");
}

TEST_F(SourceDialRoles, ZadedModalNamesTheStruckBodyAndRingTimeZeroReads80ms)
{
    auto& panel = makePanel();
    choose(engineBox(panel), zadedChoice);
    choose(zadedBox(panel), 4);
    // Everything below describes the modal source, so the test ends here if choice 4 of the Zaded
    // menu selects another mode.
    ASSERT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::modal);

    const std::pair<const char*, const char*> captions[] = {
        { "wave", "DISPERSION" }, { "character", "BRILLIANCE" }, { "p1", "SPACING" }, { "p2", "MODES" }, { "p3", "RING TIME" },
    };
    for (const auto& [role, caption] : captions)
    {
        EXPECT_EQ(dial(panel, role).getCaption(), caption) << role;
        EXPECT_TRUE(dial(panel, role).isVisible()) << role;
    }
    EXPECT_EQ(dial(panel, "p3").getName(), "osc1Architecture13P3");
    EXPECT_EQ(dial(panel, "p3").getHelpText(), "Time for the fundamental to lose 60 dB. Zero uses a short 80 ms strike.");
    setAndSettle(panel, "osc1Architecture13P3", 0.0f);
    EXPECT_EQ(dial(panel, "p3").formattedValue(), "80 ms");

    // The same menu is read again after the switch to Overtone, where index 0 must have changed
    // from Plate to Saw.
    auto& shape = control<juce::ComboBox>(panel, "shape");
    EXPECT_EQ(shape.getItemText(0), "Plate");
    EXPECT_EQ(shape.getItemText(3), "Bell");
    EXPECT_EQ(control<juce::TextButton>(panel, "design").isVisible(), false);

    // The Overtone engine reads the same zero as a sustained source.
    choose(engineBox(panel), overtoneChoice);
    EXPECT_EQ(dial(panel, "p3").getCaption(), "RING TIME");
    EXPECT_EQ(dial(panel, "wave").getCaption(), "WAVE");
    EXPECT_EQ(dial(panel, "p3").formattedValue(), "Sustain");
    EXPECT_EQ(shape.getItemText(0), "Saw");
    EXPECT_TRUE(control<juce::TextButton>(panel, "partials").isVisible());
    EXPECT_TRUE(control<juce::TextButton>(panel, "design").isVisible());
}

// The order matters: the sample source first gives p1 a text for negative values, then Crosswind
// takes over the same dial. Without the first half, a "Source" text left behind on the dial would
// go unnoticed.
TEST_F(SourceDialRoles, AfterZadedSampleANegativeSecondTuneReadsANumber)
{
    auto& panel = makePanel();
    choose(engineBox(panel), zadedChoice);
    choose(zadedBox(panel), 5);
    ASSERT_EQ(processor->getOscillatorEngineChoice(0), 1007);
    const std::pair<const char*, const char*> roles[] = {
        { "wave", "START" },   { "character", "VOICES" },   { "drift", "VOICING" },
        { "p1", "DENSITY" },   { "p2", "SAMPLE LEVEL" },    { "p3", "ENGINE LEVEL" },
    };
    for (const auto& [role, caption] : roles)
        EXPECT_EQ(dial(panel, role).getCaption(), caption) << role;
    EXPECT_EQ(dial(panel, "p1").getName(), "osc1ZadedGrainDensityV209");
    // The test sets no density, so the starting value itself has to be one that reads "Source".
    EXPECT_EQ(dial(panel, "p1").formattedValue(), "Source") << "a negative density keeps the sample's settings";
    EXPECT_EQ(control<juce::TextButton>(panel, "partials").getButtonText(), "PLAYBACK");
    EXPECT_EQ(control<juce::TextButton>(panel, "design").getButtonText(), "RESONATOR");

    choose(engineBox(panel), crosswindChoice);
    auto& tune = dial(panel, "p1");
    EXPECT_EQ(tune.getName(), "osc1Architecture9P1");
    // Here a negative value is an ordinary tuning in semitones. Only the start of the text is
    // compared, which leaves decimals and unit open.
    setAndSettle(panel, "osc1Architecture9P1", -5.0f);
    EXPECT_TRUE(tune.negativeText.isEmpty());
    EXPECT_NE(tune.formattedValue(), "Source");
    EXPECT_TRUE(tune.formattedValue().startsWith("-5")) << tune.formattedValue();
    EXPECT_EQ(titleOf(tune), "SECOND TUNE (st)");
}

TEST_F(SourceDialRoles, DesignCoresBindTheirDesignControls)
{
    auto& panel = makePanel();
    // Choices in the thousands pick a design core straight from the engine menu. The assertion
    // confirms the core is in use before its bindings are checked.
    choose(engineBox(panel), 1005); // Wave Circuit
    ASSERT_TRUE(processor->oscillatorUsesWaveDesign(0));
    EXPECT_EQ(dial(panel, "wave").getCaption(), "WT POS");
    EXPECT_EQ(dial(panel, "character").getName(), "osc1WaveCircuitP2V19");
    EXPECT_EQ(dial(panel, "character").getCaption(), "FOLD");
    EXPECT_EQ(dial(panel, "p2").getCaption(), "SOURCE LEVEL");
    EXPECT_FALSE(dial(panel, "p3").isVisible());

    choose(engineBox(panel), 1004); // Overtone Partials
    ASSERT_TRUE(processor->oscillatorUsesPartialDesign(0));
    // Role names and parameter numbers don't run in parallel: p1 binds P3, p2 binds P2 and p3
    // binds P23. The mapping has to be listed and can't be derived from the role.
    const std::pair<const char*, const char*> picks[] = {
        { "wave", "osc1PartialStructureP1V19" }, { "character", "osc1PartialStructureP5V19" },
        { "drift", "osc1PartialStructureP6V19" }, { "p1", "osc1PartialStructureP3V19" },
        { "p2", "osc1PartialStructureP2V19" },    { "p3", "osc1PartialStructureP23V19" },
    };
    for (const auto& [role, id] : picks)
    {
        EXPECT_EQ(dial(panel, role).getName(), id) << role;
        EXPECT_TRUE(dial(panel, role).isVisible()) << role;
    }
    EXPECT_EQ(dial(panel, "p3").getCaption(), "RATIO FM");
    EXPECT_FALSE(control<juce::TextButton>(panel, "partials").isVisible());
}

TEST_F(SourceDialRoles, PrismShowsItsTableBlendAndTheBaseWaveMenuBindsTheArchitectureShape)
{
    auto& panel = makePanel();
    choose(engineBox(panel), prismChoice);
    EXPECT_EQ(dial(panel, "p3").getCaption(), "TABLE BLEND");
    auto& shape = control<juce::ComboBox>(panel, "shape");
    EXPECT_EQ(shape.getProperties()["tembraParameterId"].toString(), "osc1Architecture11Shape");
    // The third entry stores 2.0, as the parameter counts shapes from zero.
    choose(shape, 3);
    EXPECT_EQ(plain("osc1Architecture11Shape"), 2.0f);
}
