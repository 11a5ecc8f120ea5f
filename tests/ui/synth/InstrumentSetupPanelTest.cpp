// The instrument set-up panel on a real processor and editor: Shared / Own
// and +1 OCT writes, own dial binding by VECTOR STACK and extended unison,
// the enable rules and explanatory texts of the three views, their layouts
// at the workspace sizes and at widths too narrow for the formulas, the
// EXCITERS pop-over, and an idle refresh that changes nothing.
#include "tests/ui/synth/InstrumentSetupTestKit.h"

using tembra::test::synth::InstrumentSetupFixture;

namespace
{
// The dials that shape a stack of voices, which need more than one shared voice to matter.
// unisonVoices and randomPhase are kept out because they do not wait for a second voice.
constexpr const char* stackDialIds[] = { "unisonPhaseSpread", "detuneCents", "stereoSpread",
                                         "unisonCurve", "unisonRandomDetune", "unisonRandomPan" };
} // namespace

class InstrumentSetupPanel : public InstrumentSetupFixture
{
protected:
    // One bit per oscillator, set when it uses Own Unison: OSC A is 1, B is 2, C is 4 and D is 8.
    // The bits add up, so 11 means A, B and D.
    float mask() { return plain("oscillatorOwnUnisonMaskV16"); }
};

TEST_F(InstrumentSetupPanel, OwnOnOscBWritesTheMaskAndBindsItsOwnUnisonParameters)
{
    auto& panel = makeSetup(View::unison);
    EXPECT_EQ(panel.getProperties()["view"].toString(), "unison");
    // With no bit set, each oscillator shows its status label in place of its own dials, and its
    // Shared button is lit.
    for (int n = 1; n <= 4; ++n)
    {
        EXPECT_TRUE(get<juce::Label>(panel, "workspace.setup.unisonStatus." + juce::String(n)).isVisible());
        EXPECT_FALSE(ownDial(panel, n, "0").isVisible());
        EXPECT_TRUE(setupButton(panel, "unisonMode." + juce::String(n) + ".shared").getToggleState());
    }
    EXPECT_EQ(setupButton(panel, "unisonMode.2.own").getTitle(), "OSC B Own Unison");

    (void) state().copyState();
    // copyState() makes the parameter state write pending values into its tree, where the undo
    // manager records them. Flushing before the clear keeps earlier set-up out of the history, so
    // whatever appears later comes from the click.
    undo().clearUndoHistory();
    userClick(setupButton(panel, "unisonMode.2.own"));
    EXPECT_EQ(mask(), 2.0f);
    (void) state().copyState();
    // Valid only after the second copyState(), since a parameter change that has not been flushed
    // yet is not in the undo history.
    EXPECT_TRUE(undo().canUndo());

    const struct
    {
        const char* slot;
        const char* id;
        const char* caption;
        const char* unitTail;
    } expected[] = { { "0", "osc2UnisonV2", "VOICES", "" },
                     { "1", "osc2DetuneV2", "DETUNE", " ct" },
                     { "2", "osc2SpreadV2", "STEREO SPREAD", " %" },
                     { "3", "osc2RandomPhaseV2", "RANDOM PHASE", " %" } };
    // Slots are looked up by position and then checked for their binding, because the same slot
    // can be bound to another parameter when VECTOR STACK or extended unison is in use.
    for (const auto& e : expected)
    {
        auto& dial = ownDial(panel, 2, e.slot);
        EXPECT_TRUE(dial.isVisible()) << e.slot;
        EXPECT_EQ(boundId(dial), e.id);
        EXPECT_EQ(dial.getCaption(), e.caption);
        // The first tooltip line is the caption, a colon and the value with its unit. Later lines
        // are cut off so that the unit can be checked at the end of the text.
        const auto firstLine = dial.knob.getTooltip().upToFirstOccurrenceOf("\n", false, false);
        EXPECT_TRUE(firstLine.startsWith(juce::String(e.caption) + ": ")) << firstLine;
        // VOICES is a plain count without a unit, so there is no ending to check.
        if (juce::String(e.unitTail).isNotEmpty())
        {
            EXPECT_TRUE(firstLine.endsWith(e.unitTail)) << firstLine;
        }
        EXPECT_EQ(dial.getHelpText(), "Own Unison for OSC B.");
    }
    EXPECT_FALSE(get<juce::Label>(panel, "workspace.setup.unisonStatus.2").isVisible());
    EXPECT_TRUE(setupButton(panel, "oscUnison.2.vector").isVisible());
    EXPECT_FALSE(ownDial(panel, 2, "blend").isVisible());
    EXPECT_TRUE(setupButton(panel, "unisonMode.2.own").getToggleState());
    EXPECT_FALSE(setupButton(panel, "unisonMode.2.shared").getToggleState());

    // Own on an oscillator already on Own writes nothing.
    (void) state().copyState();
    // The history is emptied again because an unchanged mask would not reveal a redundant write.
    // An empty history after the click shows that no undo step was made.
    undo().clearUndoHistory();
    userClick(setupButton(panel, "unisonMode.2.own"));
    (void) state().copyState();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(mask(), 2.0f);
}

