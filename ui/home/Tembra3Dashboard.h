// The HOME page component. For now it holds what the arcade game needs of it:
// the game panel as a hidden child over the whole page, the operation that
// opens the game, and the VECTOR / SCENES workspace flag that blocks it.
// [message]
#pragma once

#include "ui/game/Tembra3ViduduVozorPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3Dashboard : public juce::Component
{
public:
    Tembra3Dashboard();
    ~Tembra3Dashboard() override = default;

    void resized() override;

    // Shows the game paused on the run it was left with; nothing while the
    // VECTOR / SCENES workspace shows.
    void openViduduVozor();
    bool isViduduVozorShowing() const { return viduduVozor.isVisible(); }
    // The VECTOR / SCENES workspace flag, published as the property "vectorWorkspace".
    void setVectorWorkspace(bool shown);
    bool isVectorWorkspace() const;

    Tembra3ViduduVozorPanel& getViduduVozor() noexcept { return viduduVozor; }

private:
    Tembra3ViduduVozorPanel viduduVozor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3Dashboard)
};
