// MODULATION page: controls added to the three view containers and their
// rectangles in every view.
#include "ui/pages/ModulationPage.h"

#include "ui/PluginEditor.h"

namespace tembra::ui::pages
{
// Four sections in reading order, a two by two grid with 20 pixel gaps. Both LFO banks use it, as
// layout picks an entry with l % 4. The LFO tiles in layoutModuleTiles have their own fixed
// rectangles, 14 right and 44 down from each corner, so a change here must be repeated there.
const std::array<Rect, 4> ModulationPage::lfoSections { { { 20, 110, 770, 350 }, { 810, 110, 770, 350 },
                                                          { 20, 480, 770, 350 }, { 810, 480, 770, 350 } } };
// Taller than the LFO sections, with the lower row ending at 510 + 386 = 896 on a 915 high page.
// layoutModuleTiles derives the envelope tiles from this table, so they follow a change here.
const std::array<Rect, 4> ModulationPage::envelopeSections { { { 20, 110, 770, 386 }, { 810, 110, 770, 386 },
                                                               { 20, 510, 770, 386 }, { 810, 510, 770, 386 } } };

namespace
{
constexpr const char* lfoChoiceCaptions[] = { "WAVE", "MODE", "TRIGGER", "DIV", "SCOPE", "POLARITY" };
constexpr const char* lfoKnobCaptions[] = { "RATE", "PHASE", "SRC LEVEL", "SKEW", "DELAY", "FADE", "SLEW" };
// Each key pairs by index with the caption in lfoChoiceCaptions and becomes the tail of a
// component ID, so both tables must be reordered together. The knob tables below pair up in the
// same way.
constexpr const char* lfoChoiceKeys[] = { "wave", "rateMode", "trigger", "syncRate", "scope", "polarity" };
constexpr const char* lfoKnobKeys[] = { "rate", "phase", "AmountV6", "SkewV7", "DelayMsV7", "FadeInMsV7", "SlewMsV7" };
// The first six captions fill the upper knob row and the last six the lower one. Component IDs
// carry the index, so moving an entry also changes which knob owns an ID.
constexpr const char* envelopeKnobCaptions[] = { "DELAY",   "ATTACK",  "HOLD",       "DECAY",      "SUSTAIN",
                                                 "RELEASE", "A CURVE", "D CURVE",    "R CURVE",    "BASE LEVEL",
                                                 "VEL AMOUNT", "LOOP SPEED" };
// Same order as the enumerators that layout uses to index headings; attach walks this table by
// plain index, so a mismatch would put texts over the wrong columns.
constexpr const char* headingTexts[] = { "ON", "SOURCE", "ROUTE STATUS / DETAILS", "VIA", "DESTINATION",
                                         "DEPTH", "CURVE", "SMOOTH", "MENU" };
// Indexed by section position, not by LFO number, so LFO 5 takes the same role as LFO 1.
constexpr int lfoAccentRoles[] = { 1, 3, 7, 9 };
constexpr const char* envelopeTitles[] = { "ENV 1 / AMP", "ENV 2", "ENV 3", "ENV 4" };
constexpr int envelopeAccentRoles[] = { 0, 4, 5, 0 };
} // namespace

// Tells whether a matrix slot in the current bank has a route to show. Banks hold eight slots:
// bank 2, row 3 gives position 19, which is valid only if routeList has at least 20 entries and
// entry 19 is not negative. The row itself is not range checked, so callers must pass 0 to 7.
bool ModulationPage::rowValid(int row) const
{
    if (matrixBank < 0)
        return false;
    const auto position = static_cast<size_t>(matrixBank) * 8 + static_cast<size_t>(row);
    return position < routeList.size() && routeList[position] >= 0;
}

// Sets up parents, component IDs and fixed texts; rectangles come later from layout. Meant to run
// once, since a second call would append the combo box items again.
void ModulationPage::attach(Tembra3AudioProcessorEditor& editor, juce::Component& page)
{
    // The containers join the page before the view buttons, so the buttons end up in front of
    // them. All three are later stretched over the full page.
    for (auto* container : { &lfoView, &envelopeView, &matrixView })
    {
        // The container ignores clicks but its children still receive them. Without this a
        // full-page container would swallow clicks meant for page controls behind it.
        container->setInterceptsMouseClicks(false, true);
        page.addAndMakeVisible(*container);
    }
    lfoView.setComponentID("mod.view.lfo.container");
    envelopeView.setComponentID("mod.view.env.container");
    matrixView.setComponentID("mod.view.matrix.container");

    constexpr const char* viewIds[] = { "mod.view.lfo", "mod.view.env", "mod.view.matrix" };
    constexpr const char* viewTexts[] = { "LFO", "ENV", "MOD MATRIX" };
    for (size_t i = 0; i < viewButtons.size(); ++i)
    {
        viewButtons[i].setButtonText(viewTexts[i]);
        pages::attach(page, viewButtons[i], viewIds[i]);
    }
    openMseg.setButtonText("DRAW SHAPE / MSEG");
    // Added hidden; layout shortens the text to MSEG and makes the button visible.
    pages::attach(page, openMseg, "mod.openMseg", false);
    // The paging controls belong to their view's container rather than the page, so they appear
    // and vanish with that view.
    pages::attach(lfoView, lfoPrevious, "mod.lfo.previousPage");
    attachLabel(lfoView, lfoPageLabel, "mod.lfo.page", "LFO 1-4");
    pages::attach(lfoView, lfoNext, "mod.lfo.nextPage");
    pages::attach(envelopeView, envelopePrevious, "mod.env.previousPage");
    attachLabel(envelopeView, envelopePageLabel, "mod.env.page", "ENV 1-4");
    pages::attach(envelopeView, envelopeNext, "mod.env.nextPage");

    for (size_t l = 0; l < lfos.size(); ++l)
    {
        auto& lfo = lfos[l];
        // Numbers in IDs start at 1, so the first LFO's WAVE box becomes "generator.lfo1.wave".
        const auto id = "generator.lfo" + juce::String(static_cast<int>(l) + 1) + ".";
        for (size_t j = 0; j < lfo.choices.size(); ++j)
            pages::attach(editor, lfoView, lfo.choices[j], id + lfoChoiceKeys[j], lfoChoiceCaptions[j]);
        // This box has no caption label, so the title gives accessibility clients a name for it.
        lfo.cycleMode.setTitle("CYCLE MODE");
        // Item IDs start at 1 because a ComboBox uses 0 for "nothing selected": Loop is 1 and One
        // Shot is 2.
        lfo.cycleMode.addItemList({ "Loop", "One Shot" }, 1);
        pages::attach(lfoView, lfo.cycleMode, id + "cycleMode");
        pages::attach(lfoView, lfo.shape, id + "shapeDesign");
        // LFO 1 to 4 keep their older fields; only RATE and PHASE carry IDs there.
        const bool later = l >= 4;
        for (size_t k = 0; k < lfo.knobs.size(); ++k)
        {
            pages::attach(editor, lfoView, lfo.knobs[k], id + lfoKnobKeys[k], lfoKnobCaptions[k]);
            // The attach call has just set IDs on every knob, so they are cleared again
            // afterwards. Skew on LFO 5 keeps "generator.lfo5.SkewV7", while on LFO 1 it ends with
            // an empty ID. RATE and PHASE must stay the first two knobs for this index test to
            // hold.
            if (k >= 2 && !later)
            {
                lfo.knobs[k].knob.setComponentID({});
                lfo.knobs[k].caption.setComponentID({});
            }
        }
    }

    for (size_t e = 0; e < envelopes.size(); ++e)
    {
        auto& envelope = envelopes[e];
        const auto id = "mod.env." + juce::String(static_cast<int>(e) + 1) + ".";
        for (size_t k = 0; k < envelope.knobs.size(); ++k)
            pages::attach(editor, envelopeView, envelope.knobs[k], id + "knob." + juce::String(static_cast<int>(k)),
                          envelopeKnobCaptions[k]);
        attachLabel(envelopeView, envelope.retriggerCaption, id + "retrigger.caption", "RETRIGGER");
        pages::attach(envelopeView, envelope.retrigger, id + "retrigger");
        envelope.mode.setTitle("ENVELOPE MODE");
        envelope.mode.addItemList({ "AHDSR", "AD" }, 1);
        pages::attach(envelopeView, envelope.mode, id + "mode");
        // The first envelope's loop button has an ID outside the "mod.env.N." scheme; code that
        // finds controls by ID must treat it separately.
        pages::attach(envelopeView, envelope.loop, e == 0 ? juce::String("mod.ampEnvLoop") : id + "loop");
        // The first envelope gets no trigger or gate controls. Its members exist but never receive
        // a parent here, and layout skips them with the same test, so both conditions must change
        // together.
        if (e > 0)
        {
            attachLabel(envelopeView, envelope.triggerCaption, id + "trigger.caption", "TRIGGER");
            pages::attach(envelopeView, envelope.trigger, id + "trigger");
            attachLabel(envelopeView, envelope.gateCaption, id + "gate.caption", "GATE");
            envelope.gateWidth.setSliderStyle(juce::Slider::LinearHorizontal);
            pages::attach(envelopeView, envelope.gateWidth, id + "gate");
        }
    }

    attachLabel(matrixView, matrixStatus, "matrix.status", {});
    pages::attach(matrixView, matrixViewChoice, "matrix.view");
    pages::attach(matrixView, sourceFilter, "matrix.sourceFilter");
    details.setClickingTogglesState(true);
    pages::attach(matrixView, details, "matrix.details");
    attachLabel(matrixView, midiCcCaption, "matrix.midiCc.caption", "MIDI CC");
    pages::attach(matrixView, midiCc, "matrix.midiCc");
    attachLabel(matrixView, routeBankCaption, "matrix.bank.caption", "ROUTE BANK");
    pages::attach(matrixView, matrixPrevious, "matrix.prev");
    pages::attach(matrixView, bankChoice, "matrix.bank");
    pages::attach(matrixView, matrixNext, "matrix.next");
    for (size_t h = 0; h < headings.size(); ++h)
        attachLabel(matrixView, headings[h], "matrix.heading." + juce::String(static_cast<int>(h)), headingTexts[h]);
    attachLabel(matrixView, matrixEmpty, "matrix.empty", {});
    // attachLabel always adds its label visible, so the label has to be hidden again here.
    matrixEmpty.setVisible(false);
    // IDs and numbers name the slot on screen, not the route: slot 1 stands for routeList position
    // 0 in bank 0 and position 8 in bank 1.
    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto& row = rows[r];
        const auto id = "matrix.row." + juce::String(static_cast<int>(r) + 1) + ".";
        attachLabel(matrixView, row.number, id + "number", juce::String(static_cast<int>(r) + 1));
        pages::attach(matrixView, row.enabled, id + "enabled");
        pages::attach(matrixView, row.source, id + "source");
        pages::attach(matrixView, row.destination, id + "destination");
        row.depth.setSliderStyle(juce::Slider::LinearHorizontal);
        pages::attach(matrixView, row.depth, id + "amount");
        pages::attach(matrixView, row.status, id + "status");
        pages::attach(matrixView, row.menu, id + "menu");
        // The five detail controls from here on start hidden; layout reveals them for a valid row
        // while details are shown.
        pages::attach(matrixView, row.polarity, id + "polarity", false);
        pages::attach(matrixView, row.via, id + "via", false);
        pages::attach(matrixView, row.curveMode, id + "curveMode", false);
        row.curveAmount.setSliderStyle(juce::Slider::LinearHorizontal);
        pages::attach(matrixView, row.curveAmount, id + "curve", false);
        row.smoothing.setSliderStyle(juce::Slider::LinearHorizontal);
        pages::attach(matrixView, row.smoothing, id + "smoothing", false);
    }
    // The attach calls above left all three containers and both LFO banks visible, so this has to
    // come last.
    showCurrentView();
}

