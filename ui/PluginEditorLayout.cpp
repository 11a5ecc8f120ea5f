// The editor's layout pass, its header and footer paint, the shared knob and
// choice helpers, and the header's mouse and focus handling.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"
#include "ui/pages/Tembra3OutputFinishPanel.h"
#include "ui/shell/EditorCanvas.h"

#include <cmath>

namespace canvas = tembra::ui::canvas;

namespace
{
// Visible with every parent up to `top` (without the window system's
// minimised check that isShowing makes).
bool visibleUnder(const juce::Component& component, const juce::Component& top)
{
    // The walk starts at the component itself and counts `top` too, so a hidden `top` gives false.
    // A component that is not under `top` runs out of parents and also gives false.
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (!c->isVisible())
            return false;
        if (c == &top)
            return true;
    }
    return false;
}
} // namespace

// Puts the caption above the knob inside a padded cell and centres the knob horizontally. A cell
// of 120 by 140 gives an inner area of 112 by 132, a caption 18 high and a knob of 90 by 100 that
// starts 15 from the cell's left and 22 from its top. Cells under 100 high use the tighter padding
// and the lower caption.
void Tembra3AudioProcessorEditor::placeKnob(juce::Slider& knob, juce::Label& caption, juce::Rectangle<int> cell)
{
    const bool small = cell.getHeight() < 100;
    const int pad = small ? 2 : 4;
    const juce::Rectangle<int> inner(cell.getX() + 4, cell.getY() + pad, std::max(0, cell.getWidth() - 8),
                                     std::max(0, cell.getHeight() - 2 * pad));
    // The caption takes what height there is first. Since it is never higher than the inner area,
    // the height left for the knob cannot become negative.
    const int captionHeight = std::min(inner.getHeight(), small ? 16 : 18);
    caption.setBounds(inner.withHeight(captionHeight));
    const int knobWidth = std::min(inner.getWidth(), 90);
    const int knobHeight = std::min(inner.getHeight() - captionHeight, 100);
    knob.setBounds(inner.getX() + (inner.getWidth() - knobWidth) / 2, inner.getY() + captionHeight, knobWidth,
                   std::max(0, knobHeight));
}

// Stacks caption, gap and combo from the top, so a low cell shrinks the combo first, then the gap,
// then the caption. A cell 60 high gives 18, 4 and 28; one 40 high leaves the combo 10; one 20
// high keeps a caption of 12 and nothing else.
void Tembra3AudioProcessorEditor::placeChoice(juce::ComboBox& combo, juce::Label& caption, juce::Rectangle<int> cell)
{
    const int x = cell.getX() + 8;
    const int width = std::max(0, cell.getWidth() - 16);
    const int captionHeight = std::max(0, std::min(cell.getHeight() - 8, 18));
    caption.setBounds(x, cell.getY() + 4, width, captionHeight);
    // What is left below the caption inside the 4-unit margins.
    const int remaining = std::max(0, cell.getHeight() - 8 - captionHeight);
    const int gap = std::min(remaining, 4);
    const int comboHeight = std::max(0, std::min(remaining - gap, 28));
    combo.setBounds(x, caption.getBottom() + gap, width, comboHeight);
}

namespace
{
void configureCaption(juce::Component& parent, juce::Label& caption, const juce::String& text)
{
    caption.setText(text, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(tembra::ui::style::font(11.0f, true));
    // The colour is looked up through the parent's chain and copied onto the label, so a later
    // change of the parent's colour does not reach the caption by itself.
    caption.setColour(juce::Label::textColourId, parent.findColour(juce::Label::textColourId, true));
    parent.addAndMakeVisible(caption);
}
} // namespace

// Prepares a knob for placeKnob: this sets behaviour and parentage but no bounds. Knob and caption
// become siblings under `parent`, so placeKnob's cell must be in that parent's coordinates.
void Tembra3AudioProcessorEditor::configureKnob(juce::Component& parent, tembra::ui::ParameterSlider& knob,
                                                juce::Label& caption, const juce::String& text, const juce::String& suffix)
{
    // One text box rebuild for the style, text box and parent changes below.
    const tembra::ui::ParameterSlider::ScopedSetUp setUp(knob);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    // A drag of 240 units covers the whole range; a larger number makes the knob finer.
    knob.setMouseDragSensitivity(240);
    knob.setScrollWheelEnabled(true);
    // JUCE sliders do not take keyboard focus by default; without this the knob could not be
    // reached with the Tab key.
    knob.setWantsKeyboardFocus(true);
    // The knob only borrows this pointer. The parameter state belongs to the processor, which must
    // outlive the editor and its knobs.
    knob.state = &processor.getParameterState();
    // The caption is a separate component, so the title is what gives assistive technology a name
    // for the knob itself.
    knob.setTitle(text);
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 82, 20);
    knob.setTextValueSuffix(suffix);
    parent.addAndMakeVisible(knob);
    configureCaption(parent, caption, text);
}

