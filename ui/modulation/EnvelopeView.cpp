/*
 * Binds the envelope cards of the modulation page to the sound parameters and keeps their
 * dependent controls and activity strips up to date. The constructor attaches dials, combos and
 * buttons, then calls sync, which enables controls and selects the trigger item from the parameter
 * values. A trigger choice travels the other way through triggerChanged, which writes two
 * parameters and calls sync again. Telemetry arrives separately through refreshActivity and
 * affects just the strips. The controls belong to the pages, so the destructor takes the handlers
 * and attachments off them.
 */
#include "ui/modulation/EnvelopeView.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/foundation/Typography.h"
#include "ui/modulation/Tembra3EnvelopeActivity.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"
#include "ui/pages/ModulationPage.h"
#include "ui/pages/SynthPage.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// Index k means the same dial in this table, in amplitudeIds, in suffixes and in a card's knobs,
// so an entry has to be moved or added in all of them together.
constexpr const char* fields[] = { "DelayMs",     "AttackMs",   "HoldMs",       "DecayMs", "Sustain",  "ReleaseMs",
                                   "AttackCurve", "DecayCurve", "ReleaseCurve", "Amount",  "Velocity", "LoopSpeed" };
constexpr const char* amplitudeIds[] = { "ampEnvDelayMs",     "attackMs",         "ampEnvHoldMs",       "decayMs",
                                         "sustainPercent",    "releaseMs",        "ampEnvAttackCurve",  "ampEnvDecayCurve",
                                         "ampEnvReleaseCurve", "ampEnvAmount",    "velocityAmount",     "ampEnvLoopSpeed" };
constexpr const char* suffixes[] = { " ms", " ms", " ms", " ms", " %", " ms", " %", " %", " %", " %", " %", " %" };

// The position determines the combo id, counting from 1: Note is 1, the LFO cycles 2 to 5, the
// MSEG cycles 6 and 7, the grains 8 to 11. sync and triggerChanged calculate with these ids.
const juce::StringArray triggerItems { "Note",         "LFO 1 cycle",  "LFO 2 cycle",  "LFO 3 cycle",
                                       "LFO 4 cycle",  "MSEG 1 cycle", "MSEG 2 cycle", "OSC A grains",
                                       "OSC B grains", "OSC C grains", "OSC D grains" };
// Must remain the id of "OSC A grains" in triggerItems; ids from here up are grain triggers, lower
// ones are trigger sources.
constexpr int firstGrainItem = 8;

const juce::String loopTooltip = "Repeat Attack / Hold / Decay while the note is held. Note-off starts Release.";

juce::String knobTooltip(const juce::String& id)
{
    if (id.endsWith("Velocity") || id == "velocityAmount")
        return "Adds note velocity times Vel Amount to the base depth. Lower Amount to hear soft/hard differences; the "
               "total is limited to 100%.";
    if ((id.startsWith("env") || id.startsWith("ampEnv")) && id.endsWith("Amount"))
        return "Base envelope depth plus Amount modulation. Vel Amount adds an independent velocity contribution, so "
               "Amount zero can still sound.";
    if (id.endsWith("LoopSpeed"))
        return "Scale all loop stages together: -100 quarter speed, 0 normal, +100 four times speed. Base times stay "
               "unchanged.";
    return {};
}

// Card 0 is the amplitude envelope, cards 1..3 ENV 2 to 4.
juce::String prefixOf(size_t card)
{
    return card == 0 ? juce::String("ampEnv") : "env" + juce::String(static_cast<int>(card) + 1);
}

// The amplitude envelope's parameter names follow no common pattern and come from a table. The
// others are composed, so card 1 with k = 1 gives "env2AttackMs".
juce::String knobId(size_t card, size_t k)
{
    return card == 0 ? juce::String(amplitudeIds[k]) : prefixOf(card) + fields[k];
}

void feed(Tembra3EnvelopeActivity& strip, const VisualTelemetry::EnvelopeState& e, bool live)
{
    // A stage outside 1 to 6 or a non-finite number makes the strip idle with level and progress
    // at 0, which keeps NaN out of the comparison below; NaN never equals itself and would cause a
    // repaint on each call.
    const bool usable = live && e.stage >= 1 && e.stage <= 6 && std::isfinite(e.level) && std::isfinite(e.stageProgress);
    const float level = usable ? juce::jlimit(0.0f, 1.0f, e.level) : 0.0f;
    const float progress = usable ? juce::jlimit(0.0f, 1.0f, e.stageProgress) : 0.0f;
    // Repaints happen on a change alone, so an idle envelope costs no drawing.
    if (strip.live == usable && strip.stage == e.stage && strip.level == level && strip.progress == progress)
        return;
    strip.live = usable;
    strip.stage = e.stage;
    strip.level = level;
    strip.progress = progress;
    strip.repaint();
}
} // namespace

