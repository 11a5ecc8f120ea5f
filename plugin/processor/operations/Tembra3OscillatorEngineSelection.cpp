/*
 * Folds an oscillator's layered engine parameters into one engine code, and that code plus the
 * synthesis core and design flags into one editor choice. Display names, Zaded modes and source
 * parameter ids build on these two readings. Selecting runs the other way: flags and wavetable
 * bank are settled first, then engine and core are written. Both directions must agree, because a
 * selection is skipped when the choice read back already equals the wanted one. Nothing is cached
 * here; the parameters and the processor's banks hold the state.
 */
#include "plugin/processor/operations/Tembra3OscillatorEngineSelection.h"

#include "plugin/processor/PluginProcessor.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/processor/operations/Tembra3WavetableSelections.h"
#include "plugin/processor/operations/Tembra3ParameterWrites.h"

#include "engine/oscillators/OscillatorTables.h"

namespace
{
constexpr int wavetableEngine = 0;
constexpr int zadedEngine = 12;
constexpr int overtoneEngine = 13;
// Codes 7 to 12 are stored in "ArchitectureV4" as code minus 6, while 13 has its own switch in
// "OvertoneV17".
constexpr int firstArchitecture = 7;

int clampOsc(int osc) noexcept { return juce::jlimit(0, 3, osc); }
juce::String prefix(int osc) { return "osc" + juce::String(clampOsc(osc) + 1); }
} // namespace

float Tembra3OscillatorEngineSelection::value(int osc, const char* suffix) const
{
    return parameters.value(prefix(osc) + suffix);
}

bool Tembra3OscillatorEngineSelection::bankHasSample(int osc) const
{
    const auto bank = owner.getOscillatorWavetableBank(osc);
    return bank != nullptr && bank->sample() != nullptr;
}

bool Tembra3OscillatorEngineSelection::bankIsInstrument(int osc) const
{
    return Tembra3WavetableSelections::playsInstrument(owner.getOscillatorWavetableBank(osc).get());
}

juce::String Tembra3OscillatorEngineSelection::engineDisplayName(int engine)
{
    if (engine >= 0 && engine < firstArchitecture)
        return tembra::oscillatorEngineNames[(size_t) engine];
    // The second name table starts at code 7, so code 9 reads its entry 2.
    if (engine >= firstArchitecture && engine <= overtoneEngine)
        return tembra::sourceArchitectureTraits[(size_t) (engine - firstArchitecture)].name;
    return {};
}

int Tembra3OscillatorEngineSelection::getOscillatorEngine(int osc) const
{
    // Newest layer first; the first one that is set decides.
    const auto p = prefix(osc);
    if (parameters.exists(p + "OvertoneV17") && parameters.value(p + "OvertoneV17") >= 0.5f)
        return overtoneEngine;
    // A stored 3 gives engine 9. Values from 0.5 up to 1 truncate to 0 and are lifted to 1, so a
    // set layer yields 7 at the lowest and 12 at the highest.
    if (parameters.exists(p + "ArchitectureV4"))
        if (const float a = parameters.value(p + "ArchitectureV4"); a >= 0.5f)
            return juce::jlimit(1, 6, (int) a) + 6;
    if (parameters.exists(p + "EngineV3") && parameters.value(p + "EngineV3") >= 0.5f)
        return 6;
    // Zero means this layer is unset, so its codes are shifted by one: 1 gives engine 0 and 6
    // gives engine 5.
    if (parameters.exists(p + "EngineV2"))
        if (const int v2 = (int) parameters.value(p + "EngineV2"); v2 >= 1)
            return std::min(v2 - 1, 5);
    if (parameters.exists(p + "Engine"))
        return juce::jlimit(0, 4, (int) parameters.value(p + "Engine"));
    return wavetableEngine;
}

