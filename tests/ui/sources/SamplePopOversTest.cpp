// The sampled-source inspectors on a real processor with sampled banks: what
// the sample transport enables and opens on for each kind of source, the
// playback law and transport bit that hand edits switch, the spectral mask's
// pages, graph and activation, ratio tuning's mode switch and note scale, the
// sample contour's curve and custom switch, the resonator's own parameters,
// single change gestures that skip unchanged values, and the reviewed
// pictures of all five.
#include "tests/ui/sources/SourcePopOverTestKit.h"
#include "ui/foundation/PanelArt.h"
#include "ui/sources/SamplePopOverKit.h"
#include "ui/sources/SourcePopOvers.h"
#include "ui/sources/Tembra3RatioTuningPanel.h"
#include "ui/sources/Tembra3SampleContourPanel.h"
#include "ui/sources/Tembra3SampleTransportPanel.h"
#include "ui/sources/FrameMaskPanel.h"
#include "ui/sources/Tembra3ZadedResonatorPanel.h"

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using tembra::test::GestureCounter;
using tembra::test::editor::findById;
using Choice = Tembra3OscillatorEngineSelection::Choice;

namespace
{
enum class SampleKind
{
    oneShot, // a plain sample: no analysis, no grains
    spectral, // a looped sample with spectral analysis
    grains, // a grain cloud source
};

// Builds a bank whose mode and analysis flag differ by kind while the audio stays the same, so
// differences between the test cases come from the kind of source and not from the sound.
std::shared_ptr<const tembra::WavetableBank> sampledBank(SampleKind kind)
{
    tembra::SamplePlaybackData d;
    // The modes are 1 for a one-shot, 3 for a spectral loop and 2 for grains. The analysis flag
    // below goes with mode 3 alone.
    d.sampleMode = kind == SampleKind::grains ? 2 : (kind == SampleKind::spectral ? 3 : 1);
    d.spectralAnalysis = kind == SampleKind::spectral;
    constexpr int frames = 8192;
    // The left channel is a sine of about 40 cycles over the 8192 frames. It starts with a peak of
    // 0.5 and decays by a factor of exp(-2), to roughly 0.07 at the end.
    d.left.resize(frames);
    for (int i = 0; i < frames; ++i)
        d.left[static_cast<std::size_t>(i)]
            = 0.5f * std::sin(0.031f * static_cast<float>(i)) * std::exp(-2.0f * static_cast<float>(i) / frames);
    d.right = d.left;
    return tembra::WavetableBank::fromSample(std::move(d), "Inspector test sample");
}

// A change the user makes through the knob: one of its own change gestures,
// as an arrow-key step or a drag step runs it.
void userSet(Tembra3Dial& dial, double value)
{
    // The scope starts a drag on the knob and ends it on return, so each call is a complete
    // gesture. The synchronous notification below means that whatever the edit switches directly
    // has happened before the caller checks it.
    const juce::Slider::ScopedDragNotification gesture(dial.knob);
    dial.knob.setValue(value, juce::sendNotificationSync);
}

// Fixture for panels that are built on one oscillator. Oscillator arguments count from 0 and
// parameter IDs from 1, so load(1, ...) belongs with "osc2..." names.
class SampleInspectors : public tembra::test::SourceInspectorTest
{
protected:
    // The oscillator on an engine choice, then playing a sampled bank.
    void load(int oscillator, int choice, SampleKind kind)
    {
        // The engine is chosen first and the bank published after it. The check that follows reads
        // the choice back, so a test does not go on unnoticed with an engine that publishing the
        // bank has changed.
        processor->selectOscillatorEngineChoice(oscillator, choice);
        processor->publishOscillatorWavetableBank(oscillator, sampledBank(kind));
        ASSERT_EQ(processor->getOscillatorEngineChoice(oscillator), choice);
    }

    // Finds a dial by component name, which these panels set to the ID of the bound parameter. It
    // looks at direct children only and finds hidden dials too, so tests can inspect a page that
    // is not shown. A missing dial throws, which fails the test with the ID in the message.
    static Tembra3Dial& dial(juce::Component& panel, const juce::String& parameterId)
    {
        for (auto* c : panel.getChildren())
            if (auto* d = dynamic_cast<Tembra3Dial*>(c); d != nullptr && d->getName() == parameterId)
                return *d;
        throw std::runtime_error("no dial " + parameterId.toStdString());
    }

    // Combo boxes are matched by their "tembraParameterId" property instead of their name. A box
    // without that property yields an empty string and is passed over.
    static juce::ComboBox& combo(juce::Component& panel, const juce::String& parameterId)
    {
        for (auto* c : panel.getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*>(c);
                box != nullptr && box->getProperties()["tembraParameterId"].toString() == parameterId)
                return *box;
        throw std::runtime_error("no combo " + parameterId.toStdString());
    }
};
} // namespace

// ---- Sample transport ---------------------------------------------------------

