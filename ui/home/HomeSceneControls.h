// The SCENES editor's controls beyond its header: corner buttons, the corner
// dials with their outputs, the eight Custom lanes in their viewport, the
// copy clipboard and the saved HOME view of the VECTOR / SCENES workspace.
// Built by Tembra3Dashboard::setupSceneControls (HomeSceneControls.cpp).
// [message]
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/ParameterSlider.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/home/CustomSceneTargetBox.h"
#include "ui/home/Tembra3Dashboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// The component the "home.scenes.lanes" viewport shows: the eight lanes'
// controls on their cards.
class Tembra3Dashboard::SceneLaneContent : public juce::Component
{
public:
    explicit SceneLaneContent(Tembra3Dashboard& page) : owner(page) {}
    ~SceneLaneContent() override;
    void paint(juce::Graphics& g) override;

private:
    Tembra3Dashboard& owner;
};

namespace tembra::ui::scenes
{
// The X and Y parameters an unanchored Ruvoro Vovo drag edits: the factory
// map's, the shown bank's own position while previewing or with own-XY
// memory on, else the shared Vector position.
std::pair<juce::RangedAudioParameter*, juce::RangedAudioParameter*>
sceneBasePair(const Tembra3Dashboard& page, juce::AudioProcessorValueTreeState& state);
} // namespace tembra::ui::scenes

struct Tembra3DashboardSceneControls
{
    static constexpr int laneCount = 8;

    std::array<juce::TextButton, 4> corners;
    std::array<Tembra3Dial, 5> dials;
    std::array<juce::Label, 5> outputs;

    struct Lane
    {
        CustomSceneTargetBox target;
        tembra::ui::ParameterSlider value;
        juce::ComboBox curve;
        juce::Label readout, result;
        juce::String boundId;
        // Last: released before the slider it drives.
        std::unique_ptr<tembra::ui::ParameterSliderAttachment> attachment;
    };
    std::unique_ptr<Tembra3Dashboard::SceneLaneContent> laneContent;
    juce::Viewport lanes;
    std::array<Lane, laneCount> laneControls;

    // Bank + ":" + corner the corner dials were bound for (empty: not yet).
    juce::String bindingKey;
    juce::String hintText;
    juce::String depthParameter;
    int rebinds = 0; // corner dial re-binds, for tests
    // The depth dial's drag: the previewed bank it started on (-1 none) and its value then.
    int depthDragBank = -1;
    double depthDragValue = 0.0;

    struct Clipboard
    {
        int bank = -1;
        std::array<float, 8> values {};
        juce::Point<float> anchor;
        juce::String name;
        int colour = -1;
    } clipboard;

    // The HOME view the workspace saved on entry, and every child's visibility then.
    struct SavedView
    {
        bool sceneEditor = false, details = false;
        int vectorKind = 0, surfaceMode = 0, corner = 0;
    } savedView;
    struct Visibility
    {
        juce::Component::SafePointer<juce::Component> child;
        bool visible = false;
    };
    std::vector<Visibility> homeViewSnapshot;
};
