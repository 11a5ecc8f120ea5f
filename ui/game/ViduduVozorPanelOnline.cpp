// The panel's side of the world ranking: starting an online run, polling the
// client's snapshot and sharing a finished run. [message]
#include "ui/game/Tembra3ViduduVozorPanel.h"
#include "ui/foundation/ShowingCheck.h"

using Online = tembra::ui::ViduduVozorOnline;
using State = Online::State;

void Tembra3ViduduVozorPanel::startOnlineRun()
{
    if (nameEntry)
    {
        // A finished run waits to be saved or shared first.
        scoresShown = false;
        refreshControls();
        if (tembra::ui::showing(nickField))
            nickField.grabKeyboardFocus();
        return;
    }
    online.startRun(model.difficulty);
    sharing = false;
    onlineRun = false;
    onlineJoining = true;
    paused = true;
    scoresShown = false;
    note.clear();
    publishedSeen = false;
    pollOnline();
    refreshControls();
    repaint();
}

void Tembra3ViduduVozorPanel::pollOnline()
{
    const auto snapshot = online.copySnapshot();
    onlineState = snapshot.state;
    onlineStatus = snapshot.status;
    worldStatus = snapshot.worldStatus;
    onlineWorld = snapshot.world;
    worldLoading = snapshot.worldLoading;
    onlineRecordedFrames = snapshot.recordedFrames;

    if (onlineJoining)
    {
        std::uint32_t seed = 0;
        if (online.beginRecording(seed))
        {
            // The online game: a new run on the issued seed at the chosen difficulty.
            startRunOnSeed(seed);
            paddleTarget = 0.5f;
            nameEntry = false;
            onlineRun = true;
            onlineJoining = savedLocally = publishedSeen = false;
            paused = helpShown;
            inputFlags = 1u;
            accumulator = 0.0;
            lifeBanner = 0.0;
            sparks = {};
            note.clear();
            const auto started = online.copySnapshot();
            onlineState = started.state;
            onlineStatus = started.status;
            if (soundOn && !paused && !audioStarted)
            {
                audioStarted = true;
                audioOk = startAudio();
            }
            refreshControls();
        }
        else if (onlineState == static_cast<std::int32_t>(State::failed))
        {
            onlineJoining = false;
            note = onlineStatus;
            refreshControls();
        }
    }
    if (onlineState == static_cast<std::int32_t>(State::published) && !publishedSeen)
    {
        // The TOP 10 opens on the world list, which the client is already fetching.
        publishedSeen = true;
        nameEntry = false;
        note = onlineStatus;
        scoresShown = worldTab = true;
        refreshControls();
    }
    if (sharing && onlineState == static_cast<std::int32_t>(State::failed))
    {
        sharing = false;
        note = onlineStatus;
        refreshControls();
    }
}

void Tembra3ViduduVozorPanel::shareScore()
{
    // Sharing saves locally first and keeps the nickname entry open.
    if (!nameEntry || sharing)
        return;
    publishedSeen = false;
    if (!savedLocally)
        savedLocally = scores.submit(nickField.getText(), model.score, model.level, model.difficulty);
    if (onlineRun)
        sharing = online.publish(nickField.getText());
    else if (recording && replayFrames >= 1)
    {
        auto chunks = replayChunks;
        if (!replayBuilding.empty())
            chunks.push_back({ replayBuilding, replayScore, replayLevel });
        sharing = online.publishReplay(replaySeed, chunks, nickField.getText(), model.difficulty);
    }
    if (!sharing)
        note = Online::Messages::replayRefused;
    pollOnline();
    refreshControls();
    repaint();
}
