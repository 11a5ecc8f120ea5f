// Tembra3PresetGeneratorArtwork: the generator page's "SOUND SHAPE" picture.
// A generated patch becomes a few numbers (envelope, brightness, drift rate,
// width, hue) drawn as six layered curves whose outline follows the
// amplitude envelope. While visual feedback is on the curves drift at the
// patch's modulation rate, and while the patch is auditioned their height
// and glow follow the engine's output level. Purely visual. [message]
#pragma once

#include "content/presets/generator/GeneratorPatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3PresetGeneratorArtwork : public juce::Component
{
public:
    Tembra3PresetGeneratorArtwork();

    void paint(juce::Graphics& g) override;

    // Shows the patch, or nothing with null.
    void setPatch(const tembra::preset::generator::Patch* patch);
    // One animation step (every editor tick): the editor's clock, its visual
    // feedback level (0 = off) and the engine's output level while the page
    // auditions (else 0). Steps at most every 64 ms (level 1) or 31 ms.
    void advance(double nowMs, int visualLevel, float outputLevel);

    // Headless editors count as showing (tests and pictures).
    void setHeadlessRoot(const juce::Component* root) noexcept { headlessRoot = root; }

    bool hasPatchShown() const noexcept { return hasPatch; }
    int getKind() const noexcept { return kind; }
    float getBrightness() const noexcept { return brightness; }
    float getMotionRate() const noexcept { return motionRate; }
    float getMotionPhase() const noexcept { return motionPhase; }
    float getLevel() const noexcept { return level; }
    float getAttack() const noexcept { return attack; }
    float getWidthFactor() const noexcept { return width; }
    float getHue() const noexcept { return hue; }

private:
    int kind = 2;
    bool hasPatch = false;
    double lastTickMs = 0.0;
    float attack = 0.1f;
    float decay = 0.2f;
    float sustain = 0.5f;
    float release = 0.2f;
    float brightness = 0.5f;
    float width = 1.0f;
    float motionRate = 1.0f;
    float hue = 0.0f;
    float motionPhase = 0.0f;
    float level = 0.0f;
    const juce::Component* headlessRoot = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PresetGeneratorArtwork)
};
