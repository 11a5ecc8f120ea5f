// Tembra3WavetableBrowser: the SOURCES workspace's library page. It browses
// wavetables (TABLE LIBRARY) and sampled instruments (INSTRUMENTS), previews
// the selected entry, auditions it, plays an instrument from its key and
// velocity map and assigns the entry to one of the four oscillators.
//
// Files: Tembra3WavetableBrowser.cpp (construction, library refresh,
// audition controls, instrument activity, visibility, teardown),
// WavetableBrowserRecipient.cpp (the recipient line), WavetableBrowserRows.cpp
// (rows, filters, views, target and selection), WavetableBrowserPreview.cpp
// (previews, the instrument load job, auditions and the sample list),
// WavetableBrowserOperations.cpp (assign, import, delete, groups, regions, the
// recorder), WavetableBrowserPainting.cpp (layout and painting),
// InstrumentMapPainting.cpp and InstrumentMapPlaying.cpp (the instrument map).
// Instrument previews load on a one-thread pool; everything else runs on the
// message thread.
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "ui/presets/Tembra3PresetArtwork.h"
#include "ui/sources/InstrumentMapLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
class Tembra3InstrumentRecorder;
struct Tembra3Palette;

namespace tembra
{
class WavetableBank;
struct SamplePlaybackData;
struct VisualTelemetry;
} // namespace tembra

namespace tembra::ui
{
class ParameterComboAttachment;
// Asks for a new instrument group name; calls `done` with it when confirmed
// while the parent still exists.
void askForInstrumentGroup(juce::Component& parent, std::function<void(juce::String)> done);
// Fills a group combo: "All groups" as ID 1 first when `withAll`, then the
// groups; selects `selection` (ignoring case), else All groups, else
// "Ungrouped", else the first group. Sends no notification.
void populateInstrumentGroups(juce::ComboBox& combo, const juce::StringArray& groups, const juce::String& selection,
                              bool withAll);
} // namespace tembra::ui

// The speaker button: crossed out while its toggle state is off.
class Tembra3AuditionButton : public juce::TextButton
{
public:
    explicit Tembra3AuditionButton(bool replay);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool replay;
};

// The palette the browser paints with: its look-and-feel's, else the default skin's.
const Tembra3Palette& libraryPalette(const juce::Component& component);

class Tembra3WavetableBrowser : public juce::Component, public juce::ListBoxModel, public juce::AsyncUpdater
{
public:
    explicit Tembra3WavetableBrowser(Tembra3AudioProcessor& processor);
    ~Tembra3WavetableBrowser() override;

    // Component
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;

    // ListBoxModel (the main list)
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow(int row) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged(int lastRowSelected) override;

    // AsyncUpdater: a pending instrument auto-play.
    void handleAsyncUpdate() override;

    // Library and rows.
    void refreshLibrary();
    void rebuildVisibleRows();
    void refreshInstrumentGroups(const juce::String& filterSelection, const juce::String& importSelection);
    void selectCurrentTarget();
    void setTargetOscillator(int index);
    int targetOscillator() const;
    void setInstrumentView(bool instruments, bool switchEngine);
    bool isInstrumentView() const noexcept { return instrumentView; }
    void selectPreviewRow(int row, bool userAction);
    void loadSelectedToTarget();
    void beginImport();
    // The completion of an import with the chosen file and the group captured at its start.
    void finishImport(const juce::File& file, const juce::String& group);
    void showImportedInstrument(const Tembra3WavetableLibrary::ImportResult& result);
    void deleteSelected();
    void createSelectedRegion();
    void updateRegionControls();
    void moveToInstrumentGroup();
    void showRecorder(bool show);
    Tembra3InstrumentRecorder* getRecorder() const noexcept { return recorder.get(); }
    // Zone -1 or outside the zones: the zone nearest key 60 at velocity 90.
    void auditionRegion(int zone);
    void auditionInstrument(int zone);
    void refreshArtwork();

    // Audition controls, recipient line and instrument activity.
    void refreshAuditionControls();
    void refreshRecipientContext();
    bool canPlaySelectedThroughPatch() const;
    void refreshInstrumentActivity(const tembra::VisualTelemetry* telemetry, double nowMs, int visualLevel);
    void flashPreview(int note, int velocity, double seconds);
    void cancelInstrumentPreview();
    void endMapGesture();

