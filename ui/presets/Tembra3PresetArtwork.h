// Tembra3PresetArtwork: the small animated picture of the selected preset
// (preset browser) or library source (wavetable browser): a smoke field, a
// stroked emblem with a fading trail, a FACTORY / USER title with a library
// line, and a category glyph or a live drawing of the selected wavetable.
// Purely visual: it ignores the mouse and only repaints itself; its 16 Hz
// timer runs only while it is active, holds a picture and is on screen.
// [message] throughout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include "ui/foundation/ShowingCheck.h"

namespace tembra
{
class WavetableBank;
}

class Tembra3PresetArtwork : public juce::Component, private juce::Timer
{
public:
    enum class Kind
    {
        preset = 0,       // "preset.artwork"
        librarySource = 1 // "source.library.artwork"
    };

    explicit Tembra3PresetArtwork(Kind kind);
    ~Tembra3PresetArtwork() override;

    // Shows a selection; the same values with the same glyph pointer change nothing.
    void setArtwork(bool factory, const juce::String& label, const juce::String& badge, const char* glyphSource);
    void clearSelection();
    // The bank drawn while no glyph is set (wavetable sources).
    void setWavetable(bool factory, std::shared_ptr<const tembra::WavetableBank> bank);
    // An instrument: no bank, the glyph its name or group suggests.
    void setInstrument(bool factory, const juce::String& name, const juce::String& group);
    static const char* instrumentGlyphFor(const juce::String& name, const juce::String& group);
    // Starts or stops the animation after `active` or the visibility changed.
    void applyAnimationRule();

    // The category glyph of a preset category (static path text; equal
    // glyphs are the same pointer).
    static const char* glyphFor(const juce::String& category);
    void drawWave(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const;

    bool hasPicture() const noexcept { return hasArtwork; }
    bool isAnimating() const noexcept { return isTimerRunning(); }
    double getPhase() const noexcept { return phase; }
    void setPhase(double newPhase) noexcept { phase = newPhase; }

    // Written by the owner: the picture may animate (then applyAnimationRule()).
    bool active = false;
    // When not empty it replaces the FACTORY / USER title.
    juce::String titleOverride;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;

protected:
    // Whether the picture is on screen (tests stand in for a window).
    virtual bool onScreen() const { return tembra::ui::showing(*this); }

private:
    void timerCallback() override;

    Kind kind;
    bool hasArtwork = false;
    bool factory = true;
    double phase = 2.8;
    juce::String label, badge;
    juce::Path emblemPath, userEmblemPath, glyphPath;
    const char* glyphSource = nullptr;
    std::shared_ptr<const tembra::WavetableBank> wavetable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PresetArtwork)
};
