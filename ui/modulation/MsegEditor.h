// The MSEG editor page: a generator selector for MSEG 1..4, the generator's
// settings (mode, clock, sync rate, trigger, scope, polarity, point count,
// grid, loop range, sustain, duration), the point-and-segment graph and the
// inspectors of the selected point (time, value) and segment (type, curve).
//
// Mode, clock, sync rate, trigger, point count, segment type and duration are
// combined controls: each stands for several host parameters, is attached to
// none, shows what a sync pass derives from the parameters 20 times a second,
// and writes every parameter it stands for inside one named undo step (the
// tree flushed before the step begins, so earlier edits stay out of it).
//
// The editor shows one instance as its "MSEG" tab (synced on every tick, also
// while hidden); HOME builds a second one and switches it to the compact form
// (graph, duration, mode, clock, sync rate and the point and segment
// inspectors), which syncs only while it shows. The playback cursor follows
// the engine's visual telemetry, copied by value on the timer. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/ParameterSlider.h"
#include "ui/modulation/MsegGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class Tembra3AudioProcessor;
namespace tembra::ui
{
class VisibilityWatch;
}

class Tembra3MsegEditor : public juce::Component, public juce::Timer
{
public:
    using Graph = tembra::ui::MsegGraph;

    // `clock` gives milliseconds (the high-resolution counter when empty).
    explicit Tembra3MsegEditor(Tembra3AudioProcessor& processor, std::function<double()> clock = {});
    ~Tembra3MsegEditor() override;

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Selects MSEG index + 1 (0..3) as the generator selector would.
    void selectGenerator(int index);
    // Switches once to the compact HOME form; later calls do nothing.
    void setCompactHomeMode();
    bool isCompact() const noexcept { return compact; }

    void bindSelectedMseg();
    void bindSelectedSegment();
    void bindSelectedPoint();
    // The sync pass: what every combined control shows, enabling, limits.
    void syncCombinedControls();
    // One complete host change (gesture begin, set, end); joins the open undo
    // step. Missing parameters, unchanged and non-finite values are skipped.
    void setParameterActual(const juce::String& id, float actualValue);

    int getSelectedMseg() const noexcept { return selectedMseg; }
    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getSelectedSegment() const noexcept { return selectedSegment; }
    Graph& getGraph() noexcept { return graph; }

    // Set by the owner of a compact instance; the EDIT button calls it.
    std::function<void()> onOpenFullEditor;

private:
    float read(const juce::String& suffix, float fallback) const;
    bool exists(const juce::String& suffix) const;
    juce::String prefix() const;
    void flush();
    void beginStep(const juce::String& name);

    void buildControls();
    void addCaption(juce::Label& caption, const juce::String& text);
    void addCombo(juce::ComboBox& combo, juce::Label* caption, const juce::String& componentId,
                  const juce::String& captionText, const juce::StringArray& items);
    void addKnob(tembra::ui::ParameterSlider& knob, juce::Label& caption, const juce::String& componentId,
                 const juce::String& captionText, const juce::String& title, const juce::String& suffix);
    void wireHandlers();
    void layoutFull();
    void layoutCompact();

    void modeChanged();
    void clockChanged();
    void syncRateChanged();
    void triggerChanged();
    void pointCountChanged();
    void segmentSelected();
    void pointSelected();
    void segmentTypeChanged();
    void durationChanged();
    void pointTimeChanged();
    void graphSelectionChanged(int point, int segment);

    void syncMode();
    void syncTrigger();
    void syncRate();
    void syncClock();
    void syncDuration(bool functionRate, bool timeBased);
    void syncLoopAndSustain(int segments, int n);
    void syncSelection(int n);
    void syncInspectors(int n);
    juce::Colour accent() const;

    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    std::function<double()> clock;
    int selectedMseg = 0;
    int selectedSegment = 0;
    int selectedPoint = 0;
    bool updating = false;
    bool pointValueDragging = false;
    bool pointTimeDragging = false;
    bool curveDragging = false;
    bool compact = false;
    int lastTelemetrySequence = 0;
    double lastTelemetryChange = 0.0;

    juce::ComboBox generatorSelector, mode, clockMode, syncRateCombo, trigger, scope, polarity, pointCount, grid,
        loopStart, loopEnd, sustain, segmentSelector, segmentType, pointSelector;
    juce::Label modeCaption, clockCaption, syncRateCaption, triggerCaption, scopeCaption, polarityCaption,
        pointCountCaption, gridCaption, loopStartCaption, loopEndCaption, sustainCaption, segmentCaption,
        segmentTypeCaption, durationCaption, curveCaption, pointSelectorCaption, pointTimeCaption, pointValueCaption;
    tembra::ui::ParameterSlider duration, curve, pointTime, pointValue;
    juce::Label selectionReadout;
    Graph graph;
    std::unique_ptr<juce::TextButton> editButton;

    std::array<std::unique_ptr<tembra::ui::ParameterComboAttachment>, 6> comboAttachments;
    std::unique_ptr<tembra::ui::ParameterSliderAttachment> curveAttachment, pointValueAttachment;

    // The 20 Hz timer runs only while the editor and its page are visible.
    void applyTimerRule();
    std::unique_ptr<tembra::ui::VisibilityWatch> visibilityWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3MsegEditor)
};