TEST_F(SampleInspectors, WhatTheTransportEnablesFollowsTheSource)
{
    struct Case
    {
        // The first three fields set the case up and the rest are what the panel must then show.
        // The name goes into the trace, so a failed check says which source it was about.
        const char* name;
        int choice;
        SampleKind kind;
        bool spectral, grains;
        const char* zadedText;
        Tembra3SampleTransportPanel::Page page;
    };
    using Page = Tembra3SampleTransportPanel::Page;
    // The grain source appears twice on purpose. What it enables is the same on both engines, but
    // on Zaded / Sample the panel opens on the Zaded page, while the other three cases open on the
    // transport page.
    const Case cases[] = {
        { "plain sample on Vector Table", Choice::vectorTable, SampleKind::oneShot, false, false, "ZADED LEVELS",
            Page::transport },
        { "analysed loop on Vector Table", Choice::vectorTable, SampleKind::spectral, true, false, "ZADED LEVELS",
            Page::transport },
        { "grain source on Vector Table", Choice::vectorTable, SampleKind::grains, false, true, "ZADED GRAINS",
            Page::transport },
        { "grain source on Zaded / Sample", Choice::zadedSample, SampleKind::grains, false, true, "ZADED GRAINS",
            Page::zaded },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        load(1, c.choice, c.kind);
        // A new panel is built for each case, because the page it opens on is part of what is
        // checked.
        auto panel = make<Tembra3SampleTransportPanel>(1);
        EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 720, 455));
        EXPECT_EQ(panel->shownPage(), c.page);
        auto& playback = child<juce::ComboBox>(*panel, "source.sampleTransport.mode");
        // isItemEnabled takes an item ID, which here is the choice value plus one: ID 3 is
        // Spectral playback, stored as 2, and ID 2 is Time playback, stored as 1.
        EXPECT_EQ(playback.isItemEnabled(3), c.spectral) << "Spectral playback";
        EXPECT_TRUE(playback.isItemEnabled(2));
        for (const char* field :
            { "VectorScanRateV90", "VectorSpectralLowV90", "VectorSpectralHighV90", "VectorSpectralMixV90" })
            EXPECT_EQ(dial(*panel, juce::String("osc2") + field).isEnabled(), c.spectral) << field;
        EXPECT_EQ(combo(*panel, "osc2VectorFreezeV90").isEnabled(), c.spectral);
        EXPECT_EQ(child<juce::TextButton>(*panel, "source.sampleTransport.mask").isEnabled(), c.spectral);

        for (const char* field : { "VectorGrainLengthV92", "VectorGrainDensityV92", "VectorGrainPitchRandomV92" })
            EXPECT_EQ(dial(*panel, juce::String("osc2") + field).isEnabled(), c.grains) << field;
        EXPECT_EQ(combo(*panel, "osc2VectorGrainV92").isEnabled(), c.grains);
        EXPECT_EQ(buttonWithText(*panel, "KEY TRACK SCAN").isEnabled(), c.grains);

        // The Zaded button stays enabled for all four sources, since the two level dials apply to
        // any of them. Its text says what the page offers: grains for a grain source, levels for
        // the others.
        auto& zaded = child<juce::TextButton>(*panel, "source.sampleTransport.zadedGrains");
        EXPECT_EQ(zaded.getButtonText(), c.zadedText);
        EXPECT_TRUE(zaded.isEnabled());
        EXPECT_TRUE(dial(*panel, "osc2ZadedSampleLevelV209").isEnabled());
        EXPECT_TRUE(dial(*panel, "osc2ZadedEngineLevelV209").isEnabled());
        EXPECT_EQ(dial(*panel, "osc2ZadedGrainJitterV213").isEnabled(), c.grains);
        EXPECT_EQ(zaded.getToggleState(), c.page == Page::zaded);
        // One control of each page is checked, so the test sees both that the open page shows its
        // dials and that the other page hides its own.
        EXPECT_EQ(dial(*panel, "osc2ZadedGrainDensityV209").isVisible(), c.page == Page::zaded);
        EXPECT_EQ(child<Tembra3Dial>(*panel, "source.sampleTransport.control0").isVisible(), c.page == Page::transport);
        release(panel);
        // Publishing a null bank takes the sample away again, so no case inherits the previous
        // source and the part after the loop starts without one.
        processor->publishOscillatorWavetableBank(1, nullptr);
    }

    // Without a sample nothing of the sample's own can be edited.
    processor->selectOscillatorEngineChoice(1, Choice::vectorTable);
    auto panel = make<Tembra3SampleTransportPanel>(1);
    EXPECT_FALSE(child<juce::TextButton>(*panel, "source.sampleTransport.zadedGrains").isEnabled());
    EXPECT_EQ(child<juce::TextButton>(*panel, "source.sampleTransport.zadedGrains").getButtonText(), "ZADED GRAINS");
    EXPECT_FALSE(child<juce::TextButton>(*panel, "source.sampleTransport.mask").isEnabled());
    release(panel);
}

// A Zaded dial has a value below zero that means "take it from the source". The first user edit
// leaves that value and moves the oscillator to Zaded / Sample; later edits and automation must
// leave the engine choice alone.
TEST_F(SampleInspectors, ZadedDialsReadSourceBelowZeroAndSwitchToZadedSampleOnce)
{
    load(2, Choice::vectorTable, SampleKind::grains);
    auto panel = make<Tembra3SampleTransportPanel>(2);
    auto& density = dial(*panel, "osc3ZadedGrainDensityV209");
    EXPECT_EQ(plain("osc3ZadedGrainDensityV209"), -1.0f);
    EXPECT_EQ(density.formattedValue(), "Source");
    EXPECT_EQ(density.maximumKnobSize, 48);

    // One edit does two things: it stores 20 and changes the engine from Vector Table to Zaded /
    // Sample.
    userSet(density, 20.0);
    EXPECT_EQ(processor->getOscillatorEngineChoice(2), Choice::zadedSample);
    EXPECT_NEAR(plain("osc3ZadedGrainDensityV209"), 20.0f, 0.001f);
    EXPECT_NE(density.formattedValue(), "Source");

    // Already Zaded / Sample: the next edit writes only its own parameter.
    GestureCounter core(*state().getParameter("osc3SynthesisCoreV54"));
    userSet(density, 30.0);
    EXPECT_EQ(core.begins, 0);
    // Automation triggers nothing.
    setPlain("osc3SynthesisCoreV54", 1.0f);
    // The core value 1 set just above reads back as Vector Table. Moving the density from outside
    // must not pull the oscillator to Zaded / Sample the way a user's edit does.
    setPlain("osc3ZadedGrainDensityV209", 40.0f);
    EXPECT_EQ(processor->getOscillatorEngineChoice(2), Choice::vectorTable);
    release(panel);
}

