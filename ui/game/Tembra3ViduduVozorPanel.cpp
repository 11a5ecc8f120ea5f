// The game panel: construction, controls, states, keys, mouse, full screen
// and the local save. The frame loop is in ViduduVozorFrameLoop.cpp.
#include "ui/game/Tembra3ViduduVozorPanel.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/ShowingCheck.h"

#include <algorithm>
#include <cmath>

using tembra::ui::ViduduVozorModel;

namespace
{
// The adjacent literals join into one string, and a lone "\n" makes a blank line.
// refreshControls() puts it into helpText the first time help opens. The durations, limits and
// speed factors are typed by hand, so a change to a game rule needs a matching edit here. The
// three difficulty factors are repeated in the tooltip of difficultyBox.
const char* const helpLines =
    "VIDUDU VOZOR / HOW TO PLAY\n"
    "\n"
    "Move: mouse or Left / Right. Space: serve or pause. Click, F or Up: fire. F11: full screen. Escape: close help, leave full screen, then leave the game. Sound plays on the shared system output, independently of your instrument and DAW.\n"
    "\n"
    "BRICKS\n"
    "Glass: one hit. Armour: several hits; dots show the hits left, shading and cracks show damage. Diamond: permanent, reflective and never required to clear a level. Cube: a reinforced cube which rolls onto its next face every few seconds. Its collision outline stays in the same square.\n"
    "\n"
    "Resonance (ring): breaking it weakens nearby armoured bricks by one hit. Swap (two arrows): the first hit exchanges it with another surviving brick. Bomb (star): destroys its eight immediate neighbours and may trigger other bombs. Diamonds survive every explosion and weapon.\n"
    "\n"
    "PORTALS\n"
    "Paired illuminated rings appear in selected later worlds. Enter one to leave the other with the same speed and direction. A short cooldown prevents an immediate return loop. Both balls and their trails mark the passage.\n"
    "\n"
    "BONUSES / CATCH THE CAPSULES\n"
    "L: twin lasers, 16 seconds. PULSE: a piercing energy bolt, 16 seconds; fire it with Click / F / Up. Diamonds stop both weapons.\n"
    "W: wider paddle, 18 seconds. SHORT: narrower paddle, 12 seconds (a hazard).\n"
    "x3: add two balls, up to eight. A life is lost only when the last ball falls.\n"
    "SLOW: slower balls, 14 seconds. GLUE: catch balls at the paddle, 14 seconds; fire to release.\n"
    "+1: an extra life, up to nine. GUARD: catches one missed ball, or expires after 18 seconds.\n"
    "TWIN: a second paddle moves in the opposite direction, 18 seconds. Either paddle catches balls and capsules.\n"
    "MIRROR: reverses horizontal controls for 12 seconds (a hazard). The MIRROR timer stays visible.\n"
    "CUT: the balls cut through destructible bricks without bouncing. Ends at the first side/top wall or after 10 seconds. Diamonds still reflect them. Each brick takes one hit per pass.\n"
    "GHOST: balls bounce normally but do no brick damage for 6 seconds (a hazard). Weapons still work. CUT and GHOST replace each other.\n"
    "\n"
    "TEN WORLDS / ORIGINAL MUSIC\n"
    "1 Neon Harbor: glass and gentle neon, rounded synth and stereo echo.\n"
    "2 Velvet Orbit: orbital lights, soft dimension and a spacious hall.\n"
    "3 Copper Circuit: reinforced bricks, warm drive and a shorter room.\n"
    "4 Glass Garden: resonance bricks, clear bells, chorus and dotted echoes.\n"
    "5 Diamond Frost: permanent diamonds, crystalline timbres and wide space.\n"
    "6 Solar Arcade: paired portals, bright rhythmic colour and springy chorus.\n"
    "7 Deep Current: rolling cubes, a slower low motif and diffuse echoes.\n"
    "8 Rose Mirage: swapping bricks and portals, rose light and a rich chorus.\n"
    "9 Ion Cathedral: chain-reaction bombs, vaulted light and a long hall.\n"
    "10 Prism Finale: portals, prismatic surfaces and a brighter layered finale.\n"
    "\n"
    "The music/palette cycle repeats at level 11. Twelve brick layouts cycle independently, so the same world returns with a different arrangement. Later cycles reinforce some bricks further. New bonus types enter gradually. Read the active effect timers below the court.\n"
    "\n"
    "DIFFICULTY AND SCORES\n"
    "Easy: 1x. Normal: 1.25x. Hard: 2x. Choose before a run. Local scores show E / N / H. Online sharing is optional; no account is required. Opening HELP, a menu, losing focus or leaving the game pauses it and restores the pointer.\n"
    "\n"
    "On Easy, destroy 12 bricks to earn an extra life. The count carries across levels and lost balls. The score panel shows how many bricks you still need. You can hold nine lives. If you reach the target while full, the next group of 12 starts immediately. The +1 capsule can give you a life on any difficulty.\n"
    ;

// Names the action the user can take, not the current state: in full screen it offers the exit.
// The button, its tooltip and the context menu share it so that they agree.
juce::String fullScreenText(bool fullScreen)
{
    return tembra::ui::i18n::tr(fullScreen ? "Exit full screen" : "Full screen");
}
} // namespace

