// Brings a loaded host state up to date before it replaces the parameter
// tree. The framework leaves a parameter without a "PARAM" entry at the
// value it had before the load, which is right for most parameters but not
// for the ones a state predates: those get an entry with their default (a
// few fixed lists, the later-added parameters, the FX-slot fields and FX
// slots 9 to 16), "fxRackMode" gets 0, and the legacy envelope velocity
// texts become separate amount and velocity values. Entries the state has
// are never changed, except a value that reads as NaN, which takes the
// parameter's default instead of reaching the parameter. Every other
// parameter the state lacks keeps its current value: it gets an entry with
// that value, since this framework's state replacement would otherwise set
// it to its default (the entry it adds for a missing parameter has no value).
//
// Built once per processor from its parameter list; migrate() runs on the
// message thread and touches only the tree it is given.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <unordered_map>
#include <vector>

class Tembra3StateMigration
{
public:
    explicit Tembra3StateMigration(const juce::Array<juce::AudioProcessorParameter*>& parameters);

    struct Result
    {
        int appended = 0; // "PARAM" entries added with a default or converted value
        int kept = 0;     // entries added with the live value
        int mended = 0;   // NaN values replaced by the default
    };
    // `live` gives the current values of the parameters the state lacks;
    // without it they are left to the framework.
    Result migrate(juce::ValueTree& loaded, const juce::AudioProcessorValueTreeState* live) const;

private:
    struct StringHash
    {
        size_t operator()(const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };
    // Which parameters the tree has an entry for, by parameter index: every
    // ID the restore asks about is a parameter of the layout.
    using Presence = std::vector<char>;

    int indexOf(const juce::String& id) const;
    std::vector<int> indicesOf(std::initializer_list<const char*> ids) const;
    float defaultValue(int index) const;
    void append(juce::ValueTree& loaded, Presence& present, int index, double value) const;
    // Appends an entry with the default for a parameter the state lacks.
    void defaultEntry(juce::ValueTree& loaded, Presence& present, int index, Result& result) const;
    void defaultEntries(juce::ValueTree& loaded, Presence& present, const std::vector<int>& indices,
                        Result& result) const;
    void convertLegacyEnvelope(juce::ValueTree& loaded, Presence& present, int amount, int velocity,
                               Result& result) const;
    void keepLiveValues(juce::ValueTree& loaded, Presence& present, const juce::AudioProcessorValueTreeState& live,
                        Result& result) const;

    std::unordered_map<juce::String, int, StringHash> byId;
    std::vector<juce::RangedAudioParameter*> all; // in parameter order
    std::vector<juce::String> ids;                // of `all`
    std::vector<int> listA, listB, listC, listD;
    int rackMode = -1;
    std::vector<std::pair<int, int>> legacyEnvelopes; // amount, velocity
    std::vector<int> laterAdded;   // in parameter order
    std::vector<int> fxSlotFields; // slot, type and field order
    std::vector<int> upperFxSlots; // slots 9..16, in parameter order
};
