// Tembra3OutputFinishPanel: the OUTPUT / FINISH page. The FINISH tone stage,
// the output levels and the peak ceiling as bound dials and switches, and an
// output monitor: sample-peak and RMS meters, stereo correlation, the mono
// fold-down change and a temporary mono listening switch. A signal-flow tile
// sits below and can cover the page.
//
// The monitor's analysis tap and the mono switch run only while the page
// shows: leaving it by any road (another page, a hidden editor or ancestor,
// a closed editor) turns both off by the next refresh at the latest.
#pragma once

#include "ui/foundation/StereoOutputMeter.h"
#include "ui/foundation/Tembra3Dial.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <optional>
#include <memory>

class Tembra3AudioProcessor;
class Tembra3ModuleVisual;

namespace tembra::ui
{
// The headroom line under the meters: from the larger held peak, or why
// there is none ("-- / BELOW METER RANGE", "-- / SILENCE").
juce::String peakHeadroomReadout(const StereoMeterBallistics& meter);
} // namespace tembra::ui

class Tembra3OutputFinishPanel : public juce::Component
{
public:
    explicit Tembra3OutputFinishPanel(Tembra3AudioProcessor& processor);
    ~Tembra3OutputFinishPanel() override;

    // Every visual tick: the output peaks since the last tick and the time in
    // seconds. Does nothing but switch the monitor off while not showing.
    // `flowInputs` digests what the signal-flow picture draws from; the picture
    // is refreshed when it differs from the last one, and always when it is 0.
    void refresh(const std::array<float, 2>& peaks, double nowSeconds, std::uint64_t flowInputs = 0);

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Headless editors count the page as showing while it and its ancestors
    // up to this root are visible.
    void setHeadlessRoot(const juce::Component* root) noexcept { headlessRoot = root; }
    bool isPageShowing() const;

    const tembra::ui::StereoMeterBallistics& getMeter() const noexcept { return meter; }
    // Status line, correlation and fold-down texts as painted.
    juce::String statusText() const;
    juce::String rmsText(int channel) const;
    juce::String correlationText() const;
    juce::String foldDownText() const;
    juce::String gainCompensationText() const;
    bool isFlowExpanded() const noexcept { return flowExpanded; }

    // Times the static layer (backdrop, panels, fixed texts, tone picture) was drawn into its image.
    int staticLayerRenders() const noexcept { return layerRenders; }

    static constexpr int dialCount = 10;
    std::array<Tembra3Dial, dialCount>& getDials() noexcept { return dials; }

private:
    struct Analysis
    {
        float leftRms = 0.0f, rightRms = 0.0f, correlation = 0.0f, foldDownDb = 0.0f;
    };

    // What the monitor and the finish area show; a tick repaints only when it
    // changes. Readings count as the texts they draw: a release tail moves
    // the RMS for many seconds, most ticks within one displayed tenth.
    // The meter bars' state both comparisons hold.
    struct MeterShown
    {
        std::array<float, 2> level {}, held {};
        std::array<bool, 2> clip {}, floorPending {}, belowFloorPending {};
        bool operator==(const MeterShown&) const noexcept = default;
    };
    MeterShown meterShownNow() const;
    struct Shown : MeterShown
    {
        std::array<juce::String, 2> rms, peak;
        juce::String status;
        bool signal = false;
        float correlation = 0.0f; // the marker's place; 0 without signal
        juce::String correlationText, foldDownText, gainText;
        bool mono = false, finish = false;
        float toneLow = 0.0f, toneHigh = 0.0f;
        bool operator==(const Shown& o) const noexcept;
    };
    Shown shownNow() const;
    // Every number the shown texts are made from: while these stay, the
    // texts would be made again to compare equal.
    struct ShownInputs : MeterShown
    {
        std::array<std::uint32_t, 4> analysis {};
        std::uint32_t gainDb = 0;
        bool mono = false, finish = false;
        double toneLow = 0.0, toneHigh = 0.0;
        bool operator==(const ShownInputs& o) const noexcept;
    };
    ShownInputs shownInputsNow() const;
    void repaintMonitorReadings(const Shown& now, const Shown& was);

    void stopMonitoring();
    void clearAnalysis();
    bool hasSignal() const noexcept { return std::max(analysis.leftRms, analysis.rightRms) > 1.0e-5f; }
    // What the static layer draws from; the image is drawn again when it differs.
    struct LayerKey
    {
        int width = 0, height = 0, skin = 0, language = 0, textSize = 0;
        float scale = 0.0f;
        double toneLow = 0.0, toneHigh = 0.0, sampleRate = 0.0;
        bool finish = false, mono = false, flowExpanded = false;
        const void* lookAndFeel = nullptr;
        bool operator==(const LayerKey& o) const noexcept;
    };
    void paintStaticLayer(juce::Graphics& g, const Tembra3Palette& palette) const;
    void paintLiveLayer(juce::Graphics& g, const Tembra3Palette& palette) const;
    void paintMeters(juce::Graphics& g, const Tembra3Palette& palette) const;
    void paintTonePicture(juce::Graphics& g, const Tembra3Palette& palette) const;

    Tembra3AudioProcessor& processor;
    std::unique_ptr<Tembra3ModuleVisual> signalFlow;
    juce::TextButton flowExpandButton { "SHOW MORE" };
    bool flowExpanded = false;
    std::array<Tembra3Dial, dialCount> dials;
    juce::TextButton finishButton, gainMatchButton, monoButton, clearPeaksButton, ceilingButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> finishAttachment, gainMatchAttachment,
        ceilingAttachment;
    tembra::ui::StereoMeterBallistics meter;
    Analysis analysis;
    unsigned int analysisSequence = 0;
    unsigned int lastSequence = 0;
    std::uint64_t lastFlowInputs = 0;
    double lastAnalysisTime = 0.0;
    const juce::Component* headlessRoot = nullptr;
    std::optional<Shown> lastShown;
    std::optional<ShownInputs> lastShownInputs;
    juce::Image staticLayer;
    LayerKey layerKey;
    int layerRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3OutputFinishPanel)
};
