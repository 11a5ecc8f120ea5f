#include "ui/shell/EditorChromeParts.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

#include <cmath>

namespace tembra::ui
{
WaveStrip::WaveStrip()
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setAccessible(false);
}

void WaveStrip::setSecondStyle(bool second)
{
    if (secondStyle == second)
        return;
    secondStyle = second;
    repaint();
}

void WaveStrip::paint(juce::Graphics& g)
{
    const auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto colour = lnf != nullptr ? lnf->getPalette().accent : juce::Colour(0xff35c7ed);
    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    if (area.isEmpty())
        return;
    // Two traces: the first style a single sine, the second a sine and its octave.
    for (int trace = 0; trace < (secondStyle ? 2 : 1); ++trace)
    {
        juce::Path wave;
        const float cycles = trace == 0 ? 3.0f : 6.0f;
        const float depth = area.getHeight() * (trace == 0 ? 0.38f : 0.18f);
        for (float x = 0.0f; x <= area.getWidth(); x += 2.0f)
        {
            const float y = area.getCentreY()
                            + depth * std::sin(juce::MathConstants<float>::twoPi * cycles * x / area.getWidth());
            if (x == 0.0f)
                wave.startNewSubPath(area.getX() + x, y);
            else
                wave.lineTo(area.getX() + x, y);
        }
        g.setColour(colour.withAlpha(trace == 0 ? 0.55f : 0.3f));
        g.strokePath(wave, juce::PathStrokeType(1.4f));
    }
}
} // namespace tembra::ui

namespace
{
// The control under a screen point: the one the framework asked about when the
// point is on it, else the deepest one of the tip's window; none outside it.
juce::Component* controlAt(juce::Component& tip, juce::Component& asked, juce::Point<float> screen)
{
    if (asked.getScreenBounds().toFloat().contains(screen))
        return &asked;
    auto* parent = tip.getParentComponent();
    if (parent == nullptr || !parent->getScreenBounds().toFloat().contains(screen))
        return nullptr;
    auto* found = parent->getComponentAt(parent->getLocalPoint(nullptr, screen));
    return found == &tip || found == parent ? nullptr : found;
}
} // namespace

Tembra3TooltipWindow::Tembra3TooltipWindow(juce::Component* parent, int delayMs, std::function<bool()> enabled)
    : juce::TooltipWindow(parent, delayMs), tooltipsEnabled(std::move(enabled))
{
    pointerSource = [] {
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        return Pointer { mouse.getScreenPosition(), mouse.isDragging(), juce::Time::getMillisecondCounter() };
    };
}

juce::String Tembra3TooltipWindow::getTipFor(juce::Component& asked)
{
    if (tooltipsEnabled && !tooltipsEnabled())
    {
        cachedTip.clear();
        lastComponent = nullptr;
        return {};
    }
    auto pointer = pointerSource();
    // The framework asks for the component of the last mouse event it has
    // handled, which can lag behind the pointer (a leave or a move still
    // queued): the tip is for the control the pointer is over now, and there
    // is none once the pointer has left the window.
    auto* component = controlAt(*this, asked, pointer.position);
    if (component == nullptr)
    {
        cachedTip.clear();
        lastComponent = nullptr;
        return {};
    }
    if (auto* slider = dynamic_cast<juce::Slider*>(component); slider != nullptr && slider->getCurrentPopupDisplay() != nullptr)
        pointer.dragging = true;

    const bool changed = lastComponent == nullptr || lastComponent.get() != component
                         || pointer.position.getDistanceFrom(lastPosition) > 3.0f || pointer.dragging;
    if (changed)
    {
        lastComponent = component;
        lastPosition = pointer.position;
        lastChangeMs = pointer.nowMs;
        cachedTip.clear();
    }
    if (pointer.dragging || pointer.nowMs - lastChangeMs < restMs)
        return {};
    if (isVisible())
        return frameworkTipFor(*component);
    if (cachedTip.isEmpty())
        cachedTip = frameworkTipFor(*component);
    return cachedTip;
}
