// The seven tab page layouts through the real editor: the computed rectangles
// (knob rows and grids, matrix rows, step grid, filter character routine, FX
// editor grid and buttons) against their worked values, section titles and
// accents by view, and what a view change leaves alone. Constant rectangles
// are covered by the page pictures (PagePictureTest.cpp).
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/effects/FxCatalogue.h"

using tembra::test::editor::EditorFixture;
namespace pages = tembra::ui::pages;
using Rect = juce::Rectangle<int>;

namespace
{
// One expected placement. The rectangle is relative to the control's direct parent, as
// boundsUnder() records it, not to the page or the editor.
struct Row
{
    const char* id;
    Rect bounds;
};

// Every test starts with an open editor. The usual pattern is to change a field through
// controls(), call editor->resized() to run the layout again, and then read rectangles or section
// titles. Setting a field alone moves nothing.
class PageLayout : public EditorFixture
{
protected:
    // The EditorFixture base is fully constructed by the time this body runs, so open() can be
    // called here.
    PageLayout() { open(); }

    // Hands out the editor's live controls, so tests write the view state directly instead of
    // clicking.
    pages::TabPages& controls() { return editor->getTabPageControls(); }

    // The tab page with that ID, shown or not (only the shown one is in the editor's tree).
    juce::Component& page(const juce::String& pageId)
    {
        auto& tabs = editor->getPageTabs();
        // Searches the tab contents themselves, because a tab that is not current has no place in
        // the editor's component tree.
        for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
            if (auto* content = tabs.getTabContentComponent(tab); content != nullptr && content->getComponentID() == pageId)
                return *content;
        // A reference cannot be null, so an unknown ID throws; the test framework reports that as
        // a failure of the running test.
        throw std::runtime_error("no page " + pageId.toStdString());
    }

    // Returns a copy, so a list taken before a layout pass can be compared with one taken after
    // it. Only direct children of the page are searched, and the first background wins.
    std::vector<Tembra3PageBackground::Section> sections(const juce::String& pageId)
    {
        for (auto* child : page(pageId).getChildren())
            if (auto* background = dynamic_cast<Tembra3PageBackground*>(child))
                return background->sections;
        // ASSERT macros need a function returning void, so this records a failure and goes on with
        // an empty list. Tests that index the result can check its size first.
        ADD_FAILURE() << "no background on " << pageId;
        return {};
    }

    // Bounds (in their parents) of every control under a page, by ID.
    std::map<juce::String, Rect> boundsUnder(const juce::String& pageId)
    {
        // Keyed by ID, so two controls with the same ID would leave only the last one visited.
        // Hidden controls are recorded too, which lets tests check the placement of views that are
        // not showing.
        std::map<juce::String, Rect> out;
        // A std::function, since the lambda has to call itself by name.
        std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (child->getComponentID().isNotEmpty())
                    out[child->getComponentID()] = child->getBounds();
                // Descends whether or not the child has an ID, so named controls inside unnamed
                // containers are still found.
                walk(*child);
            }
        };
        walk(page(pageId));
        return out;
    }

    void expectRows(const juce::String& pageId, std::initializer_list<Row> rows)
    {
        const auto placed = boundsUnder(pageId);
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.id);
            // Guards the at() below, which would throw on a missing ID. A failed ASSERT leaves
            // only this helper: the remaining rows of the call are skipped, but the calling test
            // carries on.
            ASSERT_EQ(placed.count(row.id), 1u);
            EXPECT_EQ(placed.at(row.id), row.bounds);
        }
    }

    // Reads the control's own visible flag, not whether it can be seen on screen, so it works on
    // pages whose tab is not current. A missing ID also gives false; a check for hidden therefore
    // does not prove that the control exists.
    bool shown(const juce::String& pageId, const juce::String& id)
    {
        auto* c = tembra::test::editor::findById(page(pageId), id);
        return c != nullptr && c->isVisible();
    }
};