void Tembra3OscillatorEngineSelection::setOscillatorEngine(int osc, int e) const
{
    // Clear every layer above the deciding one and write that one; older
    // layers keep their values underneath.
    const auto p = prefix(osc);
    parameters.writeIfApart(p + "OvertoneV17", e >= overtoneEngine ? 1.0f : 0.0f);
    // Engine 13 decides above this layer, so the architecture value is left alone for it. For
    // engine 9 it becomes 3, and for engines up to 6 it becomes 0 so that the layers below can
    // decide.
    if (e <= zadedEngine)
        parameters.writeIfApart(p + "ArchitectureV4", e >= firstArchitecture ? (float) (e - 6) : 0.0f);
    if (e <= 6)
    {
        // Codes 5 and 6 do not fit this layer's range of 0 to 4, so they are expressed through the
        // two layers after it and the old value stays.
        if (e <= 4)
            parameters.writeIfApart(p + "Engine", (float) std::max(e, 0));
        // Engine 5 is stored as 6 because the reader subtracts one. For engines 0 to 4 the zero
        // written here lets "Engine" decide.
        parameters.writeIfApart(p + "EngineV2", e == 5 ? 6.0f : 0.0f);
        parameters.writeIfApart(p + "EngineV3", e == 6 ? 1.0f : 0.0f);
    }
}

int Tembra3OscillatorEngineSelection::getOscillatorEngineChoice(int osc) const
{
    const int engine = getOscillatorEngine(osc);
    // The core splits an engine code into several choices: with engine 0, core 1 is the vector
    // table and core 2 is a Zaded table or sample, depending on the sample flag.
    const int core = (int) value(osc, "SynthesisCoreV54");
    if (engine == wavetableEngine && core == 1)
        return vectorTable;
    if (engine == wavetableEngine && core == 2)
        return value(osc, "ZadedSampleV208") >= 0.5f ? zadedSample : zadedWavetable;
    if (engine == overtoneEngine && core == 2)
        return value(osc, "ZadedModalV206") >= 0.5f ? zadedModal : zadedHarmonic;
    // The formula spectrum and the copy design share the choice overtone; overtonePartials needs
    // the partial structure switched on without the copy in use.
    if (engine == overtoneEngine)
        return value(osc, "PartialStructureV19") < 0.5f || owner.usesOvertoneCopy(clampOsc(osc)) ? overtone
                                                                                                 : overtonePartials;
    // Cores 1 and 2 have returned for this engine by now, so a true answer here comes from the
    // core 0 branch of oscillatorUsesWaveDesign.
    if (engine == wavetableEngine && oscillatorUsesWaveDesign(osc))
        return waveCircuit;
    return engine + 1;
}

void Tembra3OscillatorEngineSelection::selectFirstSampledEntry(int osc) const
{
    auto& library = owner.getWavetableLibrary();
    // The ids are gathered before the first selection, so no selection runs while the library's
    // entry list is being walked.
    juce::StringArray candidates;
    for (const auto& entry : library.getEntries())
        if (entry.sampleMode != 0 || entry.instrumentSource != juce::File())
            candidates.add(entry.id);
    // An entry that cannot be selected passes the turn to the next one, and its error text is
    // dropped. If none succeeds, no sampled bank has been chosen.
    for (const auto& id : candidates)
    {
        juce::String error;
        if (owner.selectWavetableForOscillator(osc, id, error, true))
            return;
    }
}

