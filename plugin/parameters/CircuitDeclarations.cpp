// Circuit fields of the voice and the FX slots: the tone filter fields of
// every slot, filter feedback drive and loop tone, the overtone architecture
// and bands, the wave circuit and partial structure designs, contours, comb
// and phase circuits, the two exciters, the audio graph branches, the drive,
// equalizer, tank, up/down, peak and stereo circuits of every slot, and (after
// the expanded generators) the synthesis core and spectrum filter circuit.
// Control rows come from the engine's wave circuit, partial structure,
// exciter, tank, up/down and peak tables and the FX type catalogue.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxTankParameterIds.h"
#include "engine/oscillators/ExcitationControls.h"
#include "engine/oscillators/OscillatorTables.h"
#include "plugin/parameters/ParameterChoiceLists.h"

namespace tembra::parameters
{
namespace
{
// Passed to expandedFxSpec(); the entry it returns supplies the ID text, the mode list and the
// control rows of the tone filter fields, so another number here would change their IDs as well as
// their ranges.
constexpr int toneFilterType = 33;
constexpr float toneFilterCutoffCentre = 1100.0f;

// Wave circuit control k (1 to 40) of oscillator n.
void declareWaveCircuitControl(ParameterLayoutBuilder& b, int n, int k)
{
    // Control numbers start at 1 and table rows at 0: oscillator 2, control 22 reads row 21 and
    // becomes "osc2WaveCircuitP22V19". The suffix stays V19 for controls that are declared later
    // between fields with higher suffixes.
    const SourceControlSpec& row = waveCircuitControls[static_cast<std::size_t>(k - 1)];
    b.addFloatParameter(cat("osc", n, "WaveCircuitP", k, "V19"), cat("OSC ", n, " Wave Circuit ", row.label),
                        floatRange(row.minimum, row.maximum, row.step), row.defaultValue);
}

// Wave circuit controls `first` to `last` for every oscillator (oscillator outer).
void declareWaveCircuitControls(ParameterLayoutBuilder& b, int first, int last)
{
    // Both ends are included, so equal bounds declare one control per oscillator. The oscillator
    // loop is the outer one, which makes the way a range is split into calls part of the
    // declaration order.
    for (int n = 1; n <= 4; ++n)
        for (int k = first; k <= last; ++k)
            declareWaveCircuitControl(b, n, k);
}

// Declares one float parameter per table row. Count comes from the array type, so the loop follows
// the table's size. A row added to a table used once per FX slot lands after slot 1's rows and
// before slot 2's fields, which shifts the declarations behind it.
template <std::size_t Count>
void declareControlRows(ParameterLayoutBuilder& b, const std::string& idPrefix, const std::string& idSuffix, const std::string& namePrefix,
                        const std::array<FxControlSpec, Count>& rows)
{
    for (std::size_t k = 1; k <= Count; ++k)
    {
        // The number in the ID is one above the row index: rows[0] with prefix "fxSlot3BandsP" and
        // suffix "V43" gives "fxSlot3BandsP1V43". Reordering rows would therefore tie existing IDs
        // to other controls.
        const FxControlSpec& row = rows[k - 1];
        b.addFloatParameter(cat(idPrefix, k, idSuffix), namePrefix + row.label, floatRange(row.minimum, row.maximum, row.interval),
                            row.defaultValue);
    }
}
} // namespace

void declareToneFilterAndOvertoneArchitecture(ParameterLayoutBuilder& b)
{
    const ExpandedFxSpec& toneFilter = expandedFxSpec(toneFilterType);
    const ChoiceTexts modeList = fxModeTexts(toneFilter, toneFilter.modeCount);

    // Each slot's mode and controls are declared together before the next slot starts. The
    // catalogue entry is the same for the 16 slots, so only the number in the ID and name differs.
    for (int n = 1; n <= 16; ++n)
    {
        const std::string idPrefix = cat("fxSlot", n, toneFilter.id);
        const std::string namePrefix = cat("FX Slot ", n, " Tone Filter ");
        b.addChoiceParameter(idPrefix + "Mode", namePrefix + "Mode", modeList, 0);
        for (int k = 1; k <= toneFilter.controlCount; ++k)
        {
            // Only control 1 gets the computed skew; the others pass 1.0. The rule goes by
            // position, so moving the cutoff away from the first row would bend another control's
            // travel around 1100.
            const FxControlSpec& control = toneFilter.controls[static_cast<std::size_t>(k - 1)];
            // The first control (the cutoff) puts 1100 at mid-travel.
            const float skew = k == 1 ? skewForCentre(control.minimum, control.maximum, toneFilterCutoffCentre) : 1.0f;
            b.addFloatParameter(cat(idPrefix, "P", k), namePrefix + control.label,
                                floatRange(control.minimum, control.maximum, control.interval, skew), control.defaultValue);
        }
    }

    // The default 0 points at the first text, here "Saved circuit". A text inserted in front of it
    // would silently change the default; the other choice lists in these functions depend on their
    // order in the same way.
    const ChoiceTexts feedbackDrives = texts({ "Saved circuit", "Feedback Drive" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("filter", n, "FeedbackDrive"), cat("Filter ", n, " Feedback Drive"), feedbackDrives, 0);
    // A second loop keeps the order drive 1, drive 2, tone 1, tone 2. Merging it with the loop
    // above would alternate the two fields. This range ends in 0.32, where the other literal
    // ranges in these functions end in 1.0.
    for (int n = 1; n <= 2; ++n)
        b.addFloatParameter(cat("filter", n, "LoopToneHz"), cat("Filter ", n, " Loop Tone"), { 0.0f, 20000.0f, 1.0f, 0.32f }, 0.0f);

    declareOvertoneArchitecture(b);
}

void declareOvertoneBandsAndSourceDesigns(ParameterLayoutBuilder& b)
{
    const ChoiceTexts spectra = texts({ "Formula", "Editable levels" });
    // An oscillator's spectrum switch is followed directly by its 64 bands, which makes 65
    // parameters per oscillator and 260 in all. The bands start at 100, the top of their range.
    for (int n = 1; n <= 4; ++n)
    {
        b.addChoiceParameter(cat("osc", n, "PartialSpectrumV18"), cat("OSC ", n, " Overtone Spectrum"), spectra, 0);
        for (int k = 1; k <= 64; ++k)
            b.addFloatParameter(cat("osc", n, "Partial", k, "LevelV18"), cat("OSC ", n, " Overtone Band ", k), { 0.0f, 100.0f, 0.001f, 1.0f }, 100.0f);
    }

    const ChoiceTexts waveCircuitSwitch = texts({ "Saved source", "Wave Circuit" });
    const ChoiceTexts partialStructureSwitch = texts({ "Saved spectrum", "Partial Structure" });
    // This number and the first range in declareVoiceCircuitOptionsAndExciters(), which starts at
    // 22, must meet. With 22 here control 22 would be declared twice for each oscillator; with 20
    // control 21 would not be declared at all.
    constexpr int waveCircuitControlsHere = 21; // the rest follow among the voice circuit options
    // This loop finishes one oscillator before the next: both switches, wave circuit controls 1 to
    // 21, then the partial structure rows. It stays apart from the loop above, so the overtone
    // bands of all four oscillators come before the first switch.
    for (int n = 1; n <= 4; ++n)
    {
        b.addChoiceParameter(cat("osc", n, "WaveCircuitV19"), cat("OSC ", n, " Wave Circuit"), waveCircuitSwitch, 0);
        b.addChoiceParameter(cat("osc", n, "PartialStructureV19"), cat("OSC ", n, " Partial Structure"), partialStructureSwitch, 0);
        for (int k = 1; k <= waveCircuitControlsHere; ++k)
            declareWaveCircuitControl(b, n, k);
        // The limit is the table's own size, so a new row is declared without a change here, but
        // it also moves the fields of the oscillators that follow.
        for (int k = 1; k <= static_cast<int>(partialStructureControls.size()); ++k)
        {
            const SourceControlSpec& row = partialStructureControls[static_cast<std::size_t>(k - 1)];
            b.addFloatParameter(cat("osc", n, "PartialStructureP", k, "V19"), cat("OSC ", n, " Partial Structure ", row.label),
                                floatRange(row.minimum, row.maximum, row.step), row.defaultValue);
        }
    }
}

void declareVoiceCircuitOptionsAndExciters(ParameterLayoutBuilder& b)
{
    const ParameterRange contour = floatRange(-1.0f, 1.0f, 0.0001f);
    for (int n = 1; n <= 2; ++n)
        b.addFloatParameter(cat("filter", n, "ContourV20"), cat("Filter ", n, " Contour"), contour, 0.0f);
    // These words go into both the ID and the display name, as in "env1AttackContourV21" and "ENV
    // 1 Attack Contour". Rewording one for display would change the parameter's ID too.
    constexpr const char* stages[] = { "Attack", "Decay", "Release" };
    for (int n = 1; n <= 4; ++n)
        for (const char* stage : stages)
            b.addFloatParameter(cat("env", n, stage, "ContourV21"), cat("ENV ", n, " ", stage, " Contour"), contour, 0.0f);

    const ChoiceTexts combRoutings = texts({ "Saved loop", "Feedforward" });
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("filter", n, "CombFeedforwardV22"), cat("Filter ", n, " Comb Routing"), combRoutings, 0);
        b.addFloatParameter(cat("filter", n, "PhaseFeedbackV22"), cat("Filter ", n, " Phase Feedback"), { -98.0f, 98.0f, 0.001f, 1.0f }, 0.0f);
    }

