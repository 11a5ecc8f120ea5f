// Text size state and file, text-editor re-sizing, the cached fitted-text
// drawing and button roles.
#include "tests/support/ScratchUserDataFolder.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

namespace typography = tembra::ui::typography;

namespace
{
// Tests the shared text size index: how it is clamped, counted, saved and read back, and how text
// editors and cached drawing follow it. Tests that change the size hold this guard, which puts the
// earlier index back on every way out, a failed ASSERT included. Tests of the preference file
// redirect the user data folder first. The cache tests clear the cache, draw into an image and
// compare the layout counters. The last test covers the property flags behind button roles.
struct TextSizeRestore
{
    // Read when the guard is constructed, so declare it before the first setIndex; declared later,
    // it would restore the test's own size.
    int previous = typography::state().index;
    ~TextSizeRestore() { typography::setIndex(previous, false); }
};

// Returns void because ASSERT_TRUE leaves the enclosing function with a plain return. A failure
// here ends this helper, not the test that called it.
void writePreference(const juce::String& json)
{
    // The file sits in a Preferences subfolder that a fresh scratch folder lacks. Creating a
    // folder that already exists succeeds too, so repeated calls work.
    ASSERT_TRUE(typography::preferenceFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(typography::preferenceFile().replaceWithText(json));
}
} // namespace

// Percentages 100, 110, 120 and 130 stand for index 0 to 3. Index 0 is also the answer for a
// missing or rejected file.
TEST(Typography, OnlyAnIntegerPercentageOfTheFourSizesIsRead)
{
    // Must come before the first write, so that the preference file lies in the scratch folder.
    tembra::test::ScratchUserDataFolder scratch;
    EXPECT_EQ(typography::preferenceFile(), scratch.folder().getChildFile("Preferences/text-size.json"));
    EXPECT_EQ(typography::savedIndex(), 0) << "missing file";
    struct Case
    {
        const char* json;
        int index;
    };
    // 115 is an integer but not one of the sizes, "120" is a string and 120.0 parses as a double,
    // so they give 0. A missing version is accepted. The rows share one file: "[130]" follows the
    // accepted 120 and must fall back to 0, not keep 2.
    const Case cases[] = {
        { "{\"version\": 1, \"percentage\": 115}", 0 }, { "{\"version\": 1, \"percentage\": \"120\"}", 0 },
        { "{\"version\": 1, \"percentage\": 120.0}", 0 }, { "{\"version\": 1, \"percentage\": 130}", 3 },
        { "{\"percentage\": 110}", 1 }, { "{\"percentage\": 120}", 2 }, { "[130]", 0 }, { "{", 0 }, { "", 0 },
    };
    for (const auto& c : cases)
    {
        writePreference(c.json);
        EXPECT_EQ(typography::savedIndex(), c.index) << c.json;
    }
}

TEST(Typography, SetIndexClampsAndCountsOnlyChanges)
{
    TextSizeRestore restore;
    // Starts from a known size, so that 7 is a real change. The revision is read afterwards,
    // because this call may raise it as well.
    ASSERT_TRUE(typography::setIndex(0, false));
    const int before = typography::state().revision;
    // 7 is clamped to 3, the last index, and still counts as success; -2 below is clamped to 0 in
    // the same way.
    EXPECT_TRUE(typography::setIndex(7, false));
    EXPECT_EQ(typography::state().index, 3);
    EXPECT_EQ(typography::state().revision, before + 1);
    // The return value reports success, not change: it is true here although the revision stays
    // put.
    EXPECT_TRUE(typography::setIndex(3, false));
    EXPECT_EQ(typography::state().revision, before + 1) << "the same size again is no change";
    EXPECT_TRUE(typography::setIndex(-2, false));
    EXPECT_EQ(typography::state().index, 0);
    EXPECT_EQ(typography::state().revision, before + 2);
}

TEST(Typography, TheSizeIsSavedAsCrlfJsonAndAFailureKeepsIt)
{
    // Declared before the restore guard and so destroyed after it: the old size is put back while
    // the scratch folder is still in use.
    tembra::test::ScratchUserDataFolder scratch;
    TextSizeRestore restore;
    ASSERT_TRUE(typography::setIndex(2, true));
    const auto text = typography::preferenceFile().loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    // With the CRLF pairs removed, a line feed left over would be a bare one.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    // The type matters, because savedIndex rejects a double: 120.0 would read back as index 0.
    EXPECT_TRUE(juce::JSON::parse(text)["percentage"].isInt());
    EXPECT_EQ(static_cast<int>(juce::JSON::parse(text)["percentage"]), 120);
    EXPECT_EQ(typography::savedIndex(), 2);

    ASSERT_TRUE(typography::preferenceFile().deleteFile());
    // A folder at this path blocks the write even for a user whom file permissions do not stop.
    ASSERT_TRUE(typography::preferenceFile().createDirectory().wasOk()); // a folder in the file's place
    // The failed save is reported, yet the new size stays in force for the session.
    EXPECT_FALSE(typography::setIndex(3, true));
    EXPECT_EQ(typography::state().index, 3);
    EXPECT_TRUE(typography::textSizeStatus(false).endsWith(" / Could not save the preference."));
}

// The first refresh stores the editor's height as a property, and later sizes are computed from
// that, not from the current font.
TEST(Typography, TextEditorsScaleFromTheirFirstHeight)
{
    TextSizeRestore restore;
    juce::Component root;
    juce::TextEditor editor;
    editor.setFont(juce::Font(14.0f));
    editor.setText("text");
    root.addAndMakeVisible(editor);
    // 14 times 1.0, 1.1, 1.2 and 1.3.
    const float expected[] = { 14.0f, 15.4f, 16.8f, 18.2f };
    // The second round steps from 18.2 back to index 0 and must give 14.0 again. Scaling the
    // current height would make the text grow with every change.
    for (int round = 0; round < 2; ++round)
        for (int index = 0; index < 4; ++index)
        {
            typography::setIndex(index, false);
            typography::refreshTextEditors(root);
            EXPECT_NEAR(editor.getFont().getHeight(), expected[index], 1e-4f) << "index " << index;
            EXPECT_DOUBLE_EQ(static_cast<double>(editor.getProperties()["tembraNominalTextHeight"]), 14.0);
        }
}

TEST(Typography, ALabelsOwnEditorGetsTheLabelFont)
{
    TextSizeRestore restore;
    typography::setIndex(3, false);
    juce::Component root;
    juce::Label label("name", "Name");
    label.setFont(juce::Font(11.0f));
    label.setEditable(true);
    label.setBounds(0, 0, 100, 20);
    root.addAndMakeVisible(label);
    // Creates the label's text editor; getCurrentTextEditor returns null before this.
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    // A height that refresh has to replace. Treated as an ordinary editor, it would become 39 at
    // 130 %.
    editor->setFont(juce::Font(30.0f));
    typography::refreshTextEditors(root);
    EXPECT_EQ(editor->getFont().getHeight(), label.getLookAndFeel().getLabelFont(label).getHeight());
    // No nominal height is stored, since this editor takes its font from the label.
    EXPECT_FALSE(editor->getProperties().contains("tembraNominalTextHeight"));
    // Deletes the editor, so the pointer must not be used after this line.
    label.hideEditor(true);
}

TEST(Typography, TheSameTextAndBoxAtTwoPositionsIsLaidOutOnce)
{
    TextSizeRestore restore;
    typography::setIndex(0, false);
    typography::detail::clearArrangementCache();
    // Large enough for both boxes, because text outside the clip is not laid out and would not
    // count.
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    g.setFont(juce::Font(12.0f));
    const auto before = typography::detail::arrangementsBuilt();
    typography::drawFittedText(g, "Cutoff", { 10, 10, 60, 20 }, juce::Justification::centred, 1, 0.7f);
    // Same text, font and 60 by 20 box at another position: the first layout is reused, so the
    // position is no part of the cache key.
    typography::drawFittedText(g, "Cutoff", { 110, 60, 60, 20 }, juce::Justification::centred, 1, 0.7f);
    EXPECT_EQ(typography::detail::arrangementsBuilt(), before + 1);
    typography::drawFittedText(g, "Cutoff", { 10, 10, 61, 20 }, juce::Justification::centred, 1, 0.7f);
    EXPECT_EQ(typography::detail::arrangementsBuilt(), before + 2) << "a wider box is another layout";
    typography::setIndex(1, false);
    typography::drawFittedText(g, "Cutoff", { 10, 10, 60, 20 }, juce::Justification::centred, 1, 0.7f);
    EXPECT_EQ(typography::detail::arrangementsBuilt(), before + 3) << "another size is another font";
    // Height 12 at index 0 and the same font scaled at index 1.
    EXPECT_EQ(typography::detail::cachedFonts(), 2);
}

TEST(Typography, NothingIsLaidOutForEmptyBoxesOrOutsideTheClip)
{
    typography::detail::clearArrangementCache();
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(image);
    g.setFont(juce::Font(12.0f));
    // The three calls below have a zero-width box, a box beyond the 100 by 100 image and empty
    // text; none may raise this count.
    const auto before = typography::detail::arrangementsBuilt();
    typography::drawFittedText(g, "Cutoff", { 0, 0, 0, 20 }, juce::Justification::centred, 1, 0.7f);
    typography::drawFittedText(g, "Cutoff", { 300, 300, 50, 20 }, juce::Justification::centred, 1, 0.7f);
    typography::drawFittedText(g, "", { 0, 0, 50, 20 }, juce::Justification::centred, 1, 0.7f);
    EXPECT_EQ(typography::detail::arrangementsBuilt(), before);
    EXPECT_EQ(g.getCurrentFont().getHeight(), 12.0f) << "the font is restored";
    EXPECT_EQ(image.getPixelAt(50, 10).getAlpha(), 0);
}

TEST(Typography, AFontBeyondTheLimitEmptiesTheCache)
{
    TextSizeRestore restore;
    typography::setIndex(0, false);
    typography::detail::clearArrangementCache();
    juce::Image image(juce::Image::ARGB, 50, 20, true);
    juce::Graphics g(image);
    // Heights run from 6.0 to 37.875 in steps of an eighth, which floats hold exactly, so no two
    // fonts coincide. One text in one box gives one layout per font.
    for (int i = 0; i < 256; ++i)
    {
        g.setFont(juce::Font(6.0f + static_cast<float>(i) * 0.125f));
        typography::drawFittedText(g, "x", { 0, 0, 50, 20 }, juce::Justification::centred, 1, 1.0f);
    }
    EXPECT_EQ(typography::detail::cachedFonts(), 256);
    EXPECT_EQ(typography::detail::cachedArrangements(), 256);
    // 80 lies outside that range and is the 257th font. The whole cache is dropped, not just the
    // oldest entry, and this font is then the only one in it.
    g.setFont(juce::Font(80.0f));
    typography::drawFittedText(g, "x", { 0, 0, 50, 20 }, juce::Justification::centred, 1, 1.0f);
    EXPECT_EQ(typography::detail::cachedFonts(), 1);
    EXPECT_EQ(typography::detail::cachedArrangements(), 1);
}

TEST(Typography, TranslatedDrawingUsesTheLanguageFontAtTheTextSize)
{
    TextSizeRestore restore;
    const auto previous = tembra::ui::i18n::selection();
    ASSERT_TRUE(tembra::ui::i18n::setLanguage("ja", false));
    typography::setIndex(1, false);
    typography::detail::clearArrangementCache();
    juce::Image image(juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(20.0f, juce::Font::bold));
        // Draws with the Japanese font at the scaled size, then puts the caller's font back, as
        // the next two checks show.
        tembra::ui::i18n::drawText(g, juce::String::fromUTF8("日本語のテキスト"), { 0, 0, 200, 40 }, juce::Justification::centredLeft);
        EXPECT_EQ(g.getCurrentFont().getHeight(), 20.0f);
        EXPECT_EQ(g.getCurrentFont().getTypefaceName(), juce::Font(20.0f).getTypefaceName());
    }
    ASSERT_EQ(typography::detail::cachedFonts(), 1);
    EXPECT_EQ(typography::detail::cachedArrangements(), 1);
    // The cache was cleared and holds one font, so index 0 is the one used for the Japanese text.
    const auto used = typography::detail::cachedFont(0);
    EXPECT_EQ(used.getTypefaceName(), "Noto Sans CJK JP");
    EXPECT_FLOAT_EQ(used.getHeight(), 22.0f) << "20 at 110 %";
    EXPECT_TRUE(used.isBold());
    // Counts bright pixels, white text on black, out of 8000.
    int inked = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 40; ++y)
            inked += image.getPixelAt(x, y).getRed() > 128 ? 1 : 0;
    EXPECT_GT(inked, 100) << "the glyphs are drawn, not missing-glyph boxes of nothing";
    juce::PNGImageFormat png;
    juce::FileOutputStream out(juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("ui-japanese-text.png"));
    if (out.openedOk())
    {
        // JUCE opens an existing file for appending, so go back to the start and cut off the old
        // picture. The picture is for viewing; a file that cannot be opened does not fail the
        // test.
        out.setPosition(0);
        out.truncate();
        png.writeImageToStream(image, out);
    }
    tembra::ui::i18n::setLanguage(previous, false);
}

TEST(Typography, ButtonRolesReplaceEachOther)
{
    juce::TextButton button("Save");
    tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::primaryChrome);
    EXPECT_TRUE(static_cast<bool>(button.getProperties()["primaryAction"]));
    EXPECT_TRUE(static_cast<bool>(button.getProperties()["chromeControl"]));
    // Setting a role also clears the flags of the one before: primaryAction was true and must now
    // be false.
    tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::chrome);
    EXPECT_TRUE(static_cast<bool>(button.getProperties()["quiet"]));
    EXPECT_FALSE(static_cast<bool>(button.getProperties()["primaryAction"]));
    tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::normal);
    for (const char* name : { "quiet", "primaryAction", "destructiveAction", "chromeControl" })
    {
        // The flags stay present and false. The check is separate because a missing property
        // converts to false as well.
        EXPECT_TRUE(button.getProperties().contains(name)) << name;
        EXPECT_FALSE(static_cast<bool>(button.getProperties()[name])) << name;
    }
    tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::destructive);
    EXPECT_TRUE(static_cast<bool>(button.getProperties()["destructiveAction"]));
}
