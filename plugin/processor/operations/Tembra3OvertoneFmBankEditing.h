// Tembra3OvertoneFmBankEditing: the overtone engine's partial designs (the 72
// primary overtone fields, their stored copy, the design switch and bank) and
// the FM operators engine's shared bank ("fm4...") versus each oscillator's
// own bank ("osc<n>Fm4..."), filled from the shared one the first time.
// Every edit runs inside the parameter edit batch; the FM operations are one
// named undo step each, the overtone operations join the caller's. [message]
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Tembra3AudioProcessor;
class Tembra3ParameterWrites;

class Tembra3OvertoneFmBankEditing
{
public:
    // 0 no partial design, 1 the overtone copy, 2 the partial design.
    enum class OvertoneDesign : int
    {
        none = 0,
        copy = 1,
        partial = 2,
    };

    static constexpr int overtoneFieldCount = 72;
    static constexpr int spectrumModeField = 7;
    static constexpr int firstLevelField = 8;

    Tembra3OvertoneFmBankEditing(Tembra3AudioProcessor& processor, const Tembra3ParameterWrites& writes)
        : owner(processor), parameters(writes)
    {
    }

    bool usesOvertoneCopy(int osc) const;
    int storedOvertoneDesign(int osc) const;
    int preferredCustomOvertoneDesign(int osc) const;
    void selectOvertoneDesign(int osc, OvertoneDesign design) const;
    void enableOvertoneLevelsForEdit(int osc, juce::RangedAudioParameter* edited) const;

    bool isOscillatorFmOwnBank(int osc) const;
    juce::String getOscillatorFmParameterPrefix(int osc) const;
    void copySharedFmToOscillator(int osc) const;
    void setOscillatorFmOwnBank(int osc, bool own) const;

private:
    float value(int osc, const char* suffix) const;
    juce::RangedAudioParameter* field(int osc, int k, bool copy) const;

    Tembra3AudioProcessor& owner;
    const Tembra3ParameterWrites& parameters;
};
