// What the oscillator lab's fixed controls edit for each engine, source type
// and design core, and which of them are greyed out (with effective values,
// as modulation and scenes leave them), driven through the engine menus and
// the processor's parameters.
#include "tests/ui/sources/OscillatorLabTestKit.h"

using tembra::test::sources::OscillatorLabFixture;
using tembra::test::sources::wavetableChoice;
using tembra::test::sources::vintageChoice;
using tembra::test::sources::fmChoice;
using tembra::test::sources::reedChoice;
using tembra::test::sources::emberChoice;
using tembra::test::sources::crosswindChoice;
using tembra::test::sources::prismChoice;
using tembra::test::sources::zadedChoice;
using tembra::test::sources::vectorTableChoice;
using tembra::test::sources::waveCircuitChoice;
using SourceDial = Tembra3OscillatorLabPanel::SourceDial;

namespace
{
// Item id in the Zaded type menu. The modal test asserts that choosing it gives
// ZadedSourceMode::modal before relying on it.
constexpr int modalItem = 4;
} // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class OscillatorLabRoles : public OscillatorLabFixture
{
};

// Character stays on the same parameter across the engine change and gets a new caption and help
// text, while the wave dial moves to another parameter. The name field and the shape menu swap
// places in the same step.
TEST_F(OscillatorLabRoles, WavetableToVintageKeepsCharacterAndRebindsWaveShapeAndDetails)
{
    auto& lab = makeLab();
    auto& character = lab.sourceDial(0, SourceDial::character);
    auto& wave = lab.sourceDial(0, SourceDial::wave);
    EXPECT_EQ(boundId(character), "osc1Character");
    EXPECT_EQ(character.getCaption(), "SPECTRAL COLOR");
    // The first oscillator's table position has an id without an oscillator prefix. After the
    // change the dial must use the id the processor gives for the source's Wave.
    EXPECT_EQ(boundId(wave), "wavetablePosition");
    EXPECT_TRUE(sourceField(lab, 0).isVisible());
    EXPECT_EQ(sourceField(lab, 0).getText(), processor->getOscillatorWavetableName(0));
    EXPECT_TRUE(static_cast<bool>(sourceField(lab, 0).getProperties()["tembraLiteralText"]));
    EXPECT_FALSE(shapeMenu(lab, 0).isVisible());
    EXPECT_EQ(engineMenu(lab, 0).getTooltip(), "Wavetable: your selected library bank. WT POS and Warp remain active.");
    EXPECT_TRUE(wave.isEnabled()) << "the factory table has many frames";

    auto* characterKnobBinding = &character.knob;
    choose(engineMenu(lab, 0), vintageChoice);
    EXPECT_EQ(processor->getOscillatorEngine(0), 1);
    EXPECT_EQ(boundId(character), "osc1Character");
    EXPECT_EQ(&character.knob, characterKnobBinding);
    EXPECT_EQ(character.getCaption(), "BODY");
    EXPECT_EQ(character.getHelpText(), "Add soft circuit saturation and asymmetric body to the selected classic waveform.");
    EXPECT_EQ(boundId(wave), processor->getOscillatorSourceParameterId(0, "Wave"));
    EXPECT_NE(boundId(wave), "wavetablePosition");
    EXPECT_TRUE(shapeMenu(lab, 0).isVisible());
    EXPECT_FALSE(sourceField(lab, 0).isVisible());

    // Parameter id and caption for details 1 and 2. The panel counts details from 1, hence the k -
    // 1 when reading this table.
    const std::pair<const char*, const char*> details[] = { { "osc1EngineDetail1P1", "SUB LEVEL" },
                                                            { "osc1EngineDetail1P2", "PULSE BLEND" } };
    for (int k = 1; k <= 2; ++k)
    {
        EXPECT_EQ(boundId(lab.detailDial(0, k)), details[k - 1].first);
        EXPECT_EQ(lab.detailDial(0, k).getCaption(), details[k - 1].second);
        EXPECT_TRUE(lab.detailDial(0, k).isVisible());
        EXPECT_FALSE(lab.detailChoice(0, k).isVisible());
    }
    EXPECT_EQ(engineMenu(lab, 0).getSelectedId(), vintageChoice);
}

