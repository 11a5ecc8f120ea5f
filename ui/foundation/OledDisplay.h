// The header's decorative OLED-style panel: animated smoke whose soft trails
// are rendered at half resolution into a cached image (rebuilt only when the
// size, phase, level or the two smoke colours change) and whose sharp core
// lines are drawn at full resolution on every paint. The smoke takes the
// skin's roleAccent4 and roleAccent7.
//
// The editor's visual feedback writes level, phase and the last update time
// each tick and repaints. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3OledDisplay : public juce::Component
{
public:
    Tembra3OledDisplay();
    ~Tembra3OledDisplay() override;

    // Paints nothing under another look-and-feel.
    void paint(juce::Graphics& g) override;

    // One visual-feedback tick while the visual quality is above 0: the level
    // moves 12 % of the way toward the louder meter level mapped from
    // -60..0 dBFS to 0..1, the phase advances by the elapsed time (at most
    // 0.1 s) sped up by up to four times with the level, the time is stored
    // and the panel repaints.
    void advanceAnimation(float louderMeterLevelDb, double elapsedSeconds, double nowSeconds);

    float level = 0.0f; // 0..1, swells the smoke
    float phase = 0.0f; // seconds of animation
    double lastUpdateTime = 0.0; // seconds, when the feedback last wrote

    // How often the soft layer has been rendered into the cache.
    int cacheRenders() const noexcept { return renders; }

private:
    juce::Image cache;
    float cachedPhase = -1.0f;
    float cachedLevel = -1.0f;
    juce::Colour cachedAccent;
    juce::Colour cachedRoleAccent;
    int renders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3OledDisplay)
};