// The transport mask is one parameter shared by the oscillators, with bit n for oscillator n
// counted from 0. A panel therefore has to add its own bit and keep the others: 4 for C plus 2 for
// B gives 6.
TEST_F(SampleInspectors, LoopStartOnSourcePlaybackSwitchesToTimePlaybackAndSetsOnlyItsTransportBit)
{
    setPlain("vectorSampleTransportMaskV198", 4.0f); // oscillator C already uses it
    load(1, Choice::vectorTable, SampleKind::oneShot);
    auto panel = make<Tembra3SampleTransportPanel>(1);
    auto& loopStart = child<Tembra3Dial>(*panel, "source.sampleTransport.control1");
    // The control is found by its position number, so its name is checked first. If the layout
    // changed, the edits below would otherwise move a different parameter.
    ASSERT_EQ(loopStart.getName(), "osc2VectorLoopStartV90");
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 0.0f);

    // Counting gestures shows more than the final values do: a panel that rewrote the same
    // playback law at each step would end with the same numbers but give the host a needless
    // gesture.
    GestureCounter playback(*state().getParameter("osc2VectorPlaybackV90"));
    GestureCounter mask(*state().getParameter("vectorSampleTransportMaskV198"));
    userSet(loopStart, 10.0);
    userSet(loopStart, 12.0);
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 1.0f) << "Time playback";
    EXPECT_EQ(plain("vectorSampleTransportMaskV198"), 6.0f) << "bit of B set, C kept";
    EXPECT_NEAR(plain("osc2VectorLoopStartV90"), 12.0f, 0.001f);
    EXPECT_EQ(playback.begins, 1) << "one gesture, none for the unchanged second step";
    EXPECT_EQ(playback.ends, 1);
    EXPECT_EQ(mask.begins, 1);

    // Spectral playback stays spectral when the loop changes.
    setPlain("osc2VectorPlaybackV90", 2.0f);
    // Item 2 is loop mode 1. Time playback is the switch made from Source playback, so a loop edit
    // must not replace a Spectral choice that is already there.
    choose(child<juce::ComboBox>(*panel, "source.sampleTransport.loop"), 2);
    EXPECT_EQ(plain("osc2VectorLoopModeV90"), 1.0f);
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 2.0f);
    release(panel);
}

// The playback law and the transport bit follow separate conditions. The bit needs both the Vector
// Table engine and a published sample, so the test withholds one of them at a time before it meets
// both.
TEST_F(SampleInspectors, TheTransportBitIsSetOnlyForAVectorTableOscillatorWithASample)
{
    // Another engine: the playback law still switches, the mask does not.
    load(3, Choice::zadedSample, SampleKind::oneShot);
    auto panel = make<Tembra3SampleTransportPanel>(3);
    userSet(child<Tembra3Dial>(*panel, "source.sampleTransport.control0"), 25.0);
    // The dial edit has moved Source playback to Time playback, which shows that the edit did run
    // and that the mask below is left at 0 because of the engine.
    EXPECT_EQ(plain("osc4VectorPlaybackV90"), 1.0f);
    EXPECT_EQ(plain("vectorSampleTransportMaskV198"), 0.0f);
    release(panel);

    // Vector Table without a sample.
    processor->publishOscillatorWavetableBank(0, nullptr);
    processor->selectOscillatorEngineChoice(0, Choice::vectorTable);
    // The function is called directly here, without a panel, so the missing sample is what keeps
    // the bit clear. The same call after a bank is published sets bit 0, which is the value 1.
    useVectorSampleTransport(*processor, 0);
    EXPECT_EQ(plain("vectorSampleTransportMaskV198"), 0.0f);
    processor->publishOscillatorWavetableBank(0, sampledBank(SampleKind::oneShot));
    useVectorSampleTransport(*processor, 0);
    EXPECT_EQ(plain("vectorSampleTransportMaskV198"), 1.0f);
}

