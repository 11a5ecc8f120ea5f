/*
 * Edits one oscillator's sample playback on four pages that share a single component. The
 * constructor reads what the loaded source offers, binds the controls, picks the first page and
 * installs the edit handlers; its final setSize() runs resized(), which shows the controls of the
 * current page. Page buttons change only the page number and lay out again. Edits of playback,
 * loop, spectrum and grain controls also set the oscillator's bit in a shared transport mask and,
 * where needed, move the playback parameter to a mode that suits the edit. Edits of the nine dials
 * on the fourth page select another engine choice instead.
 */
#include "ui/sources/Tembra3SampleTransportPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/WavetableBank.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SamplePopOverKit.h"
#include "ui/sources/Tembra3RatioTuningPanel.h"
#include "ui/sources/FrameMaskPanel.h"

namespace kit = tembra::ui::sampleinspector;
using Choice = Tembra3OscillatorEngineSelection::Choice;

namespace
{
// One parameter shared by the four oscillators, holding one bit for each, so its ID takes no
// oscillator prefix.
const juce::String transportMaskId = "vectorSampleTransportMaskV198";
constexpr int grainCloudMode = 2;

// "VectorPlaybackV90" values.
enum class Playback
{
    // The parameter is read back as a float, so the handlers split these values at 0.5 and 1.5.
    // The combo item IDs are one higher: 2 is time and 3 is spectral.
    source = 0,
    time = 1,
    spectral = 2
};

// One dial's description. The field is appended to the oscillator prefix to form the parameter ID,
// and an empty help string means no help text is set.
struct DialRow
{
    const char* caption;
    const char* field;
    const char* unit;
    const char* help;
};

// The order is tied to transportBounds in resized() and to the numbered component IDs, so a new or
// moved row must be changed there too.
const DialRow transportRows[7] = {
    { "START", "InstrumentStart", "%",
        "Source-file position at the next note. Use modulation to vary the starting position." },
    { "LOOP START", "VectorLoopStartV90", "%", "Lower loop boundary in the original source file." },
    { "LOOP END", "VectorLoopEndV90", "%",
        "Upper loop boundary. Samples before LOOP START play once before entering the loop." },
    { "CROSSFADE", "VectorLoopFadeV90", "%", "Forward-loop crossfade, limited to half the loop length." },
    { "RANDOM START", "VectorRandomStartV90", "%", "" },
    { "LOW KEY", "VectorKeyLowV90", "",
        "Lowest MIDI key that can sound this source. Other sources retain their own key windows." },
    { "HIGH KEY", "VectorKeyHighV90", "", "" },
};

const DialRow spectrumRows[4] = {
    { "SCAN RATE", "VectorScanRateV90", "%", "" },
    { "LOW EDGE", "VectorSpectralLowV90", "Hz", "" },
    { "HIGH EDGE", "VectorSpectralHighV90", "Hz", "" },
    { "FILTER MIX", "VectorSpectralMixV90", "%", "" },
};

const DialRow grainRows[3] = {
    { "GRAIN LENGTH", "VectorGrainLengthV92", "ms", "" },
    { "DENSITY", "VectorGrainDensityV92", "",
        "Overlap: expected concurrent grains. Hz: grain births per second. Length changes the birth interval only in "
        "Overlap mode." },
    { "RANDOM PITCH", "VectorGrainPitchRandomV92", "st", "" },
};

// Laid out three to a row in this order. The two level dials are picked out by index, so moving
// their rows means changing sampleLevelDial and engineLevelDial.
const DialRow zadedRows[9] = {
    { "DENSITY", "ZadedGrainDensityV209", "%",
        "Grain birth rate. Source metadata selects Hertz or tempo subdivisions." },
    { "SAMPLE LEVEL", "ZadedSampleLevelV209", "%", "Level of the sampled signal before the engine level." },
    { "ENGINE LEVEL", "ZadedEngineLevelV209", "%", "Output of this sample engine after the sample level." },
    { "MOD OSC LEVEL", "ZadedGrainModLevelV213", "%",
        "Level of the auxiliary oscillator configured in this source bank, independent of the grain signal." },
    { "LENGTH RATIO", "ZadedGrainRatioV212", "%",
        "Grain duration relative to the birth interval, from 1/16 to 4 intervals." },
    { "ENVELOPE SHAPE", "ZadedGrainEnvelopeV212", "%", "Decay shape of each new grain." },
    { "RANDOM PITCH", "ZadedGrainPitchRandomV212", "st",
        "Random pitch span of new grains, up to one octave each way." },
    { "CLOCK JITTER", "ZadedGrainJitterV213", "%",
        "Random grain timing. Finite-decay sources retain the clock grid and omit ticks in downward mode. The minimum "
        "setting uses the source bank default." },
    { "START WIDTH", "ZadedGrainStartWidthV223", "%",
        "Independent right-channel grain start variation, with a cubic width taper. Requires Random Start in the "
        "source. "
        "The minimum setting uses the source bank default." },
};
constexpr int sampleLevelDial = 1, engineLevelDial = 2;

// The defaults stand for an oscillator without a sample, which leaves the controls that depend on
// these facts disabled.
struct SourceFacts
{
    bool hasSample = false;
    bool hasSpectralAnalysis = false;
    bool zadedGrainSource = false;
};

// Copies plain flags out of the bank, so the panel keeps no pointer to the sample. A missing bank
// and a bank without a sample give the same all-false result.
SourceFacts readSource(const Tembra3AudioProcessor& processor, int oscillator)
{
    SourceFacts facts;
    const auto bank = processor.getOscillatorWavetableBank(oscillator);
    const auto* sample = bank != nullptr ? bank->sample() : nullptr;
    if (sample == nullptr)
        return facts;
    facts.hasSample = true;
    facts.hasSpectralAnalysis = sample->spectralFrames != nullptr;
    facts.zadedGrainSource = sample->sampleMode == grainCloudMode;
    return facts;
}

void bindRow(Tembra3Dial& dial, juce::AudioProcessorValueTreeState& state, const juce::String& prefix,
    const DialRow& row, int oscillator, int knobSize)
{
    dial.bind(state, prefix + row.field, row.caption, row.unit, oscillator);
    kit::styleDial(dial, knobSize);
}

void setHelp(Tembra3Dial& dial, const DialRow& row)
{
    if (juce::String(row.help).isNotEmpty())
        dial.setHelpText(row.help);
}

// Items first, hidden until its page shows, then bound.
std::unique_ptr<tembra::ui::IdMappedComboAttachment> bindCombo(
    juce::ComboBox& box, juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // Without the parameter the caller stores a null attachment and the box stays unbound.
    if (state.getParameter(id) == nullptr)
        return nullptr;
    return std::make_unique<tembra::ui::IdMappedComboAttachment>(state, id, box);
}

float playbackOf(Tembra3AudioProcessor& processor, const juce::String& prefix)
{
    return kit::rawValue(processor.getParameterState(), prefix + "VectorPlaybackV90");
}

void setPlayback(Tembra3AudioProcessor& processor, const juce::String& prefix, Playback playback)
{
    kit::writePlain(processor.getParameterState(), prefix + "VectorPlaybackV90", static_cast<float>(playback));
}
} // namespace