void Tembra3OscillatorEngineSelection::selectOscillatorEngineChoice(int osc, int c) const
{
    // Choosing the current choice again writes nothing, so its side settings keep what the user
    // has changed since.
    if (osc < 0 || osc > 3 || !isValidChoice(c) || getOscillatorEngineChoice(osc) == c)
        return;
    // The scope closes on each return below, so an early exit also ends the batch.
    Tembra3ParameterEditBatch::Scope batch(owner.getParameterEditBatch());
    const auto p = prefix(osc);

    if (c == zadedSample && !bankHasSample(osc))
        selectFirstSampledEntry(osc);

    // Both flags are written for whichever choice was made. A modal flag left over from earlier
    // would otherwise make a new zadedHarmonic selection read back as zadedModal, since both use
    // engine 13 and core 2.
    parameters.writePlain(p + "ZadedSampleV208", c == zadedSample ? 1.0f : 0.0f);
    parameters.writePlain(p + "ZadedModalV206", c == zadedModal ? 1.0f : 0.0f);

    if (c == overtone)
    {
        // Coming back from another engine keeps a copy design that is still stored as active;
        // otherwise the partial structure is switched off.
        const bool copyDesign = value(osc, "PartialStructureV19") >= 0.5f && (int) value(osc, "OvertoneDesignBankV94") == 1;
        owner.selectOvertoneDesign(osc, copyDesign ? Tembra3AudioProcessor::OvertoneDesign::copy
                                                   : Tembra3AudioProcessor::OvertoneDesign::none);
        // selectOvertoneDesign has already set engine 13 and core 0, so the general writes below
        // are not needed.
        return;
    }
    if (c == overtonePartials)
    {
        owner.selectOvertoneDesign(osc, Tembra3AudioProcessor::OvertoneDesign::partial);
        return;
    }

    const bool zaded = c == zadedWavetable || c == zadedHarmonic || c == zadedModal || c == zadedSample;
    const float core = c == vectorTable ? 1.0f : (zaded ? 2.0f : 0.0f);

    // Table designs play frames: a sample bank gives way to the factory table.
    if ((c == vectorTable || c == zadedWavetable || c == waveCircuit) && bankHasSample(osc))
    {
        // With a sample bank left in place, oscillatorUsesWaveDesign would be false at core 0 and
        // waveCircuit would read back as choice 1.
        juce::String error;
        if (!owner.selectWavetableForOscillator(osc, Tembra3WavetableLibrary::factoryCoreId, error, true))
            return;
    }

    if (c == zadedSample)
    {
        // One bit per oscillator: a mask of 5 with oscillator 1 becomes 7, and the bits of the
        // others survive.
        const int mask = (int) parameters.value("oscillatorOwnUnisonMaskV16");
        parameters.writePlain("oscillatorOwnUnisonMaskV16", (float) (mask | (1 << osc)));
        parameters.writePlain(p + "SpectrumChordStackV75", 1.0f);
    }

    // Choices 1 and waveCircuit share engine 0 and core 0, so this flag is what tells them apart
    // when the choice is read back.
    if (c == 1)
        parameters.writePlain(p + "WaveCircuitV19", 0.0f);
    else if (c == waveCircuit || c == zadedSample)
        parameters.writePlain(p + "WaveCircuitV19", 1.0f);

    // Choice 13 gives engine 12, zadedHarmonic gives 13 and waveCircuit gives 0. Choices 14 and
    // 1004 have already returned above.
    const int engine = (c == zadedHarmonic || c == zadedModal) ? overtoneEngine : (c > 1000 ? wavetableEngine : c - 1);
    setOscillatorEngine(osc, engine);
    parameters.writePlain(p + "SynthesisCoreV54", core);
}

juce::String Tembra3OscillatorEngineSelection::getOscillatorEngineDisplayName(int osc) const
{
    const int choice = getOscillatorEngineChoice(osc);
    if (choice == zadedSample)
        return "Zaded / Sample";
    const int engine = getOscillatorEngine(osc);
    // This test comes after the Zaded sample choice and before the switch, so a zoned instrument
    // on the vector core is shown as an instrument, but one played by the Zaded sample source is
    // not.
    if (engine == wavetableEngine && oscillatorUsesInstrument(osc))
        return "Instruments";
    switch (choice)
    {
        case 13: return "Zaded / DCO";
        case vectorTable: return "Vector Table";
        case zadedWavetable: return "Zaded / Wavetable";
        case zadedHarmonic: return "Zaded / Harmonic";
        case overtonePartials: return "Overtone Partials";
        case waveCircuit: return "Wave Circuit";
        case zadedModal: return "Zaded / Modal";
        default: return engineDisplayName(engine);
    }
}

// Gives the numeric values of ZadedSourceMode and mirrors the choices array in
// selectZadedSourceMode; a change to one must be made in the other. The default of -1 casts to
// none.
int Tembra3OscillatorEngineSelection::zadedModeForEngineChoice(int choice) noexcept
{
    switch (choice)
    {
        case 13: return 0;
        case zadedWavetable: return 1;
        case zadedHarmonic: return 2;
        case zadedModal: return 3;
        case zadedSample: return 4;
        default: return -1;
    }
}