// Keeps the order of the sections, so comparing two results checks order as well as wording.
juce::StringArray titles(const std::vector<Tembra3PageBackground::Section>& list)
{
    juce::StringArray out;
    for (const auto& s : list)
        out.add(s.title);
    return out;
}
} // namespace

// Catches a layout that builds on its own last result, for example by trimming a rectangle already
// trimmed or appending sections to a list it did not clear.
TEST_F(PageLayout, ARepeatedPassChangesNoRectangleAndNoSectionList)
{
    std::vector<std::map<juce::String, Rect>> before;
    std::vector<juce::StringArray> titlesBefore;
    for (auto id : { "page.synth", "page.modulation", "page.routing", "page.character", "page.fx", "page.performance",
                     "page.arpSeq" })
    {
        before.push_back(boundsUnder(id));
        titlesBefore.push_back(titles(sections(id)));
    }
    editor->resized();
    size_t i = 0;
    // Must name the pages in the same order as the loop above, because before and titlesBefore are
    // matched by position alone. The index moves on in the second check.
    for (auto id : { "page.synth", "page.modulation", "page.routing", "page.character", "page.fx", "page.performance",
                     "page.arpSeq" })
    {
        EXPECT_EQ(boundsUnder(id), before[i]) << id;
        EXPECT_EQ(titles(sections(id)), titlesBefore[i++]) << id;
    }
}

// Knobs are centred under their captions: control 34 has its centre at 1471 + 45 = 1516 and its
// caption at 1470 + 46 = 1516. Controls 0 and 10 are in rows 88 apart, 131 and 219.
TEST_F(PageLayout, SynthKnobRowsFollowTheirPitches)
{
    expectRows("page.synth", {
        { "detail.synth.control.0", { 329, 131, 90, 68 } },          { "detail.synth.control.7.caption", { 620, 115, 153, 16 } },
        { "detail.synth.control.10", { 651, 219, 90, 68 } },         { "detail.synth.control.16", { 1441, 219, 90, 68 } },
        { "detail.synth.control.11.caption", { 1088, 115, 153, 16 } }, { "detail.synth.control.6", { 415, 376, 87, 100 } },
        { "detail.synth.control.34", { 1471, 378, 90, 100 } },       { "detail.synth.control.34.caption", { 1470, 360, 92, 18 } },
        { "synth.envelope.delay", { 335, 590, 90, 68 } },  { "detail.synth.control.26", { 840, 590, 90, 68 } },
        { "detail.synth.control.33.caption", { 506, 667, 78, 16 } }, { "synth.envelope.loopSpeed", { 764, 683, 78, 62 } },
        { "synth.combo.0", { 552, 371, 140, 16 } },        { "synth.combo.1", { 552, 414, 140, 16 } },
        { "detail.synth.filter.summary", { 1032, 315, 190, 24 } }, { "synth.keyboard", { 20, 780, 1560, 90 } },
        { "synth.keyboard.status", { 220, 880, 1360, 26 } }, { "synth.sourceEngines", { 472, 75, 140, 24 } },
    });
}

TEST_F(PageLayout, SynthPairFilterAndEnvelopeChangeOnlyTheirTitles)
{
    const auto before = boundsUnder("page.synth");
    EXPECT_EQ(titles(sections("page.synth")),
              juce::StringArray({ "OSC A", "OSC B", "UNISON / STEREO", "SUB / NOISE", "FILTER 1", "ENVELOPE 1",
                                  "VOICE / OUTPUT" }));
    auto& synth = controls().synth;
    // These fields count from zero while the titles count from one: pair 1 is OSC C and D,
    // filterShown 1 is FILTER 2, envelopeIndex 2 is ENVELOPE 3.
    synth.oscillatorPair = 1;
    synth.filterShown = 1;
    synth.envelopeIndex = 2;
    editor->resized();
    const auto list = sections("page.synth");
    EXPECT_EQ(titles(list), juce::StringArray({ "OSC C", "OSC D", "UNISON / STEREO", "SUB / NOISE", "FILTER 2",
                                                "ENVELOPE 3", "VOICE / OUTPUT" }));
    EXPECT_EQ(list[1].subtitle, "OSCILLATOR SOURCE");
    EXPECT_TRUE(list[0].emphasised);
    EXPECT_EQ(list[2].accentRole, 1);
    // The same controls serve every pair, filter and envelope, so switching must not move any of
    // them.
    EXPECT_EQ(boundsUnder("page.synth"), before);
}