    // The instrument map.
    struct MapLayoutResult
    {
        tembra::ui::InstrumentMapLayout layout;
        bool valid = false;
    };
    MapLayoutResult mapLayout() const;
    void paintInstrumentMap(juce::Graphics& g, const tembra::SamplePlaybackData& data, const Tembra3Palette& palette);
    void playMapNote(tembra::ui::InstrumentMapLayout::Note note);
    void releaseMapNote();

    // Whether a list row opens a group band (INSTRUMENTS: the first row and
    // every exact change of group name).
    bool startsGroupHeader(int row) const;
    // The title a sample row shows for a zone of the preview instrument.
    juce::String sampleTitle(int zone) const;

    // Read access for the editor and tests.
    const juce::String& getSelectedId() const noexcept { return selectedId; }
    const std::shared_ptr<const tembra::WavetableBank>& getPreviewBank() const noexcept { return previewBank; }
    const std::vector<juce::String>& getVisibleIds() const noexcept { return visibleIds; }
    bool switchesEngineOnAssign() const noexcept { return switchEngineOnAssign; }
    int getAssignWhenReadyTarget() const noexcept { return assignWhenReadyTarget; }
    bool getAuditionWhenReady() const noexcept { return auditionWhenReady; }
    double getFlashUntilMs() const noexcept { return flashUntilMs; }
    int getFlashVelocity() const noexcept { return flashVelocity; }
    bool isMapNoteHeld() const noexcept { return noteHeld; }
    int getHeldNote() const noexcept { return heldNote; }
    float glowLevel(int note) const noexcept { return glow[static_cast<std::size_t>(note & 127)]; }
    std::uint8_t currentVelocity(int note) const noexcept { return currentVel[static_cast<std::size_t>(note & 127)]; }
    int getFlashNote() const noexcept { return flashNote; }
    bool isPreviewLoading() const noexcept { return previewCancel != nullptr; }
    juce::Rectangle<int> getMapArea() const noexcept { return mapArea; }
    juce::Rectangle<int> getTablePreviewArea() const noexcept { return tablePreview; }
    // Replaces the millisecond clock of flashes and releases (tests).
    std::function<double()> clock;
    // A headless editor counts as a screen while the browser is visible under it.
    void setHeadlessRoot(const juce::Component* root) noexcept { headlessRoot = root; }
    bool showing() const;
    // Waits for a running instrument preview job (tests).
    bool waitForPreviewJobs(int timeoutMs);

    // Called with the new target (0..3) when the user picks another oscillator.
    std::function<void(int)> onTargetOscillatorChanged;

    // Replaces the instrument loader of the preview job (tests gate it); it
    // runs on the pool's thread and must touch nothing but its arguments.
    using InstrumentLoader = std::function<std::shared_ptr<const tembra::WavetableBank>(
        const juce::File&, juce::String&, const std::function<bool()>&)>;
    InstrumentLoader instrumentLoader;

    // Stand-ins for the native file chooser, confirmation box, popup menu and
    // group name window; unset ones open the real thing. Each gets the
    // browser's own completion, which does nothing once the browser is gone.
    struct DialogSeams
    {
        std::function<void(const juce::String& title, const juce::String& pattern, std::function<void(const juce::File&)>)> chooseFile;
        std::function<void(const juce::String& title, const juce::String& message, const juce::String& confirm,
                           std::function<void(int)>)> confirm;
        std::function<void(const juce::PopupMenu&, std::function<void(int)>)> menu;
        std::function<void(std::function<void(juce::String)>)> askGroup;
    };
    DialogSeams dialogs;

    // The sample list's model.
    class SampleRows : public juce::ListBoxModel
    {
    public:
        explicit SampleRows(Tembra3WavetableBrowser& owner) : browser(owner) {}
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
        void selectedRowsChanged(int lastRowSelected) override;

    private:
        Tembra3WavetableBrowser& browser;
    };

