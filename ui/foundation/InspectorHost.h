// Inspector pop-overs: call-out boxes pointing at the control that opened
// them, modal over the editor, collected in a full-size host layer so they
// scale with the editor and close together.
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tembra::ui::inspector
{
class Host : public juce::Component, public juce::ComponentListener
{
public:
    class InspectorBox : public juce::CallOutBox
    {
    public:
        using juce::CallOutBox::CallOutBox;
        ~InspectorBox() override;
        // Quick-modulation controls still take clicks while an inspector is open.
        bool canModalEventBeSentToComponent(const juce::Component* target) override;
    };

    Host();
    ~Host() override;

    InspectorBox* open(juce::Component& anchor, std::unique_ptr<juce::Component> content);
    // Every box leaves its modal state before any popup is deleted.
    void closeInspectors();
    std::size_t openCount() const noexcept { return popups.size(); }

    void componentVisibilityChanged(juce::Component& component) override;

    std::function<void()> onOpened;

private:
    struct Popup
    {
        ~Popup();
        std::unique_ptr<juce::Component> content;
        std::unique_ptr<InspectorBox> box;
    };
    void removeHiddenPopups();

    std::vector<std::unique_ptr<Popup>> popups;
    JUCE_DECLARE_WEAK_REFERENCEABLE(Host)
};

juce::CallOutBox* open(juce::Component& anchor, std::unique_ptr<juce::Component> content);
void configureCloseButton(juce::TextButton& button, juce::Component& panel);
void heading(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, juce::Colour accent,
             const juce::String& title, const juce::String& subtitle);
} // namespace tembra::ui::inspector