TEST_F(PageLayout, SubCaptionsReadTheirTextsAfterEveryRun)
{
    auto& synth = controls().synth;
    // One wrong text and one empty text, since a layout that only filled in empty captions would
    // pass the second and miss the first.
    synth.combos[0].caption.setText("OTHER", juce::dontSendNotification);
    synth.combos[1].caption.setText("", juce::dontSendNotification);
    editor->resized();
    EXPECT_EQ(synth.combos[0].caption.getText(), "SUB WAVE");
    EXPECT_EQ(synth.combos[1].caption.getText(), "SUB OCTAVE");
}

// Knob columns are 107 apart: the first knob is at 36, and the one in column 6 at 36 + 6 × 107 =
// 678. Combos step by the half width: from 361 in a left section to 361 + 209 = 570, which in the
// right section, 790 further on, is 1360.
TEST_F(PageLayout, LfoSectionsWorkTheirColumnsAndBothBanksShareThem)
{
    // 770-wide sections: half 209, captions 199, combos 193, knob column 107.
    expectRows("page.modulation", {
        { "generator.lfo1.rate.caption", { 32, 350, 99, 18 } }, { "generator.lfo1.rate", { 36, 368, 90, 78 } },
        { "generator.lfo5.SlewMsV7", { 678, 368, 90, 78 } },   { "generator.lfo2.rateMode.caption", { 1357, 154, 199, 20 } },
        { "generator.lfo2.rateMode", { 1360, 174, 193, 30 } }, { "generator.lfo3.scope", { 361, 664, 193, 30 } },
        { "generator.lfo4.cycleMode", { 1434, 487, 132, 24 } }, { "generator.lfo4.shapeDesign", { 1346, 487, 80, 24 } },
    });
    const auto placed = boundsUnder("page.modulation");
    // LFO 1 shares its places with LFO 5, 2 with 6 and so on. Both banks are placed on each pass,
    // whichever is showing.
    for (int k = 0; k < 4; ++k)
        for (auto part : { ".phase", ".polarity", ".cycleMode" })
        {
            const juce::String low = "generator.lfo" + juce::String(k + 1) + part, high = "generator.lfo" + juce::String(k + 5) + part;
            EXPECT_EQ(placed.at(low), placed.at(high)) << high;
        }

    auto& mod = controls().modulation;
    // Reads the sections afresh at each call, so the same lambda serves before and after the bank
    // change.
    const auto lfoTitles = [this] { return titles(sections("page.modulation")); };
    EXPECT_EQ(lfoTitles(), juce::StringArray({ "LFO 1", "LFO 2", "LFO 3", "LFO 4" }));
    const auto bankZero = sections("page.modulation");
    mod.lfoBank = 1;
    editor->resized();
    const auto bankOne = sections("page.modulation");
    EXPECT_EQ(lfoTitles(), juce::StringArray({ "LFO 5", "LFO 6", "LFO 7", "LFO 8" }));
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(bankOne[k].bounds, bankZero[k].bounds);
        // Accents belong to the LFO, not to the place: the second bank has its own roles in the
        // same four rectangles.
        EXPECT_EQ(bankOne[k].accentRole, (std::array<int, 4> { 1, 3, 7, 9 })[k]);
    }
    EXPECT_EQ(boundsUnder("page.modulation"), placed);
}

