// The recipient line under the browser's preview title: which oscillator
// receives an assignment, how its engine would use the table or instrument,
// and the grain choice bound to that oscillator.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterAttachments.h"

namespace
{
// These numbers are compared with the processor's engine index and the bank's sampleMode, so they
// have to change together with those values.
constexpr int wavetableEngine = 0;
constexpr int prismEngine = 11;
constexpr int granularSampleMode = 2;
constexpr int zonedInstrumentMode = 4;

// A missing parameter reads 0.
float raw(Tembra3AudioProcessor& processor, const juce::String& id)
{
    if (id.isEmpty())
        return 0.0f;
    const auto* value = processor.getParameterState().getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

juce::String oscillatorName(int index)
{
    // Index 0 gives "OSC A" and index 3 gives "OSC D".
    return "OSC " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + index));
}

// Where the oscillator's signal goes, as the INSTRUMENTS view names it.
juce::String routeText(Tembra3AudioProcessor& processor, int i)
{
    // The fourth oscillator has its own enable flag and differently named graph parameters. While
    // that flag is off, it uses the filter route at the end even when the graph is on.
    const bool dEnabled = i == 3 && raw(processor, "audioGraphDEnabledV59") >= 0.5f;
    if (raw(processor, "audioGraphEnabled") >= 0.5f && (i < 3 || dEnabled))
    {
        // Index 1 reads "audioGraphNode1Destination", while the fourth oscillator reads
        // "audioGraphDDestinationV59".
        const juce::String prefix = dEnabled ? "audioGraphD" : "audioGraphNode" + juce::String(i);
        const juce::String suffix = dEnabled ? "V59" : "";
        static const char* const destinations[] = { "MAIN FX", "FILTER 1 + 2", "DIRECT OUT", "BUS 1", "BUS 2" };
        const int d = static_cast<int>(raw(processor, prefix + "Destination" + suffix));
        juce::String route = destinations[juce::jlimit(0, 4, d)];
        // The first three oscillators share a bit mask, with bit i for oscillator i: a mask of 5
        // marks A and C as send only. The fourth has a switch of its own. Send only hides whatever
        // destination is set.
        const bool sendOnly = dEnabled ? raw(processor, "audioGraphDSendOnlyV59") >= 0.5f
                                       : ((static_cast<int>(raw(processor, "audioGraphSendOnlyMaskV12")) >> i) & 1) != 0;
        if (sendOnly)
            return "SEND ONLY";
        // For the filter pair, a balance at either extreme reaches a single filter, so that filter
        // is named; anything between -100 and 100 keeps "FILTER 1 + 2".
        if (d == 1)
        {
            const float balance = raw(processor, prefix + "Balance" + suffix);
            if (balance <= -100.0f)
                return "FILTER 1";
            if (balance >= 100.0f)
                return "FILTER 2";
        }
        return route;
    }
    // Parameter names count oscillators from 1, so index 0 reads "osc1FilterRoute".
    const int r = static_cast<int>(raw(processor, "osc" + juce::String(i + 1) + "FilterRoute"));
    // Route 2 depends on the split mode: with it on, the text names only FILTER 1.
    if (r == 2)
        return raw(processor, "filterSplitMode") >= 0.5f ? "FILTER 1" : "FILTER 1 + 2";
    static const char* const routes[] = { "FILTER 1", "FILTER 2", "FILTER 1 + 2", "DIRECT TO FX" };
    return routes[juce::jlimit(0, 3, r)];
}
} // namespace

// True only if the target oscillator holds the selected entry, runs the Wavetable engine and is
// enabled. The play button's caption and auditionInstrument share this test, so the caption
// matches what a click does as long as refreshRecipientContext runs after such changes.
bool Tembra3WavetableBrowser::canPlaySelectedThroughPatch() const
{
    const int target = targetOscillator();
    if (selectedId.isEmpty() || selectedId != processor.getOscillatorWavetableId(target)
        || processor.getOscillatorEngine(target) != wavetableEngine)
        return false;
    const auto* enabled = processor.getParameterState().getRawParameterValue("osc" + juce::String(target + 1) + "Enabled");
    return enabled != nullptr && enabled->load() >= 0.5f;
}

