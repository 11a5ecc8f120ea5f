/*
 * Shows inspector panels in call-out boxes. The free open function hands the content to the
 * nearest Host above the anchor, or launches a plain JUCE call-out when there is none. A Host owns
 * each box with its content until closeInspectors removes them all, or until a box hides itself
 * and componentVisibilityChanged has it deleted in a later message.
 */
#include "ui/foundation/InspectorHost.h"

#include "ui/foundation/Typography.h"

namespace tembra::ui::inspector
{
Host::InspectorBox::~InspectorBox() = default;

// Walks up from the target, so a click on a child inside a control whose ID starts with
// "quickMod." passes too.
bool Host::InspectorBox::canModalEventBeSentToComponent(const juce::Component* target)
{
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (c->getComponentID().startsWith("quickMod."))
            return true;
    return false;
}

Host::Popup::~Popup()
{
    box.reset(); // the box shows the content, so it goes first
    content.reset();
}

Host::Host() = default;

Host::~Host()
{
    closeInspectors();
}

Host::InspectorBox* Host::open(juce::Component& anchor, std::unique_ptr<juce::Component> content)
{
    auto popup = std::make_unique<Popup>();
    popup->content = std::move(content);
    const auto area = getLocalArea(&anchor, anchor.getLocalBounds());
    popup->box = std::make_unique<InspectorBox>(*popup->content, area, this);
    auto* box = popup->box.get();
    box->setComponentID("tembra.inspector.callout");
    box->setArrowSize(10.0f);
    box->updatePosition(area, getLocalBounds());
    box->setDismissalMouseClicksAreAlwaysConsumed(true);
    box->addComponentListener(this);
    popups.push_back(std::move(popup));
    // The last argument keeps JUCE from deleting the box on dismissal, since the popup owns it.
    box->enterModalState(true, nullptr, false);
    if (onOpened)
        onOpened();
    return box;
}

void Host::closeInspectors()
{
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        (*it)->box->removeComponentListener(this);
        (*it)->box->exitModalState(0);
    }
    while (!popups.empty())
        popups.pop_back();
}

void Host::componentVisibilityChanged(juce::Component& component)
{
    if (component.isVisible())
        return;
    // This runs inside the box's own setVisible, so deleting it waits for a later message; the
    // host may be gone by then, hence the weak reference.
    juce::WeakReference<Host> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (auto* host = weak.get())
            host->removeHiddenPopups();
    });
}

void Host::removeHiddenPopups()
{
    std::vector<std::unique_ptr<Popup>> kept;
    std::vector<std::unique_ptr<Popup>> hidden;
    for (auto& popup : popups)
        (popup->box->isVisible() ? kept : hidden).push_back(std::move(popup));
    // The list is updated before anything is deleted: with the middle one of three popups hidden,
    // openCount already gives 2 when that popup's destructor runs.
    popups = std::move(kept);
    for (auto& popup : hidden)
        popup->box->removeComponentListener(this);
    hidden.clear();
}

juce::CallOutBox* open(juce::Component& anchor, std::unique_ptr<juce::Component> content)
{
    for (auto* c = anchor.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* host = dynamic_cast<Host*>(c))
            return host->open(anchor, std::move(content));

    auto* top = anchor.getTopLevelComponent();
    // A top-level anchor has no parent to hold the box, so the box goes on the desktop in screen
    // coordinates.
    if (top == &anchor)
        return &juce::CallOutBox::launchAsynchronously(std::move(content), anchor.getScreenBounds(), nullptr);
    return &juce::CallOutBox::launchAsynchronously(std::move(content), top->getLocalArea(&anchor, anchor.getLocalBounds()),
                                                   top);
}

void configureCloseButton(juce::TextButton& button, juce::Component& panel)
{
    button.setButtonText("X");
    button.setTitle("Close panel");
    button.setTooltip("Close panel (Esc)");
    style::setButtonRole(button, style::ButtonRole::quiet);
    juce::Component::SafePointer<juce::Component> safePanel(&panel);
    button.onClick = [safePanel] {
        if (safePanel == nullptr)
            return;
        // Looked up at click time, as the panel need not be in a box when the button is set up.
        if (auto* box = safePanel->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    panel.addAndMakeVisible(button);
}

void heading(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette, juce::Colour accent,
             const juce::String& title, const juce::String& subtitle)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The minimums keep widths from going negative in a small area. At 200 x 50 the bar is 3 x 19,
    // the title starts 12 in and is 188 wide, and the subtitle gets the 23 left below the title
    // row.
    const int b = std::min(w, 3), t = std::min(h, 27);
    g.setColour(accent);
    g.fillRoundedRectangle(juce::Rectangle<int>(x, y + 4, std::max(b, 0), std::max(t - 8, 0)).toFloat(), 1.5f);

    g.setColour(palette.text);
    g.setFont(style::font(15.0f, true));
    const int gap = std::min(w - b, 9);
    i18n::drawFittedText(g, title, { x + b + gap, y, w - b - gap, t }, juce::Justification::centredLeft, 1, 0.72f);

    if (subtitle.isNotEmpty())
    {
        g.setColour(palette.textSecondary);
        g.setFont(style::font(11.0f, false));
        const int s = std::min(w, 12);
        i18n::drawFittedText(g, subtitle, { x + s, y + t, w - s, h - t }, juce::Justification::centredLeft, 2, 0.72f);
    }
}
} // namespace tembra::ui::inspector