// The columns repeat in the next row: knob 7 is in column 1, at 36 + 124 = 160 in a left section
// and 160 + 790 = 950 in the right one. Knob 8 follows at 950 + 124 = 1074. The rectangles are
// checked before the view is switched, since placement does not wait for it.
TEST_F(PageLayout, EnvelopeSectionsWorkTheirCellsAndAccents)
{
    // 770-wide sections: knob column 124, caption width 116.
    expectRows("page.modulation", {
        { "mod.env.1.knob.0.caption", { 36, 304, 116, 16 } }, { "mod.env1.ampEnvDelayMs", { 49, 320, 90, 56 } },
        { "mod.env.2.knob.7.caption", { 950, 386, 116, 16 } }, { "mod.env.2.knob.8.caption", { 1074, 386, 116, 16 } },
        { "generator.env4.gateWidth", { 1086, 866, 166, 24 } },          { "generator.env4.trigger", { 890, 866, 142, 24 } },
        { "mod.env.3.retrigger", { 578, 866, 198, 24 } },      { "mod.env.3.retrigger.caption", { 472, 866, 100, 24 } },
        { "mod.ampEnvLoop", { 708, 117, 68, 22 } },            { "generator.env2.mode", { 1338, 117, 142, 22 } },
    });
    EXPECT_EQ(tembra::test::editor::findById(page("page.modulation"), "generator.env1.trigger"), nullptr) << "the amplitude envelope has no trigger choice";

    controls().modulation.view = 1;
    editor->resized();
    const auto list = sections("page.modulation");
    // Stops the test here if the list is short, because the checks below index up to entry 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(titles(list), juce::StringArray({ "ENV 1 / AMP", "ENV 2", "ENV 3", "ENV 4" }));
    const int roles[] = { 0, 4, 5, 0 };
    for (size_t e = 0; e < 4; ++e)
        EXPECT_EQ(list[e].accentRole, roles[e]) << list[e].title;
    EXPECT_EQ(list[3].bounds, Rect(810, 510, 770, 386));
}

TEST_F(PageLayout, MatrixDetailsMoveEveryRowAndSwapStatusForTheSecondLine)
{
    auto& mod = controls().modulation;
    mod.view = 2;
    // Positions in this list count from zero while the row IDs count from one, so the valid rows
    // are matrix.row.1 and matrix.row.2.
    mod.routeList = { 5, 9, -1 }; // rows 0 and 1 valid, 2 a hole, 3 to 7 past the end
    editor->resized();
    const auto list = sections("page.modulation");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "MODULATION MATRIX");
    EXPECT_EQ(list[0].bounds, Rect(20, 110, 1560, 710));

    // Rows are 67 apart without details: the first is at y 214, the second at 281 and the eighth
    // at 214 + 7 × 67 = 683.
    expectRows("page.modulation", { { "matrix.row.1.source", { 136, 214, 260, 30 } }, { "matrix.row.2.amount", { 722, 281, 350, 30 } },
                 { "matrix.row.8.menu", { 1522, 683, 44, 30 } },   { "matrix.empty", { 50, 284, 1500, 60 } },
                 { "matrix.heading.2", { 1080, 176, 434, 22 } } });
    EXPECT_TRUE(shown("page.modulation", "matrix.row.1.status"));
    EXPECT_TRUE(shown("page.modulation", "matrix.row.2.status"));
    EXPECT_FALSE(shown("page.modulation", "matrix.row.3.status"));
    EXPECT_FALSE(shown("page.modulation", "matrix.row.8.status"));
    EXPECT_FALSE(shown("page.modulation", "matrix.row.1.via"));
    EXPECT_FALSE(shown("page.modulation", "matrix.heading.3"));
    EXPECT_EQ(dynamic_cast<juce::Label*>(tembra::test::editor::findById(page("page.modulation"), "matrix.heading.2"))->getText(), "ROUTE STATUS / DETAILS");

    // No notification is sent, so nothing reacts to the toggle itself; the resized() call below is
    // what applies it.
    mod.details.setToggleState(true, juce::dontSendNotification);
    editor->resized();
    // With details the first row starts at 226 and the pitch grows to 72, so the eighth row is at
    // 226 + 7 × 72 = 730. The second line of a row is 34 below its first: 226 + 34 = 260 and 298 +
    // 34 = 332.
    expectRows("page.modulation", { { "matrix.row.1.source", { 136, 226, 260, 30 } },  { "matrix.row.2.amount", { 722, 298, 350, 30 } },
                 { "matrix.row.8.menu", { 1522, 730, 44, 30 } },    { "matrix.row.2.polarity", { 136, 332, 150, 28 } },
                 { "matrix.row.1.smoothing", { 1064, 260, 450, 28 } }, { "matrix.empty", { 50, 296, 1500, 60 } },
                 { "matrix.heading.2", { 136, 200, 150, 22 } } });
    // The same label serves both layouts; its text and place change with the toggle.
    EXPECT_EQ(dynamic_cast<juce::Label*>(tembra::test::editor::findById(page("page.modulation"), "matrix.heading.2"))->getText(), "POLARITY");
    for (auto id : { "matrix.heading.3", "matrix.heading.6", "matrix.heading.7" })
        EXPECT_TRUE(shown("page.modulation", id)) << id;
    // Only rows holding a route show the second line. The source choice stays on all eight,
    // including the hole and the rows past the end of the list.
    for (int r = 0; r < 8; ++r)
    {
        const auto row = "matrix.row." + juce::String(r + 1) + ".";
        const bool valid = r < 2;
        SCOPED_TRACE(row);
        EXPECT_FALSE(shown("page.modulation", row + "status"));
        for (auto part : { "polarity", "via", "curveMode", "curve", "smoothing" })
            EXPECT_EQ(shown("page.modulation", row + part), valid) << part;
        EXPECT_TRUE(shown("page.modulation", row + "source"));
    }
}