// Applies view and lfoBank to visibility only. The section titles drawn behind the controls come
// from layout, which does not call this method, so a change of either value needs both calls to
// keep titles and controls in step.
void ModulationPage::showCurrentView()
{
    lfoView.setVisible(view == static_cast<int>(View::lfo));
    envelopeView.setVisible(view == static_cast<int>(View::envelopes));
    // Any value other than the first two counts as the matrix, so exactly one container is visible
    // whatever view holds.
    matrixView.setVisible(view != static_cast<int>(View::lfo) && view != static_cast<int>(View::envelopes));
    for (size_t l = 0; l < lfos.size(); ++l)
    {
        auto& lfo = lfos[l];
        // Both banks sit in one container on the same rectangles, so they must be switched control
        // by control. LFO 6 has l = 5 and 5 / 4 = 1, so it shows only in the second bank; any
        // nonzero lfoBank selects that bank.
        const bool shown = static_cast<int>(l / 4) == (lfoBank != 0 ? 1 : 0);
        for (auto& choice : lfo.choices)
        {
            choice.combo.setVisible(shown);
            choice.caption.setVisible(shown);
        }
        for (auto& knob : lfo.knobs)
        {
            knob.knob.setVisible(shown);
            knob.caption.setVisible(shown);
        }
        lfo.cycleMode.setVisible(shown);
        lfo.shape.setVisible(shown);
    }
}

