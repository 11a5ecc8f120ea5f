// The editor's pixel size: the manual scale options, fit to screen, the
// chooser's items for what fits the display, and the host's scale factor.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/shell/EditorCanvas.h"

#include <cmath>

namespace canvas = tembra::ui::canvas;

namespace
{
// Manual options use their table index plus one as ID, so this one must stay above the number of
// options.
constexpr int fitItemId = 100;

// Gives the chooser ID for a scale. A scale that is not finite, or that matches no table entry
// exactly after snapping, gets ID 2, the second option.
int scaleOptionId(float scale) noexcept
{
    if (!std::isfinite(scale))
        return 2;
    const float snapped = canvas::snapScale(scale);
    for (size_t i = 0; i < canvas::scaleOptions.size(); ++i)
        if (canvas::scaleOptions[i] == snapped)
            return static_cast<int>(i) + 1;
    return 2;
}

// Each side is rounded to whole pixels before comparing, and an exact match counts as fitting.
bool scaleFits(float scale, juce::Rectangle<int> area) noexcept
{
    return juce::roundToInt(canvas::width * scale) <= area.getWidth()
           && juce::roundToInt(canvas::height * scale) <= area.getHeight();
}
} // namespace

void Tembra3AudioProcessorEditor::applyUiScale(float scale)
{
    // The members are set before the refresh, which reads them to pick the target size.
    manualScale = canvas::snapScale(scale);
    fitToScreen = false;
    auto state = uiState();
    state.setProperty("uiFitToScreen", false, nullptr);
    state.setProperty("uiScale", static_cast<double>(manualScale), nullptr);
    refreshUiFitToScreen();
}

void Tembra3AudioProcessorEditor::setUiFitToScreen()
{
    fitToScreen = true;
    auto state = uiState();
    // manualScale is stored unchanged, so the last manual choice survives while fit is on.
    state.setProperty("uiScale", static_cast<double>(manualScale), nullptr);
    state.setProperty("uiFitToScreen", true, nullptr);
    refreshUiFitToScreen();
}

// Returns the room in the editor's own logical units, with the origin at 0, 0. An empty rectangle
// means that no display or usable scale was found.
juce::Rectangle<int> Tembra3AudioProcessorEditor::availableUiArea(bool limitToWindowPosition) const
{
    if (areaSource)
        return areaSource(limitToWindowPosition);

    const auto screen = getScreenBounds();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A VST3 window belongs to the display under its top-left corner, the point its remaining room
    // is measured from; otherwise the display is chosen by the editor's whole rectangle.
    const bool vst3Placement = getPeer() != nullptr && processor.wrapperType == juce::AudioProcessor::wrapperType_VST3;
    const auto* display = vst3Placement ? displays.getDisplayForPoint(screen.getTopLeft())
                                        : displays.getDisplayForRect(screen);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};

    // Room the window around the editor takes (title bar, frame), plus a margin.
    double allowanceX = 16.0, allowanceY = 32.0;
    if (const auto* top = getTopLevelComponent(); top != nullptr && top->getPeer() != nullptr)
    {
        const auto topScreen = top->getScreenBounds();
        // The measured surroundings replace the defaults: a 1216 x 880 top-level window around a
        // 1200 x 840 editor gives 16 and 40, before the frame and margin are added.
        allowanceX = std::max(0, topScreen.getWidth() - screen.getWidth());
        allowanceY = std::max(0, topScreen.getHeight() - screen.getHeight());
        if (const auto frame = top->getPeer()->getFrameSizeIfPresent())
        {
            const double frameScale = std::max(0.001f, top->getDesktopScaleFactor());
            allowanceX += (frame->getLeft() + frame->getRight()) / frameScale;
            allowanceY += (frame->getTop() + frame->getBottom()) / frameScale;
        }
        allowanceX += 2.0;
        allowanceY += 2.0;
    }

    // How large one logical unit of the editor is on screen.
    const auto origin = localPointToGlobal(juce::Point<float>());
    // Mapping 128 units to the screen takes in every transform on the way: if they span 192, the
    // scale is 1.5.
    const double scaleX = localPointToGlobal(juce::Point<float>(128.0f, 0.0f)).getDistanceFrom(origin) / 128.0;
    const double scaleY = localPointToGlobal(juce::Point<float>(0.0f, 128.0f)).getDistanceFrom(origin) / 128.0;
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX <= 0.0 || scaleY <= 0.0)
        return {};

    const auto& insets = display->safeAreaInsets;
    const auto user = display->userArea;
    // The larger inset of each pair is taken off both sides, so the area stays centred: with
    // insets of 0 and 40, a width of 1920 becomes 1840.
    const juce::Rectangle<int> usable(
        user.getX() + std::max(insets.getLeft(), insets.getRight()), user.getY() + std::max(insets.getTop(), insets.getBottom()),
        std::max(0, user.getWidth() - 2 * std::max(insets.getLeft(), insets.getRight())),
        std::max(0, user.getHeight() - 2 * std::max(insets.getTop(), insets.getBottom())));
    double width = (usable.getWidth() - allowanceX) / scaleX;
    double height = (usable.getHeight() - allowanceY) / scaleY;

    if (limitToWindowPosition && vst3Placement && usable.contains(screen.getTopLeft()))
    {
        const double roomX = (usable.getRight() - screen.getX() - 8) / scaleX;
        const double roomY = (usable.getBottom() - screen.getY() - 8) / scaleY;
        // With less room than this, the position limit is dropped, so a window dragged near the
        // screen's corner does not shrink the editor to almost nothing.
        if (roomX >= 400.0 && roomY >= 250.0)
        {
            width = std::min(width, roomX);
            height = std::min(height, roomY);
        }
    }
    // Rounded down so the result never exceeds the room, and kept at 1 or more so it differs from
    // the empty failure result.
    return { 0, 0, std::max(1, static_cast<int>(std::floor(width))), std::max(1, static_cast<int>(std::floor(height))) };
}

