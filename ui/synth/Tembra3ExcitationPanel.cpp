/*
 * Shows two exciters side by side, with their parameters spread over four pages of rotary knobs.
 * The constructor creates every knob for both exciters once and ties it to its parameter; changing
 * the page only switches visibility, so hidden knobs keep their values. One table of pages and
 * slots decides where a control appears, and both the layout and the painted labels read it. A
 * timer keeps greying out the knobs that have no effect in the exciter's current mode.
 */
#include "ui/synth/Tembra3ExcitationPanel.h"

#include "engine/oscillators/ExcitationControls.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

namespace
{
constexpr int controlCount = tembra::excitationControlCount;
constexpr int knobCount = Tembra3ExcitationPanel::exciterCount * controlCount;

using Control = Tembra3ExcitationPanel::Control;

// Unit shown after each control's number.
constexpr const char* units[controlCount] = { "", "", "dB", "st", "ct", "%", "ms", "", "", "ms",
                                              "st", "ms", "", "Hz", "", "", "%", "", "dB" };

// The position in each of these lists is the parameter value, so the order must stay as it is: 1
// reads "FM Impact" and 4 reads "FM Tone".
const juce::StringArray& modeTexts()
{
    static const juce::StringArray texts { "Noise", "FM Impact", "Modal", "Noise Hit", "FM Tone" };
    return texts;
}

const juce::StringArray& colourTexts()
{
    static const juce::StringArray texts { "White", "Pink",  "Brown", "Blue",    "Violet", "Air",
                                           "Dark",  "Crackle", "Geiger", "Rain", "Wind",   "Ocean",
                                           "Digital", "Radio", "Steam", "Wide",  "Metal" };
    return texts;
}

const juce::StringArray& toneModeTexts()
{
    static const juce::StringArray texts { "Off", "Low-pass", "High-pass", "Band-pass" };
    return texts;
}

const juce::StringArray& routeTexts()
{
    static const juce::StringArray texts { "Filter 1", "Filter 2", "Both", "Direct" };
    return texts;
}

juce::String prefixOf(int exciter)
{
    return "excitation" + juce::String(exciter + 1);
}

// Whether control i does anything in mode m (tone mode t, rounded values).
bool usedIn(int control, int m, double toneModeValue)
{
    // Controls without a case, such as the mode itself, stay usable in every mode. As examples,
    // mode 4 (FM Tone) uses the FM index and ratio but no decay, and mode 0 (Noise) uses the
    // colour.
    switch (control)
    {
        case Control::decay: return m >= 1 && m <= 3;
        case Control::fmIndex:
        case Control::modRatio: return m == 1 || m == 4;
        case Control::modDecay: return m == 1;
        case Control::pitchDrop:
        case Control::dropTime: return m == 1 || m == 2;
        case Control::noiseColour: return m == 0 || m == 3;
        // The tone mode arrives unrounded, so the threshold of 0.5 separates Off from the values
        // that round to a filter type.
        case Control::toneQ: return toneModeValue > 0.5;
        default: return true;
    }
}

struct Grid
{
    int half;  // width of one exciter column
    int pitch; // knob grid pitch
};

// 44 pixels go to the margins and the gap between the exciters, and 20 to the inset of a panel.
// For w = 1040 a column is 498 wide and the knob pitch is 159.
Grid gridOf(int w)
{
    const int h = (w - 44) / 2;
    return { h, (h - 20) / 3 };
}

// Slots 0 to 2 form the upper row and 3 to 5 the lower one, so slot 4 is column 1 of the second
// row.
int columnOf(int slot)
{
    return slot < 3 ? slot : slot - 3;
}

int rowY(int slot)
{
    return slot < 3 ? 200 : 333;
}

// Falls back to a fixed skin when the component runs under a look and feel that has no palette of
// its own.
Tembra3Palette paletteOf(const juce::Component& c)
{
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&c.getLookAndFeel()))
        return lnf->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}
} // namespace

// Control numbers by page and slot, with -1 for an empty slot. Each control from 0 to 18 appears
// once; one left out would get no bounds and stay hidden, because pageOf finds no page for it.
const int Tembra3ExcitationPanel::fields[pageCount][slotsPerPage] = {
    { 0, 1, 2, 6, 18, -1 },
    { 3, 4, 5, 7, 8, 9 },
    { 12, 13, 14, 15, -1, -1 },
    { 10, 11, 16, 17, -1, -1 },
};

int Tembra3ExcitationPanel::pageOf(int control) noexcept
{
    for (int p = 0; p < pageCount; ++p)
        for (int s = 0; s < slotsPerPage; ++s)
            if (fields[p][s] == control)
                return p;
    return -1;
}

