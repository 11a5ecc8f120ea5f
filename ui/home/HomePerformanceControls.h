// The HOME page's performance controls: the DEZUV EDU macros with EVOLVE
// and KEEP LOW, the MACROS / FX switch, the Ruvoro Vovo switches (POWER XY,
// SCENES, MIDI XY, DETAILS) and the SCENES editor's header controls. Built by
// Tembra3Dashboard::setupHomePerformance (HomePerformance.cpp). [message]
#pragma once

#include "ui/foundation/Tembra3Dial.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace tembra::ui::home
{
// EVOLVE's three draws: the linear congruential step from the seed, each
// value scaled to 0..1 from its upper 24 bits.
struct EvolveDraw
{
    std::array<std::uint32_t, 3> x {};
    std::array<double, 3> u {};
};
EvolveDraw evolveDraws(std::uint32_t seed) noexcept;

// The three DNA values (percent) of a draw: MASS 15..85, GRAIN 10..90, MOTION 8..83.
std::array<float, 3> evolveTargets(const EvolveDraw& draw) noexcept;
} // namespace tembra::ui::home

struct Tembra3DashboardPerformanceControls
{
    Tembra3Dial mass, grain, motion;
    juce::TextButton evolve { "EVOLVE" }, keepLow { "KEEP LOW" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> keepLowAttachment;
    juce::TextButton macros { "MACROS" }, fx { "FX" };

    juce::ComboBox power;
    juce::TextButton vectorScenes { "SCENES" }, midiXY { "MIDI XY" }, details { "DETAILS" };

    juce::TextButton scenesOpen { "SCENES" }, scenesClose { "ENV / LFO" }, capture { "CAPTURE" };
    juce::ComboBox bank, starter;
    juce::TextButton ownXY { "OWN XY" }, resetPoints { "RESET POINTS" }, goTo { "GO TO A" },
        enableLayers { "ENABLE LAYERS" }, options { "SCENE OPTIONS" };
    juce::Label sceneName, hint;

    // Scene operations the scenes editing code sets; an empty one does nothing.
    std::function<void(int)> loadPowerScene, loadSceneStarter, chooseBank;
    std::function<void()> captureScene;
};