// Spectrum edits lead to playback 2 from wherever it stands. Grain edits only move 2 back to 1 and
// leave Source playback at 0, but they also set the grain clock to Independent.
TEST_F(SampleInspectors, SpectrumAndGrainEditsSwitchThePlaybackLaw)
{
    load(0, Choice::vectorTable, SampleKind::grains);
    auto panel = make<Tembra3SampleTransportPanel>(0);

    // A spectrum dial always asks for spectral playback.
    userSet(dial(*panel, "osc1VectorScanRateV90"), 50.0);
    // The scan dial is disabled for a grain source, as the first test shows. userSet drives the
    // knob directly, so the switch can still be checked without loading another bank.
    EXPECT_EQ(plain("osc1VectorPlaybackV90"), 2.0f);

    // A grain dial turns spectral back to time playback and frees the grain clock.
    userSet(dial(*panel, "osc1VectorGrainLengthV92"), 300.0);
    EXPECT_EQ(plain("osc1VectorPlaybackV90"), 1.0f);
    EXPECT_EQ(plain("osc1VectorGrainV92"), 1.0f) << "Independent grains";
    // The combo follows the parameter that the dial edit changed. Value 1 appears as item 2,
    // because item IDs start at 1.
    EXPECT_EQ(combo(*panel, "osc1VectorGrainV92").getSelectedId(), 2);

    // Source playback stays on a grain edit.
    setPlain("osc1VectorPlaybackV90", 0.0f);
    setPlain("osc1VectorGrainV92", 0.0f);
    // Playback starts at 0 this time. A rule that set Time playback on each grain edit would pass
    // the check above but fail here.
    userSet(dial(*panel, "osc1VectorGrainPitchRandomV92"), 3.0);
    EXPECT_EQ(plain("osc1VectorPlaybackV90"), 0.0f);
    EXPECT_EQ(plain("osc1VectorGrainV92"), 1.0f);

    // "Source grains" writes only its choice; "Independent grains" runs the switch.
    setPlain("osc1VectorPlaybackV90", 2.0f);
    // The two items are not alike. Item 1 returns the clock to the source and leaves Spectral
    // playback at 2, while item 2 behaves like a grain dial edit and brings playback back to 1.
    auto& clock = combo(*panel, "osc1VectorGrainV92");
    choose(clock, 1);
    EXPECT_EQ(plain("osc1VectorGrainV92"), 0.0f);
    EXPECT_EQ(plain("osc1VectorPlaybackV90"), 2.0f);
    choose(clock, 2);
    EXPECT_EQ(plain("osc1VectorPlaybackV90"), 1.0f);

    // KEY TRACK SCAN follows automation and writes 0 or 1 as one complete gesture.
    auto& keyTrack = buttonWithText(*panel, "KEY TRACK SCAN");
    setPlain("osc1VectorGrainKeyTrackV96", 1.0f);
    EXPECT_TRUE(keyTrack.getToggleState());
    // Made after the automation write above, so that the count holds the click alone.
    GestureCounter gestures(*state().getParameter("osc1VectorGrainKeyTrackV96"));
    keyTrack.triggerClick();
    // triggerClick posts its click as a message. The loop has to run for a moment, or the checks
    // below would read the state before the click.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(keyTrack.getToggleState());
    EXPECT_EQ(plain("osc1VectorGrainKeyTrackV96"), 0.0f);
    EXPECT_EQ(gestures.begins, 1);

    // Automation of a transport field triggers nothing.
    setPlain("osc1VectorPlaybackV90", 0.0f);
    // Loop start and scan rate would each switch playback if the user moved them. Written from
    // outside they must leave it at 0, or recorded automation would change the playback law during
    // a song.
    setPlain("osc1VectorLoopStartV90", 30.0f);
    setPlain("osc1VectorScanRateV90", 30.0f);
    EXPECT_EQ(plain("osc1VectorPlaybackV90"), 0.0f);
    release(panel);
}

TEST_F(SampleInspectors, TuningAndMaskOpenTheirInspectorsOverTheTransport)
{
    // A source with spectral analysis is needed, because the mask button is disabled without one.
    load(0, Choice::vectorTable, SampleKind::spectral);
    juce::Component host;
    host.setSize(1600, 1000);
    tembra::ui::inspector::Host layer;
    layer.setBounds(host.getLocalBounds());
    host.addAndMakeVisible(layer);
    auto owned = make<Tembra3SampleTransportPanel>(0);
    auto& panel = *owned;
    // The panel is added to the layer by hand and not opened as an inspector. The counts below are
    // therefore 1 and 2 for the inspectors it opens, and do not include the panel itself.
    layer.addAndMakeVisible(panel);
    child<juce::TextButton>(panel, "source.sampleTransport.tuning").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_EQ(layer.openCount(), 1u);
    child<juce::TextButton>(panel, "source.sampleTransport.mask").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // The second inspector joins the first instead of replacing it, which the two lookups below
    // confirm by ID.
    EXPECT_EQ(layer.openCount(), 2u);
    EXPECT_NE(findById(layer, "source.ratioTuning"), nullptr);
    EXPECT_NE(findById(layer, "source.spectralMask"), nullptr);
    layer.closeInspectors();
    // The test still owns the panel, while the layer is merely its parent, so it is taken out of
    // the layer before it is released.
    layer.removeChildComponent(&panel);
    release(owned);
}

// ---- Spectral mask -------------------------------------------------------------

TEST_F(SampleInspectors, MaskOpensOnTheFirstEightPointsAndPagesToTheOther)
{
    auto panel = make<Tembra3SpectralMaskPanel>(2);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 900, 460));
    auto& lower = child<juce::TextButton>(*panel, "source.spectralMask.lowerPoints");
    auto& upper = child<juce::TextButton>(*panel, "source.spectralMask.upperPoints");
    EXPECT_EQ(lower.getButtonText(), "POINTS 1 - 8");
    EXPECT_TRUE(lower.getToggleState());
    EXPECT_FALSE(upper.getToggleState());
    // All 16 dials exist from the start and paging changes just their visibility. That is why a
    // dial of the hidden page can be looked up at all.
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(dial(*panel, "osc3VectorSpectralMaskLevel" + juce::String(k) + "V93").isVisible(), k <= 8) << k;

    upper.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(upper.getToggleState());
    EXPECT_FALSE(lower.getToggleState());
    auto& last = dial(*panel, "osc3VectorSpectralMaskLevel16V93");
    EXPECT_TRUE(last.isVisible());
    // Point 16 takes the last place in the row: x 776 plus a width of 102 ends at 878, inside the
    // panel's 900.
    EXPECT_EQ(last.getBounds(), juce::Rectangle<int>(776, 285, 102, 120));
    EXPECT_EQ(last.getCaption(), "POINT 16");
    EXPECT_FALSE(dial(*panel, "osc3VectorSpectralMaskLevel1V93").isVisible());
    // Oscillator C: dials in accent role 2, the frame in role 1.
    EXPECT_EQ(static_cast<int>(last.knob.getProperties()["accentRole"]), 2);
    // The frame's role differs from that of the dials, so the two have to be checked separately.
    EXPECT_EQ(tembra::ui::sampleinspector::frameRole(2), 1);
    release(panel);
}

