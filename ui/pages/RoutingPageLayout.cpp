// ROUTING page: controls added to the page and their rectangles.
#include "ui/pages/RoutingCharacterPages.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
namespace
{
constexpr const char* knobCaptions[] = { "CUTOFF",      "RESONANCE", "DRIVE",        "KEY TRACK",   "FM / PM",
                                         "RING MOD",    "VECTOR X",  "VECTOR Y",     "VECTOR MORPH", "MOTION RATE",
                                         "DEPTH X",     "DEPTH Y",   "MOTION PHASE", "MIX",         "BALANCE",
                                         "F1 / F2 PAN", "F1 L/R",    "F2 L/R",       "RETURN",      "SMOOTH",
                                         "ROTATE",      "MOTION AMOUNT" };
constexpr const char* comboCaptions[] = { "RESPONSE",    "FILTER ROUTING", "OSC A ROUTE", "OSC B ROUTE",
                                          "OSC C ROUTE", "OSC D ROUTE",    "HARD SYNC",   "QUALITY",
                                          "MOTION",      "SHAPE",          "RATE MODE",   "SYNC RATE",
                                          "RETRIGGER",   "DIRECTION",      "SPLIT OVERRIDE", "SERIAL INPUTS",
                                          "SUB ROUTE",   "NOISE ROUTE" };
constexpr const char* modeIds[] = { "loop", "pingPong", "oneShot" };
constexpr const char* modeTexts[] = { "LOOP", "PING PONG", "ONE SHOT" };
constexpr const char* fileIds[] = { "copy", "paste", "save", "load" };
constexpr const char* fileTexts[] = { "COPY", "PASTE", "SAVE", "LOAD" };
} // namespace

void RoutingPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    for (size_t i = 0; i < knobs.size(); ++i)
        pages::attach(editor, page, knobs[i], "routing.knob." + juce::String(static_cast<int>(i)), knobCaptions[i]);
    knobs[19].knob.setComponentID("routing.vector.smooth");
    knobs[19].caption.setComponentID("routing.vector.smooth.caption");
    knobs[20].knob.setComponentID("routing.vector.rotate");
    knobs[20].caption.setComponentID("routing.vector.rotate.caption");
    for (auto* bar : { &knobs[19].knob, &knobs[20].knob })
    {
        bar->setSliderStyle(juce::Slider::LinearBar);
        bar->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    }
    for (size_t i = 0; i < combos.size(); ++i)
        pages::attach(editor, page, combos[i], "routing.combo." + juce::String(static_cast<int>(i)), comboCaptions[i]);
    pages::attach(editor, page, edges, "routing.vector.edges", "EDGES");
    attachLabel(page, pathTools, "routing.vector.tools.label", "PATH TOOLS / RECORDED");
    pathTools.setVisible(false);
    pages::attach(page, flipX, "routing.vector.flipX");
    pages::attach(page, flipY, "routing.vector.flipY");
    for (size_t i = 0; i < pathModes.size(); ++i)
    {
        pathModes[i].setButtonText(modeTexts[i]);
        pages::attach(page, pathModes[i], juce::String("routing.vector.mode.") + modeIds[i]);
    }
    for (size_t i = 0; i < pathFiles.size(); ++i)
    {
        pathFiles[i].setButtonText(fileTexts[i]);
        pages::attach(page, pathFiles[i], juce::String("routing.vector.file.") + fileIds[i]);
    }
}

void RoutingPage::layout(Tembra3PageBackground& background)
{
    setSections(background,
                { { { 20, 70, 500, 250 }, "FILTER / STEREO", "FILTER 2 + L/R CHARACTER", 1, false },
                  { { 530, 70, 500, 250 }, "SOURCE ROUTES", "A / B / C / D / SUB / NOISE -> FILTERS", 0, true },
                  { { 1040, 70, 540, 250 }, "CROSS MOD / ENGINE", "SERIAL ROUTING / SYNC / QUALITY", 2, false },
                  { { 20, 330, 1560, 420 }, "VECTOR CORE / VECTOR MOTION", "BASE POSITION / MORPH / MOTION / RECORD", 0, true } });
    auto knob = [this](int i) -> KnobCell& { return knobs[static_cast<size_t>(i)]; };
    auto combo = [this](int i) -> ChoiceCell& { return combos[static_cast<size_t>(i)]; };

    place(combo(0), { 42, 124, 144, 18 }, { 42, 146, 144, 28 });
    const int filterKnobs[] = { 0, 1, 2, 3, 13 };
    for (int i = 0; i < 5; ++i)
        place(knob(filterKnobs[i]), { 42 + 92 * i, 206, 84, 18 }, { 42 + 92 * i, 224, 84, 79 });
    for (int i = 0; i < 3; ++i)
        place(knob(15 + i), { 212 + 100 * i, 117, 88, 16 }, { 212 + 100 * i, 133, 88, 65 });

    const int routeCombos[3][2] = { { 2, 3 }, { 4, 5 }, { 16, 17 } };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
        {
            const int x = column == 0 ? 556 : 782;
            place(combo(routeCombos[row][column]), { x, 122 + 62 * row, 198, 18 }, { x, 144 + 62 * row, 198, 28 });
        }
    const int engineCombos[] = { 1, 14, 15, 6, 7 };
    for (int i = 0; i < 5; ++i)
        place(combo(engineCombos[i]), { 1060 + 102 * i, 116, 82, 18 }, { 1060 + 102 * i, 138, 82, 28 });
    const int crossKnobs[] = { 4, 5, 14 };
    for (int i = 0; i < 3; ++i)
        place(knob(crossKnobs[i]), { 1072 + 160 * i, 206, 152, 18 }, { 1103 + 160 * i, 224, 90, 79 });

    if (vectorPad != nullptr)
        vectorPad->setBounds(34, 370, 474, 515);
    for (int i = 0; i < 3; ++i)
    {
        place(combo(8 + i), { 538 + 342 * i, 382, 316, 18 }, { 538 + 342 * i, 404, 316, 28 });
        place(combo(11 + i), { 538 + 342 * i, 447, 316, 18 }, { 538 + 342 * i, 469, 316, 28 });
    }
    const int motionKnobs[] = { 6, 7, 8, 9, 21 };
    for (int i = 0; i < 5; ++i)
        place(knob(motionKnobs[i]), { 534 + 205 * i, 497, 187, 16 }, { 582 + 205 * i, 513, 90, 58 });
    const int depthKnobs[] = { 12, 10, 11, 18 };
    for (int i = 0; i < 4; ++i)
        place(knob(depthKnobs[i]), { 534 + 205 * i, 575, 187, 16 }, { 582 + 205 * i, 591, 90, 58 });
    place(edges, { 1358, 588, 179, 18 }, { 1358, 610, 179, 28 });
    pathTools.setBounds(538, 651, 1000, 16);
    pathTools.setVisible(true);
    place(knob(19), { 538, 673, 130, 13 }, { 538, 687, 498, 22 });
    place(knob(20), { 1052, 673, 130, 13 }, { 1052, 687, 498, 22 });
    flipX.setBounds(538, 717, 70, 22);
    flipY.setBounds(614, 717, 70, 22);
    for (int i = 0; i < 3; ++i)
        pathModes[static_cast<size_t>(i)].setBounds(714 + 124 * i, 717, 118, 22);
    for (int i = 0; i < 4; ++i)
        pathFiles[static_cast<size_t>(i)].setBounds(1250 + 76 * i, 717, 70, 22);
}
} // namespace tembra::ui::pages