TEST_F(PageLayout, RoutingShowsTheVectorMotionForm)
{
    auto& routing = controls().routing;
    ASSERT_NE(routing.vectorPad, nullptr);
    EXPECT_EQ(routing.vectorPad->getBounds(), Rect(20, 110, 650, 515));
    // Columns are 283 apart, with knobs at 797, 1080 and 1363, and the knob rows 100 apart at 338,
    // 438 and 538. Caption 18 belongs over the last knob: 1278 + 130 and 1363 + 45 are both 1408.
    expectRows("page.routing", { { "routing.vector.shape", { 999, 180, 252, 28 } },
                                 { "routing.combo.13", { 1282, 252, 252, 28 } },
                                 { "routing.knob.6", { 797, 338, 90, 76 } },
                                 { "routing.vector.amount", { 1080, 438, 90, 76 } },
                                 { "routing.vector.return", { 1363, 538, 90, 76 } },
                                 { "routing.knob.18.caption", { 1278, 522, 260, 16 } },
                                 { "routing.vector.steps", { 454, 676, 186, 28 } },
                                 { "routing.vector.tools.label", { 708, 633, 830, 20 } },
                                 { "routing.vector.smooth", { 708, 687, 400, 24 } },
                                 { "routing.vector.rotate.caption", { 1133, 666, 400, 18 } },
                                 { "routing.vector.flipY", { 154, 739, 110, 28 } },
                                 { "routing.vector.mode.2", { 550, 739, 116, 28 } },
                                 { "routing.vector.file.3", { 1366, 739, 166, 28 } },
                                 { "workspace.vectorMotion.wave", { 20, 790, 1560, 110 } } });
    EXPECT_TRUE(shown("page.routing", "routing.vector.tools.label"));
    for (auto hidden : { "routing.knob.0", "routing.knob.5", "routing.knob.13", "routing.knob.17", "routing.combo.6",
                         "routing.filter2.response" })
        EXPECT_FALSE(shown("page.routing", hidden)) << hidden;
    // The pad is placed by its own bounds, checked above, and adds no section to this list.
    EXPECT_EQ(titles(sections("page.routing")), juce::StringArray({ "MOTION / PATH TOOLS" }));
}