    const ChoiceTexts exciterSwitch = texts({ "Off", "Enabled" });
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("excitation", n, "EnabledV23"), cat("Exciter ", n, " Source"), exciterSwitch, 0);
        // excitationControlCount must not exceed the number of rows in excitationControls, because
        // row k - 1 is read without a check.
        for (int k = 1; k <= excitationControlCount; ++k)
        {
            const ExcitationControlSpec& row = excitationControls[static_cast<std::size_t>(k - 1)];
            b.addFloatParameter(cat("excitation", n, "P", k, "V23"), cat("Exciter ", n, " ", row.label), floatRange(row.minimum, row.maximum, row.step),
                                row.defaultValue);
        }
    }

    const ChoiceTexts triggerSources = texts({ "Note", "LFO 1 cycle", "LFO 2 cycle", "LFO 3 cycle", "LFO 4 cycle", "MSEG 1 cycle", "MSEG 2 cycle" });
    // Starts at 2: envelopes 2 to 4 get a trigger source and no such field is declared here for
    // envelope 1.
    for (int n = 2; n <= 4; ++n)
        b.addChoiceParameter(cat("env", n, "TriggerSourceV24"), cat("ENV ", n, " Trigger Source"), triggerSources, 0);
    b.addFloatParameter("audioGraphSeriesToParallelV24", "Filter Series To Parallel", { 0.0f, 100.0f, 0.001f, 1.0f }, 0.0f);
    b.addChoiceParameter("voiceSnapshotStartV25", "Note Start", texts({ "Smooth history", "Patch values" }), 0);

    const ChoiceTexts foldCircuits = texts({ "Saved drive", "Sine fold", "Triangle fold" });
    for (int n = 1; n <= 16; ++n)
        b.addChoiceParameter(cat("fxSlot", n, "MathFoldV25"), cat("FX Slot ", n, " Fold Circuit"), foldCircuits, 0);

    const ChoiceTexts phaseCircuits = texts({ "Saved phase", "Coupled network" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("filter", n, "PhaseNetworkV26"), cat("Filter ", n, " Phase Circuit"), phaseCircuits, 0);
    const ChoiceTexts curveLaws = texts({ "Saved power", "Exponential" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("mseg", n, "CurveLawV27"), cat("MSEG ", n, " Curve Law"), curveLaws, 0);
    // Point timing has its own loop, so both curve laws come first and then both timings.
    const ChoiceTexts pointTimings = texts({ "Separated", "Instant edges" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("mseg", n, "InstantTimesV27"), cat("MSEG ", n, " Point Timing"), pointTimings, 0);
    const ChoiceTexts resonanceCurves = texts({ "Saved curve", "Contour curve" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("filter", n, "ResonanceCurveV29"), cat("Filter ", n, " Resonance Curve"), resonanceCurves, 0);

    // Wave circuit controls 22 to 40, in the groups they were added in,
    // with the filter loop fields between them.
    declareWaveCircuitControls(b, 22, 22);
    // Kept apart from the call for control 22. A single call for 22 to 29 would declare oscillator
    // 1's eight controls before oscillator 2's control 22, whereas now control 22 is declared for
    // all four oscillators first.
    declareWaveCircuitControls(b, 23, 29);
    declareWaveCircuitControls(b, 30, 32);
    for (int n = 1; n <= 2; ++n)
        b.addFloatParameter(cat("filter", n, "LevelContourV31"), cat("Filter ", n, " Level Contour"), { -100.0f, 100.0f, 0.001f, 1.0f }, 0.0f);
    const ChoiceTexts feedbackCircuits = texts({ "Saved feedback", "Coupled feedback" });
    for (int n = 1; n <= 2; ++n)
        b.addChoiceParameter(cat("filter", n, "LoopCoupledV34"), cat("Filter ", n, " Feedback Circuit"), feedbackCircuits, 0);
    // Together with the first 21, the ranges 22, 23-29, 30-32, 33-35, 36-38, 39 and 40 cover
    // controls 1 to 40 once each. A changed bound must be matched in the neighbouring call, or a
    // control is repeated or left out.
    declareWaveCircuitControls(b, 33, 35);
    for (int n = 1; n <= 2; ++n)
        b.addFloatParameter(cat("filter", n, "LoopDriveV36"), cat("Filter ", n, " Loop Drive"), { 0.0f, 100.0f, 0.001f, 1.0f }, 0.0f);
    declareWaveCircuitControls(b, 36, 38);
    declareWaveCircuitControls(b, 39, 39);
    // Two calls of one control each give 39 for oscillators 1 to 4 and then 40 for 1 to 4. One
    // call for 39 to 40 would alternate them within each oscillator.
    declareWaveCircuitControls(b, 40, 40);
}

void declareAudioGraphBranchesAndSlotCircuits(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    b.addChoiceParameter("audioGraphMainParallelV37", "Graph Main Branches", texts({ "Serial", "Parallel sum" }), 0);
    const ChoiceTexts placements = texts({ "Before Main", "After Main" });
    const ChoiceTexts emptyReturns = texts({ "Mute", "Pass" });
    // Placement and empty return alternate per auxiliary: both fields of auxiliary 1 precede those
    // of auxiliary 2. The two sends below exist once for the whole graph and so carry no number.
    for (int n = 1; n <= 2; ++n)
    {
        b.addChoiceParameter(cat("audioGraphAux", n, "AfterV37"), cat("Auxiliary ", n, " Placement"), placements, 0);
        b.addChoiceParameter(cat("audioGraphAux", n, "PassV37"), cat("Auxiliary ", n, " Empty Return"), emptyReturns, 0);
    }
    b.addFloatParameter("audioGraphVoiceSendV37", "Voice Auxiliary Send", { 0.0f, 100.0f, 0.001f, 1.0f }, 0.0f);
    b.addFloatParameter("audioGraphPostSendV37", "Post Main Auxiliary Send", { 0.0f, 100.0f, 0.001f, 1.0f }, 0.0f);

    const ChoiceTexts driveCircuits = texts({ "Saved drive", "Rounded", "Broad clip", "Cubic", "Exponential", "Valve", "Bend pair", "Bark" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "DriveCircuitV38"), cat("FX Slot ", n, " Drive Circuit"), driveCircuits, 0);
        b.addChoiceParameter(cat("fxSlot", n, "DriveCompensateV38"), cat("FX Slot ", n, " Drive Compensation"), lists.offOn, 0);
    }

    const ChoiceTexts equalizerCircuits = texts({ "Saved four bands", "Five-band shelves" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "ContourEQV39"), cat("FX Slot ", n, " Equalizer Circuit"), equalizerCircuits, 0);
        b.addFloatParameter(cat("fxSlot", n, "ContourEQFrequencyV39"), cat("FX Slot ", n, " Fifth Band Frequency"), { 20.0f, 20000.0f, 0.01f, 1.0f }, 8000.0f);
        b.addFloatParameter(cat("fxSlot", n, "ContourEQGainV39"), cat("FX Slot ", n, " Fifth Band Gain"), { -18.0f, 18.0f, 0.001f, 1.0f }, 0.0f);
        // 0.70710677 is 1 / sqrt(2) in float precision, the Q of a second-order Butterworth
        // response. The fifth band's gain defaults to 0.
        b.addFloatParameter(cat("fxSlot", n, "ContourEQQV39"), cat("FX Slot ", n, " Fifth Band Q"), { 0.1f, 15.0f, 0.001f, 1.0f }, 0.70710677f);
        b.addFloatParameter(cat("fxSlot", n, "ContourEQScaleV39"), cat("FX Slot ", n, " Equalizer Scale"), { 0.0f, 100.0f, 0.001f, 1.0f }, 100.0f);
    }

    // The drive amount is not part of the drive circuit loop above. Moving it there would put it
    // ahead of the equalizer fields and change the declaration order.
    for (int n = 1; n <= 16; ++n)
        b.addFloatParameter(cat("fxSlot", n, "DriveAmountV41"), cat("FX Slot ", n, " Characteristic Drive"), { 0.0f, 48.0f, 0.001f, 1.0f }, 0.0f);

    const auto& tank = fxTankControlSpecs();
    const ChoiceTexts reverbCircuits = texts({ "Saved reverb", "Diffusion tank" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "TankCircuitV42"), cat("FX Slot ", n, " Reverb Circuit"), reverbCircuits, 0);
        // Two tables are read in step here: tankParameterIds[k] gives the ID ending and tank[k]
        // the label, range and default. They must list the controls in the same order, and there
        // must be at least as many IDs as rows. k starts at 0 because no control number is built
        // into the ID.
        for (std::size_t k = 0; k < tank.size(); ++k)
            b.addFloatParameter(cat("fxSlot", n, tankParameterIds[k]), cat("FX Slot ", n, " Tank ", tank[k].label),
                                floatRange(tank[k].minimum, tank[k].maximum, tank[k].interval), tank[k].defaultValue);
    }

    const ChoiceTexts dynamicsCircuits = texts({ "Saved dynamics", "Up/down bands" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "BandsCircuitV43"), cat("FX Slot ", n, " Dynamics Circuit"), dynamicsCircuits, 0);
        // The circuit switch comes first in each slot and the table rows follow it, so slot 1 is
        // complete before slot 2 begins. The peak compressor fields below are laid out the same
        // way.
        declareControlRows(b, cat("fxSlot", n, "BandsP"), "V43", cat("FX Slot ", n, " Bands "), fxBandsControlSpecs());
    }

    const ChoiceTexts compressorCircuits = texts({ "Saved compressor", "Peak range" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "PeakCircuitV44"), cat("FX Slot ", n, " Compressor Circuit"), compressorCircuits, 0);
        declareControlRows(b, cat("fxSlot", n, "PeakP"), "V44", cat("FX Slot ", n, " Peak "), fxPeakControlSpecs());
    }

    const ChoiceTexts stereoCircuits = texts({ "Saved stereo", "Level" });
    for (int n = 1; n <= 16; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "MixerCircuitV45"), cat("FX Slot ", n, " Stereo Circuit"), stereoCircuits, 0);
        b.addFloatParameter(cat("fxSlot", n, "MixerLevelV45"), cat("FX Slot ", n, " Contour Level"), { 0.0f, 100.0f, 0.0001f, 1.0f }, 66.995056f);
    }

    // The mix law has a loop of its own after the stereo fields, so the 16 laws form one block
    // instead of sitting inside each slot's group.
    const ChoiceTexts mixLaws = texts({ "Saved mix", "Equal power", "Contour power", "Send blend" });
    for (int n = 1; n <= 16; ++n)
        b.addChoiceParameter(cat("fxSlot", n, "MixLawV46"), cat("FX Slot ", n, " Mix Law"), mixLaws, 0);
}