// Items are appended without clearing the combo, so call this once for each combo; a second call
// would add the same item IDs again.
void Tembra3AudioProcessorEditor::configureChoice(juce::Component& parent, juce::ComboBox& combo, juce::Label& caption,
                                                  const juce::String& text, const juce::StringArray& items)
{
    combo.setTitle(text);
    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected": the item at index 0
    // has ID 1.
    for (int i = 0; i < items.size(); ++i)
        combo.addItem(items[i], i + 1);
    parent.addAndMakeVisible(combo);
    configureCaption(parent, caption, text);
}

// Searches only the direct children of the host, not deeper levels, and returns the first match.
// Null is a normal answer: the layout loops then skip that placement.
juce::Component* Tembra3AudioProcessorEditor::findInHost(const juce::String& componentId)
{
    for (auto* child : inspectorHost.getChildren())
        if (child->getComponentID() == componentId)
            return child;
    return nullptr;
}

// Items are found by component ID, not by member, so an item whose ID differs from the one in the
// canvas table silently keeps its old bounds.
void Tembra3AudioProcessorEditor::layoutHeaderAndFooter()
{
    for (const auto& placement : canvas::header)
        if (auto* item = findInHost(placement.componentId))
            item->setBounds(placement.bounds);
    for (const auto& placement : canvas::footer)
        if (auto* item = findInHost(placement.componentId))
            item->setBounds(placement.bounds);
}

void Tembra3AudioProcessorEditor::layoutOverlays()
{
    // The service, update and routing panels are placed at
    // canvas::overlays while they exist.
    if (updateParts != nullptr)
    {
        // The enum value is the index into the table, so canvas::Overlay and canvas::overlays must
        // keep the same order.
        updateParts->getPanel().setBounds(canvas::overlays[static_cast<size_t>(canvas::Overlay::updates)]);
        updateParts->getNotice().setBounds(canvas::overlays[static_cast<size_t>(canvas::Overlay::updateNotice)]);
    }
    layoutServicePanels();
}

// Gives every page the same canvas size whatever the window's scale.
void Tembra3AudioProcessorEditor::layoutPage(juce::Component& page, juce::Component& background)
{
    page.setSize(canvas::width, canvas::pageHeight);
    background.setBounds(canvas::pageBounds);
    // setBounds repaints nothing when the bounds stay the same, so the background is asked to
    // repaint explicitly.
    background.repaint();
}

// Children of the host are laid out in fixed canvas units; the window's size is not read here. The
// scale enters only through the host's transform, so `appliedScale` must be up to date before this
// runs. This is also more than geometry: it refreshes views and visibility as well.
void Tembra3AudioProcessorEditor::resized()
{
    inspectorHost.setBounds(0, 0, canvas::width, canvas::height);
    // At a scale of 1.5, an item at canvas x 598 appears at editor x 897. Scaling an item's own
    // bounds too would apply the scale twice.
    inspectorHost.setTransform(juce::AffineTransform::scale(appliedScale));
    layoutHeaderAndFooter();
    layoutOverlays();

    pageTabs.setBounds(canvas::pageArea);
    // These pages are held by pointer and may not exist yet, so each is tested before it is sized.
    for (juce::Component* page : std::initializer_list<juce::Component*> { dashboard.get(), wavetableBrowser.get(), msegEditor.get(), outputPanel.get() })
        if (page != nullptr)
            page->setSize(canvas::width, canvas::pageHeight);
    for (size_t i = 0; i < tabPages.size(); ++i)
        layoutPage(tabPages[i], pageBackgrounds[i]);

    presetSaveDrawer.setBounds(canvas::presetSaveDrawer);
    presetSaveDrawer.layout();
    compareDrawer.setBounds(canvas::compareDrawer);
    compareDrawer.layout();
    presetBrowserDrawer.layoutPresetBrowser();
    layoutNavigationBars();

    // The array has a fixed length of 7, so `pageBackgrounds` must not hold more than that; with
    // fewer, the remaining pointers stay null.
    std::array<Tembra3PageBackground*, 7> backgrounds {};
    for (size_t i = 0; i < pageBackgrounds.size(); ++i)
        backgrounds[i] = &pageBackgrounds[i];
    tabPageControls.layout(backgrounds, tembra::ui::pages::readFxLayoutFacts(processor, tabPageControls.fx.selectedSlot),
                           lookAndFeel.getPalette().text);
    refreshCharacterView();
    layoutSourcesWorkspaceHeader();
    refreshMacroConfigurationVisibility();
    updateStepPageVisibility();
    updatePatternBankUi();

    for (size_t i = 0; i < workspacePages.size(); ++i)
        layoutPage(workspacePages[i], workspaceBackgrounds[i]);
    syncModulationTargetOverlays();
    layoutDirectWorkspaces();
}