TEST_F(PageLayout, FilterCharacterRoutineScalesItsColumnsWithTheSection)
{
    // Through the editor, the 760-wide sections: column 185, cell 165.
    expectRows("page.character", { { "character.combo.3", { 593, 172, 165, 28 } },   { "character.combo.9.caption", { 1393, 150, 165, 18 } },
                 { "character.combo.11", { 978, 252, 116, 28 } },  { "character.knob.3", { 1385, 240, 90, 66 } },
                 { "character.knob.7", { 1197, 500, 90, 100 } },   { "character.knob.10", { 872, 738, 90, 100 } },
                 { "tone.view.filterDetails", { 652, 70, 150, 28 } } });
    // Placed, but the page shows only the oscillator lab or the source rack.
    EXPECT_FALSE(shown("page.character", "character.unison.hint"));
    EXPECT_FALSE(shown("page.character", "character.combo.3"));

    // A 380-wide section: column 90, cell 70; vowels and knobs keep their offsets.
    std::array<pages::ChoiceCell, 6> choices;
    std::array<pages::KnobCell, 2> knobs;
    // Called directly on local cells, as the editor gives no section of this width. The column is
    // (380 - 20) / 4 = 90, so the fourth caption is at 100 + 18 + 3 × 90 = 388. The last choice
    // and the second knob stay 158 and 565 from the section's left edge, as in the wide section,
    // even where that is beyond its right edge.
    pages::CharacterPage::layoutFilterCharacter({ 100, 200, 380, 210 },
                                                { &choices[0], &choices[1], &choices[2], &choices[3], &choices[4], &choices[5] },
                                                { &knobs[0], &knobs[1] });
    EXPECT_EQ(choices[0].combo.getBounds(), Rect(118, 262, 70, 28));
    EXPECT_EQ(choices[3].caption.getBounds(), Rect(388, 240, 70, 18));
    EXPECT_EQ(choices[5].combo.getBounds(), Rect(258, 342, 116, 28));
    EXPECT_EQ(knobs[1].knob.getBounds(), Rect(665, 330, 90, 66));
    // Too narrow for any cell: width 0, never negative.
    pages::CharacterPage::layoutFilterCharacter({ 0, 0, 60, 210 },
                                                { &choices[0], &choices[1], &choices[2], &choices[3], &choices[4], &choices[5] },
                                                { &knobs[0], &knobs[1] });
    // By the same sum a width of 60 gives a column of 10 and a cell of -10, which has to be
    // clamped to 0.
    EXPECT_EQ(choices[1].combo.getWidth(), 0);
}

TEST_F(PageLayout, StepsSixteenApartShareTheirColumnAndGroupsAddTen)
{
    // stepX() counts from zero: 122 + 5 × 88 + 10 for the one group boundary passed = 572. Step 21
    // is 16 further on and falls in the same column.
    EXPECT_EQ(pages::ArpSeqPage::stepX(5), 572);
    EXPECT_EQ(pages::ArpSeqPage::stepX(21), 572);
    // IDs count from one, so step 6 is stepX(5). Step 16 has passed three group boundaries: 122 +
    // 15 × 88 + 30 = 1472. Group 3 starts at 122 + 12 × 88 + 30 = 1208 and is four steps wide, 4 ×
    // 88 = 352.
    expectRows("page.arpSeq", { { "seq.step.6.select", { 572, 419, 88, 22 } },         { "seq.step.22.select", { 572, 419, 88, 22 } },
                 { "seq.step.1.select", { 122, 419, 88, 22 } },         { "seq.step.16.select", { 1472, 419, 88, 22 } },
                 { "seq.step.5.select", { 484, 419, 88, 22 } },         { "seq.step.32.mod", { 1474, 722, 84, 28 } },
                 { "seq.lane.2", { 38, 557, 78, 28 } },          { "seq.group.3", { 1208, 417, 352, 360 } },
                 { "arp.knob.8", { 1457, 136, 90, 96 } },        { "arp.knob.8.caption", { 1452, 118, 100, 18 } } });
    const auto text = editor->getTembraLookAndFeel().getPalette().text;
    for (int k = 0; k < 4; ++k)
    {
        auto* shade = dynamic_cast<juce::Label*>(tembra::test::editor::findById(page("page.arpSeq"), "seq.group." + juce::String(k)));
        ASSERT_NE(shade, nullptr);
        // Neighbouring groups alternate between two strengths of the palette's text colour: 0 and
        // 2 are fainter, 1 and 3 stronger.
        EXPECT_EQ(shade->findColour(juce::Label::backgroundColourId), text.withAlpha(k % 2 == 0 ? 0.04f : 0.075f));
    }
}

