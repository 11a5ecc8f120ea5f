// A game panel in a plain parent, shown without a window, with a clock, held
// keys and the sound output start under the test's control, and a score file
// in a scratch user data folder.
#pragma once

#include "tests/support/ScratchUserDataFolder.h"
#include "ui/game/Tembra3ViduduVozorPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace tembra::test::game
{
class PanelFixture : public ::testing::Test
{
protected:
    PanelFixture()
    {
        panel = std::make_unique<Tembra3ViduduVozorPanel>();
        panel->setClock([this] { return nowMs; });
        panel->isKeyDown = [this](int code) { return held.count(code) > 0; };
        panel->startAudio = [this] {
            ++audioStarts;
            return audioAvailable;
        };
        host.setSize(800, 500);
        host.addChildComponent(*panel);
        panel->setBounds(host.getLocalBounds());
        host.setVisible(true);
        panel->setHeadlessRoot(&host);
        panel->open();
    }
    ~PanelFixture() override { panel.reset(); }

    // Steps the frame loop as the running timer would, with no v-blank.
    void tick(double ms)
    {
        nowMs += ms;
        panel->timerCallback();
    }
    // Plays frames with the paddle under the main ball, serving again after a
    // lost life or a cleared level, until `frames` were recorded or the run ended.
    void playFollowingTheBall(int frames, bool keepLives = false)
    {
        while (panel->getReplayFrames() < frames && !panel->getModel().gameOver && panel->isRecording())
        {
            if (keepLives)
                panel->getModelForTest().lives = 9;
            if (panel->isPaused())
                panel->begin();
            const auto g = Tembra3ViduduVozorPanel::courtGeometry(panel->getWidth(), panel->getHeight(), false);
            panel->movePaddle(g.x + panel->getModel().ball.x * g.width);
            panel->advance(1.0 / 120.0);
        }
    }
    // Ends the run with this score at the next frame.
    void endRun(int score)
    {
        auto& m = panel->getModelForTest();
        m.score = score;
        m.launched = false;
        m.gameOver = true;
        panel->advance(1.0 / 120.0);
    }
    juce::String text(const juce::String& componentId)
    {
        if (auto* b = dynamic_cast<juce::Button*>(find(componentId)))
            return b->getButtonText();
        return {};
    }
    juce::Component* find(const juce::String& componentId)
    {
        for (auto* c : panel->getChildren())
            if (c->getComponentID() == componentId)
                return c;
        return nullptr;
    }
    void click(const juce::String& componentId)
    {
        auto* b = dynamic_cast<juce::Button*>(find(componentId));
        ASSERT_NE(b, nullptr) << componentId;
        b->onClick();
    }
    bool press(int keyCode) { return panel->keyPressed(juce::KeyPress(keyCode)); }

    ScratchUserDataFolder scratch;
    juce::Component host;
    std::unique_ptr<Tembra3ViduduVozorPanel> panel;
    double nowMs = 1000.0;
    std::set<int> held;
    int audioStarts = 0;
    bool audioAvailable = true;
};
} // namespace tembra::test::game
