/*
 * Builds four envelope cards and keeps them in step with the parameters and the running voices.
 * Each card forms its parameter IDs from its own prefix plus a suffix from the tables below, and
 * attachments carry edits both ways. The panel's timer takes a telemetry frame and passes it to
 * update() on each card, which reads the switches, enables and shows the matching controls, and
 * stores the follower flag and live level. resized() and paint() then work from those two stored
 * values, so a layout change has to pass through update() first.
 */
#include "ui/modulation/ExtraEnvelopePanel.h"

#include "ui/foundation/VisibilityWatch.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"

using namespace tembra::ui;

namespace
{
// One dial's label, unit and parameter suffix. The suffix is joined to the card's prefix, so
// "DelayMs" on the first card binds "env5DelayMs".
struct DialSpec
{
    const char* caption;
    const char* unit;
    const char* suffix;
};
// The position in this table is the dial index that update() and resized() use through names such
// as sustainDial, so reordering entries would disable or move the wrong dial. The first six
// entries form the upper row and the last six the lower row.
constexpr DialSpec envelopeDials[] = { { "DELAY", "ms", "DelayMs" },         { "ATTACK", "ms", "AttackMs" },
                                       { "HOLD", "ms", "HoldMs" },           { "DECAY", "ms", "DecayMs" },
                                       { "SUSTAIN", "%", "Sustain" },        { "RELEASE", "ms", "ReleaseMs" },
                                       { "A CURVE", "%", "AttackCurve" },    { "D CURVE", "%", "DecayCurve" },
                                       { "R CURVE", "%", "ReleaseCurve" },   { "BASE LEVEL", "%", "Amount" },
                                       { "VEL AMOUNT", "%", "Velocity" },    { "LOOP SPEED", "%", "LoopSpeed" } };
constexpr DialSpec followerDialSpecs[] = { { "Input Gain", "dB", "AudioFollowGainV219" },
                                           { "Attack", "ms", "AudioFollowAttackV219" },
                                           { "Release", "ms", "AudioFollowReleaseV219" },
                                           { "Threshold", "dB", "AudioFollowThresholdV219" } };
// The entries get item IDs 1 to 9 in this order, so a moved entry takes another ID.
const juce::StringArray audioInputs { "OSC A", "OSC B", "OSC C", "OSC D", "Sub", "Noise", "Filter 1", "Filter 2",
                                      "Source mix" };

constexpr int envelopeKnob = 42;
constexpr int followerKnob = 48;

// Falls back to the spectral palette while the component has some other look and feel.
Tembra3Palette paletteOf(const juce::Component& c)
{
    const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&c.getLookAndFeel());
    return look != nullptr ? look->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

// The dial is laid out again by hand because changing the size limit does not alter its bounds,
// and so would not trigger resized().
void limitKnob(Tembra3Dial& dial, int size)
{
    dial.maximumKnobSize = size;
    dial.resized();
}
} // namespace

// ---- Card -----------------------------------------------------------------------------------

ExtraEnvelopePanel::Card::Card(Tembra3AudioProcessor& p, int index)
    : processor(p),
      envelopeIndex(index),
      prefix("env" + juce::String(index + 1)),
      editor(p.getParameterState(), p.getUndoManager(), index)
{
    auto& state = processor.getParameterState();
    // The index counts from zero while IDs and titles count from one: index 4 gives "5".
    const auto n = juce::String(envelopeIndex + 1);
    setComponentID("mod.env.card" + n);
    editor.setComponentID("mod.env.graph" + n);
    addAndMakeVisible(editor);

    // The loop runs over the dial array, so envelopeDials must have at least as many entries as
    // there are dials.
    for (size_t k = 0; k < dials.size(); ++k)
    {
        dials[k].bind(state, prefix + envelopeDials[k].suffix, envelopeDials[k].caption, envelopeDials[k].unit, 0);
        limitKnob(dials[k], envelopeKnob);
        addAndMakeVisible(dials[k]);
    }

    // The lists are filled before the attachments are made, so the item for the stored choice
    // exists when they connect.
    modeBox.addItemList({ "AHDSR", "AD" }, 1);
    retriggerBox.addItemList({ "From Zero", "From Current" }, 1);
    modeBox.setComponentID("mod.env.mode" + n);
    retriggerBox.setComponentID("mod.env.retrigger" + n);
    modeAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "ADMode", modeBox);
    retriggerAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "Retrigger", retriggerBox);

    // Without this a click would leave the toggle state alone, and the attachment would have no
    // change to write.
    loopButton.setClickingTogglesState(true);
    loopButton.setComponentID("mod.env.loop" + n);
    loopAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, prefix + "Loop", loopButton);
    addAndMakeVisible(modeBox);
    addAndMakeVisible(retriggerBox);
    addAndMakeVisible(loopButton);

    audioFollowButton.setClickingTogglesState(true);
    audioFollowButton.setComponentID("mod.env.audioFollow" + n);
    addAndMakeVisible(audioFollowButton);
    // JUCE calls a button's listeners before its onClick, so this attachment has written the
    // switch by the time the click handler below reads it through update().
    audioFollowAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        state, prefix + "AudioFollowModeV219", audioFollowButton);
    // Switch the layout at once rather than at the next tick.
    audioFollowButton.onClick = [this] { update(processor.getVisualTelemetry()); };

    audioInputBox.addItemList(audioInputs, 1);
    audioInputBox.setComponentID("mod.env.audioInput" + n);
    // The follower controls start hidden, matching audioFollowShown being false. The first
    // update() shows them if the stored switch is on.
    addChildComponent(audioInputBox);
    audioInputAttachment
        = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "AudioFollowInputV219", audioInputBox);

    for (size_t k = 0; k < followerDials.size(); ++k)
    {
        followerDials[k].bind(state, prefix + followerDialSpecs[k].suffix, followerDialSpecs[k].caption,
                              followerDialSpecs[k].unit, 1);
        limitKnob(followerDials[k], followerKnob);
        addChildComponent(followerDials[k]);
    }
}

