// Pictures of the HOME controls at the pinned typeface against reviewed
// golden PNGs: the page with both DEZUV EDU sub-panels, the SHARED UNISON
// strip shared and unused, and the oscillator power symbols in their states.
#include "tests/ui/editor/HomePictureFixture.h"

#include "ui/home/Tembra3Dashboard.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::HomePictureFixture;

namespace
{
class HomeControlsPicture : public HomePictureFixture
{
protected:
    juce::Image area(juce::Component& c)
    {
        return home().createComponentSnapshot(c.getBounds(), true, 1.0f);
    }
};
} // namespace

TEST_F(HomeControlsPicture, SubNoiseOverDezuvEdu)
{
    set("subEnabled", 0);
    set("noiseEnabled", 1);
    home().showSubNoise(true);
    lf::expectMatchesGolden(home().createComponentSnapshot(home().getLocalBounds(), true, 1.0f), "home_controls_sub_noise");
}

TEST_F(HomeControlsPicture, DoraziOverDezuvEdu)
{
    home().showDorazi(true);
    lf::expectMatchesGolden(area(home().getDoraziPanel()), "home_controls_dorazi");
}

TEST_F(HomeControlsPicture, TheSharedUnisonStripSharedAndUnused)
{
    auto& strip = home().getSharedUnison();
    set("oscillatorOwnUnisonMaskV16", 2);
    const auto shared = area(strip);
    set("oscillatorOwnUnisonMaskV16", 15);
    const auto unused = area(strip);
    juce::Image both(juce::Image::ARGB, shared.getWidth(), shared.getHeight() * 2, true);
    {
        juce::Graphics g(both);
        g.drawImageAt(shared, 0, 0);
        g.drawImageAt(unused, 0, shared.getHeight());
    }
    lf::expectMatchesGolden(both, "home_controls_unison_strip");
}

TEST_F(HomeControlsPicture, PowerSymbolsOnOffAndDisabled)
{
    // A, B on; C off; D on but disabled.
    set("osc3Enabled", 0);
    auto* d = dynamic_cast<juce::Button*>(tembra::test::editor::findById(home(), "home.osc4.enabled"));
    ASSERT_NE(d, nullptr);
    d->setEnabled(false);
    juce::Image strip(juce::Image::ARGB, 4 * 28 * 3, 26 * 3, true);
    {
        juce::Graphics g(strip);
        g.fillAll(home().getPalette().panel);
        for (int i = 0; i < 4; ++i)
        {
            auto* button = tembra::test::editor::findById(home(), "home.osc" + juce::String(i + 1) + ".enabled");
            ASSERT_NE(button, nullptr);
            g.drawImageAt(button->createComponentSnapshot(button->getLocalBounds(), true, 3.0f), i * 84, 0);
        }
    }
    lf::expectMatchesGolden(strip, "home_controls_power");
}