void declareSynthesisCoreAndSpectrumCircuit(ParameterLayoutBuilder& b)
{
    const ChoiceTexts cores = texts({ "Saved core", "Vector", "Spectrum" });
    for (int n = 1; n <= 4; ++n)
        b.addChoiceParameter(cat("osc", n, "SynthesisCoreV54"), cat("OSC ", n, " Synthesis Core"), cores, 0);

    const ChoiceTexts circuits = texts({ "Saved vowel", "Spectrum vowel" });
    // All five fields of filter 1 come before those of filter 2, unlike the filter loops above
    // that declare one or two fields per pass.
    for (int n = 1; n <= 2; ++n)
    {
        const std::string idPrefix = cat("filter", n, "SpectrumP");
        const std::string namePrefix = cat("Filter ", n, " Spectrum ");
        // The field numbers are written by hand because field 1 is a choice and 2 to 5 are floats,
        // while declareControlRows() declares floats only. For filter 1 the IDs run from
        // "filter1SpectrumP1V54" to "filter1SpectrumP5V54", and each number may be used once.
        b.addChoiceParameter(idPrefix + "1V54", namePrefix + "Circuit", circuits, 0);
        b.addFloatParameter(idPrefix + "2V54", namePrefix + "Morph", { 0.0f, 100.0f, 0.0001f, 1.0f }, 0.0f);
        // Shift and focus run from 0.1 to 10 around a default of 1, a factor of ten in either
        // direction. With skew 1.0 the default lies near the low end of the range, not in its
        // middle.
        b.addFloatParameter(idPrefix + "3V54", namePrefix + "Shift", { 0.1f, 10.0f, 0.0001f, 1.0f }, 1.0f);
        b.addFloatParameter(idPrefix + "4V54", namePrefix + "Focus", { 0.1f, 10.0f, 0.0001f, 1.0f }, 1.0f);
        // The default is the bottom of the range, -120, so the dry setting starts at its lowest
        // value.
        b.addFloatParameter(idPrefix + "5V54", namePrefix + "Dry", { -120.0f, 0.0f, 0.0001f, 1.0f }, -120.0f);
    }
}

} // namespace tembra::parameters