EnvelopeView::EnvelopeView(Tembra3AudioProcessor& p, pages::ModulationPage& modulationPage, pages::SynthPage& synthPage)
    : state(p.getParameterState()), page(modulationPage), synth(synthPage)
{
    for (size_t e = 0; e < page.envelopes.size(); ++e)
    {
        auto& card = page.envelopes[e];
        const auto prefix = prefixOf(e);
        const auto n = juce::String(static_cast<int>(e) + 1);

        for (size_t k = 0; k < card.knobs.size(); ++k)
        {
            auto& knob = card.knobs[k].knob;
            const auto id = knobId(e, k);
            knob.setName(id);
            knob.setTextValueSuffix(suffixes[k]);
            knob.setComponentID(e == 0 ? "mod.env1." + id : juce::String());
            // This dial's attachment also takes the envelope's LevelV47 parameter, and its
            // parameter id is stored as a property by hand. The other dials go through the
            // ordinary slider attachment.
            if (k == baseLevelDial)
            {
                levelAttachments.push_back(std::make_unique<GeneratorLevelAttachment>(state, prefix + "LevelV47", id, knob));
                knob.getProperties().set("tembraParameterId", id);
            }
            else
                sliderAttachments.push_back(std::make_unique<ParameterSliderAttachment>(state, id, knob, juce::String()));
            configureGeneratorInteraction(knob, id);
            if (const auto tip = knobTooltip(id); tip.isNotEmpty())
                knob.setTooltip(tip);
        }

        card.mode.setComponentID("generator.env" + n + ".mode");
        comboAttachments.push_back(std::make_unique<ParameterComboAttachment>(state, prefix + "ADMode", card.mode));
        card.retrigger.clear(juce::dontSendNotification);
        card.retrigger.addItemList({ "From Zero", "From Current" }, 1);
        comboAttachments.push_back(std::make_unique<ParameterComboAttachment>(state, prefix + "Retrigger", card.retrigger));

        card.loop.setClickingTogglesState(true);
        card.loop.setTooltip(loopTooltip);
        style::setButtonRole(card.loop, style::ButtonRole::quiet);
        card.loop.setComponentID(e == 0 ? juce::String("mod.ampEnvLoop") : "detail.env" + n + "Loop");
        loopAttachments.push_back(
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, prefix + "Loop", card.loop));

        auto strip = std::make_unique<Tembra3EnvelopeActivity>();
        strip->setComponentID(e == 0 ? juce::String("mod.envProgress.1") : "detail.envProgress." + n);
        // The page's card takes ownership of the strip; refreshActivity finds it there again by a
        // cast.
        page.envelopeView.addAndMakeVisible(*strip);
        card.activity = std::move(strip);

        // The amplitude envelope has no trigger choice or gate width; sync and the destructor
        // leave card 0 out of that part too.
        if (e == 0)
            continue;
        card.trigger.clear(juce::dontSendNotification);
        card.trigger.addItemList(triggerItems, 1);
        card.trigger.setTitle("ENVELOPE TRIGGER");
        card.trigger.setComponentID("generator.env" + n + ".trigger");
        card.trigger.setTooltip("Note follows the key; cycle sources retrigger at each wrap. Grain sources follow actual "
                                "grain births in the selected oscillator while the key is held.");
        // triggerChanged counts envelopes from 1, so card index 1 is passed as 2. The captured
        // `this` is why the destructor resets the handler.
        card.trigger.onChange = [this, e] { triggerChanged(static_cast<int>(e) + 1); };
        card.triggerCaption.setFont(juce::Font(11.0f));
        card.gateCaption.setFont(juce::Font(11.0f));

        auto& gate = card.gateWidth;
        gate.setSliderStyle(juce::Slider::LinearHorizontal);
        gate.setTextBoxStyle(juce::Slider::TextBoxRight, false, 58, 22);
        gate.setTextValueSuffix(" %");
        gate.setTitle("CYCLE GATE WIDTH");
        gate.setComponentID("generator.env" + n + ".gateWidth");
        gate.setTooltip("Release the envelope after this fraction of the trigger cycle. Zero keeps it held until note "
                        "release.");
        gateAttachments.push_back(
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, prefix + "CycleGateV68", gate));
    }

    // The SYNTH page's stage strip (its LOOP button is bound by the page, which re-binds it per envelope).
    if (synth.envelopeProgress == nullptr)
    {
        auto strip = std::make_unique<Tembra3EnvelopeActivity>();
        strip->setComponentID("detail.envProgress.1");
        if (auto* synthComponent = synth.envelopeLoop.getParentComponent())
            synthComponent->addAndMakeVisible(*strip);
        strip->setBounds(36, 748, 898, 13);
        // A plain pointer for refreshActivity; the SYNTH page becomes the owner in the next line.
        synthStrip = strip.get();
        synth.envelopeProgress = std::move(strip);
    }
    // Runs after all attachments exist, so the enabled states and trigger items are derived from
    // the bound parameter values.
    sync();
}