TEST_F(InstrumentSetupPanel, SharedOverTheOlderSwitchWritesAnExplicitMask)
{
    // The older switch puts the four oscillators on Own together without any mask being set here,
    // so no shared control has a user left.
    setPlain("independentUnison", 1.0f);
    auto& panel = makeSetup(View::unison);
    EXPECT_FALSE(setupDial(panel, "randomPhase").isEnabled());
    EXPECT_FALSE(setupDial(panel, "unisonVoices").isEnabled());
    for (const char* id : stackDialIds)
    {
        EXPECT_FALSE(setupDial(panel, id).isEnabled()) << id;
        EXPECT_EQ(setupDial(panel, id).getHelpText(), "No oscillators use Shared Unison.");
    }
    userClick(setupButton(panel, "unisonMode.3.shared"));
    // Taking C off Own has to spell out the others, or they would lose the setting that came from
    // the older switch: 15 - 4 = 11, which is A, B and D.
    EXPECT_EQ(mask(), 11.0f);
    // One oscillator back on Shared is enough to bring the shared controls to life again.
    EXPECT_TRUE(setupDial(panel, "randomPhase").isEnabled());
    EXPECT_TRUE(get<juce::Label>(panel, "workspace.setup.unisonStatus.3").isVisible());
    EXPECT_FALSE(ownDial(panel, 3, "0").isVisible());
}

TEST_F(InstrumentSetupPanel, OctaveButtonsEditTheirBitAndFollowTheMask)
{
    // The same bit order as the Own mask: 3 lights A and B.
    setPlain("oscillatorOctaveStackMaskV13", 3.0f);
    auto& panel = makeSetup(View::unison);
    EXPECT_TRUE(setupButton(panel, "octaveStack.1").getToggleState());
    EXPECT_TRUE(setupButton(panel, "octaveStack.2").getToggleState());
    EXPECT_TRUE(setupButton(panel, "octaveStack.4").getTooltip().contains("OSC D"));

    userClick(setupButton(panel, "octaveStack.4"));
    // Each click flips a single bit and leaves the rest: 3 + 8 = 11 when D is added, then 11 - 1 =
    // 10 when A is removed, leaving B and D.
    EXPECT_EQ(plain("oscillatorOctaveStackMaskV13"), 11.0f);
    userClick(setupButton(panel, "octaveStack.1"));
    EXPECT_EQ(plain("oscillatorOctaveStackMaskV13"), 10.0f);

    // A write from outside the buttons. Mask 4 is C alone, so B and D have to go dark as well as C
    // lighting up.
    setPlain("oscillatorOctaveStackMaskV13", 4.0f);
    const bool expected[] = { false, false, true, false };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(setupButton(panel, "octaveStack." + juce::String(k + 1)).getToggleState(), expected[k]) << k;
}

