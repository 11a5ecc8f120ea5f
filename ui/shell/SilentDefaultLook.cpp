#include "ui/shell/SilentDefaultLook.h"

#include "ui/foundation/SilentLabelText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>

namespace
{
class SilentDefaultLook final : public juce::LookAndFeel_V4, private juce::DeletedAtShutdown
{
public:
    static inline SilentDefaultLook* instance = nullptr;

    // Made after the desktop, so deleted before it at shutdown.
    ~SilentDefaultLook() override
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        instance = nullptr;
    }

    juce::Label* createSliderTextBox(juce::Slider& slider) override
    {
        return tembra::ui::withSilentText(LookAndFeel_V4::createSliderTextBox(slider));
    }

    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override
    {
        return tembra::ui::withSilentText(LookAndFeel_V4::createComboBoxTextBox(box));
    }
};
} // namespace

void tembra::ui::useSilentDefaultLook()
{
    // Only the framework's own default is replaced (it is of this exact type).
    if (typeid(juce::LookAndFeel::getDefaultLookAndFeel()) != typeid(juce::LookAndFeel_V4))
        return;
    if (SilentDefaultLook::instance == nullptr)
        SilentDefaultLook::instance = new SilentDefaultLook();
    juce::LookAndFeel::setDefaultLookAndFeel(SilentDefaultLook::instance);
}