void Tembra3AudioProcessorEditor::refreshUiFitToScreen()
{
    // This area ignores the window's position and decides which percentages are offered; the
    // position-limited one further down only sizes the fit.
    const auto area = availableUiArea(false);
    if (area.getWidth() < 1 || area.getHeight() < 1)
    {
        if (std::isfinite(manualScale) && manualScale > 0.0f)
            applyEditorScale(manualScale);
        return;
    }

    // The manual options that fit; the chooser is rebuilt only when they change.
    juce::Array<int> available, present;
    for (size_t i = 0; i < canvas::scaleOptions.size(); ++i)
        if (scaleFits(canvas::scaleOptions[i], area))
            available.add(static_cast<int>(i) + 1);
    for (int item = 0; item < scaleChooser.getNumItems(); ++item)
        if (const int id = scaleChooser.getItemId(item); id >= 1 && id <= static_cast<int>(canvas::scaleOptions.size()))
            present.add(id);
    if (available != present)
    {
        // Taken before clear, which drops the selection.
        const int remembered = scaleChooser.getSelectedId();
        scaleChooser.hidePopup();
        scaleChooser.getProperties().remove("tembraObservedChoice");
        scaleChooser.getProperties().remove("tembraObservedChoiceText");
        scaleChooser.clear(juce::dontSendNotification);
        for (const int id : available)
            scaleChooser.addItem(juce::String(juce::roundToInt(canvas::scaleOptions[static_cast<size_t>(id - 1)] * 100.0f))
                                     + "%",
                                 id);
        if (!available.isEmpty())
            scaleChooser.addSeparator();
        scaleChooser.addItem("FIT TO SCREEN", fitItemId);
        // A selected percentage that no longer fits falls back to the fit item.
        const bool stillThere = remembered == fitItemId || available.contains(remembered);
        tembra::ui::syncChoiceFromState(scaleChooser, stillThere ? remembered : fitItemId, {});
    }

    const auto fitArea = availableUiArea(true);
    // The smaller side ratio wins, capped at 1.5 and cut down to thousandths so rounding cannot
    // overshoot the area: 0.8767 becomes 0.876. Without a usable area it is 0.9.
    const float fit = fitArea.getWidth() < 1 || fitArea.getHeight() < 1
                          ? 0.9f
                          : std::max(std::floor(std::min({ static_cast<float>(fitArea.getWidth()) / canvas::width, 1.5f,
                                                          static_cast<float>(fitArea.getHeight()) / canvas::height })
                                                * 1000.0f)
                                         / 1000.0f,
                                     0.001f);
    const bool manualFits = std::isfinite(manualScale) && manualScale > 0.0f && manualScale <= 1.5f
                            && scaleFits(manualScale, area);
    // A manual scale that does not fit is reduced but not forgotten: at 1.25 with a fit of 1.1 the
    // editor shows 1.1 and the chooser shows FIT, and 1.25 returns once there is room.
    const float target = fitToScreen ? fit : (manualFits ? manualScale : std::min(fit, manualScale));

    scaleChooser.changeItemText(fitItemId, "FIT " + juce::String(juce::roundToInt(fit * 100.0f)) + "%");
    scaleChooser.setSelectedId(fitToScreen || !manualFits ? fitItemId : scaleOptionId(manualScale),
                               juce::dontSendNotification);
    applyEditorScale(target);
    keepStandaloneWindowOnScreen();
}

void Tembra3AudioProcessorEditor::applyEditorScale(float scale)
{
    if (!std::isfinite(scale) || scale <= 0.0f)
        return;
    // Round half to even, as the size rule asks.
    const int w = static_cast<int>(std::nearbyint(canvas::width * static_cast<double>(scale)));
    const int h = static_cast<int>(std::nearbyint(canvas::height * static_cast<double>(scale)));
    // Up to 2 pixels larger than wanted counts as reached, but smaller does not: for 1000, widths
    // 1000 to 1002 pass. The periodic fit check then does not keep resizing an editor whose size
    // was rounded up.
    const bool within = getWidth() - w >= 0 && getWidth() - w <= 2 && getHeight() - h >= 0 && getHeight() - h <= 2;
    if (std::abs(appliedScale - scale) < 0.0005f && within)
        return;
    appliedScale = scale;
    setSize(w, h);
    // setSize calls resized only when the size really changes, and two close scales can round to
    // the same pixels.
    resized();
    repaint();
}

void Tembra3AudioProcessorEditor::setScaleFactor(float newScale)
{
    // The base class goes first because it changes the editor's transform, which availableUiArea
    // then measures.
    juce::AudioProcessorEditor::setScaleFactor(newScale);
    refreshUiFitToScreen();
}
