/*
 * Switches oscillators between parameter banks without losing the bank that is left. For
 * overtones, "OvertoneDesignBankV94" remembers which design was used and whether the copy has been
 * filled, while "PartialStructureV19" says whether a design is active. For FM, "FmOwn" selects the
 * bank and "FmOwnInitialized" guards its contents against a second fill. Values are read before
 * the writes that depend on them, and edits go through the shared parameter helpers.
 */
#include "plugin/processor/operations/Tembra3OvertoneFmBankEditing.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/operations/Tembra3ParameterWrites.h"
#include "plugin/state/ScopedSoundTransaction.h"

namespace
{
juce::String prefix(int osc) { return "osc" + juce::String(osc + 1); }
} // namespace

float Tembra3OvertoneFmBankEditing::value(int osc, const char* suffix) const
{
    return parameters.value(prefix(osc) + suffix);
}

juce::RangedAudioParameter* Tembra3OvertoneFmBankEditing::field(int osc, int k, bool copy) const
{
    // The same k addresses matching fields in both banks, which lets the copy loop pair them by
    // index.
    return parameters.parameter(Tembra3AudioProcessor::overtoneFieldId(osc, k, copy));
}

bool Tembra3OvertoneFmBankEditing::usesOvertoneCopy(int osc) const
{
    return value(osc, "OvertoneV17") >= 0.5f && value(osc, "SynthesisCoreV54") < 1.5f
           && value(osc, "PartialStructureV19") >= 0.5f && (int) value(osc, "OvertoneDesignBankV94") == 1;
}

int Tembra3OvertoneFmBankEditing::storedOvertoneDesign(int osc) const
{
    // Reports what is stored even while another engine is selected, unlike usesOvertoneCopy.
    if (value(osc, "PartialStructureV19") < 0.5f)
        return (int) OvertoneDesign::none;
    return (int) value(osc, "OvertoneDesignBankV94") == 1 ? (int) OvertoneDesign::copy : (int) OvertoneDesign::partial;
}

int Tembra3OvertoneFmBankEditing::preferredCustomOvertoneDesign(int osc) const
{
    const float bank = value(osc, "OvertoneDesignBankV94");
    // With a design active the bank names it. With none active, 2 and 3 both recall the partial
    // design, and 0 or 1 lead to the copy.
    if (value(osc, "PartialStructureV19") >= 0.5f)
        return (int) bank == 1 ? 1 : 2;
    return bank >= 1.5f ? 2 : 1;
}

void Tembra3OvertoneFmBankEditing::selectOvertoneDesign(int osc, OvertoneDesign design) const
{
    if (osc < 0 || osc > 3)
        return;
    Tembra3ParameterEditBatch::Scope batch(owner.getParameterEditBatch());
    const auto p = prefix(osc);
    const int b = (int) value(osc, "OvertoneDesignBankV94");
    // Bank 1 means the copy is in use and 2 that it is filled but the partial design was chosen.
    // Bank 3 records the partial design with no filled copy, so going from 3 to the copy fills it
    // again.
    const bool copyStored = b == 1 || b == 2;

    // The first switch to the copy takes the primary design along.
    if (design == OvertoneDesign::copy && !copyStored)
        for (int k = 0; k < overtoneFieldCount; ++k)
            if (auto* from = field(osc, k, false))
                Tembra3ParameterWrites::writeNormalised(field(osc, k, true), from->getValue());

    // Leaving the copy for the partial design turns 1 into 2, which protects the copy from being
    // refilled. Switching off an active design at bank 0 stores 3, so
    // preferredCustomOvertoneDesign later returns 2.
    if (design == OvertoneDesign::copy)
        parameters.writePlain(p + "OvertoneDesignBankV94", 1.0f);
    else if (design == OvertoneDesign::partial)
        parameters.writePlain(p + "OvertoneDesignBankV94", copyStored ? 2.0f : 3.0f);
    else if (b == 0 && value(osc, "PartialStructureV19") >= 0.5f)
        parameters.writePlain(p + "OvertoneDesignBankV94", 3.0f);

    parameters.writePlain(p + "PartialStructureV19", design == OvertoneDesign::none ? 0.0f : 1.0f);
    owner.setOscillatorEngine(osc, 13);
    // The engine write does not touch the core, and a Zaded core of 2 left here would make
    // usesOvertoneCopy false.
    parameters.writePlain(p + "SynthesisCoreV54", 0.0f);
}