// Fits a 5:4 court between two equal sidebars. Example for 1000 x 620 in a window: 14% of the
// width is 140, capped to 124; 712 remain after both bars and 40 of margin; the height allows 600,
// but 712 / 1.25 = 569.6 is smaller, so the court is 712 x 569.6 at x 144, y 25.2.
Tembra3ViduduVozorPanel::CourtGeometry Tembra3ViduduVozorPanel::courtGeometry(int width, int height, bool fullScreen)
{
    const float w = static_cast<float>(width);
    const float s = std::nearbyint(0.14f * w);
    const float sidebar = s < 70.0f ? 70.0f : std::min(s, fullScreen ? 156.0f : 124.0f);
    // The lower limits here and in the next line keep the court at least about one pixel wide for
    // tiny or zero panel sizes, so movePaddle() can divide by its width.
    const float aw = std::max(w - 2.0f * sidebar - 40.0f, 1.0f);
    const float ah = static_cast<float>(std::max(height, 21) - 20);
    const float ch = std::min(aw / 1.25f, ah);
    const float cw = ch * 1.25f;
    const float cx = (w - cw) * 0.5f;
    const float cy = std::fma(ah - ch, 0.5f, 10.0f);
    return { sidebar, cx, cy, cw, ch, ah };
}

Tembra3ViduduVozorPanel::Tembra3ViduduVozorPanel() : Tembra3ViduduVozorPanel(tembra::ui::ViduduVozorScores::defaultFile()) {}