void Tembra3AudioProcessorEditor::paint(juce::Graphics& g)
{
    const auto& palette = lookAndFeel.getPalette();
    // The fill below covers every pixel: with an opaque background the window
    // behind the editor is not painted.
    if (isOpaque() != palette.background.isOpaque())
        setOpaque(palette.background.isOpaque());
    // Nor is the editor's fill under the shown page's opaque background (or
    // the opaque HOME page, which paints every pixel of its own): the
    // framework leaves out opaque children, but not through the scaled host.
    // Only device pixels wholly inside the page are left out (the page paints
    // its edge pixels over this fill), and only at a whole pixel scale.
    if (const float deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        deviceScale == std::round(deviceScale) && deviceScale >= 1.0f)
    {
        // Takes a page's inner area out of the clip. A page that is translucent or hidden, itself
        // or through a parent, is passed over, because the editor's fill would show there.
        const auto leaveOut = [this, &g](const juce::Component& page) {
            if (!page.isOpaque() || !visibleUnder(page, *this))
                return;
            // The area is rounded inwards and then reduced by one more unit on each side: edges at
            // 150.5 and 1200.25 become 152 and 1199. A tiny page can end up with no or negative
            // size, which the isEmpty test catches.
            const auto area = getLocalArea(&page, page.getLocalBounds().toFloat());
            const juce::Rectangle<int> inside = juce::Rectangle<int>::leftTopRightBottom(
                static_cast<int>(std::ceil(area.getX())) + 1, static_cast<int>(std::ceil(area.getY())) + 1,
                static_cast<int>(std::floor(area.getRight())) - 1, static_cast<int>(std::floor(area.getBottom())) - 1);
            if (!inside.isEmpty())
                g.excludeClipRegion(inside);
        };
        for (const auto& background : pageBackgrounds)
            leaveOut(background);
        if (dashboard != nullptr)
            leaveOut(*dashboard);
    }
    // The order matters: the areas above are in editor units and the device scale was read without
    // `appliedScale`. From here on, drawing and clip tests are in canvas units.
    g.addTransform(juce::AffineTransform::scale(appliedScale));
    g.fillAll(palette.background);

    // Most repaints at rest lie under the header (its meter, the status
    // line): the band is kept as a picture and drawn only where it is in the clip.
    if (g.clipRegionIntersects({ 0, 0, canvas::width, canvas::headerHeight }))
    {
        auto& presets = processor.getPresetManager();
        // The key must hold every value that paintHeaderBand draws from. If that method starts
        // using another colour or text, add it here too, or the kept picture will go on showing
        // the old one.
        HeaderBandKey key;
        key.colours = { palette.panel.getARGB(), palette.background.getARGB(), palette.outline.getARGB(),
                        palette.accent.getARGB(), palette.well.getARGB(), palette.roleAccent1.getARGB(),
                        palette.text.getARGB(), palette.textSecondary.getARGB() };
        key.name = presets.currentName;
        key.category = presets.currentCategory;
        key.source = static_cast<int>(presets.currentSource);
        key.skin = static_cast<int>(lookAndFeel.getSkin());
        key.language = tembra::ui::i18n::revision();
        key.textSize = tembra::ui::typography::state().revision;
        // Compared before the new key is stored. The key is also stored on the translucent path,
        // but a switch to an opaque background changes its ARGB value, so the picture is still
        // redrawn then.
        const bool stale = !(key == headerBandKey);
        headerBandKey = key;
        // Drawn over the editor's background as the direct paint draws it, so
        // the band's lower edge between device pixels keeps the same pixels.
        if (palette.background.isOpaque())
            headerBandLayer.paintArea(g, *this, canvas::width, canvas::headerHeight, appliedScale, true, stale, false,
                                      [this, background = palette.background](juce::Graphics& band) {
                                          band.fillAll(background);
                                          paintHeaderBand(band);
                                      });
        else
            paintHeaderBand(g);
    }

    // A page's repaint (HOME's halo frames) leaves the footer line and caption out.
    if (g.clipRegionIntersects({ 0, canvas::footerTop, canvas::width, 1 }))
    {
        g.setColour(palette.outline);
        g.drawHorizontalLine(canvas::footerTop, 0.0f, static_cast<float>(canvas::width));
    }
    if (g.clipRegionIntersects(canvas::scaleCaption))
    {
        g.setColour(palette.textMuted);
        g.setFont(tembra::ui::style::font(9.0f, false));
        g.drawText(tembra::ui::i18n::tr("UI SCALE"), canvas::scaleCaption, juce::Justification::centredRight, true);
    }
}

