// The standalone application's window: its title bar can be hidden (the
// editor's header then drags the window), the choice is remembered in
// "standalone-title-bar.txt", and the window is kept on its display.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/shell/TitleBarPreference.h"

namespace
{
bool isStandalone(const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

juce::Component* Tembra3AudioProcessorEditor::standaloneWindow() const
{
    // Null in a plugin host, and also while the editor is not yet inside a desktop window, so
    // callers must check the result each time.
    if (!isStandalone(processor))
        return nullptr;
    auto* top = getTopLevelComponent();
    return dynamic_cast<juce::DocumentWindow*>(top) != nullptr && top->isOnDesktop() ? top : nullptr;
}

void Tembra3AudioProcessorEditor::applyStandaloneTitleBar()
{
    auto* window = dynamic_cast<juce::DocumentWindow*>(standaloneWindow());
    // The height set below applies to a title bar drawn by the framework, so a window with a
    // native one is left alone.
    if (window == nullptr || window->isUsingNativeTitleBar())
        return;
    const int height = window->getTitleBarHeight();
    // A height of 0 is not stored, because it means the bar is already hidden. A bar of 26 is
    // remembered as 26, set to 0 when hidden, and returns to 26 when shown.
    if (height > 0)
        rememberedTitleBarHeight = height;
    const int wanted = titleBarShown ? rememberedTitleBarHeight : 0;
    if (height != wanted)
    {
        // The window grows or shrinks by the bar; the editor keeps its size.
        auto* content = window->getContentComponent();
        // The content's width and height are taken as a point before the bar changes, because the
        // new bar height lays out the content again. The old size is then restored, which resizes
        // the window around it.
        const auto size = content != nullptr ? content->getBounds().getBottomRight() - content->getPosition()
                                             : juce::Point<int>();
        window->setTitleBarHeight(wanted);
        if (content != nullptr)
            window->setContentComponentSize(size.x, size.y);
    }
    windowDragStrip.setVisible(true);
}

void Tembra3AudioProcessorEditor::toggleStandaloneTitleBar()
{
    if (!isStandalone(processor))
        return;
    // The flag must flip first, since applyStandaloneTitleBar() reads it.
    titleBarShown = !titleBarShown;
    applyStandaloneTitleBar();
    refreshUiFitToScreen();
    // A failed save keeps the change for this session and says so.
    if (!tembra::ui::titlebar::writeShown(tembra::ui::titlebar::preferenceFile(), titleBarShown))
        showActionStatus("Title bar changed for this session. Could not save the preference.", true);
}

void Tembra3AudioProcessorEditor::keepStandaloneWindowOnScreen()
{
    // The window is not moved while a mouse button is down, or it would be pulled away from the
    // user in the middle of a drag.
    if (!isStandalone(processor) || juce::Desktop::getInstance().getMainMouseSource().isDragging()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;
    auto* window = getTopLevelComponent();
    // An editor without a parent is its own top-level component, which is not a window to move.
    if (window == nullptr || window == this || !window->isOnDesktop())
        return;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto bounds = window->getScreenBounds();
    const auto* display = displays.getDisplayForRect(bounds);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    // Stays zero when the platform reports no frame, and the component bounds are then used as
    // they are.
    juce::BorderSize<int> frame;
    if (auto* peer = window->getPeer())
        if (const auto border = peer->getFrameSizeIfPresent())
            frame = *border;
    const auto outer = frame.addedTo(bounds);
    const auto target = tembra::ui::titlebar::onScreenPosition(outer, display->userArea.toFloat());
    // The target is for the outer frame, but the call places the component inside it. With a frame
    // of 8 left and 31 top, a target of (0, 0) puts the window at (8, 31).
    if (target != outer.getPosition())
        window->setTopLeftPosition(target.x + frame.getLeft(), target.y + frame.getTop());
}
