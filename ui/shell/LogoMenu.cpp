// The logo menu: its one item switches to HOME and opens the arcade game.
#include "ui/PluginEditor.h"

#include "ui/foundation/I18n.h"
#include "ui/home/Tembra3Dashboard.h"

// Shows the menu asynchronously and passes its result to logoMenuChosen(), which changes page,
// closes the service panels and starts the game through the dashboard. The safe pointer drops a
// result that arrives after the editor has been deleted.
void Tembra3AudioProcessorEditor::showLogoMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, tembra::ui::i18n::tr("Take a little break"));
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    menu.setLookAndFeel(&logoButton.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&logoButton).withDeletionCheck(*this),
                       [safe](int result) {
                           if (safe != nullptr)
                               safe->logoMenuChosen(result);
                       });
}

void Tembra3AudioProcessorEditor::logoMenuChosen(int result)
{
    // Dismissing the menu gives 0, so anything but the item's ID 1 leaves the page as it is.
    if (result != 1)
        return;
    showEditorPage(static_cast<int>(Tab::home));
    hideServicePanels();
    getDashboard().openViduduVozor();
}

Tembra3Dashboard& Tembra3AudioProcessorEditor::getDashboard() const
{
    return *static_cast<Tembra3Dashboard*>(dashboard.get());
}

bool Tembra3AudioProcessorEditor::isViduduVozorShowing() const
{
    return getDashboard().isViduduVozorShowing();
}
