// The SCENE / MANUAL switch beside a filter cutoff: shows whether the HOME
// scene drives the cutoff and hands it between scene and manual control
// without a jump, in one undo step ("Edit filter response"). Taking manual
// control sets the cutoff to where the scene has it now and keeps the old
// manual value in "SceneMetadata"; handing it back restores that value.
// Owners bind it to a filter, call refresh when the scene may have changed
// and set onModeChanged to refresh their own view. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Tembra3AudioProcessor;

class Tembra3SceneCutoffButton : public juce::TextButton
{
public:
    Tembra3SceneCutoffButton();
    ~Tembra3SceneCutoffButton() override;

    // Filter index 0..3; a click then toggles, and the button refreshes.
    void bind(Tembra3AudioProcessor& processor, int filterIndex);
    // Visibility, toggle state, text and tooltip from the scene; nothing while unbound.
    void refresh();
    // Scene <-> manual control inside one undo transaction.
    void toggleControl();

    int getFilterIndex() const noexcept { return filterIndex; }
    // The stored manual cutoff of filter f while the scene's was taken over.
    static juce::Identifier takeoverBaseProperty(int filterIndex);

    std::function<void()> onModeChanged;

private:
    // The cutoff the scene has now: the takeover frame of an ancestor when it
    // holds a usable value, else the scene computed from the parameters.
    float sceneTargetHz(const juce::String& cutoffId) const;

    Tembra3AudioProcessor* processor = nullptr;
    int filterIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SceneCutoffButton)
};