Tembra3ViduduVozorPanel::Tembra3ViduduVozorPanel(juce::File scoreFile)
    : scores(std::move(scoreFile)), clock([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    // Both functions are replaceable members, so a test can supply its own keys and sound output.
    // They are set before build() runs.
    isKeyDown = [](int code) { return juce::KeyPress::isKeyCurrentlyDown(code); };
    startAudio = [this] { return audio.start(); };
    build();
}

Tembra3ViduduVozorPanel::~Tembra3ViduduVozorPanel()
{
    // The timer and the v-blank attachment go first, so that no further frame callback arrives
    // while the rest is taken down.
    paused = true;
    stopTimer();
    vblank = {};
    if (isOnDesktop())
        removeFromDesktop();
    // Entering full screen sets an explicit look and feel on the panel; it is dropped here so that
    // no reference to it outlives the panel.
    setLookAndFeel(nullptr);
    audio.close();
    savedParent = nullptr;
    replayChunks = {};
    replayBuilding = {};
}

juce::TextButton& Tembra3ViduduVozorPanel::button(juce::TextButton& b, const juce::String& text, const juce::String& idWord,
                                                  std::function<void()> click)
{
    b.setButtonText(text);
    b.setComponentID("home.vector.break." + idWord);
    // A button that took the focus on a click would receive Space itself, and the panel would lose
    // its keys and pause through focusLost().
    b.setWantsKeyboardFocus(false);
    b.setMouseCursor(juce::MouseCursor::NormalCursor);
    b.onClick = std::move(click);
    addAndMakeVisible(b);
    return b;
}

void Tembra3ViduduVozorPanel::build()
{
    setComponentID("home.vector.break");
    setWantsKeyboardFocus(true);
    setOpaque(true);
    court.setComponentID("home.vector.break.court");
    addAndMakeVisible(court);

    button(closeButton, "X", "close", [this] { close(); })
        .setTooltip("Return to Ruvoro Vovo. Escape also closes the game.");
    button(playButton, "PLAY", "pause", [this] { togglePause(); });
    button(fullScreenButton, fullScreenText(false).toUpperCase(), "fullscreen", [this] { toggleFullScreen(); });
    button(helpButton, "HELP", "help", [this] { toggleHelp(); })
        .setTooltip("Bricks, portals, bonuses, weapons and controls (H)");
    button(scoresButton, "TOP 10", "scores", [this] { toggleScores(); }).setTooltip("Local top ten on this computer");
    button(soundButton, "SOUND ON", "sound", [this] { toggleSound(); });
    button(saveButton, "SAVE LOCAL", "save", [this] { saveScore(); });
    button(shareButton, "SHARE ONLINE", "share", [this] { shareScore(); })
        .setTooltip("Publish this run's verified score and nickname to the public world ranking. Sharing is optional.");
    button(localButton, "LOCAL", "local", [this] {
        worldTab = false;
        refreshControls();
        repaint();
    });
    button(worldButton, "WORLD", "world", [this] {
        worldTab = true;
        online.fetchWorld();
        refreshControls();
        repaint();
    });
    button(onlineRunButton, "ONLINE RUN", "online-run", [this] { startOnlineRun(); });

    helpText.setComponentID("home.vector.break.help-text");
    helpText.setMultiLine(true, true);
    helpText.setReadOnly(true);
    helpText.setScrollbarsShown(true);
    helpText.setCaretVisible(false);
    helpText.setFont(tembra::ui::style::font(14.0f, false));
    helpText.setMouseCursor(juce::MouseCursor::NormalCursor);
    // The editor has the focus while help is open, so Escape arrives here rather than in the
    // panel's keyPressed().
    helpText.onEscapeKey = [this] {
        if (helpShown)
            toggleHelp();
    };
    addChildComponent(helpText);

    // Item ids start at 1 because a JUCE combo box uses 0 for "nothing selected". The model counts
    // from 0, so Hard is id 3 and difficulty 2.
    difficultyBox.addItem("Easy", 1);
    difficultyBox.addItem("Normal", 2);
    difficultyBox.addItem("Hard", 3);
    difficultyBox.setSelectedId(1, juce::dontSendNotification);
    difficultyBox.setTooltip("Ball speed: Easy 1x, Normal 1.25x, Hard 2x. Choose before starting a run.");
    difficultyBox.setMouseCursor(juce::MouseCursor::NormalCursor);
    difficultyBox.onChange = [this] {
        // A run's difficulty is fixed once it recorded a frame (its replay is
        // verified with one difficulty): a late choice is put back.
        if (!difficultyChoosable())
        {
            // Sent without a notification; otherwise putting the choice back would call this
            // handler again.
            difficultyBox.setSelectedId(model.difficulty + 1, juce::dontSendNotification);
            return;
        }
        model.difficulty = std::clamp(difficultyBox.getSelectedId() - 1, 0, 2);
        repaint();
    };
    addAndMakeVisible(difficultyBox);

    nickField.setComponentID("home.vector.break.nick");
    nickField.setInputRestrictions(16);
    nickField.setMouseCursor(juce::MouseCursor::IBeamCursor);
    nickField.setTextToShowWhenEmpty("Your nickname", juce::Colour(0xff8790a0));
    nickField.setJustification(juce::Justification::centred);
    nickField.onReturnKey = [this] { saveScore(); };
    // Handing Escape to the panel keeps its usual order while a name is being typed: leave full
    // screen first, then close the game.
    nickField.onEscapeKey = [this] { keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); };
    nickField.setText(scores.getNick(), false);
    addChildComponent(nickField);

    // The stored switch must be read before refreshControls(), which derives the sound button's
    // text from it.
    soundOn = scores.getSound();
    setVisible(false);
    refreshControls();
}

void Tembra3ViduduVozorPanel::setHeadlessRoot(juce::Component* root)
{
    headlessRoot = root;
}

// Without a real window, the panel counts as showing if it and each parent below headlessRoot are
// visible. The root's own visible flag is not checked. Reaching a null parent means that the panel
// is not inside the root, and the answer is false. A deleted root reads as null through the
// SafePointer.
bool Tembra3ViduduVozorPanel::panelShowing() const
{
    if (tembra::ui::showing(*this))
        return true;
    const auto* root = headlessRoot.getComponent();
    if (root == nullptr)
        return false;
    for (const juce::Component* c = this; c != root; c = c->getParentComponent())
        if (c == nullptr || !c->isVisible())
            return false;
    return true;
}

// Leaves the model alone, so an interrupted run is still there, paused. Clearing audioStarted
// makes the next begin() start the sound output again.
void Tembra3ViduduVozorPanel::open()
{
    scores.reload();
    soundOn = scores.getSound();
    scoresShown = false;
    helpShown = false;
    setVisible(true);
    toFront(false);
    paused = true;
    audioStarted = false;
    refreshControls();
    if (tembra::ui::showing(*this))
        grabKeyboardFocus();
    repaint();
}

bool Tembra3ViduduVozorPanel::difficultyChoosable() const
{
    if (nameEntry || onlineRun || onlineJoining)
        return false;
    const bool fresh = !model.launched && model.lives == 3 && model.level == 1 && replayFrames == 0;
    return model.gameOver || fresh;
}

