/*
 * Keeps the list of preset types a bank offers and the subset the user picked, and sums up that
 * subset as the combo's caption. Opening the combo puts up a pop-over whose panel writes each
 * click straight into selectedTypes, then refreshes the caption and its own toggles before it
 * calls onChange. The available types must be set before a selection is restored, because a
 * restored type is kept only if it is on offer. Box and panel are held by weak pointers, since
 * they and the filter can go away in either order.
 */
#include "ui/presets/Tembra3BrowserTypeFilter.h"

#include "ui/foundation/PopOverHost.h"

#include <algorithm>

namespace
{
constexpr int allItemId = 1;
constexpr int toggleColumnWidth = 210, toggleRowHeight = 32;
constexpr int wideDisplay = 1100, manyTypes = 24;

bool containsIgnoringCase(const juce::StringArray& list, const juce::String& text)
{
    return list.contains(text, true);
}
} // namespace

Tembra3BrowserTypeFilter::Tembra3BrowserTypeFilter()
{
    setComponentID("preset.type");
    addItem("All Types", allItemId);
    updateCaption();
}

Tembra3BrowserTypeFilter::~Tembra3BrowserTypeFilter()
{
    // The listener goes first, so the closing box no longer calls into a filter that is being
    // destroyed. dismiss() closes the box asynchronously, so box and panel can outlive this object
    // and must give up its look and feel now.
    if (auto* box = popup.getComponent())
    {
        box->removeComponentListener(this);
        if (auto* p = panel.getComponent())
            p->setLookAndFeel(nullptr);
        box->setLookAndFeel(nullptr);
        box->dismiss();
    }
    popup = nullptr;
    panel = nullptr;
}

juce::StringArray Tembra3BrowserTypeFilter::cleanChoices(const juce::StringArray& values)
{
    juce::StringArray cleaned;
    // Trimming serves the blank test alone: " Pad" and "Pad" both stay. { "pad", "", "Bass", "PAD"
    // } gives { "Bass", "pad" }.
    for (const auto& value : values)
        if (value.trim().isNotEmpty() && !containsIgnoringCase(cleaned, value))
            cleaned.add(value);
    std::stable_sort(cleaned.begin(), cleaned.end(),
                     [](const juce::String& a, const juce::String& b) { return a.compareIgnoreCase(b) < 0; });
    return cleaned;
}

void Tembra3BrowserTypeFilter::setAvailableTypes(juce::StringArray types)
{
    availableTypes = cleanChoices(types);

    clear(juce::dontSendNotification);
    addItem("All Types", allItemId);
    for (int i = 0; i < availableTypes.size(); ++i)
        addItem(availableTypes[i], i + 2);

    // Walks backwards so a removal does not shift entries still to be checked. If no chosen type
    // survives, the empty list means all types again.
    for (int i = selectedTypes.size(); --i >= 0;)
        if (!containsIgnoringCase(availableTypes, selectedTypes[i]))
            selectedTypes.remove(i);
    updateCaption();
}

void Tembra3BrowserTypeFilter::restoreSelection(const juce::StringArray& types)
{
    selectedTypes.clear();
    for (const auto& type : types)
        if (containsIgnoringCase(availableTypes, type))
            selectedTypes.add(type);
    updateCaption();
}

void Tembra3BrowserTypeFilter::updateCaption()
{
    const int count = selectedTypes.size();
    const juce::String caption = count == 0 ? juce::String("All Types")
                                 : count == 1 ? selectedTypes[0]
                                              : juce::String(count) + " Types";
    // This text also sets the selected ID: ComboBox picks the item with the same text, and falls
    // to ID 0 for a summary such as "3 Types" that matches no item.
    setText(caption, juce::dontSendNotification);
    setTooltip("Select one or more types available in this bank. "
               + (count == 0 ? juce::String("All types selected.") : selectedTypes.joinIntoString(", ")));
}

// Takes over a choice made on the combo itself. ID 0, the state under a "3 Types" caption, leaves
// a multiple choice as it is.
void Tembra3BrowserTypeFilter::synchroniseComboSelection()
{
    const int id = getSelectedId();
    if (id == allItemId)
        selectedTypes.clear();
    else if (id >= 2)
        selectedTypes = juce::StringArray(getItemText(indexOfItemId(id)));
}

Tembra3BrowserTypeFilter::PanelShape Tembra3BrowserTypeFilter::panelShape(int count, juce::Rectangle<int> userArea)
{
    const int w = userArea.isEmpty() ? 1024 : userArea.getWidth();
    const int h = userArea.isEmpty() ? 768 : userArea.getHeight();
    PanelShape shape;
    // 30 types on a 1920 x 1040 area give 3 columns of 10 rows and a panel of 662 x 424. 40 types
    // on 1024 x 768 give 2 columns of 20, where the height of 744 is capped at 668 and the
    // viewport scrolls.
    shape.columns = w < wideDisplay ? 2 : (count > manyTypes ? 3 : 2);
    shape.rows = (count + shape.columns - 1) / shape.columns;
    shape.width = std::min(32 + toggleColumnWidth * shape.columns, w - 40);
    shape.height = std::min(104 + toggleRowHeight * shape.rows, h - 100);
    return shape;
}