// The click callback goes first because it captures this card. The attachments follow in the
// reverse of the order they were made, while their controls still exist.
ExtraEnvelopePanel::Card::~Card()
{
    audioFollowButton.onClick = nullptr;
    audioInputAttachment.reset();
    audioFollowAttachment.reset();
    loopAttachment.reset();
    retriggerAttachment.reset();
    modeAttachment.reset();
}

// Returns the parameter in its own units rather than 0 to 1. An unknown ID reads 0, which update()
// takes as AHDSR, loop off and follower off.
float ExtraEnvelopePanel::Card::raw(const juce::String& suffix) const
{
    if (auto* parameter = processor.getParameterState().getParameter(prefix + suffix))
        return parameter->convertFrom0to1(parameter->getValue());
    return 0.0f;
}

void ExtraEnvelopePanel::Card::update(const tembra::VisualTelemetry& telemetry)
{
    // The index runs from 4 to 7 here, so the frame must hold at least eight envelope records.
    const auto& record = telemetry.envelopes[static_cast<size_t>(envelopeIndex)];
    // A stage outside 1 to 6 or no active voice shows the editor as idle. The finite checks are
    // needed because jlimit lets NaN through.
    const bool usable = telemetry.activeVoiceCount >= 1 && record.stage >= 1 && record.stage <= 6
                        && std::isfinite(record.level) && std::isfinite(record.stageProgress);
    if (usable)
        editor.setLive(juce::jlimit(0.0f, 1.0f, record.level), juce::jlimit(0.0f, 1.0f, record.stageProgress), record.stage,
                       true);
    else
        editor.setLive(0.0f, 0.0f, record.stage, false);
    if (tembra::ui::showing(editor))
        editor.repaint();

    // Choice 0 is AHDSR and choice 1 is AD, which has no use for sustain, release or the release
    // curve.
    const bool ahdsr = raw("ADMode") < 0.5f;
    for (int k : { sustainDial, releaseDial, releaseCurveDial })
        dials[static_cast<size_t>(k)].setEnabled(ahdsr);
    dials[loopSpeedDial].setEnabled(raw("Loop") >= 0.5f);

    const bool follower = raw("AudioFollowModeV219") >= 0.5f;
    liveLevel = record.level;
    // The layout is redone only when the switch flips. The flag is stored first because resized()
    // reads it.
    if (follower != audioFollowShown)
    {
        audioFollowShown = follower;
        resized();
    }

    for (juce::Component* c : { static_cast<juce::Component*>(&editor), static_cast<juce::Component*>(&modeBox),
                                static_cast<juce::Component*>(&retriggerBox), static_cast<juce::Component*>(&loopButton) })
        c->setVisible(!follower);
    // Base level and velocity amount stay visible in both layouts; resized() moves them beside the
    // follower dials.
    for (size_t k = 0; k < dials.size(); ++k)
        if (k != baseLevelDial && k != velocityAmountDial)
            dials[k].setVisible(!follower);
    audioInputBox.setVisible(follower);
    for (auto& dial : followerDials)
        dial.setVisible(follower);
    // The follower's meter is drawn by the card itself, so it needs a repaint on every update. In
    // the envelope layout the moving part is the editor, repainted above.
    if (follower)
        repaint();
}

// The two layouts share the same area: the audio input box lies over the editor and the follower
// dials over the upper row. This works because update() shows just one set at a time.
void ExtraEnvelopePanel::Card::resized()
{
    const int w = getWidth(), h = getHeight();
    // Six equal columns between 14 pixel margins. A card 628 wide gives columns of 100, starting
    // at 14, 114 and so on up to 514.
    const int d = (w - 28) / 6;
    modeBox.setBounds(w - 242, 7, 142, 22);
    loopButton.setBounds(w - 90, 7, 76, 22);
    audioFollowButton.setBounds(210, 7, 150, 22);
    audioInputBox.setBounds(14, 65, 260, 28);
    editor.setBounds(14, 44, w - 28, 132);
    for (int k = 0; k < 6; ++k)
    {
        dials[static_cast<size_t>(k)].setBounds(14 + k * d, 180, d, 80);
        dials[static_cast<size_t>(6 + k)].setBounds(14 + k * d, 264, d, 80);
    }
    for (int k = 0; k < 4; ++k)
        followerDials[static_cast<size_t>(k)].setBounds(14 + k * d, 180, d, 90);
    // This must come after the loop above, whose bounds for these two dials it replaces with
    // columns five and six beside the four follower dials.
    if (audioFollowShown)
    {
        dials[baseLevelDial].setBounds(14 + 4 * d, 180, d, 90);
        dials[velocityAmountDial].setBounds(14 + 5 * d, 180, d, 90);
    }
    retriggerBox.setBounds(w - 290, h - 29, 276, 22);
}

