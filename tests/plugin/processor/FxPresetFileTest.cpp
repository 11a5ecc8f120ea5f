// ".tbfx" files through the real processor: the text form (CR LF on every
// line, no byte-order mark), the atomic write, the 1 MiB read limit at its
// edge, document types, the kind check, and a captured rack that fits.
#include "plugin/fxmodel/Tembra3FxPresetFile.h"
#include "tests/plugin/processor/FxRackFixture.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test its own folder under the system temp directory, created on set-up and deleted
// with its contents afterwards. The tests write preset files there, or hand bytes straight to the
// parser, and check the validity and content of the tree that comes back. Since nothing else
// writes to the folder, a test may also count its files.
struct FxPresetFile : ::testing::Test, tembra::test::FxRackFixture
{
    FxPresetFile() { folder.createDirectory(); }
    ~FxPresetFile() override { folder.deleteRecursively(); }

    // A valid effect file of exactly `size` bytes (padded after the root).
    juce::File paddedEffect(std::size_t size)
    {
        // The size must not be below the length of this text: the padding length is an unsigned
        // subtraction and would wrap. Spaces after the root element are legal XML, so the files
        // differ in size only.
        const juce::String head = "<Tembra3FxPreset schema=\"1\" kind=\"effect\"><Value id=\"Mix\" value=\"25\"/></Tembra3FxPreset>";
        std::string bytes = head.toStdString();
        bytes.append(size - bytes.size(), ' ');
        auto file = folder.getChildFile("padded.tbfx");
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("tembra3-tbfx-" + juce::Uuid().toString());
};
} // namespace

TEST_F(FxPresetFile, WrittenTextUsesCrLfWithoutByteOrderMarkAndReadsBack)
{
    // Slot arguments count from 0 while parameter names count from 1, so slot 2 owns fxSlot3Mix.
    setType(2, 15);
    set("fxSlot3Mix", 42.0f);
    const auto preset = p.captureFxPreset(2, false);
    const auto file = folder.getChildFile("Echo.tbfx");
    ASSERT_TRUE(tembra::fxpresetfile::write(file, preset));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    EXPECT_EQ(juce::String::fromUTF8((const char*) data, 5), "<?xml") << "no byte-order mark";
    int crlf = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] == '\n')
        {
            // Guards the look-back below: a line feed as the very first byte would make i - 1
            // wrap.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(data[i - 1], '\r') << "at byte " << i;
            ++crlf;
        }
    // Without a minimum count, a file with no line breaks would pass the loop above.
    EXPECT_GT(crlf, 3);
    EXPECT_EQ(data[bytes.getSize() - 1], '\n');
    // A temporary file left behind by the atomic write would make this 2.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);

    const auto back = tembra::fxpresetfile::read(file, false);
    ASSERT_TRUE(back.isValid());
    EXPECT_TRUE(back.isEquivalentTo(preset));
    EXPECT_FALSE(tembra::fxpresetfile::read(file, true).isValid()) << "an effect is no rack";
}

TEST_F(FxPresetFile, AFailedWriteKeepsTheOldFile)
{
    const auto file = folder.getChildFile("Keep.tbfx");
    ASSERT_TRUE(file.replaceWithText("old"));
    EXPECT_FALSE(tembra::fxpresetfile::write(file, juce::ValueTree()));
    EXPECT_EQ(file.loadFileAsString(), "old");
    // The parent folder does not exist, so a valid preset must still report failure.
    EXPECT_FALSE(tembra::fxpresetfile::write(folder.getChildFile("missing").getChildFile("x.tbfx"), p.captureFxPreset(0, true)));
}

TEST_F(FxPresetFile, ReadLimitIsOneMebibyte)
{
    // 1 MiB is 1048576 bytes and the limit itself is already refused: 1048575 loads, one more
    // space does not.
    EXPECT_TRUE(tembra::fxpresetfile::read(paddedEffect(1048575), false).isValid());
    EXPECT_FALSE(tembra::fxpresetfile::read(paddedEffect(1048576), false).isValid());
    EXPECT_FALSE(tembra::fxpresetfile::read(folder.getChildFile("absent.tbfx"), false).isValid());
}

TEST_F(FxPresetFile, DocumentTypesDeepNestingAndOtherKindsAreRefused)
{
    // The entity would expand to an ordinary 25 and the nested text is well formed, so these two
    // are refused for their structure, not for a bad value or broken syntax.
    const char* texts[] = {
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE x [<!ENTITY e \"25\">]>\r\n<Tembra3FxPreset schema=\"1\" kind=\"effect\">"
        "<Value id=\"Mix\" value=\"&e;\"/></Tembra3FxPreset>",
        "<Tembra3FxPreset schema=\"1\" kind=\"effect\"><Value id=\"Mix\" value=\"1\"><Value><Value><Value><Value><Value>"
        "<Value/></Value></Value></Value></Value></Value></Value></Tembra3FxPreset>",
        "<Tembra3FxPreset schema=\"1\" kind=\"bank\"><Value id=\"Mix\" value=\"1\"/></Tembra3FxPreset>",
        "<Tembra3FxPreset schema=\"1\"><Value id=\"Mix\" value=\"1\"/></Tembra3FxPreset>",
        "<Tembra3FxPreset schema=\"1\" kind=\"effect\"><Value id=\"Mix\"",
        "",
    };
    for (const char* text : texts)
    {
        const std::string bytes(text);
        EXPECT_FALSE(tembra::fxpresetfile::fromBytes(bytes.data(), bytes.size(), false).isValid()) << text;
        // Asking for a rack as well shows that the refusal is not just a mismatch with the
        // requested kind.
        EXPECT_FALSE(tembra::fxpresetfile::fromBytes(bytes.data(), bytes.size(), true).isValid()) << text;
    }
}

TEST_F(FxPresetFile, AFullRackStaysBelowTheReadLimit)
{
    // Fills all 16 slots with different types, 14 to 44 in steps of two.
    for (int slot = 0; slot < 16; ++slot)
        setType(slot, 14 + slot * 2);
    const auto text = tembra::fxpresetfile::toFileText(p.captureFxPreset(0, true));
    EXPECT_LT(static_cast<std::size_t>(text.getNumBytesAsUTF8()), tembra::fxpresetfile::readLimitBytes)
        << "a saved rack must load again";
}