// The order of the tests is the priority of the overlays, since several flags can be set at once.
// For example, a run that is paused before the serve shows its level name, not "PAUSED".
std::pair<juce::String, juce::String> Tembra3ViduduVozorPanel::overlayText() const
{
    if (scoresShown)
        return { worldTab ? "WORLD TOP 10" : "LOCAL TOP 10", {} };
    if (nameEntry)
    {
        const auto& table = scores.getEntries();
        // The last row is taken as the lowest score. With a full table ending in 500, a score of
        // 501 is a high score, while 500 is not. A score of 0 never counts, even with free rows.
        const bool high = model.score >= 1
                          && (table.size() < tembra::ui::ViduduVozorScores::tableSize || table.back().score < model.score);
        return { high ? "NEW HIGH SCORE" : "RUN COMPLETE",
                 note.isNotEmpty() ? note : "SCORE " + juce::String(model.score) + "  /  Enter your nickname" };
    }
    if (onlineJoining)
        return { "JOINING WORLD...", "Space: continue locally" };
    if (model.gameOver)
        return { "GAME OVER", "Space / click for a new game" };
    if (!model.launched)
        return { "LEVEL " + juce::String(model.level), model.levelName() };
    if (paused)
        return { "PAUSED", "Space / click to resume" };
    return {};
}

// Dropping fireHeld keeps a mouse button that was down before the pause from counting as held
// after it.
void Tembra3ViduduVozorPanel::pause()
{
    paused = true;
    fireHeld = false;
    refreshControls();
}

// Handles one layer per press: help, then scores, then name entry, then play. Closing help or the
// scores leaves the game paused, so resuming takes a second press. During name entry it only moves
// the focus to the nickname field.
void Tembra3ViduduVozorPanel::togglePause()
{
    if (helpShown)
    {
        helpShown = false;
        pause();
        if (tembra::ui::showing(*this))
            grabKeyboardFocus();
    }
    else if (scoresShown)
    {
        scoresShown = false;
        refreshControls();
    }
    else if (nameEntry)
    {
        if (tembra::ui::showing(nickField))
            nickField.grabKeyboardFocus();
        return;
    }
    else if (paused || !model.launched)
    {
        begin();
    }
    else
    {
        pause();
    }
    repaint();
}

// Empties the recording and arms it for a new run. The zero frame count is also one of the
// conditions by which difficultyChoosable() recognises a fresh run.
void Tembra3ViduduVozorPanel::clearReplay()
{
    replayChunks = {};
    replayBuilding = {};
    replayScore = 0;
    replayLevel = 1;
    replayFrames = 0;
    recording = true;
    sharing = false;
}

// Replacing the model resets its difficulty too, so the choice is carried over by hand. The model
// and replaySeed must get the same seed, because the recorded input words only reproduce the run
// from the same starting state.
void Tembra3ViduduVozorPanel::startRunOnSeed(std::uint32_t seed)
{
    const auto difficulty = model.difficulty;
    replaySeed = seed;
    model = ViduduVozorModel(seed);
    model.difficulty = difficulty;
    clearReplay();
}

// Starts, serves or resumes, depending on the state. Name entry stops it, so a finished run cannot
// be replaced before its score is dealt with. A pending online join is cancelled and play
// continues locally. After game over, a new run is set up before the serve is requested.
void Tembra3ViduduVozorPanel::begin()
{
    if (!model.launched)
        visuals.clear();
    if (nameEntry)
    {
        if (tembra::ui::showing(nickField))
            nickField.grabKeyboardFocus();
        return;
    }
    if (onlineJoining)
    {
        online.cancelRun();
        onlineRun = false;
        onlineJoining = false;
    }
    scoresShown = false;
    if (model.gameOver)
    {
        online.cancelRun();
        onlineRun = false;
        // The cast wraps negative numbers, and setting the lowest bit makes the seed odd and so
        // never zero: a random 0 becomes 1.
        startRunOnSeed(static_cast<std::uint32_t>(juce::Random::getSystemRandom().nextInt()) | 1u);
        note.clear();
        sparks = {};
        lifeBanner = 0.0;
        savedLocally = false;
        publishedSeen = false;
    }
    // Bit 0 only requests the serve; model.launched does not change on this line.
    // courtCursorHidden() looks at the same bit so that the pointer can already hide while the
    // serve is pending.
    if (!model.launched)
        inputFlags = static_cast<std::uint8_t>(inputFlags | 1u);
    paused = false;
    if (soundOn && !audioStarted)
    {
        // Set before the result is known, so a failed start is not tried again at each resume.
        // refreshControls() then shows "NO AUDIO", and switching the sound off and on retries.
        audioStarted = true;
        audioOk = startAudio();
    }
    consumeEvents();
    refreshControls();
}

