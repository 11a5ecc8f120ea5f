// One colour skin of the editor: its key, display name and every colour and
// drawing factor that the look-and-feel and the custom paint functions use.
// A plain value: built by Tembra3SkinRegistry, copied, never changed.
#pragma once

#include <juce_graphics/juce_graphics.h>

enum class Tembra3SkinId
{
    spectral = 0,
    graphite,
    neonViolet,
    classic,
    gold,
    pearl,
    ultimate,
    red,
    green,
    yellow,
    orange,
    pink,
    atelier,
    nightline,
    protytype
};

struct Tembra3Palette
{
    juce::String key;
    juce::String name;
    juce::Colour background;
    juce::Colour panel;
    juce::Colour panelRaised;
    juce::Colour surface;
    juce::Colour well;
    juce::Colour outline;
    juce::Colour accentSoft;
    juce::Colour text;
    juce::Colour textSecondary;
    juce::Colour textMuted;
    juce::Colour accent;
    juce::Colour roleAccent1; // also the modulation colour
    juce::Colour roleAccent2;
    juce::Colour roleAccent3;
    juce::Colour roleAccent4;
    juce::Colour roleAccent5;
    juce::Colour roleAccent6;
    juce::Colour roleAccent7;
    juce::Colour track;
    juce::Colour grid;
    juce::Colour shadow;
    int knobStyle = 0; // knob cap style 0..9
    juce::Colour knobCapTop { 0xff223746 };
    juce::Colour knobCapBottom { 0xff080f16 };
    juce::Colour knobHighlight { 0xffedf8fc };
    float glowStrength = 1.0f;
    float panelShadowAlpha = 0.92f;
    bool segmentedMeters = false;
    juce::Colour meterLow { 0xff268cd3 };
    juce::Colour meterMid { 0xff35c7ed };
    juce::Colour meterHot { 0xffca78ed };
    juce::Colour meterClip { 0xffff5268 };

    // The colour of an accent role: 1..7 the role accents, 8 and 9 two fixed
    // blends, anything else `accent`.
    juce::Colour roleColour(int role) const;
};
