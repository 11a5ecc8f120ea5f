// HOME at rest, painted through its parent as the window paints it (the
// page's kept pictures, each halo frame's four squares redrawn over them)
// and directly: bit-exact checksums of the pictures over several frames of
// the turning halos, at scale 1 and at the window's fit scale, so a cheaper
// frame path must keep every pixel.
#include "tests/support/GoldenChecksums.h"
#include "tests/ui/editor/HomeEditorFixture.h"
#include "ui/home/Tembra3Dashboard.h"
#include "plugin/processor/PluginProcessor.h"

#include <cstdint>
#include <string>

using tembra::test::GoldenChecksums;
using tembra::test::editor::HomeEditorFixture;

namespace
{
std::uint64_t hashRestingPicture(const juce::Image& image)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    std::uint64_t h = GoldenChecksums::hashStart;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argb = image.getPixelAt(x, y).getARGB();
            h = GoldenChecksums::hashBytes(h, &argb, sizeof(argb));
        }
    return h;
}
} // namespace

class HomeRestingFramesChecksum : public HomeEditorFixture
{
protected:
    void SetUp() override
    {
        HomeEditorFixture::SetUp();
        processor->getProjectOptions().setUiVectorAtmosphere(7); // mist, halos and trail
        processor->getProjectOptions().setUiVisualQuality(2);
        frame();
        frame();
    }
    void frame(double ms = 16.0)
    {
        clock.advance(ms);
        editor->timerCallback();
        home().timerCallback();
    }
    // The page through the editor: the kept pictures and what the frames
    // redrew over them.
    juce::Image throughParent(float scale)
    {
        return editor->createComponentSnapshot(editor->getLocalArea(&home(), home().getLocalBounds()), true, scale);
    }
};

TEST_F(HomeRestingFramesChecksum, HaloFramesKeepTheirPixels)
{
    GoldenChecksums golden("home-resting-frames");
    auto& page = home();
    ASSERT_FALSE(page.isTelemetryLive());
    for (const float scale : { 1.0f, 0.898f })
    {
        const std::string at = scale == 1.0f ? "1" : "0.898";
        (void) throughParent(scale); // the first paint draws the cards
        for (int n = 0; n < 6; ++n)
        {
            frame(n == 0 ? 40.0 : 180.0); // the halos turn a step each 38 ms
            ASSERT_TRUE(page.getLastRepaint().cornerHalos) << "the halos turned";
            const auto h = hashRestingPicture(throughParent(scale));
            const auto name = "frame " + std::to_string(n) + " at " + at;
            EXPECT_TRUE(golden.matches(name, h)) << name << ": got " << GoldenChecksums::hex(h);
        }
        const auto direct = page.createComponentSnapshot(page.getLocalBounds(), true, scale);
        const auto h = hashRestingPicture(direct);
        EXPECT_TRUE(golden.matches("direct at " + at, h)) << "direct at " << at << ": got " << GoldenChecksums::hex(h);
    }
    if (GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}