// Pauses on opening and on closing, so the ball does not start moving as soon as help disappears.
void Tembra3ViduduVozorPanel::toggleHelp()
{
    helpShown = !helpShown;
    paused = true;
    fireHeld = false;
    refreshControls();
    // This must follow refreshControls(), which makes the editor visible; before that it is not
    // showing and would not get the focus.
    if (helpShown && tembra::ui::showing(helpText))
        helpText.grabKeyboardFocus();
    else if (!helpShown && tembra::ui::showing(*this))
        grabKeyboardFocus();
    repaint();
}

void Tembra3ViduduVozorPanel::toggleScores()
{
    scoresShown = !scoresShown;
    paused = true;
    // The chosen tab is remembered between openings, so the world list is requested again when the
    // overlay opens on it.
    if (scoresShown && worldTab)
        online.fetchWorld();
    refreshControls();
    repaint();
}

void Tembra3ViduduVozorPanel::toggleSound()
{
    soundOn = !soundOn;
    scores.setSound(soundOn);
    // Closing in both directions gives a failed output a fresh attempt when sound comes back on.
    // If the game is paused, that attempt waits for begin().
    audio.close();
    audioStarted = false;
    if (soundOn && !paused)
    {
        audioStarted = true;
        audioOk = startAudio();
    }
    refreshControls();
    repaint();
}

// Ends the session but keeps the local run for the next open(). Full screen is left first, so that
// the panel is back in its parent before it is hidden. The timer is stopped after that, because
// toggleFullScreen() runs refreshControls(), which can start the drivers. onClose comes last, when
// the panel's state is settled.
void Tembra3ViduduVozorPanel::close()
{
    helpShown = false;
    if (isOnDesktop())
        toggleFullScreen();
    stopTimer();
    timerIntervalSet = 0;
    audio.close();
    online.cancelRun();
    sharing = false;
    onlineRun = false;
    onlineJoining = false;
    paused = true;
    fireHeld = false;
    // A serve or shot that was requested but not yet used, and leftover frame time, must not carry
    // over into the next opening.
    inputFlags = 0;
    accumulator = 0.0;
    setVisible(false);
    refreshControls();
    if (onClose)
        onClose();
}

void Tembra3ViduduVozorPanel::userTriedToCloseWindow()
{
    close();
}

// Releases the sound output when the panel, or something around it, stops being visible. Clearing
// audioStarted lets begin() open the output again later.
void Tembra3ViduduVozorPanel::visibilityChanged()
{
    if (isVisible() && panelShowing())
        return;
    paused = true;
    fireHeld = false;
    audio.close();
    audioStarted = false;
    refreshControls();
}

// Unlike hiding, this keeps the sound output open; refreshControls() passes on that the music
// should not play.
void Tembra3ViduduVozorPanel::focusLost(FocusChangeType)
{
    paused = true;
    fireHeld = false;
    refreshControls();
    repaint();
}

void Tembra3ViduduVozorPanel::takeStoredSound()
{
    soundOn = scores.getSound();
}

// Stores the score and ends name entry. If saving fails, nameEntry stays set and the message
// appears in the overlay, so the player can try again.
void Tembra3ViduduVozorPanel::saveScore()
{
    if (!nameEntry)
        return;
    // While the run is being published, saving would reach cancelRun() below and break that off.
    // refreshControls() disables the button in the same state, but the Return key comes here
    // directly.
    if (online.copySnapshot().state == static_cast<std::int32_t>(tembra::ui::ViduduVozorOnline::State::publishing))
        return;
    // The savedLocally test comes first, so a score that is already stored is not submitted a
    // second time.
    if (!savedLocally && !scores.submit(nickField.getText(), model.score, model.level, model.difficulty))
    {
        note = "Could not save. Try again.";
        nickField.setTooltip(note);
        repaint();
        return;
    }
    savedLocally = true;
    nameEntry = false;
    nickField.setTooltip({});
    note = "Saved locally as " + scores.getNick();
    online.cancelRun();
    sharing = false;
    onlineRun = false;
    refreshControls();
    if (tembra::ui::showing(*this))
        grabKeyboardFocus();
    repaint();
}

// Returning true marks a key as used, so JUCE does not offer it to the parent components. Escape
// undoes one layer per press: help, then full screen, then the game itself.
bool Tembra3ViduduVozorPanel::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        if (helpShown)
            toggleHelp();
        else if (isOnDesktop())
            toggleFullScreen();
        else
            close();
        return true;
    }
    if (code == 'H' || code == 'h')
    {
        toggleHelp();
        return true;
    }
    if (code == juce::KeyPress::F11Key)
    {
        toggleFullScreen();
        return true;
    }
    if (code == juce::KeyPress::spaceKey)
    {
        togglePause();
        return true;
    }
    if (code == 'F' || code == 'f' || code == juce::KeyPress::upKey)
    {
        // Bit 1 requests a shot. While paused the key is still consumed but leaves no request
        // behind, so no shot waits for the resume.
        if (!paused)
            inputFlags = static_cast<std::uint8_t>(inputFlags | 2u);
        return true;
    }
    // The arrows do nothing here but are claimed, so that they do not move anything in the page
    // around the game.
    return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
}

