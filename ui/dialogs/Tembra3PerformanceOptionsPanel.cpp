/*
 * Builds the options dialog, fills its four choice boxes and six toggles, and passes each edit on
 * to the processor or its project options. A choice handler writes one option and then calls
 * refresh(), since one edit can change what another box shows; a toggle only writes. The load
 * figures also come from refresh(), so they stand still until it is called. Item IDs and stored
 * overrides are converted both ways, with -1 for "use the preset" shown as item 1.
 */
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/snapshot/VoiceSnapshot.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/dialogs/DialogSurface.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/I18n.h"

namespace
{
// The LIMIT POLICY loop and overrideForPolicyItem() count on five entries here. A change in the
// table's length has to reach both, along with the upper item number 6.
constexpr auto& voiceChoices = tembra::snapshot::VoiceSnapshot::voiceCounts;

// Unscoped, so the values index the choices array directly. Their order must match captionTexts
// and the origins in resized(), or a box ends up under the wrong caption.
enum Choice
{
    polyphonyChoice = 0,
    policyChoice = 1,
    liveQualityChoice = 2,
    offlineQualityChoice = 3,
};
} // namespace

// Entry i describes toggles[i]. The key both names the project option and ends the component ID,
// so renaming one changes both. A null tooltip leaves the toggle without one.
const std::array<Tembra3PerformanceOptionsPanel::Option, 6> Tembra3PerformanceOptionsPanel::keys_ { {
    { "Lock Master Volume", "lockMaster", nullptr },
    { "Lock preset Quality", "lockQuality", nullptr },
    { "Lock preset Polyphony", "lockPolyphony", nullptr },
    { "Lock MIDI / MPE settings", "lockMidi", nullptr },
    { "Lock entire FX rack", "lockFx",
      "Keeps rack controls, legacy effects, order and routing across sound loads and A/B. Does not freeze modulation routes." },
    { "Preserve previous FX tails", "preserveFxTails",
      "The previous rack receives silence and decays for up to 30 seconds. A new preset replaces the older spillover. "
      "Temporarily uses an extra rack's DSP." },
} };

Tembra3PerformanceOptionsPanel::Tembra3PerformanceOptionsPanel(Tembra3AudioProcessor& owner) : processor(owner)
{
    setComponentID("options.performance");
    title.setText("PERFORMANCE / OPTIONS", juce::dontSendNotification);
    title.setFont(tembra::ui::style::font(18.0f, true));
    note.setText("DSP = processing time / audio block budget. LATE counts over-budget callbacks, not driver dropouts.",
                 juce::dontSendNotification);
    note.setFont(tembra::ui::style::font(12.0f));
    for (auto* label : { &title, &status, &note })
        addAndMakeVisible(*label);

    const std::array<const char*, 4> captionTexts { "POLYPHONY", "LIMIT POLICY", "LIVE QUALITY", "OFFLINE EXPORT" };
    for (int i = 0; i < 4; ++i)
    {
        captions[(size_t) i].setText(captionTexts[(size_t) i], juce::dontSendNotification);
        addAndMakeVisible(captions[(size_t) i]);
        choices[(size_t) i].setComponentID("options.choice" + juce::String(i));
        addAndMakeVisible(choices[(size_t) i]);
    }
    auto& polyphony = choices[polyphonyChoice];
    // The voice count doubles as the item ID, so getSelectedId() gives the limit without a lookup.
    // JUCE keeps ID 0 for "nothing selected", so a count of 0 could not be listed.
    for (int voices : voiceChoices)
        polyphony.addItem(juce::String(voices), voices);
    polyphony.setTooltip("Edits the sound's limit in Use preset mode, or the global limit when Force is enabled. Older sounds default to 16.");
    auto& policy = choices[policyChoice];
    policy.addItem("Use preset limit", 1);
    // IDs run from 2 to 6 for table entries 0 to 4, after the preset item 1.
    // policyItemForOverride() and overrideForPolicyItem() rely on this offset of 2.
    for (int i = 0; i < 5; ++i)
        policy.addItem("Force " + juce::String(voiceChoices[(size_t) i]) + " voices", i + 2);
    const std::array<const char*, 3> forced { "Force ECO 1x", "Force NORMAL 2x", "Force HIGH 4x" };
    choices[liveQualityChoice].addItem("Use preset quality", 1);
    choices[offlineQualityChoice].addItem("Same as live quality", 1);
    for (int i = 0; i < 3; ++i)
        for (auto choice : { liveQualityChoice, offlineQualityChoice })
            choices[(size_t) choice].addItem(forced[(size_t) i], i + 2);
    choices[offlineQualityChoice].setTooltip(
        "Applied only when the host reports offline/non-realtime rendering. Realtime exports retain live quality.");

    auto& options = processor.getProjectOptions();
    // The options object is captured by reference, so it has to outlive these handlers. The
    // refresh afterwards shows the limit that really applies, which may differ from the one just
    // picked.
    polyphony.onChange = [this, &options] {
        options.setSelectedPolyphony(choices[polyphonyChoice].getSelectedId());
        refresh();
    };
    policy.onChange = [this, &options] {
        options.setPolyphonyOverride(overrideForPolicyItem(choices[policyChoice].getSelectedId()));
        refresh();
    };
    choices[liveQualityChoice].onChange = [this, &options] {
        // Item ID minus 2 is the stored override: "Use preset quality" (1) gives -1, "Force ECO
        // 1x" (2) gives 0 and "Force HIGH 4x" (4) gives 2. refresh() adds the 2 back.
        options.setEngineQualityOverride(choices[liveQualityChoice].getSelectedId() - 2);
        refresh();
    };
    choices[offlineQualityChoice].onChange = [this, &options] {
        options.setRenderQualityOverride(choices[offlineQualityChoice].getSelectedId() - 2);
        refresh();
    };

    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& toggle = toggles[i];
        toggle.setButtonText(keys_[i].caption);
        toggle.setComponentID("options." + juce::String(keys_[i].key));
        if (keys_[i].tooltip != nullptr)
            toggle.setTooltip(keys_[i].tooltip);
        // A JUCE toggle button flips its state before onClick runs, so getToggleState() is already
        // the new value. The index is captured by copy because the loop variable is gone by then.
        toggle.onClick = [this, i, &options] { options.setProjectOption(keys_[i].key, toggles[i].getToggleState()); };
        addAndMakeVisible(toggle);
    }

    closeButton.onClick = [this] { setVisible(false); };
    resetButton.onClick = [this] { processor.requestStatisticsReset(); };
    panicButton.setComponentID("options.panic");
    panicButton.onClick = [this] { processor.requestPanic(); };
    clearFxButton.setComponentID("options.clearFx");
    clearFxButton.onClick = [this] { processor.requestClearFx(); };
    for (auto* button : { &closeButton, &resetButton, &panicButton, &clearFxButton })
        addAndMakeVisible(*button);
    // Comes last because the boxes need their items before a stored value can select one.
    refresh();
}

