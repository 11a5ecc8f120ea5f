// Tembra3FilterCircuitPanel::refresh: which circuit controls each filter's
// current circuit uses, with their captions, help texts, bindings and
// enablement, all recomputed from the stored parameters (and the scene locks).
// It writes no parameter.
#include "ui/filters/Tembra3FilterCircuitPanel.h"

#include "engine/filters/FilterCircuitTraits.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/filters/FilterModelMenu.h"
#include "ui/foundation/I18n.h"

namespace
{
using tembra::FilterMode;

constexpr const char* bypassHelp = "This filter is bypassed. Choose an active RESPONSE here; all saved values are retained.";
constexpr const char* formantHelp = "Formant uses VOWEL A/B, MORPH and SHIFT. Cutoff, its tracking and stereo spread "
                                    "are dormant and retained.";

void show(juce::Component& c, bool visible)
{
    c.setVisible(visible);
}

void setTip(juce::SettableTooltipClient& client, const char* english)
{
    const auto text = tembra::ui::i18n::tr(english);
    if (client.getTooltip() != text)
        client.setTooltip(text);
}

void setHelp(Tembra3Dial& dial, const juce::String& english)
{
    dial.setHelpText(tembra::ui::i18n::tr(english));
}

void setCaption(Tembra3Dial& dial, const char* caption)
{
    if (dial.getCaption() != caption)
        dial.setCaption(caption);
}
} // namespace

// Both columns are updated before the pair controls. resized() is called directly because showing
// or hiding a child does not lay out the panel by itself.
void Tembra3FilterCircuitPanel::refresh()
{
    ++refreshCount;
    refreshSlot(0);
    refreshSlot(1);
    refreshPair();
    resized();
    repaint();
}