bool Tembra3ViduduVozorPanel::keyStateChanged(bool)
{
    // Passing false excludes child components, so the panel does not claim these keys while the
    // nickname field has the focus.
    if (!hasKeyboardFocus(false))
        return false;
    for (int code : { static_cast<int>(juce::KeyPress::leftKey), static_cast<int>(juce::KeyPress::rightKey), int { 'F' },
                      static_cast<int>(juce::KeyPress::upKey) })
        if (isKeyDown(code))
            return true;
    return false;
}

// Turns a panel x coordinate into a position from 0 to 1 across the court. With the court at 144
// and 712 wide, x 500 gives 0.5 and x 100 is clamped to 0. In play only the target is stored here;
// while paused before a serve, the model's paddle is moved directly so that it follows the mouse.
void Tembra3ViduduVozorPanel::movePaddle(float x)
{
    const auto g = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    paddleTarget = std::clamp((x - g.x) / g.width, 0.0f, 1.0f);
    if (paused && !model.launched)
    {
        model.setPaddle(paddleTarget);
        court.repaint();
    }
}

void Tembra3ViduduVozorPanel::mouseMove(const juce::MouseEvent& e)
{
    if (!scoresShown && !nameEntry)
        movePaddle(e.position.x);
}

void Tembra3ViduduVozorPanel::mouseDrag(const juce::MouseEvent& e)
{
    mouseMove(e);
}

// A click that starts or resumes the game does not fire as well. In play, the flag bit records the
// shot and fireHeld the hold; mouseUp() clears only the hold, so a click shorter than a frame
// still leaves its request.
void Tembra3ViduduVozorPanel::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showDisplayMenu(e.getScreenPosition());
        return;
    }
    if (!e.mods.isLeftButtonDown() || nameEntry || scoresShown || helpShown)
        return;
    if (tembra::ui::showing(*this))
        grabKeyboardFocus();
    movePaddle(e.position.x);
    if (paused || !model.launched)
        begin();
    else
    {
        fireHeld = true;
        inputFlags = static_cast<std::uint8_t>(inputFlags | 2u);
    }
}

void Tembra3ViduduVozorPanel::mouseUp(const juce::MouseEvent&)
{
    fireHeld = false;
}

// Only stores the reference: the court is constructed before the panel's model and controls, so
// nothing of the owner may be used yet.
Tembra3ViduduVozorPanel::Court::Court(Tembra3ViduduVozorPanel& o) : owner(o) {}

void Tembra3ViduduVozorPanel::Court::mouseMove(const juce::MouseEvent& e)
{
    // The owner works in panel coordinates, so the event is converted: with the court at x 144,
    // local x 356 becomes 500.
    owner.mouseMove(e.getEventRelativeTo(&owner));
}

void Tembra3ViduduVozorPanel::Court::mouseDrag(const juce::MouseEvent& e)
{
    // JUCE keeps sending drags to the component where the button went down, even outside it. The
    // flag brings the pointer back there.
    dragOutside = !getLocalBounds().contains(e.getPosition());
    owner.mouseDrag(e.getEventRelativeTo(&owner));
    owner.updateCourtCursor();
}

void Tembra3ViduduVozorPanel::Court::mouseDown(const juce::MouseEvent& e)
{
    owner.mouseDown(e.getEventRelativeTo(&owner));
}

void Tembra3ViduduVozorPanel::Court::mouseUp(const juce::MouseEvent& e)
{
    // Cleared before the cursor update below, which reads it through getMouseCursor().
    dragOutside = false;
    owner.mouseUp(e.getEventRelativeTo(&owner));
    owner.updateCourtCursor();
}

juce::MouseCursor Tembra3ViduduVozorPanel::Court::getMouseCursor()
{
    return owner.courtCursorHidden() && !dragOutside ? hiddenCursor : juce::MouseCursor(juce::MouseCursor::NormalCursor);
}

// The pointer hides only during actual play. Any pause, overlay, open menu or modal component
// brings it back, so a new state that needs the mouse must be added to this test.
bool Tembra3ViduduVozorPanel::courtCursorHidden() const
{
    const bool servePending = (inputFlags & 1u) != 0;
    if (!panelShowing() || paused || (!model.launched && !servePending) || scoresShown || helpShown || nameEntry
        || menuOpen || isCurrentlyBlockedByAnotherModalComponent())
        return false;
    return true;
}