// Draws in canvas units, either into the kept picture or straight to the editor, so it must not
// rely on which of the two it is given. Boxes come before the texts that lie on them.
void Tembra3AudioProcessorEditor::paintHeaderBand(juce::Graphics& g)
{
    const auto& palette = lookAndFeel.getPalette();
    g.setGradientFill(juce::ColourGradient(palette.panel.brighter(0.06f), 0.0f, 0.0f, palette.background,
                                           static_cast<float>(canvas::width), static_cast<float>(canvas::headerHeight),
                                           false));
    g.fillRect(0, 0, canvas::width, canvas::headerHeight);
    g.setColour(palette.outline);
    g.drawHorizontalLine(59, 0.0f, static_cast<float>(canvas::width));
    g.setColour(palette.accent.withAlpha(0.55f));
    g.drawVerticalLine(204, 16.0f, 43.0f);

    const juce::Rectangle<float> presetBox(598.0f, 5.0f, 260.0f, 49.0f);
    g.setColour(palette.well);
    g.fillRoundedRectangle(presetBox, 4.0f);
    g.setColour(palette.outline.withAlpha(0.7f));
    g.drawRoundedRectangle(presetBox, 4.0f, 0.8f);
    g.setColour(palette.roleAccent1.withAlpha(0.68f));
    // The accent bar sits one unit inside the left edge of the preset box: x 599 to 602, y 6 to
    // 53.
    g.fillRoundedRectangle({ 599.0f, 6.0f, 3.0f, 47.0f }, 1.5f);

    const juce::Rectangle<float> outputBox(1338.0f, 5.0f, 242.0f, 49.0f);
    g.setColour(palette.well.withAlpha(0.48f));
    g.fillRoundedRectangle(outputBox, 4.0f);
    g.setColour(palette.outline.withAlpha(0.42f));
    g.drawRoundedRectangle(outputBox, 4.0f, 0.8f);

    auto& presets = processor.getPresetManager();
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(16.0f, true));
    // The name stays on one line: it is squeezed to at most 72 % of its width before it is cut
    // short. The text area, 610 to 846, leaves 12 units on both sides of the preset box.
    g.drawFittedText(presets.currentName, { 610, 9, 236, 24 }, juce::Justification::centred, 1, 0.72f);
    // Only the source name is translated; the category is shown as the preset manager holds it.
    const auto source = tembra::ui::i18n::tr(Tembra3PresetManager::sourceName(presets.currentSource));
    const auto sourceLine = source + "  /  " + presets.currentCategory;
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, false));
    g.drawFittedText(sourceLine, { 610, 32, 236, 15 },
                     tembra::ui::i18n::textAlignment(sourceLine, juce::Justification::centred), 1, 0.72f);
}

// True only for a left-button event on the drag strip in the standalone program. In a plug-in the
// surrounding window is the host's and must not be moved from here.
bool Tembra3AudioProcessorEditor::isWindowDragEvent(const juce::MouseEvent& event) const
{
    if (event.eventComponent != &windowDragStrip || !event.mods.isLeftButtonDown()
        || processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return false;
    // The top-level component need not be a DocumentWindow; the cast then gives null and no drag
    // starts.
    auto* window = dynamic_cast<const juce::DocumentWindow*>(getTopLevelComponent());
    return window != nullptr && window->isOnDesktop();
}

void Tembra3AudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    lookAndFeel.setKeyboardFocusVisible(false);
    // Set anew on every press, so an earlier drag cannot carry over into a press somewhere else.
    windowDragging = isWindowDragEvent(event);
    // The dragger remembers where in the window the press fell, so the position is converted from
    // the strip to the window; mouseDrag converts the same way.
    if (windowDragging)
        windowDragger.startDraggingComponent(getTopLevelComponent(), event.getEventRelativeTo(getTopLevelComponent()));
}

// Moves the window only if the press began a drag and the event still qualifies. The null
// constrainer means no limits are applied to the position.
void Tembra3AudioProcessorEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (windowDragging && isWindowDragEvent(event))
        windowDragger.dragComponent(getTopLevelComponent(), event.getEventRelativeTo(getTopLevelComponent()), nullptr);
}

// Focus moved by code, neither mouse nor Tab, leaves the focus display as it was.
void Tembra3AudioProcessorEditor::focusOfChildComponentChanged(FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        lookAndFeel.setKeyboardFocusVisible(false);
    else if (cause == focusChangedByTabKey)
        lookAndFeel.setKeyboardFocusVisible(true);
    juce::AudioProcessorEditor::focusOfChildComponentChanged(cause);
}
