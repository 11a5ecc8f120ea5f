// Tembra3SequencerPatterns: the message-thread operations on the 32-step
// sequencer's pattern: capture, copy and paste, clear, randomise and rotate,
// applying a captured pattern (step melodies), and eight pattern banks stored
// inside the sound ("PatternBanks" child of the parameter state).
//
// A pattern is a "PatternSnapshot" tree: "seqRate", "seqLength" and the six
// lanes (Pitch, Velocity, Gate, Probability, Ratchet, Mod) of steps 1..32 as
// normalised parameter values. The clipboard lives in memory only. Every
// operation that changes the pattern is one named undo transaction; bank
// numbers are clamped to 0..7.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Tembra3AudioProcessor;

class Tembra3SequencerPatterns
{
public:
    static constexpr int stepCount = 32;
    static constexpr int bankCount = 8;
    static constexpr const char* snapshotType = "PatternSnapshot";
    static constexpr const char* banksType = "PatternBanks";

    explicit Tembra3SequencerPatterns(Tembra3AudioProcessor& processor);

    static juce::String laneId(int step, int lane); // step 1..32, lane 0..5

    // [message]
    juce::ValueTree captureSequencerPattern() const;
    void copySequencerPattern() { clipboard = captureSequencerPattern(); }
    bool pasteSequencerPattern();
    void applySequencerPattern(const juce::ValueTree& pattern, const juce::String& transactionName);
    void clearSequencerPattern();
    // Draws from the process-wide generator, or from `random` (a seeded
    // generator gives the same pattern for the same seed).
    void randomizeSequencerPattern();
    void randomizeSequencerPattern(juce::Random& random);
    void rotateSequencerPattern(int direction);

    void storePatternBank(int bank);
    bool loadPatternBank(int bank);
    bool hasPatternBank(int bank) const;
    juce::ValueTree getOrCreatePatternBanks();

    const juce::ValueTree& getClipboard() const noexcept { return clipboard; }

private:
    juce::ValueTree findBank(int bank) const;
    void writeNormalised(juce::RangedAudioParameter& parameter, float value);

    Tembra3AudioProcessor& processor;
    juce::ValueTree clipboard { "PatternClipboard" };

    JUCE_DECLARE_NON_COPYABLE(Tembra3SequencerPatterns)
};
