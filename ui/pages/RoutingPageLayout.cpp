// ROUTING page: controls added to the page and their rectangles in the
// VECTOR / MOTION form.
#include "ui/pages/RoutingCharacterPages.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
namespace
{
// Adds the routing page's controls with their captions and component ids, then places them in
// fixed coordinates. Controls are known by their number in the knobs and combos arrays, and the
// tables here translate those numbers into captions, hidden controls and grid positions. attach()
// must run before layout(), which shows, hides and moves controls already on the page. The vector
// pad and the wave strip are supplied by the page set-up, so layout() passes over either one while
// it is null.
constexpr const char* knobCaptions[] = { "CUTOFF",      "RESONANCE", "DRIVE",        "KEY TRACK",   "FM / PM",
                                         "RING MOD",    "VECTOR X",  "VECTOR Y",     "VECTOR MORPH", "MOTION RATE",
                                         "DEPTH X",     "DEPTH Y",   "MOTION PHASE", "MIX",         "BALANCE",
                                         "F1 / F2 PAN", "F1 L/R",    "F2 L/R",       "RETURN",      "SMOOTH",
                                         "ROTATE",      "MOTION AMOUNT" };
// Indexed by RoutingPage::Box, so entry 14 captions splitOverride. An entry out of place puts the
// wrong name on a box.
constexpr const char* comboCaptions[] = { "RESPONSE",    "FILTER ROUTING", "OSC A ROUTE", "OSC B ROUTE",
                                          "OSC C ROUTE", "OSC D ROUTE",    "HARD SYNC",   "QUALITY",
                                          "MOTION",      "SHAPE",          "RATE MODE",   "SYNC RATE",
                                          "RETRIGGER",   "DIRECTION",      "SPLIT OVERRIDE", "SERIAL INPUTS",
                                          "SUB ROUTE",   "NOISE ROUTE" };
// The position is the playback mode number that the set-up passes to setVectorPathPlayback.
constexpr const char* modeTexts[] = { "LOOP", "PING PONG", "ONE SHOT" };
// The position is the action number that the set-up passes to exchangeMotion, and the set-up
// enables COPY and SAVE by positions 0 and 2.
constexpr const char* fileTexts[] = { "COPY", "PASTE", "SAVE", "LOAD" };
// Kept on the page but never shown: filter 2, stereo, cross modulation, RESPONSE and HARD SYNC.
constexpr int hiddenKnobs[] = { 0, 1, 2, 3, 4, 5, 13, 14, 15, 16, 17 };
constexpr int hiddenBoxes[] = { RoutingPage::response, RoutingPage::hardSync };
// The 3 x 3 knob grid: VECTOR X, VECTOR Y, VECTOR MORPH, MOTION RATE, MOTION
// AMOUNT, MOTION PHASE, DEPTH X, DEPTH Y, RETURN.
constexpr int gridKnobs[] = { 6, 7, 8, 9, 21, 12, 10, 11, 18 };
} // namespace

void RoutingPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    for (size_t i = 0; i < knobs.size(); ++i)
        pages::attach(editor, page, knobs[i], "routing.knob." + juce::String(static_cast<int>(i)), knobCaptions[i]);
    // Replaces the numbered ids the loop has just given these two knobs, so it has to follow the
    // loop.
    knobs[19].knob.setComponentID("routing.vector.smooth");
    knobs[19].caption.setComponentID("routing.vector.smooth.caption");
    knobs[20].knob.setComponentID("routing.vector.rotate");
    knobs[20].caption.setComponentID("routing.vector.rotate.caption");
    for (size_t i = 0; i < combos.size(); ++i)
        pages::attach(editor, page, combos[i], "routing.combo." + juce::String(static_cast<int>(i)), comboCaptions[i]);
    pages::attach(editor, page, edges, "routing.vector.edges", "EDGES");
    pages::attach(editor, page, interpolation, "routing.vector.interpolation", "INTERPOLATION");
    pages::attach(editor, page, steps, "routing.vector.steps", "STEPS PER CYCLE");
    attachLabel(page, pathTools, "routing.vector.tools.label", "PATH TOOLS / RECORDED");
    // Stays hidden until layout() gives it a place and shows it.
    pathTools.setVisible(false);
    pages::attach(page, flipX, "routing.vector.flipX");
    pages::attach(page, flipY, "routing.vector.flipY");
    for (size_t i = 0; i < pathModes.size(); ++i)
    {
        pathModes[i].setButtonText(modeTexts[i]);
        pages::attach(page, pathModes[i], "routing.vector.mode." + juce::String(static_cast<int>(i)));
    }
    for (size_t i = 0; i < pathFiles.size(); ++i)
    {
        pathFiles[i].setButtonText(fileTexts[i]);
        pages::attach(page, pathFiles[i], "routing.vector.file." + juce::String(static_cast<int>(i)));
    }
}