Tembra3ExcitationPanel::Tembra3ExcitationPanel(Tembra3AudioProcessor& processor)
{
    auto& tree = processor.getParameterState();
    setComponentID("source.excitations");
    // This already calls resized, at a time when there are no knobs; the size check there returns
    // before touching them.
    setSize(1040, 510);

    closeButton.setComponentID("source.excitations.close");
    tembra::ui::inspector::configureCloseButton(closeButton, *this);

    pages.configure({ "SOURCE / LEVEL", "PITCH / FM", "TONE / FILTER", "MOTION / OUTPUT" }, "source.excitations.page", 0);
    pages.onChange = [this](int) { updatePage(); };
    addAndMakeVisible(pages);

    for (int e = 0; e < exciterCount; ++e)
    {
        const auto prefix = prefixOf(e);
        auto& box = enabledBoxes[static_cast<size_t>(e)];
        box.addItem("Off", 1);
        box.addItem("Enabled", 2);
        box.setComponentID(prefix + ".enabled");
        addAndMakeVisible(box);
        box.getProperties().set("accentRole", e);
        enabledAttachments[static_cast<size_t>(e)] =
            std::make_unique<tembra::ui::IdMappedComboAttachment>(tree, prefix + "EnabledV23", box);

        for (int i = 0; i < controlCount; ++i)
        {
            const auto& row = tembra::excitationControls[static_cast<size_t>(i)];
            // Ids count from 1, so the first knob of the first exciter is "excitation1P1V23". They
            // double as component ids.
            const auto id = prefix + "P" + juce::String(i + 1) + "V23";
            auto slider = std::make_unique<juce::Slider>(id);
            slider->setComponentID(id);
            slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 96, 19);
            slider->setTextBoxIsEditable(true);
            slider->setDoubleClickReturnValue(true, static_cast<double>(row.defaultValue), juce::ModifierKeys::altModifier);
            slider->setTooltip(row.label);
            slider->setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                                        true);
            slider->getProperties().set("accentRole", e);
            slider->getProperties().set("tembraValueReadout", true);
            slider->setMouseDragSensitivity(240);
            slider->setScrollWheelEnabled(true);
            slider->setWantsKeyboardFocus(true);
            addAndMakeVisible(*slider);

            const juce::String unit = units[i];
            sliderAttachments.push_back(std::make_unique<tembra::ui::ParameterSliderAttachment>(tree, id, *slider, unit));
            const double interval = row.step;
            // Assigned after the attachment, so it replaces any formatter installed there. The
            // step is captured by value because the function outlives this loop.
            slider->textFromValueFunction = [interval](double value) {
                return tembra::ui::formatControlNumber(value, interval);
            };
            if (unit.isNotEmpty())
                slider->setTextValueSuffix(" " + unit);
            // The list-like controls show words instead of numbers, so their text functions
            // replace the numeric one set above.
            if (i == mode)
                textChoices(*slider, modeTexts());
            else if (i == noiseColour)
                textChoices(*slider, colourTexts());
            else if (i == toneMode)
                textChoices(*slider, toneModeTexts());
            else if (i == route)
                textChoices(*slider, routeTexts());
            // Replacing the text functions does not redraw the text box, so it is refreshed by
            // hand.
            slider->updateText();
            // knob() computes its index from this order, all controls of exciter 0 and then those
            // of exciter 1. Moving the pointer leaves the slider itself in place, so the
            // attachment's reference to it stays valid.
            sliders.push_back(std::move(slider));
        }
    }

    updatePage();
    refresh();
    startTimerHz(12);
}

// The attachments refer to the sliders, so they go first, while the sliders still exist. The timer
// is stopped before either, as its callback uses the knobs.
Tembra3ExcitationPanel::~Tembra3ExcitationPanel()
{
    stopTimer();
    while (!sliderAttachments.empty())
        sliderAttachments.pop_back();
    while (!sliders.empty())
        sliders.pop_back();
}

void Tembra3ExcitationPanel::textChoices(juce::Slider& slider, juce::StringArray texts)
{
    slider.textFromValueFunction = [texts](double value) {
        return texts[juce::jlimit(0, texts.size() - 1, juce::roundToInt(value))];
    };
    slider.valueFromTextFunction = [texts](const juce::String& text) {
        const int index = texts.indexOf(text.trim(), true);
        return index >= 0 ? static_cast<double>(index) : text.getDoubleValue();
    };
}

// With 19 controls per exciter, knob(1, 2) is index 19 + 2 = 21. An index past the end gives null.
juce::Slider* Tembra3ExcitationPanel::knob(int exciter, int control) const
{
    const auto index = static_cast<size_t>(exciter * controlCount + control);
    return index < sliders.size() ? sliders[index].get() : nullptr;
}