// Only ever sets the oscillator's bit; nothing here clears it. The edit handlers call it before
// they touch the playback parameter.
void useVectorSampleTransport(Tembra3AudioProcessor& processor, int oscillatorIndex)
{
    const int oscillator = juce::jlimit(0, 3, oscillatorIndex);
    if (processor.getOscillatorEngineChoice(oscillator) != Choice::vectorTable)
        return;
    const auto bank = processor.getOscillatorWavetableBank(oscillator);
    if (bank == nullptr || bank->sample() == nullptr)
        return;
    auto& state = processor.getParameterState();
    const int mask = static_cast<int>(kit::rawValue(state, transportMaskId));
    // OR keeps the other oscillators' bits: a mask of 5 (oscillators 0 and 2) with oscillator 1
    // added becomes 5 | 2 = 7. The four bits give at most 15, which a float holds exactly.
    kit::writePlain(state, transportMaskId, static_cast<float>(mask | (1 << oscillator)));
}

// The source facts are read first because they decide the enabled states, the caption of the
// fourth page's button and the starting page. Controls that belong to the other three pages are
// added hidden, and resized() reveals those of the current page.
Tembra3SampleTransportPanel::Tembra3SampleTransportPanel(Tembra3AudioProcessor& processor, int index)
    : oscillatorIndex(juce::jlimit(0, 3, index))
{
    auto& state = processor.getParameterState();
    const auto prefix = kit::prefixOf(oscillatorIndex);
    const auto facts = readSource(processor, oscillatorIndex);
    setComponentID("source.sampleTransport");

    kit::fillCombo(playbackBox, { "Source playback", "Time playback", "Spectral playback" });
    kit::fillCombo(loopBox, { "One Shot", "Forward", "Ping Pong" });
    // Item 3 is "Spectral playback". It stays in the list but cannot be picked when the sample has
    // no spectral frames.
    playbackBox.setItemEnabled(3, facts.hasSpectralAnalysis);
    playbackBox.setComponentID("source.sampleTransport.mode");
    loopBox.setComponentID("source.sampleTransport.loop");
    addAndMakeVisible(playbackBox);
    addAndMakeVisible(loopBox);
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    playbackAttachment = bindCombo(playbackBox, state, prefix + "VectorPlaybackV90");
    loopAttachment = bindCombo(loopBox, state, prefix + "VectorLoopModeV90");

    transportButton.setButtonText("TRANSPORT");
    spectrumButton.setButtonText("SPECTRUM");
    tuningButton.setButtonText("TUNING");
    grainsButton.setButtonText("GRAINS");
    maskButton.setButtonText("MASK");
    transportButton.setComponentID("source.sampleTransport.transport");
    spectrumButton.setComponentID("source.sampleTransport.spectrum");
    tuningButton.setComponentID("source.sampleTransport.tuning");
    grainsButton.setComponentID("source.sampleTransport.grains");
    maskButton.setComponentID("source.sampleTransport.mask");
    for (auto* button : { &transportButton, &spectrumButton, &tuningButton, &grainsButton, &maskButton })
        addAndMakeVisible(*button);

    kit::fillCombo(grainClockBox, { "Source grains", "Independent grains" });
    kit::fillCombo(densityUnitsBox, { "Overlap", "Hz" });
    addChildComponent(grainClockBox);
    addChildComponent(densityUnitsBox);
    grainClockAttachment = bindCombo(grainClockBox, state, prefix + "VectorGrainV92");
    densityUnitsAttachment = bindCombo(densityUnitsBox, state, prefix + "VectorGrainDensityModeV92");
    for (int k = 0; k < 3; ++k)
    {
        bindRow(grainDials[static_cast<std::size_t>(k)], state, prefix, grainRows[k], oscillatorIndex, 72);
        addChildComponent(grainDials[static_cast<std::size_t>(k)]);
    }
    keyTrackButton.setButtonText("KEY TRACK SCAN");
    keyTrackButton.setClickingTogglesState(true);
    addChildComponent(keyTrackButton);
    if (auto* keyTrack = state.getParameter(prefix + "VectorGrainKeyTrackV96"))
    {
        // Bound by hand because a click must also switch on independent grains. The update from
        // the parameter sends no notification, since that would run onClick and turn an automation
        // change into an edit.
        keyTrackAttachment = std::make_unique<juce::ParameterAttachment>(
            *keyTrack,
            [this](float value) { keyTrackButton.setToggleState(value >= 0.5f, juce::dontSendNotification); },
            state.undoManager);
        // Brings the button to the stored value now; otherwise it would show off until the
        // parameter next changed.
        keyTrackAttachment->sendInitialUpdate();
    }

    kit::fillCombo(freezeBox, { "Scan", "Freeze position" });
    addChildComponent(freezeBox);
    freezeAttachment = bindCombo(freezeBox, state, prefix + "VectorFreezeV90");
    for (int k = 0; k < 4; ++k)
    {
        bindRow(spectrumDials[static_cast<std::size_t>(k)], state, prefix, spectrumRows[k], oscillatorIndex, 72);
        addChildComponent(spectrumDials[static_cast<std::size_t>(k)]);
    }

    for (int k = 0; k < 7; ++k)
    {
        auto& dial = transportDials[static_cast<std::size_t>(k)];
        bindRow(dial, state, prefix, transportRows[k], oscillatorIndex, 64);
        dial.setComponentID("source.sampleTransport.control" + juce::String(k));
        addAndMakeVisible(dial);
    }

    // A sample that is not a grain source can use only the two level dials on this page, so the
    // button is named after them. Without a sample the button keeps the grain caption but is
    // disabled.
    zadedButton.setButtonText(facts.hasSample && !facts.zadedGrainSource ? "ZADED LEVELS"
                                                                         : "ZADED GRAINS");
    zadedButton.setComponentID("source.sampleTransport.zadedGrains");
    zadedButton.setEnabled(facts.hasSample);
    addAndMakeVisible(zadedButton);

    for (int k = 0; k < 9; ++k)
    {
        auto& dial = zadedDials[static_cast<std::size_t>(k)];
        bindRow(dial, state, prefix, zadedRows[k], oscillatorIndex, 48);
        dial.negativeText = "Source"; // below 0: the source bank's stored value
        setHelp(dial, zadedRows[k]);
        // An edit of one of these dials selects the engine choice that uses them. The processor is
        // captured by reference and must outlive the panel.
        dial.knob.onValueCallback
            = [&processor, this] { processor.selectOscillatorEngineChoice(oscillatorIndex, Choice::zadedSample); };
        // The level dials are not tied to grain sources, so they stay enabled for other samples;
        // the remaining seven need one.
        const bool levels = k == sampleLevelDial || k == engineLevelDial;
        dial.setEnabled(levels || facts.zadedGrainSource);
        addChildComponent(dial);
    }

    levelLawBox.setComponentID("source.sampleTransport.levelLaw");
    normaliseBox.setComponentID("source.sampleTransport.normalise");
    kit::fillCombo(levelLawBox, { "Saved overlap gain", "Zaded source levels" });
    kit::fillCombo(normaliseBox, { "Preserve file level", "Peak normalise" });
    addChildComponent(levelLawBox);
    addChildComponent(normaliseBox);
    levelLawBox.setTooltip(
        "Zaded uses fixed gain per grain, so density adds overlapping grains. "
        "Sample and Engine levels also apply to loop and instrument playback.");
    normaliseBox.setTooltip("Normalise the loaded sample by its stereo peak before the sample "
                                                 "effect and filters. Source files and auxiliary oscillator levels "
                                                 "remain unchanged.");
    levelLawAttachment = bindCombo(levelLawBox, state, prefix + "ZadedSourceLevelsV230");
    normaliseAttachment = bindCombo(normaliseBox, state, prefix + "ZadedNormaliseSampleV233");

    // Opens on the fourth page only if the source is granular and that engine is already selected.
    // Otherwise page keeps its initial 0, the transport page. This must come before setSize(),
    // whose layout reads page.
    if (facts.zadedGrainSource && processor.getOscillatorEngineChoice(oscillatorIndex) == Choice::zadedSample)
        page = static_cast<int>(Page::zaded);

    // Runs after the attachments are made, so a value set synchronously during binding cannot
    // reach these handlers and change the playback mode.
    setUpCallbacks(processor);

    // Enabling depends on the source and visibility on the page. The spectrum page can therefore
    // be opened without analysis, with its dials greyed out beside the note that explains why.
    for (auto* dial : { &spectrumDials[0], &spectrumDials[1], &spectrumDials[2], &spectrumDials[3] })
        dial->setEnabled(facts.hasSpectralAnalysis);
    freezeBox.setEnabled(facts.hasSpectralAnalysis);
    maskButton.setEnabled(facts.hasSpectralAnalysis);
    for (auto& dial : grainDials)
        dial.setEnabled(facts.zadedGrainSource);
    grainClockBox.setEnabled(facts.zadedGrainSource);
    densityUnitsBox.setEnabled(facts.zadedGrainSource);
    keyTrackButton.setEnabled(facts.zadedGrainSource);

    for (int k = 0; k < 7; ++k)
        setHelp(transportDials[static_cast<std::size_t>(k)], transportRows[k]);
    setHelp(grainDials[1], grainRows[1]);
    for (auto* box :
        { &playbackBox, &loopBox, &freezeBox, &grainClockBox, &densityUnitsBox, &levelLawBox, &normaliseBox })
        box->getProperties().set("accentRole", oscillatorIndex);
    for (auto* button : { &transportButton, &spectrumButton, &tuningButton, &grainsButton, &zadedButton, &maskButton })
    {
        button->getProperties().set("accentRole", oscillatorIndex);
        tembra::ui::style::setButtonRole(*button, tembra::ui::style::ButtonRole::quiet);
    }

    // Kept last because it triggers resized(), which positions the finished controls and shows the
    // starting page.
    setSize(panelWidth, panelHeight);
}

