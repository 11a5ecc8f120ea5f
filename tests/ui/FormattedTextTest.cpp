// Texts built from a pattern with run-time values: refreshAccessibility
// formats them again in the language then in use (labels, buttons, the items
// and the shown text of a combo box), and leaves alone a text its owner has
// since replaced. A small German table stands in for the embedded catalogue.
#include "tests/ui/GermanCatalogue.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/I18nTestHooks.h"

#include <gtest/gtest.h>

namespace i18n = tembra::ui::i18n;
namespace lookandfeel = tembra::test::lookandfeel;

namespace
{
using tembra::test::germanCatalogue;

// Each test starts in English with the override pointing at this fixture's own catalogue, so none
// of them depends on the embedded table or on the language an earlier test left.
class FormattedText : public ::testing::Test
{
protected:
    FormattedText()
    {
        const auto json = germanCatalogue({ { "Saved %1", "Gespeichert: %1" },
                                            { "%1 OF %2 WAVETABLES", "%1 VON %2 WAVETABLES" },
                                            { "Shape %1", "Form %1" },
                                            { "Curve %1, %2", "Kurve %1, %2" },
                                            { "Linear", "Linear (de)" },
                                            { "INVERTED", "INVERTIERT" } })
                              .toStdString();
        german = i18n::Catalogue::parse(json.data(), json.size());
        // The override is a plain pointer to a member, so the destructor must clear it before
        // `german` is destroyed. It is set before setLanguage so that the switch already sees this
        // table.
        i18n::detail::catalogueOverride = &german;
        i18n::setLanguage("en", false);
    }
    ~FormattedText() override { i18n::detail::catalogueOverride = nullptr; }

    // Declared first, so it is built before the constructor body changes the language and
    // destroyed last, after the override is cleared and the catalogue is gone.
    lookandfeel::LanguageRestore restoreLanguage;
    i18n::Catalogue german;
};
} // namespace

TEST_F(FormattedText, LabelsAndButtonsAreFormattedAgainInTheNewLanguage)
{
    juce::Component root;
    juce::Label label;
    juce::TextButton button;
    // addChildComponent does not make the children visible, so the refresh from the root has to
    // reach hidden components too.
    root.addChildComponent(label);
    root.addChildComponent(button);
    i18n::setFormattedText(label, "Saved %1", { "Pad 3" });
    i18n::setFormattedText(button, "%1 OF %2 WAVETABLES", { "12", "40" });
    EXPECT_EQ(label.getText(), "Saved Pad 3");
    EXPECT_EQ(button.getButtonText(), "12 OF 40 WAVETABLES");

    ASSERT_TRUE(i18n::setLanguage("de", false));
    i18n::refreshAccessibility(root);
    EXPECT_EQ(label.getText(), "Gespeichert: Pad 3") << "the argument stays, the pattern is translated";
    EXPECT_EQ(button.getButtonText(), "12 VON 40 WAVETABLES");
    EXPECT_EQ(button.getTitle(), "12 VON 40 WAVETABLES");

    ASSERT_TRUE(i18n::setLanguage("en", false));
    i18n::refreshAccessibility(root);
    EXPECT_EQ(label.getText(), "Saved Pad 3");
    EXPECT_EQ(button.getButtonText(), "12 OF 40 WAVETABLES");
}

// Arguments with translated words are built again word by word; the pieces
// given as they are (values, names, even ones that look like markers) stay.
TEST_F(FormattedText, TranslatedArgumentsFollowTheLanguage)
{
    juce::Label label;
    // One argument made of three pieces: the two spaces between the words must come through both
    // languages unchanged.
    const auto curve = i18n::Argument::translated("Linear") + i18n::Argument("  ") + i18n::Argument::translated("INVERTED");
    i18n::setFormattedParts(label, "Curve %1, %2", { curve, i18n::Argument("~=7") + i18n::Argument::translated("Linear") });
    EXPECT_EQ(label.getText(), "Curve Linear  INVERTED, ~=7Linear");

    ASSERT_TRUE(i18n::setLanguage("de", false));
    i18n::refreshAccessibility(label);
    EXPECT_EQ(label.getText(), "Kurve Linear (de)  INVERTIERT, ~=7Linear (de)");

    ASSERT_TRUE(i18n::setLanguage("en", false));
    i18n::refreshAccessibility(label);
    EXPECT_EQ(label.getText(), "Curve Linear  INVERTED, ~=7Linear");
}

TEST_F(FormattedText, ATextTheOwnerReplacedIsNotFormattedAgain)
{
    juce::Label label;
    i18n::setFormattedText(label, "Saved %1", { "Pad 3" });
    // Set directly on the label, past the formatting helper. If the old pattern were still in
    // force, the German refresh would give "Gespeichert: Pad 3".
    label.setText("Could not save", juce::dontSendNotification);
    ASSERT_TRUE(i18n::setLanguage("de", false));
    i18n::refreshAccessibility(label);
    EXPECT_EQ(label.getText(), "Could not save");
    ASSERT_TRUE(i18n::setLanguage("en", false));
    i18n::refreshAccessibility(label);
    EXPECT_EQ(label.getText(), "Could not save") << "an old pattern never comes back";
}

TEST_F(FormattedText, ComboBoxItemsAndTheSelectedTextFollowTheLanguage)
{
    juce::ComboBox box;
    box.addItem("Standard curve", 1);
    for (int n = 1; n <= 3; ++n)
        i18n::addFormattedItem(box, "Shape %1", { juce::String(n) }, n + 1);
    box.setSelectedId(3, juce::dontSendNotification);
    EXPECT_EQ(box.getText(), "Shape 2");

    ASSERT_TRUE(i18n::setLanguage("de", false));
    i18n::refreshAccessibility(box);
    // The table has no row for this text, and the item itself keeps its English wording after the
    // refresh.
    EXPECT_EQ(box.getItemText(0), "Standard curve") << "a plain item is translated as it paints";
    EXPECT_EQ(box.getItemText(1), "Form 1");
    EXPECT_EQ(box.getItemText(3), "Form 3");
    // The box's shown text is checked apart from its items, since renaming an item alone could
    // leave the old language on display.
    EXPECT_EQ(box.getText(), "Form 2");
    EXPECT_EQ(box.getSelectedId(), 3) << "the selection stays";

    ASSERT_TRUE(i18n::setLanguage("en", false));
    i18n::refreshAccessibility(box);
    EXPECT_EQ(box.getText(), "Shape 2");
}