Tembra3BrowserTypeFilter::Panel* Tembra3BrowserTypeFilter::getPanel() const noexcept
{
    return dynamic_cast<Panel*>(panel.getComponent());
}

void Tembra3BrowserTypeFilter::showPopup()
{
    if (popup != nullptr)
        return; // one pop-over at a time
    auto content = std::make_unique<Panel>(*this);
    auto* created = content.get();
    auto* box = tembra::ui::inspector::open(*this, std::move(content));
    if (box == nullptr)
        return;
    box->setLookAndFeel(&getLookAndFeel());
    popup = box;
    panel = created;
    box->addComponentListener(this);
}

void Tembra3BrowserTypeFilter::componentVisibilityChanged(juce::Component& component)
{
    // Without hidePopup() the combo would go on taking its menu for open and ignore the next
    // click.
    if (&component == popup.getComponent() && !component.isVisible())
        hidePopup();
}

void Tembra3BrowserTypeFilter::componentBeingDeleted(juce::Component& component)
{
    if (&component == popup.getComponent())
        closePopupBookkeeping();
}

void Tembra3BrowserTypeFilter::closePopupBookkeeping()
{
    hidePopup();
    popup = nullptr;
    panel = nullptr;
}

void Tembra3BrowserTypeFilter::notifyChange()
{
    if (onChange)
        onChange();
}

Tembra3BrowserTypeFilter::Panel::Panel(Tembra3BrowserTypeFilter& filter) : owner(&filter)
{
    setLookAndFeel(&filter.getLookAndFeel());
    title.setText("PRESET TYPES", juce::dontSendNotification);
    addAndMakeVisible(title);

    all.setToggleState(filter.selectedTypes.isEmpty(), juce::dontSendNotification);
    all.onClick = [this] {
        if (auto* f = owner.getComponent())
        {
            f->selectedTypes.clear();
            f->updateCaption();
            sync();
            f->notifyChange();
        }
    };
    addAndMakeVisible(all);

    done.onClick = [this] {
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    addAndMakeVisible(done);

    for (const auto& type : filter.getAvailableTypes())
    {
        auto* toggle = typeToggles.add(new juce::ToggleButton(type));
        toggle->setTooltip(type);
        toggle->setToggleState(containsIgnoringCase(filter.selectedTypes, type), juce::dontSendNotification);
        toggle->onClick = [this, toggle, type] {
            // The panel can outlive the filter while the box closes, so the weak pointer is looked
            // up on each click.
            auto* f = owner.getComponent();
            if (f == nullptr)
                return;
            if (toggle->getToggleState())
            {
                if (!f->selectedTypes.contains(type, false))
                    f->selectedTypes.add(type);
            }
            else
            {
                // Ignores case because a restored selection may spell the type differently from
                // the toggle.
                f->selectedTypes.removeString(type, true);
            }
            f->updateCaption();
            sync();
            f->notifyChange();
        };
        content.addAndMakeVisible(toggle);
    }
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);

    const auto screen = filter.getScreenBounds();
    juce::Rectangle<int> userArea;
    if (filter.userAreaFor)
        userArea = filter.userAreaFor(screen);
    else if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen))
        userArea = display->userArea;
    const auto shape = panelShape(typeToggles.size(), userArea);
    // Must be set before setSize(), whose call to resized() lays the toggles out by columns and
    // rows.
    columns = shape.columns;
    rows = shape.rows;
    setSize(shape.width, shape.height);
}

void Tembra3BrowserTypeFilter::Panel::resized()
{
    const int w = std::max(getWidth() - 24, 0), h = std::max(getHeight() - 24, 0);
    // Each height is limited to what the parts above it left, so a tiny panel gives zero heights,
    // not negative ones. At 662 x 424 the viewport starts at y 75 and is 337 high, enough for 10
    // rows of 32.
    const int t = std::min(h, 23);
    title.setBounds(12, 12, w, t);
    const int r = std::min(h - t, 34);
    const int d = std::min(w, 80);
    done.setBounds(12 + w - d, 12 + t, d, r);
    all.setBounds(12, 12 + t, w - d, r);
    const int g = std::min(h - t - r, 6);
    viewport.setBounds(12, 12 + t + r + g, w, h - t - r - g);
    content.setSize(w - 16, toggleRowHeight * rows);
    const int c = std::max((w - 16) / columns, 1);
    const int perColumn = std::max(rows, 1);
    // Fills column by column: with 10 rows, toggle 13 goes to column 1, row 3.
    for (int i = 0; i < typeToggles.size(); ++i)
        typeToggles[i]->setBounds(c * (i / perColumn), toggleRowHeight * (i % perColumn), c - 6, 30);
}

void Tembra3BrowserTypeFilter::Panel::sync()
{
    auto* f = owner.getComponent();
    if (f == nullptr)
        return;
    // Set without notification, so the toggles' click handlers do not run and change the selection
    // again.
    all.setToggleState(f->selectedTypes.isEmpty(), juce::dontSendNotification);
    for (auto* toggle : typeToggles)
        toggle->setToggleState(containsIgnoringCase(f->selectedTypes, toggle->getButtonText()), juce::dontSendNotification);
}