void ExtraEnvelopePanel::Card::paint(juce::Graphics& g)
{
    const auto palette = paletteOf(*this);
    // The accents repeat after four, so ENV 5 to ENV 8 take entries 0 to 3.
    const auto accent = palette.roleColour(tembra::ui::style::envelopeAccentRoles[envelopeIndex % 4]);
    const int w = getWidth(), h = getHeight();
    tembra::ui::module::panel(g, getLocalBounds().toFloat(), palette, accent, true, true);
    g.setColour(accent);
    g.fillEllipse(12.0f, 13.0f, 7.0f, 7.0f);
    g.setFont(tembra::ui::style::font(13.0f, false));
    g.setColour(palette.text);
    g.drawText("ENV " + juce::String(envelopeIndex + 1), 26, 5, 180, 26, juce::Justification::centredLeft);

    g.setFont(tembra::ui::style::font(10.0f, false));
    g.setColour(palette.textSecondary);
    // The envelope layout needs only this one label; everything below belongs to the follower
    // layout.
    if (!audioFollowShown)
    {
        g.drawText(tembra::ui::i18n::tr("RETRIGGER"), w - 405, h - 29, 105, 22, juce::Justification::centredRight);
        return;
    }
    g.drawText(tembra::ui::i18n::tr("AUDIO SOURCE"), 14, 43, 260, 20, juce::Justification::centredLeft);
    g.drawText(tembra::ui::i18n::tr("LIVE LEVEL"), 14, 105, 140, 20, juce::Justification::centredLeft);
    // The meter's full width. With a card 628 wide the track is 600, so a level of 0.25 fills 150
    // pixels and one of 1.3 stops at 600.
    const float track = static_cast<float>(w - 28);
    g.setColour(palette.textSecondary.withAlpha(0.15f));
    g.fillRoundedRectangle(14.0f, 132.0f, track, 15.0f, 3.0f);
    g.setColour(accent);
    g.fillRoundedRectangle(14.0f, 132.0f, juce::jlimit(0.0f, 1.0f, liveLevel) * track, 15.0f, 3.0f);
    g.setColour(palette.textSecondary);
    g.drawFittedText(tembra::ui::i18n::format("Audio controls ENV %1. Assign this source in the modulation matrix or with Drag Mod.",
                                              { juce::String(envelopeIndex + 1) }),
                     14, 290, w - 28, 42, juce::Justification::centredLeft, 2, 1.0f);
}

// ---- Panel ----------------------------------------------------------------------------------

ExtraEnvelopePanel::ExtraEnvelopePanel(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("mod.env.extraPage");
    for (int k = 0; k < 4; ++k)
    {
        cards[static_cast<size_t>(k)] = std::make_unique<Card>(processor, 4 + k);
        addAndMakeVisible(*cards[static_cast<size_t>(k)]);
    }
    // A hidden page's panel does not tick (the MOD page keeps it while other pages show).
    visibilityWatch = std::make_unique<tembra::ui::VisibilityWatch>(*this, [this] { applyTimerRule(); });
    // Sets the timer for the present visibility, without waiting for a change to be reported.
    applyTimerRule();
}

ExtraEnvelopePanel::~ExtraEnvelopePanel()
{
    // The watch goes before the timer stops, so its callback cannot start the timer again during
    // destruction.
    visibilityWatch.reset();
    stopTimer();
}

// Runs on visibility changes and when the parent hierarchy changes. A running timer is left alone,
// since starting it again would restart its interval.
void ExtraEnvelopePanel::applyTimerRule()
{
    if (!tembra::ui::VisibilityWatch::visibleInTree(*this))
        stopTimer();
    else if (!isTimerRunning())
        startTimerHz(20);
}

void ExtraEnvelopePanel::timerCallback()
{
    if (!tembra::ui::showing(*this))
        return;
    // A copy, so that the four cards show the same moment.
    const tembra::VisualTelemetry frame = processor.getVisualTelemetry();
    for (auto& c : cards)
        c->update(frame);
}

void ExtraEnvelopePanel::resized()
{
    // Leaves 20 pixels between the columns and 14 between the rows. A panel of 1020 by 714 gives
    // four cards of 500 by 350.
    const int a = (getWidth() - 20) / 2, b = (getHeight() - 14) / 2;
    const juce::Rectangle<int> places[] = { { 0, 0, a, b }, { a + 20, 0, a, b }, { 0, b + 14, a, b }, { a + 20, b + 14, a, b } };
    for (size_t k = 0; k < cards.size(); ++k)
        cards[k]->setBounds(places[k]);
}