tembra::ZadedSourceMode Tembra3OscillatorEngineSelection::getZadedSourceMode(int osc) const
{
    const int choice = getOscillatorEngineChoice(osc);
    if (choice == zadedSample)
        return tembra::ZadedSourceMode::sample;
    // An instrument bank overrides the table cores, but not the sample source that was answered
    // above.
    if (getOscillatorEngine(osc) == wavetableEngine && bankIsInstrument(osc))
        return tembra::ZadedSourceMode::none;
    return static_cast<tembra::ZadedSourceMode>(zadedModeForEngineChoice(choice));
}

void Tembra3OscillatorEngineSelection::selectZadedSourceMode(int osc, tembra::ZadedSourceMode mode) const
{
    static constexpr int choices[] = { 13, zadedWavetable, zadedHarmonic, zadedModal, zadedSample };
    const int m = static_cast<int>(mode);
    // The mode none is -1 and would index before the array; it is ignored and the oscillator keeps
    // its engine.
    if (m < 0 || m > 4)
        return;
    selectOscillatorEngineChoice(osc, choices[m]);
}

juce::String Tembra3OscillatorEngineSelection::getOscillatorSourceParameterId(int osc, const juce::String& field) const
{
    static const juce::StringArray copyFields { "SourceShape", "Wave", "Character", "Drift", "P1", "P2", "P3" };
    const int index = clampOsc(osc);
    const auto p = prefix(index);
    const int engine = getOscillatorEngine(index);

    // The position in copyFields picks the parameter: "Drift" is index 3, so oscillator 0 gets
    // "osc1OvertoneCopy4V94". Fields not in the list fall through to the architecture ids.
    if (engine == overtoneEngine && owner.usesOvertoneCopy(index))
        if (const int k = copyFields.indexOf(field); k >= 0)
            return p + "OvertoneCopy" + juce::String(k + 1) + "V94";
    // Oscillator 1 on engine 9 maps "SourceShape" to "osc2Architecture9Shape"; other field names
    // are appended unchanged.
    if (engine >= firstArchitecture && engine <= overtoneEngine)
        return p + "Architecture" + juce::String(engine) + (field == "SourceShape" ? juce::String("Shape") : field);
    if (engine == wavetableEngine && field == "Wave")
    {
        if (bankIsInstrument(index) || value(index, "VectorPlaybackV90") >= 0.5f)
            return p + "InstrumentStart";
        // The first oscillator's position parameter has no oscillator prefix, unlike the other
        // three.
        return index <= 0 ? juce::String("wavetablePosition") : p + "WavetablePosition";
    }
    return p + field;
}

bool Tembra3OscillatorEngineSelection::oscillatorUsesTable(int osc) const
{
    const int engine = getOscillatorEngine(osc);
    return engine == wavetableEngine || engine == 11;
}

bool Tembra3OscillatorEngineSelection::oscillatorUsesInstrument(int osc) const
{
    return getOscillatorEngine(osc) == wavetableEngine && bankIsInstrument(osc);
}

bool Tembra3OscillatorEngineSelection::oscillatorUsesPartialDesign(int osc) const
{
    if (value(osc, "OvertoneV17") < 0.5f)
        return false;
    // On core 2 the design bank is not consulted: the harmonic source counts as a partial design
    // and the modal one does not.
    if (value(osc, "SynthesisCoreV54") >= 1.5f)
        return value(osc, "ZadedModalV206") < 0.5f;
    return value(osc, "PartialStructureV19") >= 0.5f && (int) value(osc, "OvertoneDesignBankV94") != 1;
}

bool Tembra3OscillatorEngineSelection::oscillatorUsesWaveDesign(int osc) const
{
    if (getOscillatorEngine(osc) != wavetableEngine)
        return false;
    const int core = (int) value(osc, "SynthesisCoreV54");
    // Core 0 needs the circuit flag and a bank that holds frames rather than a sample, while core
    // 2 looks at the sample flag alone.
    if (core == 0)
        return value(osc, "WaveCircuitV19") >= 0.5f && owner.getOscillatorWavetableBank(osc) != nullptr && !bankHasSample(osc);
    if (core == 2)
        return value(osc, "ZadedSampleV208") < 0.5f;
    return false;
}