// Reads the stored switches into flags, then sets the controls from them section by section. Later
// sections overrule earlier ones, such as the phase network hiding comb controls and the LR block
// at the end, so moving a block can change the result. A control hidden or disabled for one state
// also has to be restored on a later pass for another.
void Tembra3FilterCircuitPanel::refreshSlot(int slot)
{
    auto& c = column(slot);
    // base selects the pair: a valid slot 1 gives index 1 with base 0 and index 3 with base 2,
    // counting filters from 0.
    const int filter = base + static_cast<int>(sanitisedSlot(slot));
    const auto P = prefix(slot);
    const auto S = readState(filter);
    c.state = S;

    const bool FD = on(P + "FeedbackDrive");
    const bool LR = on(P + "ReverbP1V226");
    // A stored reference counts from 20 Hz up, so 0 means none. With one, cutoff stays usable on
    // model 5 or kernel 10.
    const bool MR = raw(P + "ManualReferenceHz") >= 20.0f;
    const bool ST = on(P + "StereoEnabled");
    const int VK = tembra::ui::filtermenu::vectorKernelFromSwitches(P, [this](const juce::String& id) { return raw(id); });
    const bool LC = S.model == 0 && on(P + "ZadedCircuitV211");
    const int KV = static_cast<int>(raw(P + "KernelV6"));
    const int model = S.model;

    const bool BYP = S.mode == FilterMode::bypass;
    const bool CLEAN = model == 0 && VK == 0 && S.phaseKernel == 0 && !FD && !LC;
    const bool BIQ = CLEAN && !S.cascadeCircuit && !S.steepSplit && !S.phaseBlend && on(P + "BiquadP1V57");
    // Cutoff acts unless the filter is bypassed or model 5 runs with neither feedback drive nor a
    // manual reference. Model 5 with a reference of 440 is live; with 0 and no feedback drive it
    // is not.
    const bool LIVE = !BYP && (MR || FD || model != 5);
    // Stricter than LIVE: kernel 10 also blocks stereo spread unless a manual reference or
    // feedback drive is present.
    const bool SPREADOK = !BYP && (MR || S.feedbackDrive || (model != 5 && S.vectorKernel != 10));
    // LIVE without the bypass test, so the help texts can tell a bypassed filter from a model that
    // ignores cutoff.
    const bool CUT = model != 5 || FD || MR;

    // Which circuit controls this circuit offers.
    show(c.spectrumDesign, model == 5 && !FD);
    // Reads back the visibility set just above, so show() must come first. isVisible() reports the
    // component's own flag, so this works even while the panel itself is hidden.
    c.spectrumDesign.setEnabled(c.spectrumDesign.isVisible() && !BYP);
    show(c.combDesign, model == 3 && !FD);
    c.combDesign.setEnabled(!BYP);
    // These options exclude one another in steps. Steep split hides the other three, phase blend
    // hides the biquad and the tapped cascade, and an active cascade hides the biquad. An option's
    // own state does not hide it, so it can be switched off again.
    show(c.biquadCircuit, CLEAN && !S.cascadeCircuit && !S.steepSplit && !S.phaseBlend);
    show(c.tappedCascade, CLEAN && !S.steepSplit && !S.phaseBlend);
    show(c.steepSplit, CLEAN);
    show(c.phaseBlend, CLEAN && !S.steepSplit);
    show(c.phaseBlendBalance, VK == 11 || VK == 12 || VK == 13 || S.phaseBlend);
    setDialContext(c.phaseBlendBalance, !BYP && (VK > 10 || S.phaseBlend));
    const bool splitEdges = S.steepSplit && (S.mode == FilterMode::bandPass || S.mode == FilterMode::notch);
    show(c.steepSpread, splitEdges);
    setDialContext(c.steepSpread, splitEdges && !BYP);
    show(c.ladderCircuit, model == 1 && !FD && S.phaseKernel == 0);
    show(c.loopTone, model == 3 && !FD && !on(P + "CombP1V56"));
    setDialContext(c.loopTone, model == 3 && !FD && !BYP);
    for (auto& dial : c.detail)
    {
        show(dial, model > 6 && !FD);
        setDialContext(dial, !BYP);
    }
    // Feedback drive hides the model-specific controls: the vowels here, and likewise the comb,
    // ladder, detail and phase network controls. coupledLoop is shown in their place.
    const bool vowels = model == 5 && !FD;
    for (auto* dial : { &c.vowelMorph, &c.formantShift })
    {
        show(*dial, vowels);
        setDialContext(*dial, vowels && !BYP);
    }
    for (auto* combo : { &c.vowelA, &c.vowelB })
    {
        show(*combo, vowels);
        combo->setEnabled(vowels && !BYP);
    }
    show(c.combRouting, model == 3 && !FD);
    c.combRouting.setEnabled(!BYP);
    const bool phaseNetwork = KV >= 2 && !FD;
    show(c.phaseFeedback, phaseNetwork);
    setDialContext(c.phaseFeedback, !BYP);
    show(c.resonanceCurve,
         model == 0 && !FD && !LC && !S.steepSplit && S.phaseKernel == 0 && !S.phaseBlend && VK < 11);
    c.resonanceCurve.setEnabled(!S.cascadeCircuit && !BYP && !BIQ);
    show(c.phaseNetwork, phaseNetwork);
    c.phaseNetwork.setEnabled(!BYP);
    show(c.phaseStages, phaseNetwork);
    setDialContext(c.phaseStages, !BYP);
    show(c.coupledLoop, FD);
    c.coupledLoop.setEnabled(!BYP);
    show(c.hpf, model == 7 && !FD);
    c.hpf.setEnabled(!BYP);
    show(c.revision, model == 10 && !FD);
    c.revision.setEnabled(!BYP);
    const bool graph = on("audioGraphEnabled");
    show(c.outputLevel, graph);
    show(c.levelContour, graph);
    show(c.reverbDamping, LR);
    setDialContext(c.reverbDamping, LR && !BYP);
    // Must follow the show() calls above: a model 3 filter with KV of 2 or more would otherwise
    // offer comb routing and loop tone beside the phase network.
    if (phaseNetwork)
    {
        show(c.combRouting, false);
        show(c.loopTone, false);
    }

    // The balance dial's meaning follows the kernel.
    auto& lowHigh = c.phaseBlendBalance;
    // The last branch restores the plain LP / HP text; without it the dial would keep the caption
    // and help of a kernel no longer selected.
    if (VK == 11)
    {
        setCaption(lowHigh, "LP / NOTCH / HP");
        setHelp(lowHigh, "Morph from low-pass through notch at 50% to high-pass. Both stages share continuously moving "
                         "taps.");
    }
    else if (VK == 12)
    {
        setCaption(lowHigh, "CUT / BOOST");
        setHelp(lowHigh, "Resonant high shelf: 50% is neutral. Lower values cut high frequencies; higher values boost "
                         "them using the independent cubic law.");
    }
    else if (VK == 13)
    {
        setCaption(lowHigh, "VARIATION");
        setHelp(lowHigh, "Variation gain of the independent state circuit. Resonance, response and slope retain their "
                         "separate controls.");
    }
    else
    {
        setCaption(lowHigh, "LP / HP");
        setHelp(lowHigh, "Move between the low-pass and high-pass taps.");
    }

    bindSlope(slot, BIQ);

    // CUTOFF and RESONANCE may stand for the vowel position or the comb.
    auto& cutoff = commonDial(slot, CommonDial::cutoff);
    // The dial's name is compared with the wanted id, so bind runs only when the parameter
    // changes. The unit is chosen inside the branch and so changes only along with the id, while
    // the caption is set on every pass. Resonance, key track and drive follow the same pattern.
    if (const auto id = commonId(slot, 0); id != cutoff.getName())
        cutoff.bind(parameters, id, "PITCH", VK == 10 && !MR ? "%" : "Hz", static_cast<int>(sanitisedSlot(slot)));
    setCaption(cutoff, VK == 10 ? (MR ? "CUTOFF" : "VOWEL") : VK == 9 ? "CARRIER" : "CUTOFF");
    auto& resonance = commonDial(slot, CommonDial::resonance);
    if (const auto id = commonId(slot, 1); id != resonance.getName())
        resonance.bind(parameters, id, "FEEDBACK", "%", static_cast<int>(sanitisedSlot(slot)));
    setCaption(resonance, VK == 9 ? "UNUSED" : "RESONANCE");

    // The circuit menu.
    const int item = tembra::ui::filtermenu::itemFor(LR, LC, VK, KV, model);
    // A state still in classic modes with no kernel selected is labelled "Saved:" with its model
    // name; other states pass an empty text.
    const bool savedModel = !LR && S.classicModes && KV <= 0 && VK == 0;
    tembra::ui::syncChoiceFromState(c.model, item,
                                    savedModel ? "Saved: " + tembra::ui::filtermenu::modelName(model) : juce::String());

    // Runs before the item restrictions, here and in the LR block, because they act on the same
    // response box. LC leaves items 3 and 10 enabled; if LR is on as well, its block later leaves
    // 2 and 10.
    bindResponse(slot, S);
    if (LC)
        for (int k = 1; k <= 10; ++k)
            c.response.setItemEnabled(k, k == 3 || k == 10);

    // SLOPE.
    bool slopeOk = false;
    if (!LC)
    {
        // A fixed slope outranks everything else. After it the biquad, then kernel 1 or 13, allow
        // a choice, and only a filter with none of these is judged by model and response. Kernel
        // 11 is always fixed; kernel 13 is fixed only when another of these conditions holds. LC
        // skips the decision, leaving slopeOk false.
        const bool fixed = S.classicModes || S.steepSplit || S.phaseBlend || BYP || (VK > 1 && VK != 13);
        if (fixed || BIQ)
            slopeOk = !fixed;
        else if (VK == 1 || VK == 13)
            slopeOk = true;
        else
        {
            const auto m = S.mode;
            switch (model)
            {
                case 0:
                    // The cascade swaps which response has a slope choice: low-pass has one either
                    // way, band-pass only with the cascade, high-pass only without it.
                    slopeOk = m == FilterMode::lowPass || (m == FilterMode::bandPass && S.cascadeCircuit)
                              || (m == FilterMode::highPass && !S.cascadeCircuit);
                    break;
                case 1: slopeOk = m == FilterMode::lowPass && !S.ladderCircuit; break;
                case 4:
                case 11:
                    slopeOk = m == FilterMode::lowPass || m == FilterMode::highPass || m == FilterMode::bandPass
                              || m == FilterMode::notch;
                    break;
                default: slopeOk = false; break;
            }
        }
    }
    c.slope.setEnabled(slopeOk && !FD);
    // Each later match replaces the text, so the order is a ranking: steep split together with LC
    // shows 6 dB/oct, not 120. Without a match the text is empty and the item follows slope24.
    if (!slopeOk && !BIQ)
    {
        const char* shown = nullptr;
        if (S.steepSplit)
            shown = "120 dB/oct";
        if (S.phaseBlend)
            shown = "12 dB/oct";
        if (VK == 14)
            shown = "6 dB/oct";
        if (VK == 12)
            shown = "12 dB shelf";
        if (VK == 11)
            shown = "24 dB/oct";
        if (LC)
            shown = "6 dB/oct";
        tembra::ui::syncChoiceFromState(c.slope, S.slope24 ? 2 : 1,
                                        shown != nullptr ? tembra::ui::i18n::tr(shown) : juce::String());
    }
    if (slopeOk)
        setTip(c.slope, "Filter slope. Its saved setting is independent of the other filter.");
    else if (S.classicModes)
        setTip(c.slope, "This saved circuit retains its original fixed slope. Selecting a circuit explicitly activates "
                        "its current controls; opening this page preserves the saved sound.");
    else if (model == 10)
        setTip(c.slope, "The Compass revision determines its slope. The separate slope value is retained for models "
                        "that use it.");
    else
        setTip(c.slope, "This circuit or response has a fixed slope. The saved slope is retained for models that use it.");

    // DRIVE STYLE.
    const bool bandNotch = on(P + "BandNotchV8");
    // Any one of these conditions disables the box. The tips below are ranked, so a Band / Notch
    // circuit is named before the ladder and the ladder before model 6.
    c.driveStyle.setEnabled(!(bandNotch || FD || S.ladderCircuit || BYP || VK != 0 || model == 6));
    if (bandNotch)
        setTip(c.driveStyle, "This saved Band / Notch circuit uses linear input drive.");
    else if (S.ladderCircuit)
        setTip(c.driveStyle, "This circuit has its own integrator saturation. DRIVE controls its intensity.");
    else if (model == 6)
        setTip(c.driveStyle, "Voltage LP has its own saturation circuit. HEAT controls that circuit.");
    else
        setTip(c.driveStyle, "Shape the signal before filtering. The response graph shows the filter curve; it does not "
                             "show drive harmonics.");

    // The common dials' context and help.
    const bool sceneCutoff = tembra::ui::sceneLocksCutoff(parameters, filter);
    setDialContext(cutoff, LIVE);
    // Bypass is named first, then the formant model, then the scene, so the text gives the
    // outermost reason.
    setHelp(cutoff, BYP ? bypassHelp
                    : !CUT ? formantHelp
                    : sceneCutoff ? "Cutoff is owned by the scene. Choose MANUAL above to take control without a jump."
                                  : "Cutoff frequency; existing envelope, key tracking and modulation remain active.");
    setDialContext(resonance, !BYP);
    setHelp(resonance, BYP ? bypassHelp : "Resonant focus of the selected circuit.");
    auto& keyTrack = commonDial(slot, CommonDial::keyTrack);
    setDialContext(keyTrack, LIVE);
    setHelp(keyTrack, BYP ? bypassHelp
                      : CUT ? "Keyboard tracking of cutoff. Vowel formants are independent of this parameter."
                            : formantHelp);
    auto& mix = commonDial(slot, CommonDial::mix);
    setDialContext(mix, !BYP);
    setHelp(mix, BYP ? bypassHelp : "Blend this filter's processed branch with its own dry input.");
    auto& spread = commonDial(slot, CommonDial::spread);
    // The dial needs both a circuit that can spread and STEREO on. The STEREO button further down
    // needs only the first, so it can still be switched on.
    setDialContext(spread, SPREADOK && ST);
    // The third case is not about model 5: model 0 with kernel 10, no reference and no feedback
    // drive has CUT true but SPREADOK false, and gets the vowel text.
    juce::String spreadHelp;
    if (BYP)
        spreadHelp = bypassHelp;
    else if (SPREADOK && CUT)
        spreadHelp = ST ? "Left/right cutoff separation in semitones; positive lowers the left and raises the right "
                          "cutoff."
                        : "Enable STEREO to use the saved left/right cutoff separation.";
    else if (CUT)
        spreadHelp = "This circuit uses vowel parameters. Stereo cutoff spread is dormant without a manual cutoff "
                     "reference.";
    else
        spreadHelp = formantHelp;
    setHelp(spread, spreadHelp);

    // KEY TRACK may stand for the vowel structure.
    if (const auto id = commonId(slot, 3); id != keyTrack.getName())
        keyTrack.bind(parameters, id, VK == 10 ? "STRUCTURE" : "KEY TRACK", "%", static_cast<int>(sanitisedSlot(slot)));
    setCaption(keyTrack, VK == 10 ? "STRUCTURE" : "KEY TRACK");

    // DRIVE may stand for the loop drive or the reverb's third detail.
    auto& drive = commonDial(slot, CommonDial::drive);
    const auto loopDriveId = P + "LoopDriveV36";
    // The coupled loop's drive is used only with feedback drive on; the stored coupled switch
    // alone changes nothing. driveId also decides the unit, % for the loop drive and dB otherwise,
    // and the help text below.
    const auto driveId = FD && on(P + "LoopCoupledV34") ? loopDriveId : commonId(slot, 2);
    if (driveId != drive.getName())
        drive.bind(parameters, driveId, "LOOP DRIVE", driveId == loopDriveId ? "%" : "dB",
                   static_cast<int>(sanitisedSlot(slot)));
    setCaption(drive, FD ? "LOOP DRIVE" : model == 6 ? "HEAT" : "DRIVE");
    setDialContext(drive, !BYP);
    if (BYP)
        setHelp(drive, bypassHelp);
    else if (FD)
        setHelp(drive, driveId == loopDriveId ? "Coupled feedback saturation and bounded output amplifier."
                                              : "Saturation inside this filter's resonant feedback loop.");
    else if (model == 6)
        setHelp(drive, "Voltage LP's dedicated output-stage saturation and gain after its resonant poles.");
    else
        setHelp(drive, "Input drive into this filter's circuit.");

    // The circuit's two detail dials.
    if (model > 6 && !FD)
    {
        // The table starts at firstFilterCircuitModel, so the model number is shifted down, and
        // the limit keeps a model outside the table from indexing past its ends.
        const auto& traits = tembra::filterCircuitTraits[static_cast<std::size_t>(
            juce::jlimit(0, tembra::filterCircuitCount - 1, model - tembra::firstFilterCircuitModel))];
        const char* captions[] = { traits.detail1Label, traits.detail2Label };
        const char* helps[] = { traits.detail1Help, traits.detail2Help };
        for (std::size_t k = 0; k < 2; ++k)
        {
            // The id carries the model, so every circuit keeps its own pair of values: model 8
            // uses Circuit8P1 and Circuit8P2 after the prefix. A model change therefore rebinds
            // both dials, and detailIds remembers what is bound.
            const auto wanted = P + "Circuit" + juce::String(model) + "P" + juce::String(static_cast<int>(k) + 1);
            auto& dial = c.detail[k];
            if (wanted != c.detailIds[k])
            {
                c.detailIds[k] = wanted;
                dial.bind(parameters, wanted, captions[k], "%", static_cast<int>(sanitisedSlot(slot)));
                setDialContext(dial, !BYP);
            }
            setCaption(dial, captions[k]);
            setHelp(dial, BYP ? "Filter bypassed; this circuit's saved detail is retained." : helps[k]);
        }
    }

    setHelp(c.vowelMorph, "Morph between this filter's saved VOWEL A and VOWEL B resonators.");
    setHelp(c.formantShift, "Shift the vowel resonator frequencies in semitones.");
    setTip(c.hpf, "Palisade's independent high-pass/bass stage. Its saved position remains when another model is "
                  "selected.");
    setTip(c.revision, "Compass revision selects Bright 12, Round 24 or Focused 24. Its saved revision remains when "
                       "another model is selected.");

    c.stereo.setEnabled(SPREADOK);
    c.stereo.setButtonText(ST ? "STEREO ON" : "STEREO OFF");
    c.sceneCutoff.refresh();
    // Comes after the button's own refresh, so LIVE has the last word on enablement.
    c.sceneCutoff.setEnabled(LIVE);
    c.advanced.setButtonText(c.advanced.getToggleState() ? "HIDE TRACKING / STEREO"
                                                         : "TRACKING / STEREO");

    // OUTPUT: the vector output law has its own level.
    const auto outputId = on(P + "VectorOutputLawV88") ? P + "VectorOutputV88" : P + "OutputGainV2";
    if (outputId != c.outputId)
    {
        c.outputId = outputId;
        c.outputLevel.bind(parameters, outputId, "OUTPUT", outputId.endsWith("VectorOutputV88") ? "%" : "dB",
                           static_cast<int>(sanitisedSlot(slot)));
        c.outputLevel.compactReadout = true;
        c.outputLevel.maximumKnobSize = 44;
    }

    // Overrules the !BYP context given to resonance above and so has to stay after it: with kernel
    // 14 or the steep split the dial is inactive even when the filter runs.
    if (VK == 14 || S.steepSplit)
        setDialContext(resonance, false);

    // Stands last because it overrules the slope, drive style, response items and help texts set
    // above; placed earlier, it would be overwritten by those sections.
    if (LR)
    {
        c.slope.setEnabled(false);
        tembra::ui::syncChoiceFromState(c.slope, S.slope24 ? 2 : 1, tembra::ui::i18n::tr("Diffusion"));
        c.driveStyle.setEnabled(false);
        for (int k = 1; k <= 10; ++k)
            c.response.setItemEnabled(k, k == 2 || k == 10);
        // Six of these get their visibility anew near the top of each pass. feedbackDrive does
        // not, so the else branch must show it again once LR is off.
        for (auto* combo : { &c.biquadCircuit, &c.ladderCircuit, &c.tappedCascade, &c.steepSplit, &c.phaseBlend,
                             &c.resonanceCurve, &c.feedbackDrive })
            show(*combo, false);
        setHelp(cutoff, "Frequency scales every delay in this short diffusion filter.");
        setHelp(resonance, "Resonance controls the decay of the returning diffusion network.");
    }
    else
        show(c.feedbackDrive, true);
}