// Releases the attachments while their controls still exist, whatever order the members are
// declared in.
Tembra3SampleTransportPanel::~Tembra3SampleTransportPanel()
{
    normaliseAttachment.reset();
    levelLawAttachment.reset();
    freezeAttachment.reset();
    loopAttachment.reset();
    playbackAttachment.reset();
    densityUnitsAttachment.reset();
    grainClockAttachment.reset();
    keyTrackAttachment.reset();
}

// The handlers are stored in child controls of this panel, so the captured panel pointer lives as
// long as they do. The prefix is copied because the local string ends with this method, while the
// processor is held by reference and must outlive the panel.
void Tembra3SampleTransportPanel::setUpCallbacks(Tembra3AudioProcessor& processor)
{
    const auto prefix = kit::prefixOf(oscillatorIndex);
    const int oscillator = oscillatorIndex;
    auto* self = this;

    tuningButton.onClick = [&processor, self, oscillator] {
        // Ownership of the new panel is passed on here, and this panel keeps no pointer to it.
        tembra::ui::inspector::open(
            self->tuningButton, std::make_unique<Tembra3RatioTuningPanel>(processor, oscillator));
    };
    maskButton.onClick = [&processor, self, oscillator] {
        tembra::ui::inspector::open(
            self->maskButton, std::make_unique<Tembra3SpectralMaskPanel>(processor, oscillator));
    };
    transportButton.onClick = [self] { self->showPage(Page::transport); };
    spectrumButton.onClick = [self] { self->showPage(Page::spectrum); };
    grainsButton.onClick = [self] { self->showPage(Page::grains); };
    zadedButton.onClick = [self] { self->showPage(Page::zaded); };

    // The combo attachments have written the choice before these run.
    playbackBox.onChange = [&processor, self, oscillator]
    {
        // Choosing item 1, source playback, leaves the transport mask as it is.
        const int id = self->playbackBox.getSelectedId();
        if (id == 2 || id == 3)
            useVectorSampleTransport(processor, oscillator);
    };

    // Loop and start edits need the time transport; source playback has no loop of its own.
    const auto timeTransport = [&processor, prefix, oscillator]
    {
        useVectorSampleTransport(processor, oscillator);
        // Only source playback (0) is raised to time playback (1). Spectral playback (2) is kept,
        // so moving START there does not leave the spectral mode.
        if (playbackOf(processor, prefix) < 0.5f)
            setPlayback(processor, prefix, Playback::time);
    };
    loopBox.onChange = timeTransport;
    // The seven dials share this handler, so editing LOW KEY or HIGH KEY also leaves source
    // playback.
    for (auto& dial : transportDials)
        dial.knob.onValueCallback = timeTransport;

    const auto spectralTransport = [&processor, prefix, oscillator]
    {
        useVectorSampleTransport(processor, oscillator);
        // Unlike the time handler this does not look at the current mode: an edit of a spectrum
        // dial or the freeze box selects spectral playback from either of the others.
        setPlayback(processor, prefix, Playback::spectral);
    };
    freezeBox.onChange = spectralTransport;
    for (auto& dial : spectrumDials)
        dial.knob.onValueCallback = spectralTransport;

    // Grains run on the time transport with an independent grain clock.
    const auto grainSwitch = [&processor, prefix, oscillator]
    {
        useVectorSampleTransport(processor, oscillator);
        // Only spectral playback is replaced. A value of 2 becomes 1, while 0 and 1 stay as they
        // are.
        if (playbackOf(processor, prefix) >= 1.5f)
            setPlayback(processor, prefix, Playback::time);
        // The value 1 is the "Independent grains" item, so editing a grain dial or the density
        // units also moves the grain clock box to it.
        kit::writePlain(processor.getParameterState(), prefix + "VectorGrainV92", 1.0f);
    };
    densityUnitsBox.onChange = grainSwitch;
    for (auto& dial : grainDials)
        dial.knob.onValueCallback = grainSwitch;
    grainClockBox.onChange = [self, grainSwitch]
    {
        // Reacts to "Independent grains" alone. Running the switch for "Source grains" would write
        // 1 again and undo the choice just made.
        if (self->grainClockBox.getSelectedId() == 2)
            grainSwitch();
    };
    keyTrackButton.onClick = [self, grainSwitch]
    {
        // The button toggles itself before onClick runs, so getToggleState() below is already the
        // new state. The write is one complete gesture, giving the host a matching begin and end.
        grainSwitch();
        if (self->keyTrackAttachment != nullptr)
            self->keyTrackAttachment->setValueAsCompleteGesture(self->keyTrackButton.getToggleState() ? 1.0f : 0.0f);
    };
}

