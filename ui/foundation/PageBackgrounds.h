// The components that paint the shared panel art behind a page's controls
// and behind each drawer. Both paint from the current skin's palette.
#pragma once

#include "ui/foundation/LayerImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class Tembra3LookAndFeel;

// Backdrop, header and titled section cards of one page; the page fills the
// texts and sections after construction. Paints nothing under another
// look-and-feel; takes no clicks and is not accessible. The picture is kept
// as an image while what it draws from stays the same (size, scale, skin,
// language, text size, texts and sections): the controls over it repaint
// their own areas every accent tick.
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
        bool operator==(const Section& o) const noexcept
        {
            return bounds == o.bounds && title == o.title && subtitle == o.subtitle && accentRole == o.accentRole
                   && emphasised == o.emphasised;
        }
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
    // Areas of this background, in its coordinates, that components painted
    // after it fill opaquely at each of their paints (asked at every paint).
    std::function<void(std::vector<juce::Rectangle<float>>&)> coveredAreas;

    // Times the picture was drawn into a new image.
    int pictureRenders() const noexcept { return layer.renders(); }
    bool holdsPicture() const noexcept { return layer.holdsImage(); }

private:
    void paintPicture(juce::Graphics& g, const Tembra3LookAndFeel& lnf) const;

    struct Drawn
    {
        const void* lookAndFeel = nullptr;
        int skin = -1, language = -1, textSize = -1;
        juce::String title, subtitle;
        std::vector<Section> sections;
        bool showWave = false;
    };
    Drawn drawn;
    tembra::ui::LayerImage layer;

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
