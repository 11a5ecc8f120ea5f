// The game's frame loop: the v-blank and timer drivers, the fixed-step
// advance of the model at 120 frames per second, the recording of the run's
// input words for replay, and the hand-over of game events to the sound, the
// court visuals and the sparks. [message]
#include "ui/game/Tembra3ViduduVozorPanel.h"

#include <algorithm>
#include <cmath>

using tembra::ui::ViduduVozorModel;
using EventKind = ViduduVozorModel::EventKind;

// May be called repeatedly: the v-blank attachment is made once, and the timer restarts only if it
// is stopped or has to switch between the paused and the running interval.
void Tembra3ViduduVozorPanel::startDrivers()
{
    if (vblank.isEmpty())
        vblank = juce::VBlankAttachment(this, [this] { vblankTick(now() / 1000.0); });
    const int interval = paused ? pausedTimerMs : runningTimerMs;
    if (!isTimerRunning() || timerIntervalSet != interval)
    {
        startTimer(interval);
        timerIntervalSet = interval;
        // The time spent stopped or at the other pace must not enter the next step, and a zero
        // stamp tells vblankTick that it has no earlier stamp to measure from.
        lastFrameMs = now();
        previous.launched = false;
        lastVBlankStamp = 0.0;
        lastVBlankMs = 0.0;
    }
}

void Tembra3ViduduVozorPanel::stopDrivers()
{
    stopTimer();
    timerIntervalSet = 0;
    vblank = {};
    previous.launched = false;
}

void Tembra3ViduduVozorPanel::vblankTick(double stampSeconds)
{
    if (paused || !isTimerRunning() || !panelShowing())
        return;
    const double nowMs = now();
    const double dt = lastVBlankStamp > 0.0 ? stampSeconds - lastVBlankStamp : (nowMs - lastFrameMs) / 1000.0;
    lastVBlankStamp = stampSeconds;
    lastVBlankMs = nowMs;
    lastFrameMs = nowMs;
    animate(std::clamp(dt, 0.0, maxFrameDt), nowMs);
}

// Fallback to the v-blank, and the place where a hidden panel is paused and the online state
// polled. Paused, it only advances the clock and repaints, without stepping the model; running, it
// steps the model itself when no v-blank came within vblankQuietMs.
void Tembra3ViduduVozorPanel::timerCallback()
{
    if (!panelShowing())
    {
        // Hidden with its page (another page or a closed window): the run waits paused.
        paused = true;
        fireHeld = false;
        refreshControls();
        audio.close();
        audioStarted = false;
        return;
    }
    const double nowMs = now();
    if (paused || nowMs - lastPollMs >= 100.0)
    {
        lastPollMs = nowMs;
        pollOnline();
    }
    if (paused)
    {
        clockSeconds += std::clamp((nowMs - lastFrameMs) / 1000.0, 0.0, maxFrameDt);
        lastFrameMs = nowMs;
        repaint();
        return;
    }
    if (nowMs - lastVBlankMs < vblankQuietMs)
        return; // the v-blank drives
    // Forgets the old stamp: if the v-blank comes back, measuring from it would count the time the
    // timer has already played a second time.
    lastVBlankStamp = 0.0;
    const double dt = std::clamp((nowMs - lastFrameMs) / 1000.0, 0.0, maxFrameDt);
    lastFrameMs = nowMs;
    animate(dt, nowMs);
}

void Tembra3ViduduVozorPanel::animate(double dt, double nowMs)
{
    clockSeconds += dt;
    if (hasKeyboardFocus(true) || (headlessRoot != nullptr && panelShowing()))
    {
        // Both arrows together cancel out. One held moves the target by 0.9 of its range per
        // second, 0.015 in a frame of 1/60 s.
        const int d = (isKeyDown(juce::KeyPress::rightKey) ? 1 : 0) - (isKeyDown(juce::KeyPress::leftKey) ? 1 : 0);
        if (d != 0)
            paddleTarget = std::clamp(paddleTarget + static_cast<float>(dt * d * 0.9), 0.0f, 1.0f);
        // The bit stays set until advance takes it, so a press in a frame too short for a model
        // step still counts.
        if (isKeyDown('F') || isKeyDown(juce::KeyPress::upKey))
            inputFlags = static_cast<std::uint8_t>(inputFlags | 2u);
    }
    if (fireHeld)
        inputFlags = static_cast<std::uint8_t>(inputFlags | 2u);
    const auto before = repaintState();
    const auto scoreBefore = model.score;
    advance(dt);
    repaintAreas.clear();
    if (paused || model.score != scoreBefore)
    {
        addRepaintArea(getLocalBounds());
        return;
    }
    repaintRunningFrame(before, nowMs);
}

void Tembra3ViduduVozorPanel::recordReplayWord(tembra::ui::ViduduVozorInput word)
{
    if (replayFrames >= maxReplayFrames)
    {
        // Too long to verify from its replay; the run itself goes on.
        recording = false;
        replayChunks = {};
        replayBuilding = {};
        return;
    }
    // Low byte first, two bytes of paddle and one of flags: half way with the fire bit set is
    // 0x28000, stored as 00, 80, 02.
    replayBuilding.push_back(static_cast<std::uint8_t>(word & 0xFFu));
    replayBuilding.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFFu));
    replayBuilding.push_back(static_cast<std::uint8_t>((word >> 16) & 0xFFu));
    replayScore = model.score;
    replayLevel = model.level;
    if (++replayFrames == 1)
        difficultyBox.setEnabled(difficultyChoosable());
    // A full chunk carries the score and level after its last word; a shorter rest stays in
    // replayBuilding.
    if (replayBuilding.size() == static_cast<size_t>(replayChunkFrames) * 3u)
    {
        replayChunks.push_back({ std::move(replayBuilding), replayScore, replayLevel });
        replayBuilding = {};
        replayScore = 0;
        replayLevel = 1;
    }
}