TEST_F(SampleInspectors, TheMaskCurveRunsThroughTheStoredPoints)
{
    auto panel = make<Tembra3SpectralMaskPanel>(0);
    // All points at 50 %: a straight line on the 50 % grid line.
    for (int k = 1; k <= 16; ++k)
        setPlain("osc1VectorSpectralMaskLevel" + juce::String(k) + "V93", 50.0f);
    // With equal levels the path's bounds describe the whole line: the left and right edges are
    // the first and last points, and a height of nearly zero proves that it is straight.
    auto curve = panel->maskCurve().getBounds();
    EXPECT_FLOAT_EQ(curve.getX(), 20.0f);
    EXPECT_FLOAT_EQ(curve.getRight(), 770.0f);
    // Full level lies at y 112 and zero at y 267, as the end points below show, so 50 % falls at
    // 189.5. The tolerance of 0.5 just takes that in.
    EXPECT_NEAR(curve.getY(), 189.0f, 0.5f);
    EXPECT_NEAR(curve.getHeight(), 0.0f, 1.0e-4f);

    setPlain("osc1VectorSpectralMaskLevel1V93", 100.0f);
    setPlain("osc1VectorSpectralMaskLevel16V93", 0.0f);
    const auto path = panel->maskCurve();
    // The first element of a path is its starting point, so one step of the iterator gives point
    // 1. The loop then keeps the last element it sees, whose x1 and y1 are the end of a line
    // segment.
    juce::Path::Iterator it(path);
    ASSERT_TRUE(it.next());
    EXPECT_FLOAT_EQ(it.x1, 20.0f);
    EXPECT_FLOAT_EQ(it.y1, 112.0f);
    juce::Point<float> end;
    while (it.next())
        end = { it.x1, it.y1 };
    EXPECT_FLOAT_EQ(end.x, 770.0f);
    EXPECT_FLOAT_EQ(end.y, 267.0f);
    release(panel);
}

TEST_F(SampleInspectors, DraggingAPointTurnsTheMaskAndSpectralPlaybackOnOnce)
{
    load(1, Choice::vectorTable, SampleKind::spectral);
    auto panel = make<Tembra3SpectralMaskPanel>(1);
    // Automation of a point triggers nothing.
    setPlain("osc2VectorSpectralMaskLevel5V93", 70.0f);
    // The point has moved to 70 but both switches are still off. The counters are created after
    // this, so they see the user's edits alone.
    EXPECT_EQ(plain("osc2VectorSpectralMaskV93"), 0.0f);
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 0.0f);

    GestureCounter maskSwitch(*state().getParameter("osc2VectorSpectralMaskV93"));
    GestureCounter playback(*state().getParameter("osc2VectorPlaybackV90"));
    auto& point = dial(*panel, "osc2VectorSpectralMaskLevel5V93");
    // The first of the two edits has three effects besides storing the level: mask on, Spectral
    // playback, and the transport bit of oscillator B, which has the value 2. The second edit must
    // find them done and open no further gesture.
    userSet(point, 80.0);
    userSet(point, 85.0);
    EXPECT_EQ(plain("osc2VectorSpectralMaskV93"), 1.0f) << "Mask on";
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 2.0f) << "Spectral playback";
    EXPECT_EQ(plain("vectorSampleTransportMaskV198"), 2.0f);
    EXPECT_EQ(maskSwitch.begins, 1);
    EXPECT_EQ(playback.begins, 1);
    EXPECT_EQ(combo(*panel, "osc2VectorSpectralMaskV93").getSelectedId(), 2);

    // "Mask off" writes only the mask; "Mask on" runs the activation.
    setPlain("osc2VectorPlaybackV90", 1.0f);
    auto& box = combo(*panel, "osc2VectorSpectralMaskV93");
    // Playback was put back to 1 so that both directions can be told apart. Turning the mask off
    // leaves it at 1, and turning it on moves it to 2 again.
    choose(box, 1);
    EXPECT_EQ(plain("osc2VectorSpectralMaskV93"), 0.0f);
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 1.0f);
    choose(box, 2);
    EXPECT_EQ(plain("osc2VectorPlaybackV90"), 2.0f);
    release(panel);
}

// ---- Ratio tuning --------------------------------------------------------------

TEST_F(SampleInspectors, RatioEditsSwitchToRatioAndOffsetAtTheFirstChangeOnly)
{
    auto panel = make<Tembra3RatioTuningPanel>(1);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 610, 425));
    auto& mode = combo(*panel, "osc2VectorPitchV91");
    EXPECT_EQ(mode.getText(), "Oscillator tuning");
    GestureCounter gestures(*state().getParameter("osc2VectorPitchV91"));
    auto& ratio = dial(*panel, "osc2VectorPitchRatioV91");
    // The ratio has no use while the mode is "Oscillator tuning", so the first edit moves the mode
    // from 0 to 1.
    userSet(ratio, 2.0);
    EXPECT_EQ(plain("osc2VectorPitchV91"), 1.0f);
    EXPECT_EQ(mode.getText(), "Ratio and offset");
    userSet(ratio, 3.0);
    userSet(dial(*panel, "osc2VectorPitchHzV91"), 5.0);
    // Three edits on two different dials share one mode gesture, because the mode already stood at
    // 1 for the second and third.
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    // The reference combo switches too; automation of the ratio does not.
    setPlain("osc2VectorPitchV91", 0.0f);
    // The mode is back at 0 and the ratio is written from outside, so the combo edit below is what
    // has to switch it.
    setPlain("osc2VectorPitchRatioV91", 7.0f);
    EXPECT_EQ(plain("osc2VectorPitchV91"), 0.0f);
    choose(combo(*panel, "osc2VectorPitchSourceV91"), 1);
    EXPECT_EQ(plain("osc2VectorPitchSourceV91"), 0.0f) << "OSC A";
    EXPECT_EQ(plain("osc2VectorPitchV91"), 1.0f);
    release(panel);
}