TEST_F(InstrumentSetupPanel, VectorStackGivesFiveSlotsAndRebindsDetune)
{
    setPlain("oscillatorOwnUnisonMaskV16", 1.0f);
    auto& panel = makeSetup(View::unison, 1000);
    EXPECT_EQ(boundId(ownDial(panel, 1, "1")), "osc1DetuneV2");
    EXPECT_EQ(ownDial(panel, 1, "0").getWidth(), 54); // 217 / 4

    // Vector stacking swaps the parameter behind the detune slot, from cents to a percentage, and
    // adds the blend dial. The captions of the other slots are shortened because five dials now
    // share the width of four.
    userClick(setupButton(panel, "oscUnison.1.vector"));
    EXPECT_EQ(plain("osc1VectorStackV88"), 1.0f);
    auto& detune = ownDial(panel, 1, "1");
    EXPECT_EQ(boundId(detune), "osc1VectorDetuneV88");
    EXPECT_TRUE(detune.knob.getTooltip().upToFirstOccurrenceOf("\n", false, false).endsWith(" %"));
    EXPECT_EQ(ownDial(panel, 1, "2").getCaption(), "SPREAD");
    EXPECT_EQ(ownDial(panel, 1, "3").getCaption(), "PHASE RAND");
    auto& blend = ownDial(panel, 1, "blend");
    EXPECT_TRUE(blend.isVisible());
    EXPECT_EQ(boundId(blend), "osc1VectorBlendV88");
    // Five slots of 217 / 5 side by side from the inner left edge.
    const char* slots[] = { "0", "1", "2", "3", "blend" };
    // 217 / 5 is 43 in whole pixels, so the fifth slot starts at 12 + 43 * 4 = 184 and ends at
    // 227. The 2 pixels left over stay empty at the right.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ownDial(panel, 1, slots[i]).getBounds(), juce::Rectangle<int>(12 + 43 * i, 305, 43, 88)) << i;

    // Automation switching it back reaches the dials within one refresh.
    setPlain("osc1VectorStackV88", 0.0f);
    panel.refresh();
    // Fetched afresh by its slot and not through the detune reference, so the check concerns
    // whichever dial now sits there. The blend dial is only hidden, which keeps its reference
    // usable below.
    EXPECT_EQ(boundId(ownDial(panel, 1, "1")), "osc1DetuneV2");
    EXPECT_FALSE(blend.isVisible());
}

TEST_F(InstrumentSetupPanel, ExtendedUnisonBindsVoicesWithItsOwnRange)
{
    // With this parameter at 5, the voices slot binds to it and not to the ordinary voice count
    // that OSC B got in the first test. Mask 4 puts C on Own so that the slot is shown.
    setPlain("osc3ReferenceUnisonV6", 5.0f);
    setPlain("oscillatorOwnUnisonMaskV16", 4.0f);
    auto& panel = makeSetup(View::unison);
    auto& voices = ownDial(panel, 3, "0");
    EXPECT_EQ(boundId(voices), "osc3ReferenceUnisonV6");
    // Range, step and double-click value must come along with the binding. A leftover range from
    // another voice parameter would show up in these four checks.
    EXPECT_EQ(voices.knob.getMinimum(), 1.0);
    EXPECT_EQ(voices.knob.getMaximum(), 16.0);
    EXPECT_EQ(voices.knob.getInterval(), 1.0);
    EXPECT_EQ(voices.knob.getDoubleClickReturnValue(), 1.0);
}

TEST_F(InstrumentSetupPanel, SharedStackDialsExplainWhatTheyWaitFor)
{
    // One shared voice leaves nothing to spread or detune, so the dials are greyed and their help
    // text says what is missing.
    setPlain("unisonVoices", 1.0f);
    auto& panel = makeSetup(View::unison);
    for (const char* id : stackDialIds)
    {
        EXPECT_FALSE(setupDial(panel, id).isEnabled()) << id;
        EXPECT_EQ(setupDial(panel, id).getHelpText(), "Select more than one shared voice to use this saved stack parameter.");
    }
    setPlain("unisonVoices", 4.0f);
    // A goes to Own while B, C and D still share, and the help text names exactly those three.
    setPlain("oscillatorOwnUnisonMaskV16", 1.0f);
    panel.refresh();
    for (const char* id : stackDialIds)
    {
        EXPECT_TRUE(setupDial(panel, id).isEnabled()) << id;
        EXPECT_EQ(setupDial(panel, id).getHelpText(), "Shared Unison for OSC B + C + D.");
    }
    // The effective (modulated) voice count decides, not only the stored one.
    setEffective("unisonVoices", 1.0);
    panel.refresh();
    EXPECT_FALSE(setupDial(panel, "detuneCents").isEnabled());
}

