/*
 * Replays a recorded frame into a fresh transparent image, first the base and then the operations
 * in recorded order.
 */
#include "ui/foundation/macframe/Frame.h"

#include "ui/foundation/macframe/ReplayContext.h"

namespace tembra::ui::macframe
{

// Being per thread, it stays false on a worker while the message thread records.
thread_local bool recording = false;

juce::Image Frame::render() const
{
    // Callers must check for this null image; AsyncCache counts it as a failed render.
    if (width < 1 || height < 1)
        return {};
    juce::Image image = software ? juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
                                 : juce::Image(juce::Image::ARGB, width, height, true, juce::NativeImageType());
    {
        ReplayContext context(image);
        if (base.isValid())
        {
            // Inside its own state so the white fill does not become the
            // operations' starting colour.
            context.saveState();
            context.setFill(juce::Colours::white);
            context.drawImage(base, juce::AffineTransform());
            context.restoreState();
        }
        for (const auto& operation : operations)
            operation(context);
    }
    return image;
}

} // namespace tembra::ui::macframe