// Guards against a refresh that rebuilds controls without need, which would show as a different
// parameter, a changed item count or a lost menu selection.
TEST_F(OscillatorLabRoles, ARefreshThatFindsNothingNewKeepsEveryBinding)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 1), reedChoice);
    const auto* before = lab.detailDial(1, 1).getParameter();
    const auto beforeItems = lab.detailChoice(1, 2).getNumItems();
    // Selecting an item before refreshing makes a refilled menu detectable, because refilling
    // could drop the choice even with the same number of items.
    lab.detailChoice(1, 2).setSelectedId(2, juce::sendNotificationSync);
    lab.refresh();
    lab.refresh();
    EXPECT_EQ(lab.detailDial(1, 1).getParameter(), before);
    EXPECT_EQ(lab.detailChoice(1, 2).getNumItems(), beforeItems);
    EXPECT_EQ(lab.detailChoice(1, 2).getSelectedId(), 2);
}

// The second detail of this engine is a menu in place of a dial, and whether it can be used
// depends on the first detail's level.
TEST_F(OscillatorLabRoles, ReedSubRangeIsAMenuGreyedWhileSubLevelIsSilent)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 1), reedChoice);
    auto& subRange = lab.detailChoice(1, 2);
    EXPECT_TRUE(subRange.isVisible());
    EXPECT_FALSE(lab.detailDial(1, 2).isVisible());
    EXPECT_EQ(subRange.getNumItems(), 3);
    // Item indexes start at 0, so this is the last of the three entries.
    EXPECT_EQ(subRange.getItemText(2), "-2 OCT PULSE");
    EXPECT_EQ(subRange.getName(), "SUB RANGE");
    EXPECT_EQ(lab.detailDial(1, 1).getCaption(), "SUB LEVEL");
    EXPECT_EQ(lab.sourceDial(1, SourceDial::character).getCaption(), "EDGE");

    const auto subLevel = processor->getOscillatorSourceParameterId(1, "P1");
    // The stored level is set to zero here and stays there for the rest of the test.
    setPlain(subLevel, 0.0f);
    settle(lab);
    EXPECT_FALSE(subRange.isEnabled());
    EXPECT_EQ(subRange.getTooltip(), "Add SUB LEVEL to hear and edit the clock-divided sub oscillator's range.");

    // Modulation raising SUB LEVEL makes the range audible.
    setEffective(subLevel, 12.0);
    // Only the effective level has been raised to 12 since the menu was greyed, so a check of the
    // stored value would keep it disabled. The visual tick alone has to bring the menu and its
    // normal tooltip back.
    lab.refreshVisuals();
    EXPECT_TRUE(subRange.isEnabled());
    EXPECT_EQ(subRange.getTooltip(), "Choose the pitch and pulse width of the clock-divided sub oscillator.");
}

// Each engine disables its first detail while nothing audible depends on it. The tests write
// effective values and then run the visual tick, without going through the stored parameters.
TEST_F(OscillatorLabRoles, CrosswindAndEmberGateTheirFirstDetail)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 2), crosswindChoice);
    auto& tune = lab.detailDial(2, 1);
    EXPECT_EQ(tune.getCaption(), "SECOND TUNE");
    // Builds ids for source index 2, the column both engines are chosen in.
    const auto source = [&](const char* field) { return processor->getOscillatorSourceParameterId(2, field); };
    for (const auto* field : { "Character", "P2", "P3" })
        setEffective(source(field), 0.0);
    // All three fields have to be zero before the second oscillator counts as absent.
    lab.refreshVisuals();
    EXPECT_FALSE(tune.isEnabled());
    EXPECT_TRUE(tune.getHelpText().startsWith("The second oscillator is absent"));
    for (const auto* field : { "Character", "P2", "P3" })
    {
        // One field is raised at a time and put back to zero at the end of the pass, so each must
        // enable the dial by itself. Without the reset, a later pass could succeed because of an
        // earlier field.
        setEffective(source(field), 5.0);
        lab.refreshVisuals();
        EXPECT_TRUE(tune.isEnabled()) << field;
        setEffective(source(field), 0.0);
    }

    choose(engineMenu(lab, 2), emberChoice);
    auto& decay = lab.detailDial(2, 1);
    EXPECT_EQ(decay.getCaption(), "ACCENT DECAY");
    // P2 now belongs to the newly chosen engine, where it is the ACCENT amount that the help text
    // refers to.
    setEffective(source("P2"), 0.0);
    lab.refreshVisuals();
    EXPECT_FALSE(decay.isEnabled());
    EXPECT_EQ(decay.getHelpText(),
              "Add ACCENT to hear and edit its decay time. The saved ACCENT DECAY is retained while ACCENT is zero.");
}