TEST_F(InstrumentSetupPanel, UnisonLayoutAtWidth1000)
{
    auto& panel = makeSetup(View::unison, 1000);
    // Looks the child up on each call, so bounds read after a mask change or a resize are the
    // current ones.
    const auto b = [&](const juce::String& id) { return tembra::test::editor::findById(panel, id)->getBounds(); };
    EXPECT_EQ(b("workspace.setup.unisonVoices"), juce::Rectangle<int>(18, 75, 116, 100));
    EXPECT_EQ(b("workspace.setup.randomPhase"), juce::Rectangle<int>(366, 75, 116, 100));
    EXPECT_EQ(b("workspace.setup.unisonPhaseSpread"), juce::Rectangle<int>(518, 75, 116, 100));
    EXPECT_EQ(b("workspace.setup.unisonRandomPan"), juce::Rectangle<int>(866, 75, 116, 100));
    // Four columns of 241 with gaps of 12 fill the width: 4 * 241 + 3 * 12 = 1000. A margin of 12
    // on both sides leaves 217 inside each column.
    const int columns[] = { 0, 253, 506, 759 };
    for (int k = 0; k < 4; ++k)
    {
        const auto n = juce::String(k + 1);
        const int x0 = columns[k] + 12;
        // The buttons are placed from the right edge inwards. In the first column x0 is 12, so +1
        // OCT spans 155 to 229, Own 95 to 147 and Shared 26 to 91.
        EXPECT_EQ(b("workspace.setup.octaveStack." + n), juce::Rectangle<int>(x0 + 217 - 74, 244, 74, 30)) << k;
        EXPECT_EQ(b("workspace.setup.unisonMode." + n + ".own"), juce::Rectangle<int>(x0 + 217 - 134, 244, 52, 30));
        EXPECT_EQ(b("workspace.setup.unisonMode." + n + ".shared"), juce::Rectangle<int>(x0 + 217 - 203, 244, 65, 30));
        EXPECT_EQ(b("workspace.setup.unisonStatus." + n), juce::Rectangle<int>(columns[k] + 16, 291, 209, 30));
        EXPECT_EQ(b("workspace.setup.oscUnison." + n + ".vector"), juce::Rectangle<int>(x0, 279, 126, 22));
    }
    EXPECT_EQ(b("workspace.setup.hint"), juce::Rectangle<int>(14, 346, 972, 28));
    setPlain("oscillatorOwnUnisonMaskV16", 8.0f);
    // One oscillator on Own is enough to push the hint down by 63, from 346 to 409, because the
    // own dials need more height than the status label they replace.
    EXPECT_EQ(b("workspace.setup.hint"), juce::Rectangle<int>(14, 409, 972, 28));

    // A narrow column squeezes Shared first.
    panel.setSize(200, 448); // e = 41, inner width 17
    // (200 - 36) / 4 = 41, less margins of 24, leaves 17. The octave button takes all of it, so
    // Own and Shared end at zero width and not at a negative one.
    EXPECT_EQ(b("workspace.setup.octaveStack.1").getWidth(), 17);
    EXPECT_EQ(b("workspace.setup.unisonMode.1.own").getWidth(), 0);
    EXPECT_EQ(b("workspace.setup.unisonMode.1.shared").getWidth(), 0);
}

