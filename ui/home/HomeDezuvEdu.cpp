// DEZUV EDU switching: the section shows its own controls (DNA), the SUB /
// NOISE panel or the DORAZI panel; switching never changes a parameter and
// is not saved. [message]
#include "ui/home/Tembra3Dashboard.h"

namespace
{
// The DEZUV EDU section's own controls (macro dials, EVOLVE, KEEP LOW).
bool isDnaControl(const juce::Component& child)
{
    return child.getComponentID().startsWith("home.dna.");
}
} // namespace

void Tembra3Dashboard::showSubNoise(bool on)
{
    doraziPanel.setVisible(false);
    doraziToggle.setVisible(!on);
    subNoisePanel.setVisible(on);
    subNoiseToggle.setVisible(!on);
    subNoiseToggle.setToggleState(on, juce::dontSendNotification);
    for (auto* child : getChildren())
        if (isDnaControl(*child))
            child->setVisible(!on);
    repaint(rect(dnaBox));
}

void Tembra3Dashboard::showDorazi(bool on)
{
    showSubNoise(false);
    doraziPanel.setVisible(on);
    doraziToggle.setVisible(!on);
    subNoiseToggle.setVisible(!on);
    for (auto* child : getChildren())
        if (isDnaControl(*child))
            child->setVisible(!on);
    if (on)
        doraziPanel.toFront(false);
    repaint(rect(dnaBox));
}

juce::Slider& Tembra3Dashboard::subNoiseModulationSlider(int k)
{
    return k == 0 ? subNoisePanel.subLevel.knob : subNoisePanel.noiseLevel.knob;
}
