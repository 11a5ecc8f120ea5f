// Tembra3OscillatorEngineSelection: reads and writes an oscillator's engine as
// one value although it is spread over layered host parameters ("Engine",
// "EngineV2", "EngineV3", "ArchitectureV4", "OvertoneV17", the newest set one
// deciding), and switches an oscillator to one of the editor's engine choices
// (engine code + 1, or 1001..1007 for the design cores) with every side
// setting the choice needs. Also the Zaded source modes, the generic source
// field map and the editor's predicates. No undo transaction of its own: the
// writes join the caller's. [message]
#pragma once

#include <juce_core/juce_core.h>

class Tembra3AudioProcessor;
class Tembra3ParameterWrites;

namespace tembra
{
// The Zaded source of an oscillator; none is -1.
enum class ZadedSourceMode : int
{
    none = -1,
    dco = 0,
    wavetable = 1,
    harmonic = 2,
    modal = 3,
    sample = 4,
};
} // namespace tembra

class Tembra3OscillatorEngineSelection
{
public:
    // Editor engine choices beyond engine code + 1.
    enum Choice : int
    {
        overtone = 14,
        vectorTable = 1001,
        zadedWavetable = 1002,
        zadedHarmonic = 1003,
        overtonePartials = 1004,
        waveCircuit = 1005,
        zadedModal = 1006,
        zadedSample = 1007,
    };

    Tembra3OscillatorEngineSelection(Tembra3AudioProcessor& processor, const Tembra3ParameterWrites& writes)
        : owner(processor), parameters(writes)
    {
    }

    int getOscillatorEngine(int osc) const;
    void setOscillatorEngine(int osc, int engine) const;
    int getOscillatorEngineChoice(int osc) const;
    void selectOscillatorEngineChoice(int osc, int choice) const;
    juce::String getOscillatorEngineDisplayName(int osc) const;
    static int zadedModeForEngineChoice(int choice) noexcept;
    tembra::ZadedSourceMode getZadedSourceMode(int osc) const;
    void selectZadedSourceMode(int osc, tembra::ZadedSourceMode mode) const;
    juce::String getOscillatorSourceParameterId(int osc, const juce::String& field) const;
    bool oscillatorUsesTable(int osc) const;
    bool oscillatorUsesInstrument(int osc) const;
    bool oscillatorUsesPartialDesign(int osc) const;
    bool oscillatorUsesWaveDesign(int osc) const;

    static bool isValidChoice(int choice) noexcept
    {
        return (choice >= 1 && choice <= 14) || (choice >= vectorTable && choice <= zadedSample);
    }
    // Display name of an engine code 0..13 (empty outside).
    static juce::String engineDisplayName(int engine);

private:
    float value(int osc, const char* suffix) const;
    bool bankHasSample(int osc) const;
    bool bankIsInstrument(int osc) const;
    void selectFirstSampledEntry(int osc) const;

    Tembra3AudioProcessor& owner;
    const Tembra3ParameterWrites& parameters;
};