// The size does not change on a page switch, so JUCE would not call resized() by itself. It is
// called directly to swap the visible controls, and the repaint replaces the page's painted
// headings and notes.
void Tembra3SampleTransportPanel::showPage(Page shown)
{
    page = static_cast<int>(shown);
    resized();
    repaint();
}

// Runs both for size changes and for page switches. Bounds are set for the controls of all four
// pages each time, and only the visibility depends on the page. The positions are fixed numbers
// made for the 720 by 455 panel and do not scale.
void Tembra3SampleTransportPanel::resized()
{
    playbackBox.setBounds(310, 22, 170, 28);
    loopBox.setBounds(490, 22, 170, 28);
    closeButton.setBounds(674, 22, 28, 28);
    transportButton.setBounds(20, 64, 102, 28);
    spectrumButton.setBounds(130, 64, 102, 28);
    tuningButton.setBounds(240, 64, 92, 28);
    grainsButton.setBounds(340, 64, 96, 28);
    zadedButton.setBounds(444, 64, 140, 28);
    maskButton.setBounds(592, 64, 100, 28);
    const auto shown = shownPage();
    // These calls must not notify: a notification acts as a click, which would call showPage() and
    // come back into this method.
    transportButton.setToggleState(shown == Page::transport, juce::dontSendNotification);
    spectrumButton.setToggleState(shown == Page::spectrum, juce::dontSendNotification);
    grainsButton.setToggleState(shown == Page::grains, juce::dontSendNotification);
    zadedButton.setToggleState(shown == Page::zaded, juce::dontSendNotification);

    const bool zaded = shown == Page::zaded;
    for (int k = 0; k < 9; ++k)
    {
        auto& dial = zadedDials[static_cast<std::size_t>(k)];
        // Column is k % 3 and row is k / 3. Dial 5 lands in column 2, row 1, at x = 20 + 452 = 472
        // and y = 108 + 84 = 192. The last row ends at 276 + 82 = 358, just above the group frame
        // that paint() draws at 363.
        dial.setBounds(20 + 226 * (k % 3), 108 + 84 * (k / 3), 220, 82);
        dial.setVisible(zaded);
    }
    levelLawBox.setBounds(28, 389, 324, 28);
    normaliseBox.setBounds(368, 389, 324, 28);
    levelLawBox.setVisible(zaded);
    normaliseBox.setVisible(zaded);

    const bool grains = shown == Page::grains;
    grainClockBox.setBounds(260, 115, 220, 28);
    densityUnitsBox.setBounds(490, 115, 200, 28);
    keyTrackButton.setBounds(440, 315, 250, 28);
    for (auto* c : { static_cast<juce::Component*>(&grainClockBox), static_cast<juce::Component*>(&densityUnitsBox),
             static_cast<juce::Component*>(&keyTrackButton) })
        c->setVisible(grains);
    for (int k = 0; k < 3; ++k)
    {
        auto& dial = grainDials[static_cast<std::size_t>(k)];
        dial.setBounds(20 + 226 * k, 168, 220, 120);
        dial.setVisible(grains);
    }

    const bool spectrum = shown == Page::spectrum;
    for (int k = 0; k < 4; ++k)
    {
        auto& dial = spectrumDials[static_cast<std::size_t>(k)];
        // Dial 3 starts at 530 and ends at 695, inside the 720 panel width.
        dial.setBounds(20 + 170 * k, 168, 165, 120);
        dial.setVisible(spectrum);
    }
    freezeBox.setBounds(440, 115, 250, 28);
    freezeBox.setVisible(spectrum);

    // Indexed like transportRows: three position dials on top, four dials below. The gap before y
    // = 263 leaves room for the second heading, which paint() puts at 240 to 258.
    static const std::array<juce::Rectangle<int>, 7> transportBounds { {
        { 20, 123, 220, 111 },
        { 246, 123, 220, 111 },
        { 472, 123, 220, 111 },
        { 20, 263, 165, 111 },
        { 190, 263, 165, 111 },
        { 360, 263, 165, 111 },
        { 530, 263, 165, 111 },
    } };
    for (int k = 0; k < 7; ++k)
    {
        auto& dial = transportDials[static_cast<std::size_t>(k)];
        dial.setBounds(transportBounds[static_cast<std::size_t>(k)]);
        dial.setVisible(shown == Page::transport);
    }
}