// Effects run on real time, the model in fixed steps with the remainder kept in the accumulator:
// 20 ms gives two steps of 8.33 ms and leaves 3.33 ms. The model thus takes steps of the same
// length at every refresh rate, which a replay from its words alone depends on.
void Tembra3ViduduVozorPanel::advance(double dt)
{
    lifeBanner = std::max(lifeBanner - dt, 0.0);
    visuals.decay(dt);
    const auto step = static_cast<float>(dt);
    for (auto& spark : sparks)
    {
        if (spark.life <= 0.0f)
            continue;
        spark.life -= step;
        spark.x = std::fma(spark.vx, step, spark.x);
        spark.y = std::fma(spark.vy, step, spark.y);
        spark.vy = std::fma(step, 0.08f, spark.vy);
    }
    accumulator += std::clamp(dt, 0.0, maxFrameDt);

    bool ended = false;
    while (accumulator >= frameSeconds)
    {
        accumulator -= frameSeconds;
        previous.ball = model.ball;
        previous.extraBalls = model.extraBalls;
        previous.capsules = model.capsules;
        previous.shots = model.shots;
        previous.paddleX = model.paddleX;
        previous.launched = model.launched;

        // A target from 0 to 1 becomes 0 to 65535, rounded: 0.5 gives 32768. A negative target
        // sends 0.
        const auto paddle = paddleTarget < 0.0f
                                ? 0u
                                : static_cast<std::uint32_t>(std::floor(std::fma(std::min(paddleTarget, 1.0f), 65535.0f, 0.5f)));
        const auto requested = static_cast<std::uint32_t>(inputFlags);
        // Taken by the first step only; further steps in the same call send no flags.
        inputFlags = 0;
        const tembra::ui::ViduduVozorInput word = paddle | (requested << 16);
        tembra::ui::stepViduduVozor(model, word);
        // After the step, so that the word is stored with the score and level it led to.
        if (onlineRun)
            online.record(word, model.score, model.level);
        if (recording)
            recordReplayWord(word);
        consumeEvents();
        visuals.record(model);
        if (onlineRun && online.copySnapshot().recordedFrames > maxReplayFrames - 1)
        {
            // An online run lasts at most ten minutes.
            model.launched = false;
            model.gameOver = true;
        }
        if (!model.launched)
        {
            // No further step may run or be recorded; endOfPass drops the time left over.
            ended = true;
            break;
        }
    }
    if (ended)
        endOfPass();
}

// Pauses after a step that leaves the ball unlaunched, also when the game is not over.
// finishRecording comes after advance has recorded the last word; a name is asked for only with a
// score of at least 1.
void Tembra3ViduduVozorPanel::endOfPass()
{
    paused = true;
    accumulator = 0.0;
    if (model.gameOver)
    {
        if (onlineRun)
            online.finishRecording();
        if (model.score >= 1)
        {
            nameEntry = true;
            nickField.setText(scores.getNick(), false);
        }
    }
    refreshControls();
}

bool Tembra3ViduduVozorPanel::sparksBurst(std::int32_t kind) const noexcept
{
    switch (static_cast<EventKind>(kind))
    {
        case EventKind::broken:
        case EventKind::bonus:
        case EventKind::levelClear:
        case EventKind::resonance:
        case EventKind::portal:
        case EventKind::bomb:
            return true;
        default:
            return false;
    }
}

void Tembra3ViduduVozorPanel::consumeEvents()
{
    while (model.eventRead != model.eventWrite)
    {
        const auto event = model.events[model.eventRead % static_cast<std::uint32_t>(ViduduVozorModel::eventCount)];
        ++model.eventRead;
        auto kind = event.kind;
        // Sound: the queue drops what does not fit; an extra life sounds as a bonus.
        audio.pushEvent(kind);
        if (kind == static_cast<std::int32_t>(EventKind::extraLife))
        {
            lifeBanner = 2.0;
            kind = static_cast<std::int32_t>(EventKind::bonus);
        }
        switch (static_cast<EventKind>(kind))
        {
            case EventKind::laser:
            case EventKind::lifeLost:
            case EventKind::gameOver:
                break;
            case EventKind::bonus:
            case EventKind::resonance:
                visuals.addImpact(event.x, event.y, event.value, true);
                break;
            default:
                visuals.addImpact(event.x, event.y, event.value, false);
                break;
        }
        if (sparksBurst(kind))
        {
            for (int j = 0; j < 12; ++j)
            {
                const double angle = juce::MathConstants<double>::pi / 6.0 * j;
                // Slots are taken in turn, so a new burst overwrites the oldest sparks. The twelve
                // leave 30 degrees apart and live 0.6 s.
                auto& spark = sparks[static_cast<size_t>((sparkCount + j) % sparkSlots)];
                spark = { event.x, event.y, static_cast<float>(0.12 * std::cos(angle)),
                          static_cast<float>(0.14 * std::sin(angle)), 0.6f, event.value };
            }
            sparkCount += 12;
        }
    }
}
