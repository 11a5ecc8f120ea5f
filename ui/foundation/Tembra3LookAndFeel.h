// Tembra3LookAndFeel: the one look-and-feel of the editor. It draws every
// standard widget from the current skin's palette and from the component
// properties that attachments, pages and the feedback pass put on controls
// ("accentRole", "tembraEffectivePosition", button roles, ...).
//
// The bodies are split by topic: Tembra3LookAndFeel.cpp (colours, focus,
// accents, labels, menus, tooltips, call-outs, tabs, scroll bars),
// Tembra3LookAndFeelSliders.cpp (knobs and sliders) and
// Tembra3LookAndFeelButtons.cpp (buttons, toggles, combo boxes, text editors).
//
// Focus rings: the flag starts false; the editor sets it when focus moves by
// the Tab key and clears it on mouse clicks. While the flag is set the
// look-and-feel also listens to every mouse press in the application and
// clears the flag when the pressed component uses it.
//
// Message thread only.
#pragma once

#include "ui/foundation/KeyboardFocusVisibility.h"
#include "ui/foundation/Tembra3SkinRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3LookAndFeel : public juce::LookAndFeel_V4,
                           public tembra::ui::style::KeyboardFocusVisibility,
                           public juce::MouseListener
{
public:
    Tembra3LookAndFeel();
    ~Tembra3LookAndFeel() override;

    // Stores the skin, copies its palette and installs its colours.
    void setSkin(Tembra3SkinId id);
    Tembra3SkinId getSkin() const noexcept { return skinId; }
    const Tembra3Palette& getPalette() const noexcept { return palette; }

    // The V4 colour scheme and the JUCE colour IDs of the current palette.
    void installColours();

    // The focus-ring flag. A change repaints the focused component's window
    // when that component uses this look-and-feel.
    void setKeyboardFocusVisible(bool visible);
    bool keyboardFocusVisible() const override;
    void mouseDown(const juce::MouseEvent& event) override;

    // "sourceSpectrumPosition" gives the vector-core colour there; skin 0
    // gives sliders and role-less controls the breathing blue-violet; else
    // the palette colour of the control's "accentRole".
    juce::Colour accentFor(const juce::Component& component) const;

    // Sets the context's fill to the component's accent: the animated
    // gradient stretched over the area for skin 0 (horizontal, or bottom to
    // top when vertical), a solid colour otherwise.
    void setAccentFill(juce::Graphics& g, const juce::Component& component, juce::Rectangle<float> area, float alpha,
                       bool vertical) const;

    // The two-stroke focus ring of a rectangle, always in the palette's accent.
    void drawFocusRing(juce::Graphics& g, juce::Rectangle<float> area, float outerCorner, float innerCorner) const;

    // Weight of an arc of this angular length at this radius: 0 below half a
    // pixel of length, 1 from two pixels on, smooth between.
    static float arcFade(float radius, float angle);

    // Tooltip text laid out for a larger text size or another language:
    // centred, balanced lines, at most 400 px wide at 100 %.
    juce::TextLayout enlargedTooltipLayout(const juce::String& text, juce::Colour colour) const;

    // Scroll bars, buttons, toggles, text editors.
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Popup menus.
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions(juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options&) override;

    // Combo boxes and labels.
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;

    // Knobs and sliders.
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;

    // Tooltips, tabs and call-out boxes.
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTabButton(juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawCallOutBoxBackground(juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize(const juce::CallOutBox&) override;

    // Written by the editor's animation tick (at most every 50 ms): the clock,
    // the blue-to-violet gradient over the unit square and the logo's colour.
    double animationTime = 0.0;
    juce::ColourGradient animatedAccent;
    juce::Colour logoAccentColour;

private:
    void repaintFocusedWindow();
    void listenForPresses(bool shouldListen);

    bool focusRingVisible = false;
    Tembra3SkinId skinId = Tembra3SkinId::spectral;
    Tembra3Palette palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3LookAndFeel)
};
