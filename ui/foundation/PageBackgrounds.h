// The components that paint the shared panel art behind a page's controls
// and behind each drawer. Both paint from the current skin's palette.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Backdrop, header and titled section cards of one page; the page fills the
// texts and sections after construction. Paints nothing under another
// look-and-feel; takes no clicks and is not accessible.
class Tembra3PageBackground : public juce::Component
{
public:
    struct Section
    {
        juce::Rectangle<int> bounds;
        juce::String title;
        juce::String subtitle;
        int accentRole = 0; // 0..9 (Tembra3Palette::roleColour); others give the accent
        bool emphasised = false;
    };

    Tembra3PageBackground();
    ~Tembra3PageBackground() override;

    void paint(juce::Graphics& g) override;

    // A title containing "FX" or "MACRO" (any case) gets the compact header.
    static bool compactHeader(const juce::String& title);

    juce::String title;
    juce::String subtitle;
    std::vector<Section> sections;
    bool showWave = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PageBackground)
};

// The rounded, shadowed body behind a drawer's controls (the default skin's
// colours under another look-and-feel).
class Tembra3DrawerBackground : public juce::Component
{
public:
    Tembra3DrawerBackground();
    ~Tembra3DrawerBackground() override;

    void paint(juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3DrawerBackground)
};
