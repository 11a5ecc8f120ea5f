// The arcade game's screen over the HOME page: owns one run of the model and
// everything around it (court visuals, sound, local scores, online client),
// turns mouse and keys into one 24-bit input word per 1/120 s frame, steps the
// model from the display's v-blank or its own timer, records the run's words
// for replay and shows the game's controls and overlays.
//
// Construction, controls, states, keys, mouse and full screen are in
// Tembra3ViduduVozorPanel.cpp; the frame loop and replay recording in
// ViduduVozorFrameLoop.cpp; the online operations in ViduduVozorPanelOnline.cpp;
// the painting, layout and repaint areas in ViduduVozorPanelPainting.cpp.
// Everything runs on the message thread.
#pragma once

#include "game/ViduduVozorModel.h"
#include "game/device/Tembra3ViduduVozorAudio.h"
#include "ui/game/Tembra3ViduduVozorVisuals.h"
#include "ui/game/ViduduVozorOnline.h"
#include "ui/game/ViduduVozorScores.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class Tembra3ViduduVozorPanel : public juce::Component, public juce::Timer
{
public:
    // The seed of the first run after construction: "TMB3" read big-endian.
    static constexpr std::uint32_t firstSeed = (std::uint32_t { 'T' } << 24) | (std::uint32_t { 'M' } << 16)
                                               | (std::uint32_t { 'B' } << 8) | std::uint32_t { '3' };
    static constexpr double frameSeconds = 1.0 / 120.0;
    static constexpr double maxFrameDt = 0.125;
    static constexpr int replayChunkFrames = 1920;
    static constexpr int maxReplayFrames = 72000;
    static constexpr int runningTimerMs = 16, pausedTimerMs = 66;
    static constexpr double vblankQuietMs = 65.0;
    static constexpr int sparkSlots = 128;

    class Court : public juce::Component
    {
    public:
        explicit Court(Tembra3ViduduVozorPanel& owner);
        ~Court() override = default;
        void mouseMove(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        juce::MouseCursor getMouseCursor() override;

    private:
        Tembra3ViduduVozorPanel& owner;
        juce::MouseCursor hiddenCursor { juce::MouseCursor::NoCursor };
        bool dragOutside = false;
    };

    struct Spark
    {
        float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f, life = 0.0f;
        std::int32_t colour = 0;
    };

    // Court rectangle and sidebar width in panel pixels for a panel size.
    struct CourtGeometry
    {
        float sidebar, x, y, width, height, availableHeight;

        juce::Rectangle<float> court() const { return { x, y, width, height }; }
        // The court's whole-unit bounds (floor of the left and top, ceiling of the right and bottom).
        juce::Rectangle<int> courtBounds() const;
        juce::Rectangle<int> leftSidebar() const;
        juce::Rectangle<int> rightSidebar() const;
    };
    static CourtGeometry courtGeometry(int width, int height, bool fullScreen);
    // Right sidebar sizes below this panel height.
    static constexpr int compactHeight = 300;

    Tembra3ViduduVozorPanel();
    // The score file to use instead of the default one (tests).
    explicit Tembra3ViduduVozorPanel(juce::File scoreFile);
    ~Tembra3ViduduVozorPanel() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void userTriedToCloseWindow() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void timerCallback() override;

    // Shows the panel paused on the run it was left with (the HOME page's
    // openViduduVozor does the rest: score reload, front, focus).
    void open();
    void close();
    void togglePause();
    void begin();
    void refreshControls();
    void movePaddle(float x);
    void toggleFullScreen();
    void showDisplayMenu(juce::Point<int> screenPosition);
    void saveScore();
    void startOnlineRun();
    void pollOnline();
    void shareScore();
    juce::Rectangle<float> overlayBounds() const;

    // Painting (ViduduVozorPanelPainting.cpp).
    void paintAtmosphere(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court) const;
    void paintSidebars(juce::Graphics& g, const Tembra3Palette& palette) const;
    // One line of translated text, skipped outside the clip region.
    static void text(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                     float size, bool bold, juce::Justification justification);
    // The Easy-mode life line of the right sidebar (empty otherwise).
    juce::String easyLifeHint() const;
    // The skin's palette with the category accents replaced by the world's colours.
    Tembra3Palette worldPalette(const Tembra3Palette& skin) const;
    // The world palette with the ball colour of GHOST or CUT as the first accent.
    Tembra3Palette ballPalette(const Tembra3Palette& world) const;
    // The running bonuses of the right sidebar, in their order.
    struct BonusRow
    {
        juce::String text; // name, remaining seconds rounded up, "s"
        float fraction;    // of the bonus's full time
        bool warning;
    };
    std::vector<BonusRow> bonusRows() const;
    // The rows of the TOP 10 overlay (world or local list, at most ten) and
    // the line shown when there is none.
    struct TableRow
    {
        juce::String name, difficulty, score;
    };
    std::vector<TableRow> tableRows() const;
    juce::String emptyTableText() const;
    // Everything that moves on the court except the paddle, in panel units.
    juce::Rectangle<int> movingBounds() const;
    // The rectangles the last running frame update repainted (the whole panel
    // when it repainted everything).
    const std::vector<juce::Rectangle<int>>& getRepaintAreas() const noexcept { return repaintAreas; }

    // Frame loop (ViduduVozorFrameLoop.cpp).
    void animate(double dt, double nowMs);
    void advance(double dt);
    void consumeEvents();
    // The v-blank driver's work for a time stamp in seconds.
    void vblankTick(double stampSeconds);

    std::function<void()> onClose;

    // Seams: the millisecond clock, whether a key is held, the sound output
    // start, and showing without a window (headless tests: the panel counts as
    // showing while it is visible inside this root, which stands for a window).
    using Clock = std::function<double()>;
    void setClock(Clock newClock) { clock = std::move(newClock); }
    std::function<bool(int keyCode)> isKeyDown;
    std::function<bool()> startAudio;
    void setHeadlessRoot(juce::Component* root);
    bool panelShowing() const;

    // What the HOME page and the tests read.
    const tembra::ui::ViduduVozorModel& getModel() const noexcept { return model; }
    tembra::ui::ViduduVozorModel& getModelForTest() noexcept { return model; }
    tembra::ui::ViduduVozorScores& getScores() noexcept { return scores; }
    std::uint32_t getReplaySeed() const noexcept { return replaySeed; }
    const std::vector<tembra::ui::ViduduVozorOnline::ReplayChunk>& getReplayChunks() const noexcept { return replayChunks; }
    const std::vector<std::uint8_t>& getReplayBuilding() const noexcept { return replayBuilding; }
    std::int32_t getReplayFrames() const noexcept { return replayFrames; }
    std::int32_t getReplayScore() const noexcept { return replayScore; }
    std::int32_t getReplayLevel() const noexcept { return replayLevel; }
    bool isRecording() const noexcept { return recording; }
    bool isOnlineRun() const noexcept { return onlineRun; }
    bool isSharing() const noexcept { return sharing; }
    bool isPaused() const noexcept { return paused; }
    bool isNameEntry() const noexcept { return nameEntry; }
    bool isHelpShown() const noexcept { return helpShown; }
    bool areScoresShown() const noexcept { return scoresShown; }
    bool isFullScreen() const noexcept { return isOnDesktop(); }
    const juce::String& getNote() const noexcept { return note; }
    double getAccumulator() const noexcept { return accumulator; }
    double getLastVBlankMs() const noexcept { return lastVBlankMs; }
    std::int32_t getSparkCount() const noexcept { return sparkCount; }
    const Tembra3ViduduVozorVisuals& getVisuals() const noexcept { return visuals; }
    Tembra3ViduduVozorVisuals& getVisualsForTest() noexcept { return visuals; }
    tembra::ui::ViduduVozorOnline& getOnlineForTest() noexcept { return online; }
    const std::array<Spark, sparkSlots>& getSparks() const noexcept { return sparks; }
    double getClockSeconds() const noexcept { return clockSeconds; }
    void setClockSecondsForTest(double seconds) noexcept { clockSeconds = seconds; }
    // Sets the overlay's flags as a test scene needs them.
    void setOverlayStateForTest(bool showScores, bool worldList, bool entry) noexcept
    {
        scoresShown = showScores;
        worldTab = worldList;
        nameEntry = entry;
    }
    void setLifeBannerForTest(double seconds) noexcept { lifeBanner = seconds; }
    juce::ComboBox& getDifficultyBox() noexcept { return difficultyBox; }
    juce::TextEditor& getNickField() noexcept { return nickField; }
    juce::TextEditor& getHelpText() noexcept { return helpText; }
    juce::TextButton& getSoundButton() noexcept { return soundButton; }
    // The headline and hint the overlay shows now (empty while playing).
    std::pair<juce::String, juce::String> overlayText() const;
    // Whether the difficulty may change now.
    bool difficultyChoosable() const;
    // Copies the sound switch of the score file after a reload.
    void takeStoredSound();
    void setAudioStarted(bool started) { audioStarted = started; }

private:
    void build();
    juce::TextButton& button(juce::TextButton& b, const juce::String& text, const juce::String& idWord,
                             std::function<void()> click);
    void toggleHelp();
    void toggleScores();
    void toggleSound();
    void pause();
    void startRunOnSeed(std::uint32_t seed);
    void clearReplay();
    void recordReplayWord(tembra::ui::ViduduVozorInput word);
    void endOfPass();
    void startDrivers();
    void stopDrivers();
    void updateCourtCursor();
    bool courtCursorHidden() const;
    void pushSoundState();
    bool sparksBurst(std::int32_t kind) const noexcept;
    // Drawn positions: between the previous and the current step.
    float drawnAlpha() const noexcept;
    juce::Point<float> drawnPoint(float previousX, float previousY, float x, float y, bool previousAlive) const noexcept;
    float drawnPaddleX() const noexcept;
    void paintOverlay(juce::Graphics& g, const Tembra3Palette& palette) const;
    void paintScoreTable(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> box) const;
    void paintRightSidebar(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<int> bar) const;
    void paintLeftSidebar(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<int> bar) const;
    // What the repaint areas of a running frame compare before and after it.
    struct RepaintState
    {
        juce::Rectangle<int> moving;
        std::array<juce::Rectangle<int>, 2> paddleStrips;
        bool laser = false, pulse = false, twin = false, swap = false;
    };
    RepaintState repaintState() const;
    void repaintRunningFrame(const RepaintState& before, double nowMs);
    void addRepaintArea(juce::Rectangle<int> area);
    double now() const { return clock(); }

    Court court { *this };
    tembra::ui::ViduduVozorModel model { firstSeed };
    Tembra3ViduduVozorVisuals visuals;
    tembra::ui::ViduduVozorScores scores;
    tembra::ui::ViduduVozorOnline online;
    std::int32_t onlineState = 0;
    juce::String onlineStatus { "Choose an online run to enter the world ranking." }, worldStatus;
    std::vector<tembra::ui::ViduduVozorOnline::Entry> onlineWorld;
    Tembra3ViduduVozorAudio audio;
    juce::TextButton closeButton, playButton, scoresButton, soundButton, fullScreenButton, saveButton, localButton,
        worldButton, onlineRunButton, shareButton, helpButton;
    juce::TextEditor helpText;
    juce::ComboBox difficultyBox;
    juce::TextEditor nickField;
    std::array<Spark, sparkSlots> sparks {};
    std::int32_t sparkCount = 0;
    bool paused = true;
    bool scoresShown = false;
    bool nameEntry = false;
    bool soundOn = true;
    bool audioStarted = false, audioOk = false;
    bool fireHeld = false;
    bool worldTab = false;
    bool onlineRun = false;
    bool onlineJoining = false;
    bool savedLocally = false;
    bool publishedSeen = false;
    double lastFrameMs = 0.0;
    double accumulator = 0.0;
    double clockSeconds = 0.0;
    double lifeBanner = 0.0;
    bool worldLoading = false;
    std::int32_t onlineRecordedFrames = 0;
    std::vector<juce::Rectangle<int>> repaintAreas;
    double lastSidebarRepaintMs = -1.0e9, lastMarginRepaintMs = -1.0e9;
    juce::VBlankAttachment vblank;
    double lastVBlankStamp = 0.0, lastVBlankMs = 0.0;
    struct PreviousFrame
    {
        tembra::ui::ViduduVozorModel::Ball ball;
        std::array<tembra::ui::ViduduVozorModel::Ball, tembra::ui::ViduduVozorModel::extraBallCount> extraBalls;
        std::array<tembra::ui::ViduduVozorModel::Capsule, tembra::ui::ViduduVozorModel::capsuleCount> capsules;
        std::array<tembra::ui::ViduduVozorModel::Shot, tembra::ui::ViduduVozorModel::shotCount> shots;
        float paddleX = 0.5f;
        bool launched = false;
    } previous;
    float paddleTarget = 0.5f;
    std::uint8_t inputFlags = 0;
    juce::String note;
    std::uint32_t replaySeed = firstSeed;
    std::vector<tembra::ui::ViduduVozorOnline::ReplayChunk> replayChunks;
    std::vector<std::uint8_t> replayBuilding;
    std::int32_t replayScore = 0, replayLevel = 1;
    std::int32_t replayFrames = 0;
    bool recording = true;
    bool sharing = false;
    juce::Component::SafePointer<juce::Component> savedParent;
    juce::Rectangle<int> savedBounds;
    bool menuOpen = false;
    bool helpShown = false;
    double lastPollMs = 0.0;

    Clock clock;
    juce::Component::SafePointer<juce::Component> headlessRoot;
    int timerIntervalSet = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ViduduVozorPanel)
};