TEST_F(PageLayout, MacroCardsAndEditAssignmentsChangeOnlyTheSecondTitle)
{
    // Cards are 240 apart, four to a row, with rows 225 apart. Macro 8 is the fourth card of the
    // second row: 52 + 3 × 240 = 772 and 192 + 225 = 417.
    expectRows("page.performance", { { "macro.1.value", { 52, 192, 216, 118 } },   { "macro.8.value", { 772, 417, 216, 118 } },
                 { "macro.6.clear", { 402, 537, 104, 26 } }, { "macro.4.status", { 772, 340, 216, 28 } } });
    const auto before = boundsUnder("page.performance");
    const auto titlesBefore = titles(sections("page.performance"));
    EXPECT_EQ(titlesBefore[1], "MACRO ROUTES");
    controls().performance.editAssignments.setToggleState(true, juce::dontSendNotification);
    editor->resized();
    auto titlesAfter = titles(sections("page.performance"));
    EXPECT_EQ(titlesAfter[1], "EDIT ASSIGNMENTS");
    // Puts the old title back in the copy, so that one comparison covers every other title and the
    // length of the list.
    titlesAfter.set(1, "MACRO ROUTES");
    EXPECT_EQ(titlesAfter, titlesBefore);
    EXPECT_EQ(boundsUnder("page.performance"), before);
}

// Needs no editor, as the layout function takes bare component pointers. owned keeps the
// components alive, and tiles only points at them, with null for a slot not yet created.
TEST(ModuleTiles, TilesKeepTheirSlotsAndNothingIsTouchedBeforeTheyExist)
{
    std::array<std::unique_ptr<juce::Component>, 24> owned;
    std::array<juce::Component*, 24> tiles {};
    const Rect untouched { 1, 2, 3, 4 };
    for (size_t i = 0; i < 24; ++i)
    {
        owned[i] = std::make_unique<juce::Component>();
        owned[i]->setBounds(untouched);
        // A new component starts hidden in JUCE, so without this the visibility checks below could
        // not tell whether the layout had touched it.
        owned[i]->setVisible(true);
    }
    // Slot 0 stands for all: without it nothing is placed.
    for (size_t i = 1; i < 24; ++i)
        tiles[i] = owned[i].get();
    pages::layoutModuleTiles(tiles);
    for (size_t i = 1; i < 24; ++i)
    {
        EXPECT_EQ(owned[i]->getBounds(), untouched) << i;
        EXPECT_TRUE(owned[i]->isVisible()) << i;
    }

    tiles[0] = owned[0].get();
    pages::layoutModuleTiles(tiles);
    // With slot 0 present the pass runs, and it hides the first two tiles as well as placing
    // others.
    EXPECT_FALSE(owned[0]->isVisible());
    EXPECT_FALSE(owned[1]->isVisible());
    // Slots 10 to 13 and 20 to 23 are two sets of tiles using the same four places.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(owned[10 + k]->getBounds(), owned[20 + k]->getBounds()) << k;
    EXPECT_EQ(owned[13]->getBounds(), Rect(824, 524, 310, 182));
    EXPECT_EQ(owned[6]->getBounds(), Rect(1322, 482, 190, 145));
    EXPECT_EQ(owned[18]->getBounds(), Rect(824, 554, 742, 132));
    EXPECT_EQ(owned[19]->getBounds(), Rect(34, 154, 742, 132));
    EXPECT_EQ(owned[2]->getBounds(), Rect(530, 765, 1050, 120));
}
