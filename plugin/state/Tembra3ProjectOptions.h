// Tembra3ProjectOptions: options that are neither sound nor automatable,
// kept as properties of the parameter state's root so that they are saved
// and restored with the host state (and never enter the undo history):
//
//   - editor preferences: skin, visual quality, HOME vector atmosphere and
//     surface, LFO animation, tooltips;
//   - engine overrides that win over the sound's own quality and polyphony
//     (engine quality, offline-render quality, polyphony), mirrored in atomics
//     the audio thread reads;
//   - project options: the locks the preset manager honours while a sound
//     loads, and "preserveFxTails", handed to the engine at preset changes.
//
// Every stored value is validated when it is read back, whatever wrote it.
// [message] unless marked.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class Tembra3AudioProcessor;

class Tembra3ProjectOptions
{
public:
    static constexpr int noOverride = -1;

    explicit Tembra3ProjectOptions(Tembra3AudioProcessor& processor);

    int getUiSkinIndex() const;
    void setUiSkinIndex(int skin);
    int getUiVisualQuality() const;
    void setUiVisualQuality(int quality);
    int getUiVectorAtmosphere() const;
    void setUiVectorAtmosphere(int bits);
    int getUiVectorSurfaceStyle() const;
    void setUiVectorSurfaceStyle(int style);
    bool getUiLfoAnimation() const;
    void setUiLfoAnimation(bool on);
    bool getUiTooltipsEnabled() const;
    void setUiTooltipsEnabled(bool on);

    // Overrides: -1 none, engine and render quality 0..2 ("ECO 1x",
    // "NORMAL 2x", "HIGH 4x"), polyphony 4, 8, 16, 32 or 64. [any] getters.
    int getEngineQualityOverride() const noexcept { return engineQuality.load(std::memory_order_acquire); }
    int getRenderQualityOverride() const noexcept { return renderQuality.load(std::memory_order_acquire); }
    int getPolyphonyOverride() const noexcept { return polyphony.load(std::memory_order_acquire); }
    bool preservesFxTails() const noexcept { return preserveFxTails.load(std::memory_order_acquire); }
    void setEngineQualityOverride(int quality);
    void setSelectedEngineQuality(int quality);
    void setRenderQualityOverride(int quality);
    void setPolyphonyOverride(int voices);
    void setSelectedPolyphony(int voices);
    // What the engine runs now: the rules of the per-block snapshot.
    int getEffectiveEngineQuality() const;
    int getEffectivePolyphony() const;

    // The six project options ("lockMaster", "lockQuality", "lockPolyphony",
    // "lockMidi", "lockFx", "preserveFxTails"); other keys are not written.
    bool getProjectOption(const juce::String& key) const;
    void setProjectOption(const juce::String& key, bool value);
    static bool isProjectOptionKey(const juce::String& key);

    // After the host state replaced the tree: overrides and the tails flag
    // from the restored root, each invalid value read as "none".
    void restoreProjectOptions();

    static int validQuality(int quality) noexcept { return quality >= -1 && quality <= 2 ? quality : noOverride; }
    static int validPolyphony(int voices) noexcept;

private:
    juce::ValueTree root() const;
    int readInt(const juce::Identifier& key, int fallback) const;
    void write(const char* key, const juce::var& value);
    void tellHost();

    // The choice's value cell, found by ID on first use and kept: the editor
    // asks for the effective quality and polyphony every tick.
    float choiceValue(std::atomic<std::atomic<float>*>& cell, const char* id) const;

    Tembra3AudioProcessor& processor;
    mutable std::atomic<std::atomic<float>*> qualityCell { nullptr }, voiceLimitCell { nullptr };
    std::atomic<int> engineQuality { noOverride }, renderQuality { noOverride }, polyphony { noOverride };
    std::atomic<bool> preserveFxTails { false };

    JUCE_DECLARE_NON_COPYABLE(Tembra3ProjectOptions)
};