// Draws sections for the current view only, but places the controls of all three views each time.
// The result depends on view, lfoBank, the details state and the valid routes, so it must run
// again when one of them changes.
void ModulationPage::layout(Tembra3PageBackground& background)
{
    std::vector<Section> sections;
    if (view == static_cast<int>(View::lfo))
        for (int k = 0; k < 4; ++k)
            sections.push_back({ lfoSections[static_cast<size_t>(k)], "LFO " + juce::String(4 * lfoBank + k + 1), {},
                                 lfoAccentRoles[k], true });
    else if (view == static_cast<int>(View::envelopes))
        for (int e = 0; e < 4; ++e)
            sections.push_back({ envelopeSections[static_cast<size_t>(e)], envelopeTitles[e], {}, envelopeAccentRoles[e], true });
    else
        sections.push_back({ { 20, 110, 1560, 710 }, "MODULATION MATRIX", "SOURCE LEVEL > ROUTE DEPTH > DESTINATION", 1, true });
    setSections(background, std::move(sections));
    // With every container at the page origin and size, child coordinates equal page coordinates,
    // which lets the section rectangles be used directly for the controls inside.
    for (auto* container : { &lfoView, &envelopeView, &matrixView })
        container->setBounds(0, 0, pageWidth, pageHeight);

    // Header row.
    for (size_t i = 0; i < viewButtons.size(); ++i)
        viewButtons[i].setBounds(20 + 138 * static_cast<int>(i), 70, 130, 28);
    openMseg.setButtonText("MSEG");
    openMseg.setBounds(434, 70, 130, 28);
    openMseg.setVisible(true);
    // The LFO and ENV paging controls share the same rectangles, which works because their
    // containers are never visible together.
    lfoPrevious.setBounds(1288, 70, 34, 28);
    lfoPageLabel.setBounds(1328, 70, 204, 28);
    lfoNext.setBounds(1540, 70, 34, 28);
    envelopePrevious.setBounds(1288, 70, 34, 28);
    envelopePageLabel.setBounds(1328, 70, 204, 28);
    envelopeNext.setBounds(1540, 70, 34, 28);
    // The panel is optional. When present it spans both rows of envelope sections, from 110 to
    // 896.
    if (extraEnvelopePanel != nullptr)
        extraEnvelopePanel->setBounds(20, 110, 1560, 786);

    // LFO sections: both banks share the four rectangles.
    for (size_t l = 0; l < lfos.size(); ++l)
    {
        auto& lfo = lfos[l];
        const auto s = lfoSections[l % 4];
        const int x = s.getX(), y = s.getY(), w = s.getWidth();
        // The choices start at x + 338, right of the 310 wide tile that begins at x + 14. For w =
        // 770 each of the two columns is (770 - 352) / 2 = 209 wide, giving captions of 199 and
        // boxes of 193. The clamps below keep widths from going negative in a narrow section.
        const int half = (w - 352) / 2;
        const int captionWidth = std::max(0, half - 10);
        const int comboWidth = std::max(half, 16) - 16;
        for (int j = 0; j < 3; ++j)
            for (int column = 0; column < 2; ++column)
            {
                const int dx = column * half;
                // The index runs across and then down, so the rows read WAVE and MODE, TRIGGER and
                // DIV, SCOPE and POLARITY.
                place(lfo.choices[static_cast<size_t>(2 * j + column)], { x + dx + 338, y + 44 + 60 * j, captionWidth, 20 },
                      { x + dx + 341, y + 64 + 60 * j, comboWidth, 30 });
            }
        lfo.cycleMode.setBounds(x + w - 146, y + 7, 132, 24);
        lfo.shape.setBounds(x + w - 234, y + 7, 80, 24);
        // Integer division gives 754 / 7 = 107, so the last 5 pixels stay empty at the right.
        const int c = (w - 16) / 7;
        for (int k = 0; k < 7; ++k)
            placeKnob(lfo.knobs[static_cast<size_t>(k)], { x + 8 + k * c, y + 236, c, 104 });
    }

    // ENV sections.
    for (size_t e = 0; e < envelopes.size(); ++e)
    {
        auto& envelope = envelopes[e];
        const auto s = envelopeSections[e];
        const int x = s.getX(), y = s.getY(), w = s.getWidth();
        // The strip may not exist. It fits between the envelope tile, which ends at y + 176, and
        // the first knob row at y + 192.
        if (envelope.activity != nullptr)
            envelope.activity->setBounds(x + 14, y + 179, w - 28, 10);
        const int c = (w - 24) / 6;
        for (int k = 0; k < 6; ++k)
        {
            placeKnob(envelope.knobs[static_cast<size_t>(k)], { x + 12 + k * c, y + 192, c, 76 });
            placeKnob(envelope.knobs[static_cast<size_t>(6 + k)], { x + 12 + k * c, y + 274, c, 76 });
        }
        envelope.retriggerCaption.setBounds(x + w - 318, y + 356, 100, 24);
        envelope.retrigger.setBounds(x + w - 212, y + 356, 198, 24);
        if (e > 0)
        {
            envelope.triggerCaption.setBounds(x + 14, y + 356, 62, 24);
            envelope.trigger.setBounds(x + 80, y + 356, 142, 24);
            envelope.gateCaption.setBounds(x + 234, y + 356, 42, 24);
            // The gate slider takes what is left between its caption and RETRIGGER: 166 wide at w
            // = 770, ending 10 pixels before the retrigger caption. The floor of 666 keeps it at
            // least 62 wide.
            envelope.gateWidth.setBounds(x + 276, y + 356, std::max(w, 666) - 604, 24);
        }
        envelope.mode.setBounds(x + w - 242, y + 7, 142, 22);
        envelope.loop.setBounds(x + w - 82, y + 7, 68, 22);
    }

    // MOD MATRIX header row.
    matrixStatus.setBounds(34, 146, 340, 24);
    matrixViewChoice.setBounds(382, 144, 148, 28);
    sourceFilter.setBounds(538, 144, 174, 28);
    details.setBounds(720, 144, 88, 28);
    midiCcCaption.setBounds(820, 146, 66, 24);
    midiCc.setBounds(892, 144, 104, 28);
    routeBankCaption.setBounds(1224, 146, 92, 24);
    matrixPrevious.setBounds(1322, 144, 30, 28);
    bankChoice.setBounds(1356, 144, 174, 28);
    matrixNext.setBounds(1534, 144, 30, 28);

    // Read once, so that headings and rows are laid out for the same mode.
    const bool d = detailsShown();
    headings[on].setBounds(88, 176, 42, 22);
    headings[source].setBounds(136, 176, 260, 22);
    // One label serves two columns: it heads the status column in the compact mode and moves to
    // the second heading line as POLARITY when details are shown.
    headings[status].setText(d ? "POLARITY" : "ROUTE STATUS / DETAILS", juce::dontSendNotification);
    headings[status].setBounds(d ? Rect { 136, 200, 150, 22 } : Rect { 1080, 176, 434, 22 });
    headings[via].setBounds(294, 200, 222, 22);
    headings[destination].setBounds(404, 176, 310, 22);
    headings[depth].setBounds(722, 176, 350, 22);
    headings[curve].setBounds(524, 200, 532, 22);
    headings[smooth].setBounds(1064, 200, 450, 22);
    headings[menu].setBounds(1522, 176, 44, 22);
    for (auto h : { via, curve, smooth })
        headings[static_cast<size_t>(h)].setVisible(d);

    // Details need a second heading line and a second control line per row. The last row then
    // starts at 226 + 7 * 72 = 730 and its detail line ends at 792, inside the section's bottom
    // edge at 820.
    const int y0 = d ? 226 : 214;
    const int pitch = d ? 72 : 67;
    matrixEmpty.setBounds(50, y0 + 70, 1500, 60);
    for (int r = 0; r < 8; ++r)
    {
        auto& row = rows[static_cast<size_t>(r)];
        const int y = y0 + r * pitch;
        const bool valid = rowValid(r);
        row.number.setBounds(34, y, 50, 30);
        row.enabled.setBounds(98, y + 3, 26, 24);
        row.source.setBounds(136, y, 260, 30);
        row.destination.setBounds(404, y, 310, 30);
        row.depth.setBounds(722, y, 350, 30);
        row.status.setBounds(1080, y, 434, 30);
        // Status and the detail controls exclude each other, and a slot without a route shows
        // neither. The other row controls keep the visibility they already had.
        row.status.setVisible(valid && !d);
        row.menu.setBounds(1522, y, 44, 30);
        row.polarity.setBounds(d ? 136 : 1080, y + 34, 150, 28);
        row.via.setBounds(294, y + 34, 222, 28);
        row.curveMode.setBounds(524, y + 34, 110, 28);
        row.curveAmount.setBounds(642, y + 34, 414, 28);
        row.smoothing.setBounds(1064, y + 34, 450, 28);
        // The controls have different types, so the list names the common base pointer explicitly.
        for (auto* detail : std::initializer_list<juce::Component*> { &row.polarity, &row.via, &row.curveMode,
                                                                       &row.curveAmount, &row.smoothing })
            detail->setVisible(valid && d);
    }
}
} // namespace tembra::ui::pages