TEST_F(InstrumentSetupPanel, LayersViewLayoutAndSourceSwitches)
{
    // One source off and the other on, so that both wordings of the switches and both enable
    // states are seen in a single panel.
    setPlain("noiseEnabled", 0.0f);
    setPlain("subEnabled", 1.0f);
    auto& panel = makeSetup(View::layers);
    const auto b = [&](const juce::String& id) { return tembra::test::editor::findById(panel, id)->getBounds(); };
    // The view has two halves set 506 apart: 368 + 506 = 874 for the switches. The two sub boxes
    // share one half, 161 + 12 + 161 = 334, the same width as the noise box.
    EXPECT_EQ(b("workspace.setup.subEnabled"), juce::Rectangle<int>(368, 246, 110, 26));
    EXPECT_EQ(b("workspace.setup.noiseEnabled"), juce::Rectangle<int>(874, 246, 110, 26));
    EXPECT_EQ(b("workspace.setup.subGain"), juce::Rectangle<int>(370, 294, 106, 100));
    EXPECT_EQ(b("workspace.setup.noiseType"), juce::Rectangle<int>(524, 323, 334, 30));
    EXPECT_EQ(b("workspace.setup.excitations"), juce::Rectangle<int>(524, 362, 120, 26));
    EXPECT_EQ(b("workspace.setup.fmAmount"), juce::Rectangle<int>(18, 56, 321, 100));
    EXPECT_EQ(b("workspace.setup.syncMode"), juce::Rectangle<int>(664, 102, 309, 30));
    EXPECT_EQ(b("workspace.setup.subWaveform"), juce::Rectangle<int>(18, 323, 161, 30));
    EXPECT_EQ(b("workspace.setup.subOctave"), juce::Rectangle<int>(191, 323, 161, 30));
    EXPECT_EQ(b("workspace.setup.hint"), juce::Rectangle<int>(14, 429, 972, 30));

    // A lit switch states its condition, a dark one names the action a click will perform.
    EXPECT_EQ(setupButton(panel, "subEnabled").getButtonText(), "SUB ON");
    EXPECT_EQ(setupButton(panel, "noiseEnabled").getButtonText(), "ENABLE NOISE");
    EXPECT_FALSE(setupDial(panel, "noiseGain").isEnabled());
    EXPECT_TRUE(setupDial(panel, "noiseGain").getHelpText().startsWith("NOISE is off."));
    auto& noise = get<juce::ComboBox>(panel, "workspace.setup.noiseType");
    EXPECT_FALSE(noise.isEnabled());
    // The tooltip has to say why the box is grey and that the chosen colour is kept, since a
    // disabled box alone looks like a lost setting.
    EXPECT_EQ(noise.getTooltip(), "NOISE is off. Enable it to use this saved texture; the selected colour is retained.");

    userClick(setupButton(panel, "noiseEnabled"));
    EXPECT_EQ(plain("noiseEnabled"), 1.0f);
    panel.refresh();
    EXPECT_TRUE(noise.isEnabled());
    EXPECT_EQ(noise.getTooltip(), "Procedural noise colour or texture. SUB OCTAVE changes only the sub oscillator.");
    EXPECT_EQ(setupButton(panel, "noiseEnabled").getButtonText(), "NOISE ON");

    // Now the opposite case for the sub source: its dial and its waveform box go grey together,
    // and the button text changes to the action.
    setPlain("subEnabled", 0.0f);
    panel.refresh();
    EXPECT_FALSE(setupDial(panel, "subGain").isEnabled());
    EXPECT_FALSE(setupBox(panel, "subWaveform").isEnabled());
    EXPECT_EQ(setupButton(panel, "subEnabled").getButtonText(), "ENABLE SUB");
    EXPECT_EQ(get<juce::Label>(panel, "workspace.setup.hint").getText(), "Sub and Noise have separate input routes in FILTERS.");
}

TEST_F(InstrumentSetupPanel, NarrowWidthsClampToZero)
{
    tembra::test::lookandfeel::PinnedFontScope fonts; // fonts resolved while painting outlive the test
    for (const auto view : { View::unison, View::layers, View::voice })
        for (int width : { 1, 20, 40, 47 })
        {
            auto& panel = makeSetup(view, width);
            // Covers the direct children whether visible or not, since the ones hidden in a view
            // are laid out by the same panel and could get a bad size too.
            for (auto* child : panel.getChildren())
            {
                EXPECT_GE(child->getWidth(), 0) << child->getComponentID() << " at " << width;
                EXPECT_GE(child->getHeight(), 0) << child->getComponentID();
            }
            (void) tembra::test::lookandfeel::paintOver(panel, juce::Colours::black); // paints without trouble
        }
    auto& layers = makeSetup(View::layers, 40);
    // The floors differ at this width: the dial stops at 1 pixel while the combo boxes shrink to
    // 0.
    EXPECT_EQ(setupDial(layers, "fmAmount").getWidth(), 1);
    EXPECT_EQ(setupBox(layers, "syncMode").getWidth(), 0);
    EXPECT_EQ(setupBox(layers, "subWaveform").getWidth(), 0);
    EXPECT_EQ(get<juce::ComboBox>(layers, "workspace.setup.noiseType").getWidth(), 0);
}