juce::String Tembra3PerformanceOptionsPanel::statusText(float dspPercent, float peakPercent, int voices, int polyphony, std::uint64_t late)
{
    // Both loads are printed as percentages already, with one decimal: 12.34 becomes "12.3", while
    // a fraction such as 0.12 would read "0.1".
    return tembra::ui::i18n::format("DSP %1%    PEAK %2%    VOICES %3 / %4    LATE %5",
                                    { juce::String(dspPercent, 1), juce::String(peakPercent, 1), juce::String(voices),
                                      juce::String(polyphony), juce::String((juce::int64) late) });
}

// A count found at index i is item i + 2, so the third entry gives item 4. Anything not in the
// table, -1 included, falls back to item 1.
int Tembra3PerformanceOptionsPanel::policyItemForOverride(int voices) noexcept
{
    for (size_t i = 0; i < voiceChoices.size(); ++i)
        if (voiceChoices[i] == voices)
            return (int) i + 2;
    return 1;
}

int Tembra3PerformanceOptionsPanel::overrideForPolicyItem(int itemId) noexcept
{
    // The clamp keeps the table index within 0 to 4. ID 0, which JUCE returns when nothing is
    // selected, becomes item 1 and so -1.
    const int item = juce::jlimit(1, 6, itemId);
    return item == 1 ? -1 : voiceChoices[(size_t) (item - 2)];
}

void Tembra3PerformanceOptionsPanel::refresh()
{
    const auto load = processor.getLoadStatistics();
    const auto& options = processor.getProjectOptions();
    status.setText(statusText(load.smoothedLoadPercent, load.peakLoadPercent, load.activeVoices, options.getEffectivePolyphony(), load.overruns),
                   juce::dontSendNotification);
    // Shows the effective limit, not the sound's own, so under a forced policy this box follows
    // the forced number.
    tembra::ui::syncChoiceFromState(choices[polyphonyChoice], options.getEffectivePolyphony(), {});
    tembra::ui::syncChoiceFromState(choices[policyChoice], policyItemForOverride(options.getPolyphonyOverride()), {});
    tembra::ui::syncChoiceFromState(choices[liveQualityChoice], options.getEngineQualityOverride() + 2, {});
    tembra::ui::syncChoiceFromState(choices[offlineQualityChoice], options.getRenderQualityOverride() + 2, {});
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i].setToggleState(options.getProjectOption(keys_[i].key), juce::dontSendNotification);
}

void Tembra3PerformanceOptionsPanel::paint(juce::Graphics& g)
{
    tembra::ui::paintDialogSurface(g, *this, 1.0f, 2.0f, 1.5f);
}

void Tembra3PerformanceOptionsPanel::resized()
{
    const int w = getWidth();
    // 52 is the two outer margins of 22 plus a gap of 8 between the columns. At a width of 652
    // each column is 300 wide, the right one starts at 330 and ends at 630.
    const int a = (w - 52) / 2;
    const int right = a + 30;
    title.setBounds(22, 15, 500, 28);
    closeButton.setBounds(w - 78, 16, 58, 26);
    status.setBounds(22, 54, w - 44, 26);
    note.setBounds(22, 82, w - 44, 34);
    const std::array<juce::Point<int>, 4> origins { { { 22, 124 }, { right, 124 }, { 22, 188 }, { right, 188 } } };
    for (size_t i = 0; i < 4; ++i)
    {
        captions[i].setBounds(origins[i].x, origins[i].y, a, 20);
        choices[i].setBounds(origins[i].x, origins[i].y + 24, a, 29);
    }
    // Two toggles to a row, even indices on the left. Toggle 4 sits in row 2 at y = 264 + 68 = 332
    // and ends at 361, clear of the buttons at 382.
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i].setBounds(i % 2 == 0 ? 22 : right, 264 + 34 * (int) (i / 2), a, 29);
    resetButton.setBounds(22, 382, 150, 30);
    clearFxButton.setBounds(182, 382, 150, 30);
    // Held to the right edge while CLEAR FX ends at a fixed 332, so the two overlap once the panel
    // is narrower than 504.
    panicButton.setBounds(w - 172, 382, 150, 30);
}
