// A top-level component that "shows" without a display: its peer is a stub,
// so isShowing() is true and repaint requests reach the component, while the
// test paints it into an image itself. Lets editor tests that depend on
// visibility run headless.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::test
{

class HeadlessPeer : public juce::ComponentPeer
{
public:
    HeadlessPeer(juce::Component& c, int windowStyle) : juce::ComponentPeer(c, windowStyle) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + component.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - component.getPosition().toFloat(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return component.getLocalBounds().contains(p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Headless" }; }
};

class HeadlessWindow : public juce::Component
{
public:
    HeadlessWindow(int width, int height) { setSize(width, height); }

    void show()
    {
        setVisible(true);
        addToDesktop(0);
    }

    void hide() { removeFromDesktop(); }

    // Paints the window (and so its children, through their cached images) as
    // its peer would, at the given display scale.
    juce::Image paintToImage(float scale = 1.0f)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(getWidth()) * scale),
                          juce::roundToInt(static_cast<float>(getHeight()) * scale), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        paintEntireComponent(g, true);
        return image;
    }

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override { return new HeadlessPeer(*this, styleFlags); }
};

// A headless window whose peer counts the minimised-state questions (on X11
// each one is a round trip to the server) and can answer "minimised".
struct CountingPeer : HeadlessPeer
{
    using HeadlessPeer::HeadlessPeer;
    bool isMinimised() const override
    {
        ++minimisedQueries;
        return minimised;
    }
    mutable int minimisedQueries = 0;
    bool minimised = false;
};

struct CountingWindow : HeadlessWindow
{
    using HeadlessWindow::HeadlessWindow;
    CountingPeer& peer() { return *dynamic_cast<CountingPeer*>(getPeer()); }

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override { return new CountingPeer(*this, styleFlags); }
};

} // namespace tembra::test