TEST_F(InstrumentSetupPanel, VoiceModesGreyWhatTheyDoNotUse)
{
    // Voice mode 0 is Poly, 1 is Mono and 2 is Legato. Poly uses repeated-note handling and the
    // voice limit, but neither glide nor retrigger.
    setPlain("voiceMode", 0.0f);
    auto& panel = makeSetup(View::voice);
    EXPECT_EQ(panel.getProperties()["view"].toString(), "voice");
    auto& glide = setupDial(panel, "glideMs");
    EXPECT_FALSE(glide.isEnabled());
    EXPECT_EQ(glide.getHelpText(), "Glide applies in Mono or Legato mode. Its saved value is retained in Poly.");
    EXPECT_FALSE(setupBox(panel, "glideOnDetachedV65").isEnabled());
    EXPECT_FALSE(setupBox(panel, "retriggerMode").isEnabled());
    EXPECT_TRUE(setupBox(panel, "repeatedNoteV108").isEnabled());
    EXPECT_TRUE(setupBox(panel, "voiceLimit").isEnabled());
    EXPECT_EQ(get<juce::Label>(panel, "workspace.setup.hint").getText(),
              "Patch polyphony: Poly. Retrigger: Mono. Glide: Mono / Legato. Latch / Release control audition notes only.");

    // Mono and Legato differ only in retrigger, which Legato does not use. Both give up
    // repeated-note handling and the patch voice limit, as they play a single voice.
    const struct
    {
        float mode;
        bool glide, retrigger, repeated, polyphony;
    } cases[] = { { 1.0f, true, true, false, false }, { 2.0f, true, false, false, false } };
    for (const auto& c : cases)
    {
        setPlain("voiceMode", c.mode);
        // The references taken above stay in use across the modes, so refresh() has to update the
        // existing controls in place.
        panel.refresh();
        EXPECT_EQ(glide.isEnabled(), c.glide) << c.mode;
        EXPECT_EQ(setupBox(panel, "glideOnDetachedV65").isEnabled(), c.glide) << c.mode;
        EXPECT_EQ(setupBox(panel, "retriggerMode").isEnabled(), c.retrigger) << c.mode;
        EXPECT_EQ(setupBox(panel, "repeatedNoteV108").isEnabled(), c.repeated) << c.mode;
        EXPECT_EQ(setupBox(panel, "voiceLimit").isEnabled(), c.polyphony) << c.mode;
        EXPECT_EQ(glide.getHelpText(), "Glide between notes in Mono or Legato mode.");
        EXPECT_EQ(setupBox(panel, "voiceLimit").getTooltip(),
                  "Patch polyphony applies in Poly mode. Mono and Legato allocate one voice; the saved Poly limit is "
                  "retained.");
    }
}

TEST_F(InstrumentSetupPanel, PolyphonyOverrideGreysThePatchLimitAndNamesItself)
{
    // Poly is needed here: in Mono or Legato the limit would be grey because of the mode, and the
    // override would prove nothing.
    setPlain("voiceMode", 0.0f);
    setPolyphonyOverride(16);
    auto& panel = makeSetup(View::voice);
    EXPECT_FALSE(setupBox(panel, "voiceLimit").isEnabled());
    // The override takes over the explanation too, so the user is sent to the place where the
    // limit is really decided.
    EXPECT_EQ(setupBox(panel, "voiceLimit").getTooltip(),
              "A global polyphony override is active in DSP / VOICES. The saved patch voice limit is retained.");
    EXPECT_EQ(get<juce::Label>(panel, "workspace.setup.hint").getText(),
              "GLOBAL POLYPHONY OVERRIDE: 16 voices (DSP / VOICES). Patch limit retained. Retrigger: Mono; Glide: "
              "Mono / Legato.");
    // -1 lifts the override, and the patch limit becomes editable again after a refresh.
    setPolyphonyOverride(-1);
    panel.refresh();
    EXPECT_TRUE(setupBox(panel, "voiceLimit").isEnabled());
}