// The scale is one number with a bit for each note, where note i has the value 2 to the power i.
// The buttons show the bits of the parameter, and a click flips one of them.
TEST_F(SampleInspectors, NoteButtonsFollowAndWriteTheScale)
{
    auto panel = make<Tembra3RatioTuningPanel>(0);
    std::array<juce::TextButton*, 12> notes {};
    for (int i = 0; i < 12; ++i)
        notes[static_cast<std::size_t>(i)] = &child<juce::TextButton>(*panel, "source.pitchMod.note" + juce::String(i));
    // 4095 is 2 to the power 12 minus 1, so the default has all twelve bits set and each button
    // starts lit.
    EXPECT_EQ(plain("osc1PitchScaleV220"), 4095.0f);
    for (auto* n : notes)
        EXPECT_TRUE(n->getToggleState()) << n->getButtonText();
    EXPECT_EQ(notes[11]->getBounds(), juce::Rectangle<int>(548, 349, 43, 28));

    GestureCounter gestures(*state().getParameter("osc1PitchScaleV220"));
    notes[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // Note 0 has the value 1, so turning it off takes 4095 to 4094 and leaves the other eleven
    // notes as they were.
    EXPECT_EQ(plain("osc1PitchScaleV220"), 4094.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_FALSE(notes[0]->getToggleState());

    // 2048 is 2 to the power 11, which leaves note 11 alone. Written as automation, it must reach
    // the buttons as well as the parameter.
    setPlain("osc1PitchScaleV220", 2048.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(notes[static_cast<std::size_t>(i)]->getToggleState(), i == 11) << i;
    notes[11]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // Turning off the last note is allowed and gives 0, an empty scale with no button lit. The
    // panel does not hold on to a last note.
    EXPECT_EQ(plain("osc1PitchScaleV220"), 0.0f);
    for (auto* n : notes)
        EXPECT_FALSE(n->getToggleState());

    auto& quantize = child<juce::TextButton>(*panel, "source.pitchMod.quantize");
    quantize.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(plain("osc1PitchQuantizeV220"), 1.0f);
    release(panel);
}

// ---- Sample contour ------------------------------------------------------------

TEST_F(SampleInspectors, TheContourCurveFollowsItsTimes)
{
    using Panel = Tembra3SampleContourPanel;
    // Defaults: flat at full level, released at 0.2 s, 0.7 s drawn.
    auto c = Panel::contourFor(0.0, 0.0, 100.0, 500.0);
    // The arguments are attack, decay, sustain and release, with times in milliseconds and sustain
    // in percent. With no attack or decay the key is held for 0.2 s, and the 500 ms release brings
    // the total to 0.7 s.
    EXPECT_DOUBLE_EQ(c.holdSeconds, 0.2);
    EXPECT_DOUBLE_EQ(c.totalSeconds, 0.7);
    // The 400 points span the total time in 399 steps. Release starts at 0.2 / 0.7 of them, which
    // is point 114, so the points before it must still be at full level.
    const int releasePoint = static_cast<int>(std::ceil(0.2 / 0.7 * 399.0));
    for (int i = 0; i < releasePoint; ++i)
        EXPECT_FLOAT_EQ(c.levels[static_cast<std::size_t>(i)], 1.0f) << i;
    // Twenty points are about 35 ms into the release, enough for the level to have clearly begun
    // to fall.
    EXPECT_LT(c.levels[static_cast<std::size_t>(releasePoint + 20)], 0.9f);
    EXPECT_LT(c.levels[399], 1.0e-3f);

    // Decay above 4 s: the held part is capped at 4 s of decay.
    c = Panel::contourFor(100.0, 9000.0, 50.0, 0.0);
    // The hold is 0.1 s of attack, 4 s of decay instead of the 9 s asked for, and the same 0.2 s
    // as before. With no release, 0.05 s is still drawn after it, so the drop has some width.
    EXPECT_DOUBLE_EQ(c.holdSeconds, 4.3);
    EXPECT_DOUBLE_EQ(c.totalSeconds, 4.35);
    EXPECT_EQ(c.levels[399], 0.0f) << "no release time: silent at the release point";

    // Sustain 0, decay 1 s: 1/10000 one second after the attack.
    c = Panel::contourFor(0.0, 1000.0, 0.0, 500.0);
    const double dt = c.totalSeconds / 399.0;
    // The nearest point is rarely at exactly one second. The expected value below therefore uses
    // that point's real time, oneSecond * dt, instead of assuming 1.
    const int oneSecond = static_cast<int>(std::round(1.0 / dt));
    EXPECT_NEAR(c.levels[static_cast<std::size_t>(oneSecond)], std::exp(-9.210340371976184 * oneSecond * dt), 1.0e-6);
    // The constant is the natural logarithm of 10000, so this line ties the number in the formula
    // above to the 1/10000 that it stands for.
    EXPECT_NEAR(std::exp(-9.210340371976184), 1.0e-4, 1.0e-9);
    // An attack ramps linearly.
    c = Panel::contourFor(1000.0, 0.0, 100.0, 500.0);
    // With an attack of one second the level equals the elapsed time in seconds, so point 100 must
    // hold 100 steps of total / 399.
    EXPECT_NEAR(c.levels[100], 100.0 * c.totalSeconds / 399.0, 1.0e-5);
}

TEST_F(SampleInspectors, ADialDragSwitchesToTheCustomEnvelope)
{
    auto panel = make<Tembra3SampleContourPanel>(3);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 620, 340));
    EXPECT_FALSE(panel->customEnvelopeActive());
    EXPECT_EQ(combo(*panel, "osc4VectorSampleV88").getText(), "Instrument envelope");
    EXPECT_EQ(child<Tembra3Dial>(*panel, "source.sampleContour.Release").getBounds(),
        juce::Rectangle<int>(456, 201, 146, 105));

    // Automation of a dial's parameter does not switch.
    setPlain("osc4VectorSampleDecayV88", 900.0f);
    // The decay has already moved to 900 and the envelope is still the instrument's. Only the
    // drags that follow may switch it.
    EXPECT_FALSE(panel->customEnvelopeActive());
    GestureCounter gestures(*state().getParameter("osc4VectorSampleV88"));
    auto& decay = child<Tembra3Dial>(*panel, "source.sampleContour.Decay");
    userSet(decay, 1200.0);
    userSet(decay, 1300.0);
    EXPECT_TRUE(panel->customEnvelopeActive());
    EXPECT_EQ(combo(*panel, "osc4VectorSampleV88").getText(), "Custom sample envelope");
    // The second drag finds the custom envelope already on, so it changes the decay to 1300
    // without another gesture on the switch.
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_NEAR(plain("osc4VectorSampleDecayV88"), 1300.0f, 0.01f);
    release(panel);
}

TEST_F(SampleInspectors, TheInstrumentEnvelopeDrawsFaintlyAndTheCustomOneOpaque)
{
    auto panel = make<Tembra3SampleContourPanel>(0);
    const auto palette = lookAndFeel.getPalette();
    const auto accent = palette.roleColour(0);
    // The whole panel is painted again for each pixel read, so a reading reflects the parameters
    // at the moment of the call. That is what lets the same point be compared before and after the
    // switch.
    const auto pixelAt = [&](int x, int y) { return lf::paintOver(*panel, palette.background).getPixelAt(x, y); };
    // Defaults: the flat top of the well (y 90) starts at x 26.
    const auto faint = pixelAt(100, 90);
    // Both points lie left of the curve, one at its height and one below it. Equal colours mean
    // that no line crosses there.
    EXPECT_EQ(pixelAt(22, 90), pixelAt(22, 120)) << "nothing drawn left of x 26";
    setPlain("osc1VectorSampleV88", 1.0f);
    const auto opaque = pixelAt(100, 90);
    // Exact colours are not compared, since the faint curve is a blend with the background. It is
    // enough that the custom curve lies closer to the accent and that the faint one still stands
    // out from the well.
    EXPECT_LT(lf::colourDistance(opaque, accent), lf::colourDistance(faint, accent));
    EXPECT_GT(lf::colourDistance(faint, palette.well), 4) << "the faint curve is still drawn";
    release(panel);
}

// ---- Resonator -----------------------------------------------------------------

TEST_F(SampleInspectors, TheResonatorWritesOnlyItsOwnParameters)
{
    load(1, Choice::zadedSample, SampleKind::oneShot);
    setPlain("osc2ZadedSampleV208", 1.0f);
    auto panel = make<Tembra3ZadedResonatorPanel>(1);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 540, 238));
    EXPECT_EQ(panel->getComponentID(), "zaded.sample.resonator");
    auto& tune = dial(*panel, "osc2ZadedResonatorCoarseV217");
    auto& inharmonicity = dial(*panel, "osc2ZadedResonatorInharmonicityV217");
    // The knob range comes from the parameter, so these limits guard the parameter's own
    // definition: 36 either way for the tuning, and from -100 for the inharmonicity.
    EXPECT_EQ(tune.getParameter()->getNormalisableRange().start, -36.0f);
    EXPECT_EQ(tune.getParameter()->getNormalisableRange().end, 36.0f);
    EXPECT_EQ(inharmonicity.getParameter()->getNormalisableRange().start, -100.0f);
    EXPECT_EQ(static_cast<int>(tune.knob.getProperties()["accentRole"]), 1);
    // OSC B's heading mark: accent role 1 here, role 4 on the sample transport.
    const auto palette = lookAndFeel.getPalette();
    lf::expectNear(lf::paintOver(*panel, palette.background).getPixelAt(17, 25), palette.roleColour(1), 8);
    auto transport = make<Tembra3SampleTransportPanel>(1);
    // The same oscillator has a different accent on each of the two panels, so the transport is
    // built here only to read its mark and is released before the parameter values are recorded.
    lf::expectNear(lf::paintOver(*transport, palette.background).getPixelAt(19, 22), palette.roleColour(4), 8);
    release(transport);

    // Every other parameter keeps its value while the panel's controls change.
    std::vector<float> before;
    // Normalised values are recorded for the whole processor, in parameter order, so that the
    // later comparison can go by index and catches a stray write anywhere.
    for (auto* p : processor->getParameters())
        before.push_back(p->getValue());
    userSet(tune, 7.0);
    userSet(dial(*panel, "osc2ZadedResonatorMixV217"), 40.0);
    choose(child<juce::ComboBox>(*panel, "zaded.sample.resonator.model"), 2);
    const juce::StringArray own { "osc2ZadedResonatorCoarseV217", "osc2ZadedResonatorMixV217",
        "osc2ZadedResonatorModelV229" };
    int changed = 0;
    const auto& parameters = processor->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getValue() != before[static_cast<std::size_t>(i)])
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameters[i])->getParameterID();
            EXPECT_TRUE(own.contains(id)) << id;
            ++changed;
        }
    // The list check alone would pass if a control wrote nothing. The count requires that the
    // three edits changed exactly three parameters.
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(processor->getOscillatorEngineChoice(1), Choice::zadedSample);
    release(panel);
}