void Tembra3SampleTransportPanel::paint(juce::Graphics& g)
{
    const auto [palette, accent] = kit::paintChrome(g, *this, kit::frameRole(oscillatorIndex), { 18, 10, 285, 49 },
        "SAMPLE / PLAYBACK", kit::oscillatorName(oscillatorIndex) + "  /  Source transport");

    // Ties a text to the page it belongs to. A page may have several entries.
    struct PageText
    {
        Page page;
        const char* text;
        juce::Rectangle<int> area;
    };
    // The areas use the same fixed coordinates as resized(), so moving a control there means
    // moving its heading here.
    static const PageText texts[] = {
        { Page::transport, "POSITION / SOURCE LOOP", { 20, 100, 660, 18 } },
        { Page::transport, "LOOP BLEND / START VARIATION / KEY WINDOW", { 20, 240, 660, 18 } },
        { Page::spectrum, "RESYNTHESIS / SOURCE SPECTRUM", { 20, 113, 400, 22 } },
        { Page::spectrum,
            "Spectral playback requires a source with prepared spectral analysis. SCAN changes time independently of "
            "pitch.",
            { 20, 315, 675, 45 } },
        { Page::grains, "GRAIN CLOCK / DENSITY UNITS", { 20, 113, 230, 22 } },
        { Page::grains,
            "Requires a granular source. Overlap links density to grain length; Hz keeps the grain birth rate "
            "independent "
            "of length and pitch.",
            { 20, 350, 675, 40 } },
        { Page::zaded, "SOURCE LEVEL LAW", { 28, 366, 324, 20 } },
        { Page::zaded, "SAMPLE NORMALISATION", { 368, 366, 324, 20 } },
        { Page::zaded, "Source retains the sample's saved settings.", { 28, 421, 664, 18 } },
    };
    const auto shown = shownPage();
    // Drawn before the notes so that the headings stay on top. It spans y = 363 to 443 and so
    // encloses the headings at 366, the two boxes at 389 and the closing note at 421.
    if (shown == Page::zaded)
        tembra::ui::module::panel(g, { 16.0f, 363.0f, 688.0f, 80.0f }, palette, accent, false, false);
    // Texts of the other pages are skipped, which is why a page switch needs a repaint as well as
    // a new layout.
    for (const auto& text : texts)
        if (text.page == shown)
            kit::paintNote(g, palette, text.text, text.area);
}