EnvelopeView::~EnvelopeView()
{
    // The combos can outlive this view, and a later choice would call into a destroyed object.
    // Card 0 never received a handler.
    for (size_t e = 1; e < page.envelopes.size(); ++e)
        page.envelopes[e].trigger.onChange = nullptr;
    loopAttachments.clear();
    gateAttachments.clear();
    comboAttachments.clear();
    levelAttachments.clear();
    sliderAttachments.clear();
}

// Gives the value in the parameter's own units rather than 0 to 1. A missing parameter or a
// non-finite value reads as 0, which sync treats as AHDSR, loop off and Note trigger.
float EnvelopeView::raw(const juce::String& id) const
{
    if (auto* parameter = state.getParameter(id))
    {
        const float v = parameter->convertFrom0to1(parameter->getValue());
        return std::isfinite(v) ? v : 0.0f;
    }
    return 0.0f;
}

void EnvelopeView::sync()
{
    for (size_t e = 0; e < page.envelopes.size(); ++e)
    {
        auto& card = page.envelopes[e];
        const auto prefix = prefixOf(e);
        // Below 0.5 the envelope has its sustain and release stages; in the other mode those dials
        // and the release curve are disabled.
        const bool ahdsr = raw(prefix + "ADMode") < 0.5f;
        for (int k : { sustainDial, releaseDial, releaseCurveDial })
            card.knobs[static_cast<size_t>(k)].knob.setEnabled(ahdsr);
        card.knobs[loopSpeedDial].knob.setEnabled(raw(prefix + "Loop") >= 0.5f);
        if (e == 0)
            continue;
        const int grain = juce::roundToInt(raw(prefix + "GrainTriggerV227"));
        const int source = juce::roundToInt(raw(prefix + "TriggerSourceV24"));
        // A grain trigger takes precedence over the source. Grain 2 gives 8 - 1 + 2 = 9, "OSC B
        // grains"; grain 0 with source 5 gives 6, "MSEG 1 cycle".
        const int item = grain > 0 ? firstGrainItem - 1 + grain : source + 1;
        if (card.trigger.getSelectedId() != item)
            card.trigger.setSelectedId(item, juce::dontSendNotification);
        // The gate width cuts a cycle; notes and grains bring their own gate.
        card.gateWidth.setEnabled(grain == 0 && source > 0);
    }
}

// Writes the combo's choice to the two trigger parameters, the reverse of the mapping in sync.
// Envelope 1 and an empty selection are ignored.
void EnvelopeView::triggerChanged(int envelope)
{
    if (envelope < 2 || envelope > 4)
        return;
    auto& card = page.envelopes[static_cast<size_t>(envelope - 1)];
    const int id = card.trigger.getSelectedId();
    if (id < 1)
        return;
    const auto prefix = "env" + juce::String(envelope);
    // Held until the function returns, so both parameter writes fall within the one named
    // transaction.
    const ScopedSoundTransaction transaction(state, "Change envelope trigger");
    const auto write = [this](const juce::String& parameterId, float target) {
        auto* parameter = state.getParameter(parameterId);
        // An unchanged parameter is skipped, so the host receives no empty gesture for it.
        if (parameter == nullptr || std::abs(raw(parameterId) - target) <= 0.0001f)
            return;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(target));
        parameter->endChangeGesture();
    };
    const bool grain = id >= firstGrainItem;
    // The unused one of the two parameters is set to 0, so they never compete. Item 10 writes
    // grain 3 and source 0; item 4 writes grain 0 and source 3.
    write(prefix + "GrainTriggerV227", grain ? static_cast<float>(id - firstGrainItem + 1) : 0.0f);
    write(prefix + "TriggerSourceV24", grain ? 0.0f : static_cast<float>(id - 1));
    // Needed for the gate width, whose enabled state depends on the values just written.
    sync();
}

void EnvelopeView::refreshActivity(const VisualTelemetry& telemetry, bool live)
{
    // With no active voice the strips are fed as not live, whatever stage the telemetry still
    // holds.
    const bool voices = live && telemetry.activeVoiceCount >= 1;
    for (size_t e = 0; e < page.envelopes.size(); ++e)
        if (auto* strip = dynamic_cast<Tembra3EnvelopeActivity*>(page.envelopes[e].activity.get()))
            feed(*strip, telemetry.envelopes[e], voices);
    // The SYNTH page's strip shows the amplitude envelope, the same data as card 0.
    if (synthStrip != nullptr)
        feed(*synthStrip, telemetry.envelopes[0], voices);
}
} // namespace tembra::ui
