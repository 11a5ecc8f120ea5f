// Route transfer shapes: 16 breakpoint curves per patch, shared by every
// route that names one as its source or via shape ("SourceTransferV89",
// "ViaTransferV89"; 0 keeps the route's standard curve). The panel assigns a
// shape to one side of one route, creates the lowest unused shape, resets
// the shown one to a straight line, and embeds the curve editor in transfer
// mode. Created by the matrix's route menu and owned by the inspector
// pop-over. Message thread.
#pragma once

#include "engine/modulation/BreakpointCurve.h"
#include "ui/modulation/Tembra3LfoCurveEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tembra::ui
{
// Shape n (1..16) as the parameters hold it; any other n gives an empty curve.
BreakpointCurve readTransferShape(const juce::AudioProcessorValueTreeState& state, int n);
} // namespace tembra::ui

class Tembra3ModulationTransferPanel : public juce::Component
{
public:
    static constexpr int shapeCount = 16;
    static constexpr int panelWidth = 650, panelHeight = 330;

    Tembra3ModulationTransferPanel(juce::AudioProcessorValueTreeState& state, int route, bool via);
    ~Tembra3ModulationTransferPanel() override;

    // "mod" + (route + 1) + "SourceTransferV89" or "ViaTransferV89".
    juce::String routeId() const;
    // Follows the chooser: rebuilds the curve editor for the shown shape.
    void refresh();
    void paint(juce::Graphics& g) override;
    void resized() override;
    // NEW SHAPE: the lowest shape no route uses, straightened and assigned.
    void createShape();
    // STRAIGHT: shape n becomes the two-point identity as one undo step.
    void writeIdentity(int n);

    int getShownShape() const noexcept { return shownShape; }
    Tembra3LfoCurveEditor* getCurveEditor() const noexcept { return curveEditor.get(); }

private:
    juce::AudioProcessorValueTreeState& state;
    int route;
    bool via;
    int shownShape = 0;
    juce::ComboBox chooser;
    juce::TextButton newShape { "NEW SHAPE" }, straight { "STRAIGHT" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    std::unique_ptr<Tembra3LfoCurveEditor> curveEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ModulationTransferPanel)
};