TEST_F(InstrumentSetupPanel, VoiceViewLayoutAndVectorVoiceFields)
{
    auto& panel = makeSetup(View::voice);
    const auto b = [&](const juce::String& id) { return tembra::test::editor::findById(panel, id)->getBounds(); };
    EXPECT_EQ(b("workspace.setup.retriggerMode"), juce::Rectangle<int>(250, 77, 220, 30));
    EXPECT_EQ(b("workspace.setup.fixedVelocity"), juce::Rectangle<int>(148, 250, 334, 30));
    EXPECT_EQ(b("workspace.setup.vectorVoiceAmpV88"), juce::Rectangle<int>(372, 292, 104, 72));
    EXPECT_EQ(b("workspace.setup.hint"), juce::Rectangle<int>(18, 370, 464, 40));
    EXPECT_TRUE(panel.isShowing());
    EXPECT_TRUE(setupDial(panel, "vectorPitchOffsetV88").isVisible());
    EXPECT_FALSE(setupDial(panel, "unisonVoices").isVisible());
    EXPECT_EQ(tembra::test::editor::findById(panel, "workspace.setup.unisonMode.1.own"), nullptr); // never built here
    // Unlike the Own button, this one exists in the voice view and is merely hidden, so looking it
    // up must succeed.
    EXPECT_FALSE(setupButton(panel, "octaveStack.1").isVisible());

    // Law 0 leaves the amp dial without effect, so it is greyed. The button below moves the law to
    // 1 and frees it.
    setPlain("vectorVoiceAmpLawV88", 0.0f);
    panel.refresh();
    EXPECT_FALSE(setupDial(panel, "vectorVoiceAmpV88").isEnabled());
    userClick(setupButton(panel, "vectorAmp"));
    EXPECT_EQ(plain("vectorVoiceAmpLawV88"), 1.0f);
    panel.refresh();
    EXPECT_TRUE(setupDial(panel, "vectorVoiceAmpV88").isEnabled());
    EXPECT_EQ(setupDial(panel, "vectorWheelStartV88").negativeText, "MIDI");

    panel.setSize(300, 420);
    // Two columns with margins of 18 and a gap of 12: (300 - 36 - 12) / 2 = 126, and the second
    // column starts at 18 + 126 + 12 = 156.
    EXPECT_EQ(b("workspace.setup.voiceMode").getWidth(), 126);
    EXPECT_EQ(b("workspace.setup.retriggerMode").getX(), 156);
}

TEST_F(InstrumentSetupPanel, SetViewSwitchesWhatIsShown)
{
    // B is on Own, so the own dials are a part of the unison view that has to disappear and come
    // back.
    setPlain("oscillatorOwnUnisonMaskV16", 2.0f);
    auto& panel = makeSetup(View::unison);
    EXPECT_TRUE(ownDial(panel, 2, "0").isVisible());
    panel.setView(View::layers);
    EXPECT_EQ(panel.getProperties()["view"].toString(), "layers");
    // Checked directly after setView(), with no refresh() in between: the switch itself must hide
    // what the new view does not use.
    EXPECT_FALSE(ownDial(panel, 2, "0").isVisible());
    EXPECT_FALSE(setupButton(panel, "unisonMode.1.shared").isVisible());
    EXPECT_FALSE(get<juce::Label>(panel, "workspace.setup.unisonStatus.1").isVisible());
    EXPECT_TRUE(setupButton(panel, "excitations").isVisible());
    EXPECT_TRUE(setupDial(panel, "fmAmount").isVisible());
    EXPECT_FALSE(setupBox(panel, "voiceMode").isVisible());
    panel.setView(View::unison);
    // Coming back shows the dial again because the Own setting lives in the mask parameter and not
    // in the view.
    EXPECT_TRUE(ownDial(panel, 2, "0").isVisible());
    EXPECT_FALSE(setupButton(panel, "excitations").isVisible());
}