// JUCE would otherwise ask for the cursor only when the mouse moves, and a pause made from the
// keyboard would leave the pointer hidden.
void Tembra3ViduduVozorPanel::updateCourtCursor()
{
    if (court.isMouseOver(true))
        court.updateMouseCursor();
}

void Tembra3ViduduVozorPanel::pushSoundState()
{
    const bool playing = panelShowing() && !paused && !scoresShown && !helpShown && !nameEntry;
    audio.setMusicState(playing, model.level);
}

// Brings the cursor, music, buttons, overlays and frame drivers in line with the state flags. The
// setters do not do this themselves, so code that changes a flag such as paused, helpShown or
// nameEntry has to call it afterwards.
void Tembra3ViduduVozorPanel::refreshControls()
{
    updateCourtCursor();
    pushSoundState();

    helpButton.setToggleState(helpShown, juce::dontSendNotification);
    helpText.setVisible(helpShown);
    if (helpShown)
    {
        if (helpText.isEmpty()) // laid out the first time it is shown: the game opens rarely
            helpText.setText(helpLines, false);
        helpText.toFront(false);
    }
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel()))
    {
        const auto& palette = lnf->getPalette();
        helpText.setColour(juce::TextEditor::backgroundColourId, palette.panelRaised);
        helpText.setColour(juce::TextEditor::textColourId, palette.text);
        helpText.setColour(juce::TextEditor::outlineColourId, palette.outline);
        // In a JUCE text editor, a new text colour applies only to text inserted later; the
        // existing help text has to be recoloured separately.
        helpText.applyColourToAllText(palette.text, true);
    }
    const auto screenText = fullScreenText(isOnDesktop());
    fullScreenButton.setButtonText(screenText.toUpperCase());
    fullScreenButton.setTooltip(screenText + " (F11)");
    difficultyBox.setEnabled(difficultyChoosable());
    playButton.setButtonText(paused ? "PLAY" : "PAUSE");
    scoresButton.setToggleState(scoresShown, juce::dontSendNotification);

    if (!soundOn)
    {
        soundButton.setButtonText("MUTED");
        soundButton.setTooltip("Enable game sounds");
    }
    else if (audioStarted && !audioOk)
    {
        soundButton.setButtonText("NO AUDIO");
        soundButton.setTooltip("Shared system output unavailable. Toggle sound to retry.");
    }
    else
    {
        soundButton.setButtonText("SOUND ON");
        soundButton.setTooltip("Game sounds through shared system output. Click to mute.");
    }

    const bool entryShown = nameEntry && !scoresShown && !helpShown;
    nickField.setVisible(entryShown);
    saveButton.setVisible(entryShown);
    shareButton.setVisible(entryShown);
    // Called by hand because JUCE calls it only when the size changes, not when controls appear or
    // the state changes.
    resized();
    const bool tabsShown = scoresShown && !helpShown;
    localButton.setVisible(tabsShown);
    worldButton.setVisible(tabsShown);
    localButton.setToggleState(!worldTab, juce::dontSendNotification);
    worldButton.setToggleState(worldTab, juce::dontSendNotification);
    onlineRunButton.setVisible(tabsShown && worldTab);
    using State = tembra::ui::ViduduVozorOnline::State;
    // A local run can be shared at once, an online run only after it has reached the verified
    // state. While sharing, the button is off and the nickname is locked.
    shareButton.setEnabled(!sharing && (!onlineRun || onlineState == static_cast<std::int32_t>(State::verified)));
    saveButton.setEnabled(onlineState != static_cast<std::int32_t>(State::publishing));
    nickField.setReadOnly(sharing);

    // Publishes the state as component properties, readable from outside without the class. The
    // ball count is 0 before the serve; afterwards it is the main ball plus the living extra ones,
    // so two extras give 3.
    auto& props = getProperties();
    props.set("paused", paused);
    props.set("level", model.level);
    int balls = 0;
    if (model.launched)
    {
        balls = 1;
        for (const auto& b : model.extraBalls)
            balls += b.alive ? 1 : 0;
    }
    props.set("balls", balls);
    props.set("score", model.score);

    // The drivers follow visibility, not the pause, so a paused panel that is showing keeps them.
    if (panelShowing())
        startDrivers();
    else
        stopDrivers();
}

