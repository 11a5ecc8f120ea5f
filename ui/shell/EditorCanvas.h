// The editor's fixed logical canvas: its regions, the rectangles of the
// header band, footer bar and overlay panels, and the scale options. Every
// value is in logical units of the 1600 x 1000 canvas; only the inspector
// host's transform turns them into pixels.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tembra::ui::canvas
{
constexpr int width = 1600;
constexpr int height = 1000;
constexpr int headerHeight = 60;
constexpr int pageTop = 60;
constexpr int pageHeight = 915;
constexpr int footerTop = 975;

inline const juce::Rectangle<int> pageArea { 0, pageTop, width, pageHeight };
inline const juce::Rectangle<int> pageBounds { 0, 0, width, pageHeight };

// One placed item: the component ID it carries and its canvas rectangle.
struct Placement
{
    const char* componentId;
    juce::Rectangle<int> bounds;
};

// Header band (the display carries no ID of its own: "chrome.display" here).
inline const std::array<Placement, 17> header { {
    { "standalone.window.drag", { 0, 0, 1600, 60 } },
    { "chrome.logo", { 14, 8, 188, 42 } },
    { "chrome.display", { 214, 7, 336, 46 } },
    { "preset.previous", { 566, 14, 26, 31 } },
    { "chrome.preset", { 598, 5, 260, 49 } },
    { "preset.next", { 864, 14, 26, 31 } },
    { "preset.browse", { 904, 15, 60, 30 } },
    { "preset.init", { 970, 15, 44, 30 } },
    { "preset.save", { 1020, 15, 46, 30 } },
    { "history.undo", { 1078, 15, 52, 30 } },
    { "history.redo", { 1136, 15, 52, 30 } },
    { "history.compare", { 1194, 15, 64, 30 } },
    { "chrome.options", { 1266, 15, 68, 30 } },
    { "chrome.master", { 1344, 4, 43, 54 } },
    { "chrome.meter", { 1398, 7, 182, 46 } },
    { "nav.detail", { 326, 67, 868, 26 } },
    { "workspace.header.wave", { 1208, 63, 370, 52 } },
} };

// Footer bar ("quickMod.caption" is the MOD caption label's own ID).
inline const std::array<Placement, 11> footer { {
    { "updates.open", { 20, 976, 152, 22 } },
    { "preset.status", { 184, 977, 256, 20 } },
    { "performance.open", { 452, 976, 238, 22 } },
    { "quickMod.caption", { 700, 977, 78, 20 } },
    { "quickMod.source", { 780, 976, 158, 22 } },
    { "quickMod.assign", { 944, 976, 76, 22 } },
    { "quickMod.unassign", { 1026, 976, 76, 22 } },
    { "global.latch", { 1140, 976, 86, 22 } },
    { "midi.learn", { 1232, 976, 86, 22 } },
    { "midi.clear", { 1324, 976, 86, 22 } },
    { "chrome.scale", { 1490, 976, 90, 22 } },
} };

inline const juce::Rectangle<int> scaleCaption { 1418, 977, 65, 20 };

// Overlay panels, each placed only while it exists.
enum class Overlay
{
    updates,
    updateNotice,
    performanceOptions,
    diagnostics,
    midiXY,
    filterRouting,
    count
};
inline const std::array<juce::Rectangle<int>, static_cast<size_t>(Overlay::count)> overlays { {
    { 420, 120, 760, 592 },
    { 510, 240, 580, 190 },
    { 455, 95, 690, 435 },
    { 470, 150, 660, 450 },
    { 480, 180, 640, 420 },
    { 1040, 160, 520, 566 },
} };

inline const juce::Rectangle<int> presetSaveDrawer { 820, 78, 760, 720 };
inline const juce::Rectangle<int> compareDrawer { 330, 215, 940, 480 };

// The two 2 x 2 grids the page layouts share.
inline const std::array<juce::Rectangle<int>, 4> quadGrid { { { 20, 110, 770, 386 }, { 810, 110, 770, 386 },
                                                                 { 20, 510, 770, 386 }, { 810, 510, 770, 386 } } };
inline const std::array<juce::Rectangle<int>, 4> compactQuadGrid { { { 20, 110, 770, 350 }, { 810, 110, 770, 350 },
                                                                        { 20, 480, 770, 350 }, { 810, 480, 770, 350 } } };

inline constexpr std::array<float, 5> scaleOptions { 0.75f, 0.9f, 1.0f, 1.25f, 1.5f };

// The nearest scale option; ties go to the smaller one, a value that is not
// finite gives 0.9.
float snapScale(float scale) noexcept;
} // namespace tembra::ui::canvas