void Tembra3WavetableBrowser::refreshRecipientContext()
{
    // Combo ids start at 1; with nothing selected the id is 0, and the limit turns the resulting
    // -1 into the first oscillator.
    const int i = juce::jlimit(0, 3, targetCombo.getSelectedId() - 1);
    const auto name = oscillatorName(i);
    const int engine = processor.getOscillatorEngine(i);
    const juce::String number(i + 1);

    // The grain combo is bound again only when the recipient changes, so ordinary refreshes leave
    // the attachment alone.
    if (i != grainOscillator)
    {
        // The old attachment is destroyed first. Assigning the new one directly would build it
        // while the old one was still tied to the same combo, leaving the combo bound to two
        // oscillators for a moment.
        grainAttachment.reset();
        grainCombo.getProperties().remove("tembraObservedChoice");
        grainCombo.getProperties().remove("tembraObservedChoiceText");
        grainOscillator = i;
        grainAttachment = std::make_unique<tembra::ui::ParameterComboAttachment>(
            processor.getParameterState(), "osc" + number + "GrainPhaseLockV15", grainCombo);
    }

    // data points into this bank, so bank has to stay in scope until the last use of data below.
    const auto bank = processor.getOscillatorWavetableBank(i);
    const auto* data = bank != nullptr ? bank->sample() : nullptr;
    // The grain choice needs the Wavetable engine as well as a sample in granular mode; otherwise
    // the combo is disabled and its tooltip says how to make it available.
    const bool granular = engine == wavetableEngine && data != nullptr && data->sampleMode == granularSampleMode;
    grainCombo.setEnabled(granular);
    grainLabel.setEnabled(granular);
    grainCombo.setTooltip(granular ? "Align the fundamental phase of overlapping grains. Use Sample follows the sample "
                                     "setting. On and Off apply only to this oscillator in the preset. Phase lock is "
                                     "suspended by random pitch or reverse grains."
                                   : "Choose the Wavetable engine and assign a granular sample to this oscillator.");

    // A missing enable parameter counts as muted, in line with canPlaySelectedThroughPatch, which
    // refuses to play in that case.
    const bool muted = processor.getParameterState().getRawParameterValue("osc" + number + "Enabled") == nullptr
                       || raw(processor, "osc" + number + "Enabled") < 0.5f;
    // The blend is read for Prism alone and stays 0 for other engines, where it has no part in
    // tableActive.
    const float blend = engine == prismEngine ? raw(processor, processor.getOscillatorSourceParameterId(i, "P3")) : 0.0f;
    const bool tableActive = engine == wavetableEngine || (engine == prismEngine && blend > 0.0f);
    const float dorazi = raw(processor, "doraziAmount");
    const auto engineName = processor.getOscillatorEngineDisplayName(i);
    const auto tableName = processor.getOscillatorWavetableName(i);

    juce::String tableState = tableActive ? "ENGINE TABLE ACTIVE" : "ENGINE TABLE DORMANT";
    // Prism at 12.5 reads "ENGINE TABLE ACTIVE / blend 12.5%". The state follows the exact value
    // while the text has one decimal, so 0.04 is active yet shows 0.0%.
    if (engine == prismEngine)
        tableState << (tableActive ? " / blend " + juce::String(blend, 1) + "%" : " / blend 0%");

    if (!instrumentView)
    {
        recipientLabel.setText(name + " / " + engineName + (muted ? " / MUTED" : " / ON") + " / ASSIGNED: " + tableName
                                   + "\n" + tableState + " / DORAZI "
                                   + (dorazi > 0.0f ? "ACTIVE " + juce::String(dorazi, 1) + "%" : juce::String("OFF")),
                               juce::dontSendNotification);
        recipientLabel.setTooltip(
            switchEngineOnAssign
                ? juce::String("Assigning or importing a table selects the Wavetable engine.")
                : name + " keeps its assigned table independently of its engine. Wavetable uses it as the source; Prism "
                         "uses it when TABLE BLEND is above zero. Other engines retain a dormant table. Dorazi can use "
                         "that same table separately. Muting, source levels and vector mix also affect audibility. "
                         "Assigning a table never changes the engine.");
    }
    else
    {
        // An instrument is named only while the Wavetable engine is selected; under another engine
        // the label says None even if the bank is still assigned.
        const bool holdsInstrument = engine == wavetableEngine && data != nullptr && data->sampleMode == zonedInstrumentMode;
        // Rows exist only once an instrument is loaded, so this has to run again after each
        // preview change for the button to follow.
        playPatchButton.setEnabled(sampleRows.getNumRows() > 0);
        if (canPlaySelectedThroughPatch())
        {
            playPatchButton.setButtonText("PLAY PATCH");
            playPatchButton.setTooltip("Play a note through the complete patch, including its filters, effects and other "
                                       "active sources.");
        }
        else
        {
            playPatchButton.setButtonText("PLAY");
            playPatchButton.setTooltip("Play the selected instrument in isolation, using its sample mapping and velocity "
                                       "layers.");
        }
        // The route describes the target oscillator, not the entry being previewed, and appears
        // even when that oscillator holds no instrument.
        recipientLabel.setText(name + (muted ? " / MUTED" : " / ON") + " / INSTRUMENT: "
                                   + (holdsInstrument ? tableName : juce::String("None")) + " / ROUTE: " + routeText(processor, i),
                               juce::dontSendNotification);
        recipientLabel.setTooltip("PLAY PATCH uses the displayed oscillator route. RAW SAMPLE is a separate library preview.");
    }

    // The same state is stored as properties on the label, so it can be read without parsing the
    // displayed text. The oscillator index here starts at 0.
    auto& published = recipientLabel.getProperties();
    published.set("targetOscillator", i);
    published.set("engineModel", engine);
    published.set("engineTableActive", tableActive);
    published.set("sourceMuted", muted);
    published.set("doraziAmount", static_cast<double>(dorazi));
    published.set("assignedTableId", processor.getOscillatorWavetableId(i));

    assignButton.setButtonText("ASSIGN > " + name);
    // The instrument view comes first because its wording does not depend on switchEngineOnAssign.
    // For tables, that flag decides whether the tooltip announces an engine change or explains
    // what the current engine does with the table.
    if (instrumentView)
        assignButton.setTooltip("Assign the previewed instrument to " + name + " and select sample playback.");
    else if (switchEngineOnAssign)
        assignButton.setTooltip("Assign the previewed table to " + name + " and select the Wavetable engine.");
    else
        assignButton.setTooltip("Assign the previewed table to " + name + ". Its engine (" + engineName
                                + ") stays unchanged. "
                                + (tableActive ? "The current engine uses this table."
                                               : "The table stays dormant for this engine; Dorazi can use it independently."));
}