TEST_F(SampleInspectors, TheSourcePanelButtonsBuildTheSampledInspectors)
{
    using Kind = tembra::ui::SourceInspector;
    // The factory returns a general component, so the cast is what proves that the right panel was
    // built. Each panel lives just until the end of its check.
    EXPECT_NE(dynamic_cast<Tembra3SampleTransportPanel*>(
                  tembra::ui::makeSourceInspector(Kind::sampleTransport, *processor, 0).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<Tembra3ZadedResonatorPanel*>(
                  tembra::ui::makeSourceInspector(Kind::zadedResonator, *processor, 1).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<Tembra3SampleContourPanel*>(
                  tembra::ui::makeSourceInspector(Kind::sampleContour, *processor, 2).get()),
        nullptr);
}

TEST_F(SampleInspectors, AMissingParameterIsSkipped)
{
    GestureCounter gestures(*state().getParameter("osc1VectorPlaybackV90"));
    // Nothing is asserted about this call itself: an unknown ID has to return quietly. The count
    // further down also shows that it did not touch the playback parameter.
    tembra::ui::sampleinspector::writePlain(state(), "osc1NoSuchFieldV999", 1.0f);
    // The parameter already has the value 0. Skipping equal values is what keeps repeated drag
    // steps from opening gestures on the switches they imply.
    tembra::ui::sampleinspector::writePlain(state(), "osc1VectorPlaybackV90", 0.0f);
    EXPECT_EQ(gestures.begins, 0) << "unchanged: no gesture";
    tembra::ui::sampleinspector::writePlain(state(), "osc1VectorPlaybackV90", 2.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
}

// ---- Pictures ------------------------------------------------------------------

TEST_F(SampleInspectors, MatchTheirReviewedPictures)
{
    // Without the fonts the text would be drawn differently and the pictures would fail for a
    // reason that has nothing to do with the panels, so the test stops here.
    ASSERT_TRUE(fonts.loaded());
    const auto background = lookAndFeel.getPalette().background;

    load(1, Choice::vectorTable, SampleKind::spectral);
    setPlain("osc2VectorPlaybackV90", 1.0f);
    setPlain("osc2VectorLoopModeV90", 1.0f);
    setPlain("osc2VectorLoopStartV90", 20.0f);
    setPlain("osc2VectorLoopEndV90", 85.0f);
    setPlain("osc2VectorKeyLowV90", 36.0f);
    auto transport = make<Tembra3SampleTransportPanel>(1);
    lf::expectMatchesGolden(lf::paintOver(*transport, background), "panel_sample_transport", 60);
    release(transport);

    // A grain source on Zaded / Sample opens the transport on its Zaded page, so this second
    // picture needs no click to get there.
    load(2, Choice::zadedSample, SampleKind::grains);
    setPlain("osc3ZadedSampleLevelV209", 70.0f);
    setPlain("osc3ZadedGrainRatioV212", 35.0f);
    auto zaded = make<Tembra3SampleTransportPanel>(2);
    lf::expectMatchesGolden(lf::paintOver(*zaded, background), "panel_sample_transport_zaded", 60);
    release(zaded);

    // The levels follow a sine between 10 and 90, starting near 73 at point 1, so the dials and
    // the curve show a clear wave and stay off both limits.
    for (int k = 1; k <= 16; ++k)
        setPlain("osc2VectorSpectralMaskLevel" + juce::String(k) + "V93",
            50.0f + 40.0f * std::sin(static_cast<float>(k) * 0.6f));
    setPlain("osc2VectorSpectralMaskV93", 1.0f);
    auto mask = make<Tembra3SpectralMaskPanel>(1);
    lf::expectMatchesGolden(lf::paintOver(*mask, background), "panel_frame_mask", 60);
    release(mask);

    setPlain("osc2VectorPitchV91", 1.0f);
    setPlain("osc2VectorPitchRatioV91", 1.5f);
    // 2741 is 1 + 4 + 16 + 32 + 128 + 512 + 2048, which sets notes 0, 2, 4, 5, 7, 9 and 11.
    setPlain("osc2PitchScaleV220", 2741.0f); // C major
    auto tuning = make<Tembra3RatioTuningPanel>(1);
    lf::expectMatchesGolden(lf::paintOver(*tuning, background), "panel_ratio_tuning", 60);
    release(tuning);

    processor->publishOscillatorWavetableBank(0, sampledBank(SampleKind::oneShot));
    // The custom envelope is switched on, so the contour is drawn opaque, and the four times and
    // levels below give it a visible attack, decay, sustain and release.
    setPlain("osc1VectorSampleV88", 1.0f);
    setPlain("osc1VectorSampleAttackV88", 40.0f);
    setPlain("osc1VectorSampleDecayV88", 600.0f);
    setPlain("osc1VectorSampleSustainV88", 45.0f);
    setPlain("osc1VectorSampleReleaseV88", 300.0f);
    auto contour = make<Tembra3SampleContourPanel>(0);
    lf::expectMatchesGolden(lf::paintOver(*contour, background), "panel_sample_contour", 60);
    release(contour);

    // Oscillator B was on Vector Table for the earlier pictures, so it is loaded again on the
    // engine that the resonator belongs to.
    load(1, Choice::zadedSample, SampleKind::oneShot);
    setPlain("osc2ZadedResonatorMixV217", 60.0f);
    setPlain("osc2ZadedResonatorCoarseV217", -12.0f);
    auto resonator = make<Tembra3ZadedResonatorPanel>(1);
    lf::expectMatchesGolden(lf::paintOver(*resonator, background), "panel_zaded_resonator", 60);
    release(resonator);
}
