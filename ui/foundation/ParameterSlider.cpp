/*
 * Adds fine Shift control, arrow-key gestures and history flushes to the JUCE slider. Mouse and
 * wheel input is scaled before the base class sees it, so range and snapping stay the base's work.
 * The start of a gesture copies the whole state, its end copies it again or writes one entry, and
 * value changes in between may run the page's callback. All of this needs the state pointer; the
 * callback and the single-entry write also find their parameter by the component name.
 */
#include "ui/foundation/ParameterSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tembra::ui
{
namespace
{
constexpr float fineScale = 0.1f;

bool isArrowKey(const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey;
}

// Equal within float rounding of the larger magnitude; non-finite values
// compare exactly.
bool differs(float a, float b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a != b;
    // Near 1000 the tolerance is about 0.00012, so 1000 and 1000.00006 count as equal and 1000.001
    // does not. The first test covers values around zero, where a purely relative limit shrinks to
    // nothing.
    const float difference = std::abs(a - b);
    return difference > std::numeric_limits<float>::min()
        && difference > std::max(std::abs(a), std::abs(b)) * std::numeric_limits<float>::epsilon();
}
} // namespace

ParameterSlider::~ParameterSlider() = default;

void ParameterSlider::lookAndFeelChanged()
{
    if (deferLookAndFeel)
    {
        lookAndFeelPending = true;
        return;
    }
    juce::Slider::lookAndFeelChanged();
}

ParameterSlider::ScopedSetUp::~ScopedSetUp()
{
    // Cleared first, or the call below would only mark the slider again.
    owner.deferLookAndFeel = false;
    if (std::exchange(owner.lookAndFeelPending, false))
        owner.lookAndFeelChanged();
}

void ParameterSlider::mouseDown(const juce::MouseEvent& event)
{
    // Only rotary drags are rescaled; other styles pass to the base unchanged, even with Shift
    // held.
    fineDragArmed = isRotary();
    lastMousePosition = event.position;
    virtualDragPosition = event.position;
    juce::Slider::mouseDown(event);
}

void ParameterSlider::mouseDrag(const juce::MouseEvent& event)
{
    if (!fineDragArmed)
    {
        juce::Slider::mouseDrag(event);
        return;
    }
    // The base slider sees an accumulated position, so changing Shift mid-drag
    // continues from where the value is instead of jumping.
    const float scale = event.mods.isShiftDown() ? fineScale : 1.0f;
    // Moving 20 pixels plainly and then 30 with Shift puts the virtual position at 20 + 3 = 23,
    // where the raw position would be 50.
    virtualDragPosition += (event.position - lastMousePosition) * scale;
    lastMousePosition = event.position;
    juce::Slider::mouseDrag(event.withNewPosition(virtualDragPosition));
}

void ParameterSlider::mouseUp(const juce::MouseEvent& event)
{
    juce::Slider::mouseUp(event);
    fineDragArmed = false;
}

void ParameterSlider::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!event.mods.isShiftDown())
    {
        juce::Slider::mouseWheelMove(event, wheel);
        return;
    }
    auto fine = wheel;
    fine.deltaX *= fineScale;
    fine.deltaY *= fineScale;
    juce::Slider::mouseWheelMove(event, fine);
}

bool ParameterSlider::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = !(mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (!isArrowKey(key) || !plain)
        return juce::Slider::keyPressed(key);
    if (!isEnabled())
        return false;
    // Its constructor and destructor start and end a drag, so the flushes run before and after the
    // base's step.
    const ScopedDragNotification gesture(*this);
    return juce::Slider::keyPressed(key);
}

void ParameterSlider::startedDragging()
{
    flushHistoryState();
    dragging = true;
}

void ParameterSlider::stoppedDragging()
{
    dragging = false;
    if (singleValueFlush && !onValueCallback)
        flushOwnValue();
    else
        flushHistoryState();
}

void ParameterSlider::flushOwnValue()
{
    if (state == nullptr)
        return;
    auto* parameter = state->getParameter(getName());
    auto entry = state->state.getChildWithProperty("id", getName());
    if (parameter == nullptr || !entry.isValid())
        return;
    const float value = parameter->convertFrom0to1(parameter->getValue());
    // A missing property reads as the value plus one, 1.5 for 0.5, so it counts as different and
    // is written.
    if (static_cast<float>(entry.getProperty("value", value + 1.0f)) != value)
        entry.setProperty("value", value, state->undoManager);
}

void ParameterSlider::flushHistoryState()
{
    if (state != nullptr)
        (void) state->copyState();
}

void ParameterSlider::valueChanged()
{
    // Changes made outside a gesture, such as those set by code, stop here.
    if (!dragging || !onValueCallback || state == nullptr)
        return;
    auto* parameter = state->getParameter(getName());
    if (parameter == nullptr)
        return;
    const float current = parameter->convertFrom0to1(parameter->getValue());
    if (differs(current, static_cast<float>(getValue())))
        onValueCallback();
}
} // namespace tembra::ui