void Tembra3OvertoneFmBankEditing::enableOvertoneLevelsForEdit(int osc, juce::RangedAudioParameter* edited) const
{
    if (owner.getOscillatorEngineChoice(osc) != 14)
        return;
    const bool copy = usesOvertoneCopy(osc);
    auto* mode = field(osc, spectrumModeField, copy);
    // Once the mode is on, the levels already carry the user's values and must not be reset to
    // full.
    if (mode == nullptr || mode->convertFrom0to1(mode->getValue()) >= 0.5f)
        return;
    // Leaving the formula: every other level starts at full so the edit is the only change heard.
    Tembra3ParameterEditBatch::Scope batch(owner.getParameterEditBatch());
    // Fields 8 to 71 are the levels. The edited one is skipped by pointer so its new value stays,
    // and absent fields are ignored by the writer.
    for (int k = firstLevelField; k < overtoneFieldCount; ++k)
        if (auto* level = field(osc, k, copy); level != edited)
            Tembra3ParameterWrites::writeNormalised(level, 1.0f);
    Tembra3ParameterWrites::writeNormalised(mode, mode->convertTo0to1(1.0f));
}

bool Tembra3OvertoneFmBankEditing::isOscillatorFmOwnBank(int osc) const
{
    return parameters.value(prefix(juce::jlimit(0, 3, osc)) + "FmOwn", 0.0f) >= 0.5f;
}

juce::String Tembra3OvertoneFmBankEditing::getOscillatorFmParameterPrefix(int osc) const
{
    return isOscillatorFmOwnBank(osc) ? prefix(juce::jlimit(0, 3, osc)) + "Fm4" : juce::String("fm4");
}

void Tembra3OvertoneFmBankEditing::copySharedFmToOscillator(int osc) const
{
    osc = juce::jlimit(0, 3, osc);
    const auto p = prefix(osc);
    Tembra3ParameterEditBatch::Scope batch(owner.getParameterEditBatch());
    ScopedSoundTransaction transaction(parameters.state(), "Copy shared FM to OSC " + juce::String(osc + 1));
    // An id such as "fm4Ratio" would become "osc2Fm4Ratio" for oscillator 1. Own-bank ids start
    // with "osc", so the prefix test does not pick them up.
    for (auto* parameter : owner.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID().startsWith("fm4"))
                parameters.writePlain(p + "Fm4" + ranged->getParameterID().substring(3),
                                      ranged->convertFrom0to1(ranged->getValue()));
    // Marks the own bank as filled, so later switches keep its edits instead of copying again.
    parameters.writePlain(p + "FmOwnInitialized", 1.0f);
    parameters.writePlain(p + "FmOwn", 1.0f);
}

void Tembra3OvertoneFmBankEditing::setOscillatorFmOwnBank(int osc, bool own) const
{
    osc = juce::jlimit(0, 3, osc);
    const auto p = prefix(osc);
    const bool wasOwn = isOscillatorFmOwnBank(osc);
    if (own && !wasOwn && parameters.value(p + "FmOwnInitialized") < 0.5f)
    {
        // The copy also sets "FmOwn" and opens its own transaction, so returning here keeps the
        // first switch a single undo step.
        copySharedFmToOscillator(osc);
        return;
    }
    Tembra3ParameterEditBatch::Scope batch(owner.getParameterEditBatch());
    ScopedSoundTransaction transaction(parameters.state(), "Switch OSC " + juce::String(osc + 1) + " FM bank");
    // A bank in use without the mark gets it on leaving, so switching back does not overwrite it.
    if (wasOwn)
        parameters.writePlain(p + "FmOwnInitialized", 1.0f);
    parameters.writePlain(p + "FmOwn", own ? 1.0f : 0.0f);
}
