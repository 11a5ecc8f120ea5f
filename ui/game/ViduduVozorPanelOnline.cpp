// The panel's side of the world ranking: starting an online run, polling the
// client's snapshot and sharing a finished run. [message]
#include "ui/game/Tembra3ViduduVozorPanel.h"

using State = tembra::ui::ViduduVozorOnline::State;

void Tembra3ViduduVozorPanel::startOnlineRun()
{
    if (nameEntry)
    {
        scoresShown = false;
        refreshControls();
        if (nickField.isShowing())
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
    if (onlineJoining && onlineState == static_cast<std::int32_t>(State::failed))
    {
        onlineJoining = false;
        note = onlineStatus;
        refreshControls();
    }
}

void Tembra3ViduduVozorPanel::shareScore()
{
    // Sharing saves locally first and keeps the nickname entry open.
    if (!nameEntry || sharing)
        return;
    if (!savedLocally && scores.submit(nickField.getText(), model.score, model.level, model.difficulty))
        savedLocally = true;
    note = tembra::ui::ViduduVozorOnline::unavailableMessage;
    refreshControls();
    repaint();
}