void RoutingPage::layout(Tembra3PageBackground& background)
{
    background.title = "VECTOR / MOTION";
    background.subtitle = "Base position, motion generators and recorded paths. Edit scene banks on SCENES / SURFACE.";
    setSections(background, { { { 690, 110, 890, 620 }, "MOTION / PATH TOOLS", "BASE + MOTION / SHARED CONTROLS", 0, false } });
    for (int k : hiddenKnobs)
        show(knob(k), false);
    for (int b : hiddenBoxes)
        show(box(b), false);

    // The pad does not exist until the page set-up has run, and a layout may come earlier.
    if (vectorPad != nullptr)
        vectorPad->setBounds(20, 110, 650, 515);
    const int motionBoxes[] = { motion, shape, rateMode, syncRate, retrigger, direction };
    for (int i = 0; i < 6; ++i)
    {
        // Three columns 283 apart and two rows 72 apart. RETRIGGER, i = 4, lands in column 1 of
        // row 1: x = 716 + 283 = 999, y = 158 + 72 = 230, with its box 22 lower at 252.
        const int x = 716 + 283 * (i % 3), y = 158 + 72 * (i / 3);
        place(box(motionBoxes[i]), { x, y, 252, 18 }, { x, y + 22, 252, 28 });
    }
    for (int j = 0; j < 9; ++j)
    {
        // MOTION PHASE, j = 5, gets dx = 566 and dy = 100, so its caption starts at 1278, 422 and
        // its knob at 1363, 438. The knob is 85 further right to centre its 90 pixels under the
        // 260 of the caption.
        const int dx = 283 * (j % 3), dy = 100 * (j / 3);
        place(knob(gridKnobs[j]), { 712 + dx, 322 + dy, 260, 16 }, { 797 + dx, 338 + dy, 90, 76 });
    }
    place(edges, { 42, 654, 174, 18 }, { 42, 676, 174, 28 });
    place(interpolation, { 242, 654, 186, 18 }, { 242, 676, 186, 28 });
    place(steps, { 454, 654, 186, 18 }, { 454, 676, 186, 28 });
    pathTools.setBounds(708, 633, 830, 20);
    pathTools.setVisible(true);
    // Wide and low, because the set-up turns knobs 19 and 20 into horizontal sliders with a text
    // box on the right.
    place(knob(19), { 708, 666, 400, 18 }, { 708, 687, 400, 24 });
    place(knob(20), { 1133, 666, 400, 18 }, { 1133, 687, 400, 24 });
    flipX.setBounds(34, 739, 110, 28);
    flipY.setBounds(154, 739, 110, 28);
    for (int i = 0; i < 3; ++i)
        pathModes[static_cast<size_t>(i)].setBounds(300 + 125 * i, 739, 116, 28);
    for (int i = 0; i < 4; ++i)
        pathFiles[static_cast<size_t>(i)].setBounds(826 + 180 * i, 739, 166, 28);
    if (motionWave != nullptr)
        motionWave->setBounds(20, 790, 1560, 110);
}
} // namespace tembra::ui::pages