// Four controls are disabled for this engine while the wave dial stays usable, and the tooltip
// sends the user to the design page for the rest.
TEST_F(OscillatorLabRoles, VectorTableGreysCharacterDriftAndBothDetails)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 3), vectorTableChoice);
    // Stops the test if the menu choice did not reach the processor; the greyed controls would
    // otherwise be judged for another engine.
    ASSERT_EQ(processor->getOscillatorEngineChoice(3), vectorTableChoice);
    EXPECT_FALSE(lab.sourceDial(3, SourceDial::character).isEnabled());
    EXPECT_FALSE(lab.sourceDial(3, SourceDial::drift).isEnabled());
    EXPECT_FALSE(lab.detailDial(3, 1).isEnabled());
    EXPECT_FALSE(lab.detailDial(3, 2).isEnabled());
    EXPECT_TRUE(lab.sourceDial(3, SourceDial::wave).isEnabled());
    EXPECT_EQ(engineMenu(lab, 3).getTooltip(), "Vector Table / Edit synthesis parameters in SOURCES > DESIGN.");

    // Back on a plain wavetable everything returns.
    choose(engineMenu(lab, 3), wavetableChoice);
    EXPECT_TRUE(lab.sourceDial(3, SourceDial::character).isEnabled());
    EXPECT_TRUE(lab.detailDial(3, 2).isEnabled());
}

// The same shape menu lists base waves or struck bodies depending on the source type. Changing the
// names must leave the stored shape, and the item that shows it, as they were.
TEST_F(OscillatorLabRoles, ZadedModalNamesTheStruckBodiesAndKeepsTheSelection)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 0), zadedChoice);
    auto& shape = shapeMenu(lab, 0);
    // Item id 3 is the entry at index 2, so the name is checked before the type changes and gives
    // a known starting point.
    choose(shape, 3);
    EXPECT_EQ(shape.getItemText(2), "Triangle");
    auto* shapeParameter = state().getParameter(processor->getOscillatorSourceParameterId(0, "SourceShape"));

    choose(zadedMenu(lab, 0), modalItem);
    ASSERT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::modal);
    // No notification is sent, so this changes the menu's display without writing the parameter.
    // The refresh then has to leave the item that matches the stored shape.
    shape.setSelectedId(3, juce::dontSendNotification);
    lab.refresh();
    EXPECT_EQ(shape.getNumItems(), 4);
    EXPECT_EQ(shape.getItemText(0), "Plate");
    EXPECT_EQ(shape.getItemText(1), "String");
    EXPECT_EQ(shape.getItemText(2), "Hollow bar");
    EXPECT_EQ(shape.getItemText(3), "Bell");
    // Stored shapes count from 0 and item ids from 1: a stored 2 is shown by item 3.
    EXPECT_EQ(shape.getSelectedId(), (int) shapeParameter->convertFrom0to1(shapeParameter->getValue()) + 1)
        << "the menu keeps showing the stored shape";
    EXPECT_EQ(lab.sourceDial(0, SourceDial::character).getCaption(), "BRILLIANCE");
    EXPECT_EQ(lab.sourceDial(0, SourceDial::character).getHelpText(),
              "Brightness of the mallet strike and high-mode decay.");

    // Item 1 leads back to the base waves, so both the item names and the character caption must
    // be replaced again.
    choose(zadedMenu(lab, 0), 1);
    EXPECT_EQ(shape.getItemText(0), "Saw");
    EXPECT_EQ(lab.sourceDial(0, SourceDial::character).getCaption(), "DCO BODY");
}