void Tembra3ViduduVozorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto g = courtGeometry(W, H, isOnDesktop());
    const int sb = static_cast<int>(g.sidebar);
    // Rounded outwards so that the component covers the fractional court edges: 25.2 to 594.8
    // becomes 25 to 595.
    court.setBounds(juce::Rectangle<int>::leftTopRightBottom(
        static_cast<int>(std::floor(g.x)), static_cast<int>(std::floor(g.y)), static_cast<int>(std::ceil(g.x + g.width)),
        static_cast<int>(std::ceil(g.y + g.height))));

    const int x = static_cast<int>(std::floor(g.x)) - sb - 4;
    const int w = std::max(sb - 12, 0);
    // Button height and spacing shrink with the panel so that the seven controls fit. At 620 high
    // they are 25 tall and 31 apart, from y 44 to 255. At height 202 the formula gives 16, the
    // same as the fixed size below it, so there is no jump.
    const int bh = H < 202 ? 16 : std::min((H - 74) / 8, 25);
    const int step = H < 300 ? bh + 3 : bh + 6;
    int y = 44;
    for (auto* c : std::initializer_list<juce::Component*> { &difficultyBox, &playButton, &fullScreenButton, &helpButton,
                                                             &scoresButton, &soundButton, &closeButton })
    {
        c->setBounds(x, y, w, bh);
        y += step;
    }

    const auto o = overlayBounds();
    const int x0 = static_cast<int>(o.getX()) + 16;
    const int bottom = static_cast<int>(o.getBottom());
    const int ow = std::max(static_cast<int>(o.getWidth()), 72);
    // Two equal buttons with a gap between them: for an overlay 300 wide, each is 130 and the
    // right one starts 138 after the left, so both end level with the full-width nickname field.
    const int half = juce::jmax(0, (ow - 40)) / 2 - (ow - 40 < 0 ? 1 : 0);
    const int right = x0 + static_cast<int>(std::floor((ow - 24) / 2.0));
    const int top = static_cast<int>(o.getY());
    nickField.setBounds(x0, bottom - 77, ow - 32, 26);
    saveButton.setBounds(x0, bottom - 41, half, 26);
    shareButton.setBounds(right, bottom - 41, half, 26);
    localButton.setBounds(x0, top + 33, half, 22);
    worldButton.setBounds(right, top + 33, half, 22);
    onlineRunButton.setBounds(x0, bottom - 47, ow - 32, 25);

    // Spans the court and the right sidebar but leaves the left column free, so the HELP button
    // stays reachable to close it.
    helpText.setBounds(static_cast<int>(g.x) + 4, 10,
                       static_cast<int>(std::ceil(g.x + g.width)) + sb + 6 - static_cast<int>(g.x),
                       static_cast<int>(g.availableHeight));
}

// Moves this same component between its parent and a desktop window, so the run and its controls
// carry over. It always pauses, and does nothing while the panel is not showing.
void Tembra3ViduduVozorPanel::toggleFullScreen()
{
    if (!panelShowing())
        return;
    paused = true;
    fireHeld = false;
    if (isOnDesktop())
    {
        removeFromDesktop();
        setLookAndFeel(nullptr);
        // The parent may have been deleted in the meantime; the SafePointer then gives null and
        // the panel stays without a parent.
        if (auto* parent = savedParent.getComponent())
        {
            parent->addChildComponent(this);
            setBounds(savedBounds);
        }
        setVisible(true);
    }
    else if (auto* parent = getParentComponent())
    {
        // The parent, bounds, look and feel and screen centre must all be read before
        // addToDesktop(), which detaches the panel from its parent. Setting the look and feel
        // explicitly keeps the style that was inherited until now.
        savedParent = parent;
        savedBounds = getBounds();
        setLookAndFeel(&getLookAndFeel());
        setOpaque(true);
        const auto centre = getScreenBounds().getCentre();
        addToDesktop(0);
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(centre))
            setBounds(display->totalArea);
        setVisible(true);
    }
    refreshControls();
    if (panelShowing())
    {
        toFront(true);
        if (tembra::ui::showing(*this))
            grabKeyboardFocus();
        repaint();
    }
}

// Opens a one-item menu at the pointer and pauses the game. menuOpen blocks a second menu and
// keeps the pointer visible until the callback runs.
void Tembra3ViduduVozorPanel::showDisplayMenu(juce::Point<int> screenPosition)
{
    if (menuOpen)
        return;
    if (tembra::ui::showing(*this))
        grabKeyboardFocus();
    paused = true;
    fireHeld = false;
    refreshControls();
    repaint();
    menuOpen = true;
    juce::PopupMenu menu;
    menu.addItem(1, fullScreenText(isOnDesktop()));
    juce::Component::SafePointer<Tembra3ViduduVozorPanel> safe(this);
    menu.setLookAndFeel(&getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                           juce::Rectangle<int>(screenPosition.x, screenPosition.y, 1, 1)),
                       [safe](int result) {
                           // The menu runs asynchronously, so the panel may be gone by the time it
                           // closes. A dismissed menu returns 0 and only clears menuOpen.
                           if (safe == nullptr)
                               return;
                           safe->menuOpen = false;
                           if (result == 1)
                               safe->toggleFullScreen();
                       });
}