    // Child controls, in construction order.
    juce::ComboBox targetCombo, sourceCombo, bankCombo, groupFilterCombo, importGroupCombo;
    juce::Label importToLabel;
    juce::TextButton groupCreateButton { "+ GROUP" }, groupMoveButton { "MOVE TO GROUP" };
    juce::TextEditor searchField;
    juce::TextButton importButton { "IMPORT WAV" }, rescanButton { "RESCAN" }, resetButton { "RESET FILTERS" },
        assignButton { "ASSIGN > OSC A" }, deleteButton { "DELETE WAV" }, regionButton { "CREATE REGION" },
        recordButton { "CREATE INSTRUMENT" }, rawSampleButton { "RAW SAMPLE" }, autoPlayButton { "AUTO PLAY" },
        playPatchButton { "PLAY PATCH" };
    Tembra3AuditionButton autoAuditionButton { false }, replayButton { true };
    juce::Slider startSlider, endSlider;
    juce::Label startLabel, endLabel, grainLabel;
    juce::ComboBox grainCombo;
    juce::Label statusLabel, resultCountLabel, recipientLabel;
    Tembra3PresetArtwork artwork { Tembra3PresetArtwork::Kind::librarySource };
    juce::ListBox wavetableList;
    juce::ListBox sampleList;

private:
    friend class SampleRows;
    class PreviewJob;
    double nowMs() const;
    void configureChildren();
    void wireCallbacks();
    void showViewControls();
    void placeTableLibrary(juce::Rectangle<int> middle, juce::Rectangle<int> actions);
    void placeInstruments(juce::Rectangle<int> middle, juce::Rectangle<int> actions);
    void paintTablePreview(juce::Graphics& g, const Tembra3Palette& palette);
    void paintInformation(juce::Graphics& g, const Tembra3Palette& palette);
    void paintSourceStrip(juce::Graphics& g, const Tembra3Palette& palette);
    void updatePreview();
    void updateInstrumentPreview(bool autoPlay);
    void showPreviewResult(const juce::String& message);
    void acceptLoadedInstrument(const std::shared_ptr<std::atomic<bool>>& flag, const juce::File& file,
                                const juce::String& error, std::shared_ptr<const tembra::WavetableBank> bank);
    void confirmedDelete(const juce::String& id, const juce::String& name, bool isLink);
    void movedToGroup(const juce::String& id, const juce::String& group);
    void addGroupNamed(const juce::String& name);
    bool viewAutoAuditionOn() const;
    void clearSourcePreview();
    void setStatus(const juce::String& text);
    void repaintMap();
    int sampleRowOfNote(int note, int velocity) const;
    const tembra::SamplePlaybackData* previewInstrument() const;

    Tembra3AudioProcessor& processor;
    SampleRows sampleRows { *this };
    juce::LookAndFeel_V2 scrollBarLook;

    juce::String selectedId;
    bool instrumentView = false;
    bool switchEngineOnAssign = false;
    int targetIndex = 0;
    std::vector<juce::String> visibleIds;
    bool suppressSelectionCallback = false;
    std::shared_ptr<const tembra::WavetableBank> previewBank;

    // Instrument preview job.
    juce::String previewInstrumentId;
    std::unique_ptr<juce::ThreadPool> previewPool;
    std::shared_ptr<std::atomic<bool>> previewCancel;
    bool auditionWhenReady = false;
    int assignWhenReadyTarget = -1;

    // Source preview of the region editor.
    juce::String regionSourceId;
    bool sourceValid = false;
    double sourceRate = 0.0;
    std::int64_t sourceLength = 0;
    int sourceChannels = 0, sourceBits = 0, sourceFrames = 0;
    std::array<float, 256> peakLow {}, peakHigh {};

    // Instrument activity.
    std::array<std::uint8_t, 128> currentVel {}, lastVel {};
    std::array<float, 128> glow {};
    double lastActivityMs = 0.0;
    int flashNote = -1, flashVelocity = 0;
    double flashUntilMs = 0.0;
    bool activityAnimated = true;

    // Map gesture.
    bool gestureActive = false, keyboardGesture = false, noteHeld = false;
    int heldNote = -1, heldVelocity = 0;
    bool suppressSampleAudition = false;

    std::unique_ptr<tembra::ui::ParameterComboAttachment> grainAttachment;
    int grainOscillator = -1;

    // Layout rectangles.
    juce::Rectangle<int> listColumn, previewColumn, tablePreview, mapArea, mapFooter, regionCaption, sampleCaption;

    const juce::Component* headlessRoot = nullptr;
    std::unique_ptr<juce::FileChooser> importChooser;
    std::unique_ptr<Tembra3InstrumentRecorder> recorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3WavetableBrowser)
};