TEST_F(InstrumentSetupPanel, ExcitersOpensTheExcitationPanelInAPopOver)
{
    auto& panel = makeSetup(View::layers);
    auto& host = editor->getInspectorHost();
    // The count is compared with its earlier value, so the test does not depend on how many
    // inspectors were opened before.
    const auto before = host.openCount();
    setupButton(panel, "excitations").onClick();
    // ASSERT and not EXPECT from here on, because the following lines dereference what the click
    // should have produced.
    ASSERT_EQ(host.openCount(), before + 1);
    auto* box = tembra::test::editor::findById(host, "tembra.inspector.callout");
    ASSERT_NE(box, nullptr);
    auto* content = tembra::test::editor::findById(*box, "source.excitations");
    ASSERT_NE(content, nullptr);
    // A component ID is only a string, so the cast confirms that the content really is the exciter
    // panel. Its width of 1040 shows that the pop-over did not squeeze it.
    EXPECT_NE(dynamic_cast<Tembra3ExcitationPanel*>(content), nullptr);
    EXPECT_EQ(content->getWidth(), 1040);
    // Closes the pop-over while the editor and its host still exist, so it is not left open when
    // the fixture is taken down.
    host.closeInspectors();
}

TEST_F(InstrumentSetupPanel, AnIdleRefreshReassignsNoHelpTextAndRebindsNoOwnDial)
{
    // Mask 5 is A and C. With VECTOR STACK on for A, both the five-slot and the four-slot layout
    // are being watched.
    setPlain("oscillatorOwnUnisonMaskV16", 5.0f);
    setPlain("osc1VectorStackV88", 1.0f);
    auto& panel = makeSetup(View::unison);
    // Lets everything left over from the set-up settle first, otherwise a justified first update
    // would wipe the markers and look like a needless one.
    panel.refresh();

    // Anything that rebuilds a tooltip (a help text assignment or a rebind) replaces the marker.
    std::vector<Tembra3Dial*> watched;
    // Unbound dials are passed over. The raw pointers stay good because the panel keeps its dials
    // when they are hidden.
    for (auto* child : panel.getChildren())
        if (auto* dial = dynamic_cast<Tembra3Dial*>(child); dial != nullptr && dial->isBound())
        {
            dial->knob.setTooltip("marker");
            watched.push_back(dial);
        }
    // Guards the loops below: with an empty or short list they would pass without checking much.
    // 13 + 9 makes at least 22 dials.
    ASSERT_GE(watched.size(), 13u + 9u); // fixed dials, OSC A's five and OSC C's four own dials
    auto& detune = ownDial(panel, 1, "1");
    const auto* parameter = detune.getParameter();

    for (int tick = 0; tick < 3; ++tick)
        panel.refresh();
    for (auto* dial : watched)
        EXPECT_EQ(dial->knob.getTooltip(), "marker") << dial->getComponentID();
    // The markers catch a rebind even to the same parameter, and this pointer comparison catches a
    // move to a different one.
    EXPECT_EQ(detune.getParameter(), parameter);

    // The same holds in the layers view, and a real change still comes through.
    panel.setView(View::layers);
    // The markers are placed anew after the view change, since that change may rightly rewrite
    // texts. Only the refresh that follows has to be silent.
    for (auto* dial : watched)
        dial->knob.setTooltip("marker");
    panel.refresh();
    for (auto* dial : watched)
        EXPECT_EQ(dial->knob.getTooltip(), "marker") << dial->getComponentID();
    setPlain("subEnabled", 0.0f);
    panel.refresh();
    // The counter-check: switching the sub source off changes this dial's help text, so its marker
    // must go. Without it, a refresh that did nothing at all would pass the test.
    EXPECT_NE(setupDial(panel, "subGain").knob.getTooltip(), "marker");
}