void Tembra3FilterCircuitPanel::refreshPair()
{
    const bool shared = sharedBranchesActive();
    const bool input34 = base == 2 && on("filter34Input");
    const bool graph = base == 0 && on("audioGraphEnabled");
    // The audio graph keeps pan active even without shared branches, whereas balance below depends
    // on shared branches alone. graph needs base 0 and input34 needs base 2, so they cannot both
    // hold, and the graph text is chosen before the shared ones.
    setDialContext(pan, shared || graph);
    if (graph)
        setHelp(pan, "Pans the filter outputs and their sends in opposite directions. The series connection keeps its "
                     "stereo input.");
    else if (shared && input34)
        setHelp(pan, "Pans the two parallel copies of the main sum toward opposite sides.");
    else if (shared)
        setHelp(pan, "Opposing branch pan moves the two filters toward opposite sides. Direct sources are unaffected.");
    else
        setHelp(pan, "Branch pan applies to Parallel or Split routing. Its saved value is retained while the filters "
                     "run in Serial.");
    setDialContext(balance, shared);
    if (shared && input34)
        setHelp(balance, "50% retains both parallel passes of the main sum. Moving toward either edge fades the "
                         "opposite filtered branch.");
    else if (shared)
        setHelp(balance, "50% retains the full Parallel sum. Moving toward either edge fades the opposite filtered "
                         "branch; Direct sources are unchanged.");
    else
        setHelp(balance, "Filter balance applies to Parallel or Split routing. Its saved value is retained in Serial.");
}
