// Surface pictures follow the paint pass: kept and cleared at the same size
// and type, replaced otherwise, deferred while a frame is recorded.
#include "ui/foundation/macframe/PaintPassImage.h"

#include <gtest/gtest.h>

using namespace tembra::ui::macframe;

TEST(PaintPassImage, SameSizeAndTypeIsKeptAndClearedOtherwiseReplaced)
{
    juce::Image image;
    EXPECT_FALSE(reusePaintPassImage(image, 40, 30));
    image.setPixelAt(3, 3, juce::Colours::red);
    const auto* pixels = image.getPixelData();
    EXPECT_TRUE(reusePaintPassImage(image, 40, 30));
    EXPECT_EQ(image.getPixelData(), pixels);
    EXPECT_EQ(image.getPixelAt(3, 3).getAlpha(), 0);
    EXPECT_FALSE(reusePaintPassImage(image, 41, 30));
    EXPECT_EQ(image.getWidth(), 41);
}

TEST(PaintPassImage, ARecordedPaintPassGetsTheDeferredType)
{
    juce::Image image;
    reusePaintPassImage(image, 20, 20);
    const bool before = recording;
    recording = true;
    EXPECT_FALSE(reusePaintPassImage(image, 20, 20)); // the type no longer agrees
    EXPECT_EQ(image.getPixelData()->createType()->getTypeID(), DeferredType::typeId);
    EXPECT_TRUE(reusePaintPassImage(image, 20, 20));
    recording = before;
    EXPECT_FALSE(reusePaintPassImage(image, 20, 20));
    EXPECT_NE(image.getPixelData()->createType()->getTypeID(), DeferredType::typeId);
}