// Polling at 12 Hz also catches mode changes that do not come from this panel, such as host
// automation.
void Tembra3ExcitationPanel::timerCallback()
{
    refresh();
}

void Tembra3ExcitationPanel::updatePage()
{
    const int p = pages.selected;
    getProperties().set("selectedPage", p);
    for (int e = 0; e < exciterCount; ++e)
        for (int i = 0; i < controlCount; ++i)
            if (auto* k = knob(e, i))
                k->setVisible(pageOf(i) == p);
    // The labels are painted rather than being components, so a page change needs a repaint as
    // well.
    resized();
    repaint();
}

void Tembra3ExcitationPanel::refresh()
{
    for (int e = 0; e < exciterCount; ++e)
    {
        auto* modeKnob = knob(e, mode);
        auto* toneModeKnob = knob(e, toneMode);
        if (modeKnob == nullptr || toneModeKnob == nullptr)
            continue;
        const int m = juce::roundToInt(modeKnob->getValue());
        const double t = toneModeKnob->getValue();
        // Covers the hidden pages too, so a page opens with its knobs already in the right state.
        for (int i = 0; i < controlCount; ++i)
            knob(e, i)->setEnabled(usedIn(i, m, t));
    }
}

void Tembra3ExcitationPanel::resized()
{
    const int w = getWidth();
    closeButton.setBounds(w - 44, 20, 28, 27);
    pages.setBounds(18, 67, juce::jmax(0, w - 36), 29);
    if (static_cast<int>(sliders.size()) < knobCount)
        return;

    const auto grid = gridOf(w);
    // Both boxes end 12 pixels inside their panel: with a column of 498, the first runs from 359
    // to 502 in a panel that ends at 514.
    enabledBoxes[0].setBounds(grid.half - 139, 120, 143, 27);
    enabledBoxes[1].setBounds(2 * grid.half - 127, 120, 143, 27);
    // Places the knobs of all pages, including hidden ones. Knobs on different pages share the
    // same slots, which works because only one page is visible at a time.
    for (int p = 0; p < pageCount; ++p)
        for (int s = 0; s < slotsPerPage; ++s)
        {
            const int control = fields[p][s];
            if (control < 0)
                continue;
            const int x = columnOf(s) * grid.pitch;
            const int width = juce::jmax(0, grid.pitch - 10);
            // 28 and grid.half + 40 are the panel's left edge in paint() plus its 12-pixel inset.
            // For a pitch of 159, slot 4 lands at x = 187 for the first exciter.
            knob(0, control)->setBounds(28 + x, rowY(s), width, 94);
            knob(1, control)->setBounds(grid.half + 40 + x, rowY(s), width, 94);
        }
}

void Tembra3ExcitationPanel::paint(juce::Graphics& g)
{
    const auto palette = paletteOf(*this);
    const int w = getWidth(), h = getHeight();
    const auto grid = gridOf(w);
    tembra::ui::module::panel(g, { 1.0f, 1.0f, static_cast<float>(juce::jmax(w - 2, 0)),
                                   static_cast<float>(juce::jmax(h - 5, 0)) },
                              palette, palette.roleColour(0), true, false);
    tembra::ui::inspector::heading(g, { 18, 12, juce::jmax(0, w - 80), 42 }, palette, palette.roleColour(0), "EXCITATION SOURCES",
                                   "Two independent generated sources / Page navigation preserves every value");

    const int page = pages.selected;
    for (int e = 0; e < exciterCount; ++e)
    {
        const auto accent = palette.roleColour(e);
        const int left = e == 0 ? 16 : grid.half + 28;
        tembra::ui::module::panel(g, juce::Rectangle<int>(left, 110, grid.half, juce::jmax(h - 126, 0)).toFloat(),
                                  palette, accent, false, false);
        tembra::ui::inspector::heading(g, { left + 12, 119, juce::jmax(0, grid.half - 174), 48 }, palette, accent,
                                       "EXCITER " + juce::String(e + 1), "Generated noise, FM and resonant impulses");
        g.setColour(palette.textSecondary);
        g.setFont(tembra::ui::style::font(11.0f, true));
        for (int s = 0; s < slotsPerPage; ++s)
        {
            const int control = fields[page][s];
            if (control < 0)
                continue;
            // Uses the same slot functions as resized(), 18 pixels higher, so each label sits just
            // above its knob. A change to one place must be made in the other.
            const juce::Rectangle<int> area(left + 12 + columnOf(s) * grid.pitch, rowY(s) - 18,
                                            juce::jmax(0, grid.pitch - 10), 17);
            tembra::ui::i18n::drawFittedText(g, tembra::excitationControls[static_cast<size_t>(control)].label, area,
                                             juce::Justification::centred, 1, 0.72f);
        }
    }
}