// The details of an FM source belong to an operator bank, which may be shared or the oscillator's
// own. The test follows them from one to the other.
TEST_F(OscillatorLabRoles, FmBindsIndexAndRatioTwoOfItsBankAndGreysIndexWithoutAPath)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 1), fmChoice);
    EXPECT_TRUE(sourceField(lab, 1).isVisible());
    EXPECT_EQ(sourceField(lab, 1).getText(), "Four sine operators");
    // The shared bank's ids carry no oscillator prefix, unlike the osc2 ids expected at the end of
    // the test.
    EXPECT_EQ(boundId(lab.detailDial(1, 1)), "fm4Index");
    EXPECT_EQ(boundId(lab.detailDial(1, 2)), "fm4Op2Ratio");
    EXPECT_EQ(lab.detailDial(1, 2).getCaption(), "RATIO 2");
    EXPECT_TRUE(lab.detailDial(1, 2).readout.getTitle().endsWith("(x)"));
    EXPECT_EQ(lab.sourceDial(1, SourceDial::character).getCaption(), "OPERATOR COLOR");

    // Algorithm 5 runs the operators side by side, and without feedback nothing modulates
    // anything, so the index has no effect. The ratio still sets a pitch and stays enabled.
    setPlain("fm4Feedback", 0.0f);
    setPlain("fm4Algorithm", 5.0f);
    settle(lab);
    EXPECT_FALSE(lab.detailDial(1, 1).isEnabled());
    EXPECT_TRUE(lab.detailDial(1, 1).getHelpText().startsWith("Parallel carriers with zero feedback"));
    EXPECT_TRUE(lab.detailDial(1, 2).isEnabled());

    // With its own bank switched on, the same two dials have to move to the osc2Fm4 parameters.
    setPlain("osc2FmOwn", 1.0f);
    settle(lab);
    EXPECT_EQ(boundId(lab.detailDial(1, 1)), "osc2Fm4Index");
    EXPECT_EQ(boundId(lab.detailDial(1, 2)), "osc2Fm4Op2Ratio");
}

// Tests the edge of the range: P3 at 100 hides the shape menu and shows the table name, while 99
// already brings the menu back.
TEST_F(OscillatorLabRoles, PrismWithTheWholeTableShowsTheTableName)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 0), prismChoice);
    EXPECT_TRUE(shapeMenu(lab, 0).isVisible());
    setPlain(processor->getOscillatorSourceParameterId(0, "P3"), 100.0f);
    settle(lab);
    EXPECT_FALSE(shapeMenu(lab, 0).isVisible());
    EXPECT_TRUE(sourceField(lab, 0).isVisible());
    EXPECT_EQ(sourceField(lab, 0).getText(), processor->getOscillatorWavetableName(0));
    setPlain(processor->getOscillatorSourceParameterId(0, "P3"), 99.0f);
    settle(lab);
    EXPECT_TRUE(shapeMenu(lab, 0).isVisible());
}

// A design core takes over the panel's fixed dials, so a dial such as drift edits a circuit
// parameter with a different name.
TEST_F(OscillatorLabRoles, DesignCoresBindTheirCircuitControlsWithoutUnits)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 0), waveCircuitChoice);
    // The bindings below hold only for a wave design, so the test stops here if the choice did not
    // select one.
    ASSERT_TRUE(processor->oscillatorUsesWaveDesign(0));
    struct Expected
    {
        Tembra3Dial* dial;
        const char* id;
        const char* caption;
    };
    // The dials are held by pointer because the panel owns them; the ids and captions are what
    // each one must show for this core.
    const Expected expected[] = {
        { &lab.sourceDial(0, SourceDial::character), "osc1WaveCircuitP2V19", "FOLD" },
        { &lab.sourceDial(0, SourceDial::drift), "osc1WaveCircuitP1V19", "PHASE SKEW" },
        { &lab.detailDial(0, 1), "osc1WaveCircuitP19V19", "PULSE WIDTH" },
        { &lab.detailDial(0, 2), "osc1WaveCircuitP15V19", "SOURCE LEVEL" },
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ(boundId(*e.dial), e.id);
        EXPECT_EQ(e.dial->getCaption(), e.caption) << e.id;
        // A readout with a unit ends in a suffix, as RATIO 2 does with "(x)". Equality with the
        // caption proves that no suffix was added.
        EXPECT_EQ(e.dial->readout.getTitle(), e.caption) << "no unit";
        EXPECT_EQ(e.dial->getHelpText(), "Edit the active synthesis circuit.");
    }
    EXPECT_EQ(lab.sourceDial(0, SourceDial::wave).getCaption(), "WAVE");
    EXPECT_TRUE(engineMenu(lab, 0).getTooltip().endsWith(" / Edit synthesis parameters in SOURCES > DESIGN."));
}
