// Reviewed pictures of the oscillator lab's two views on a mixed sound: OSC A
// wavetable, B Vintage, C Reed with its SUB RANGE menu, D on FM; the FM view
// with OSC A and D on FM editing the shared bank.
#include "tests/ui/sources/OscillatorLabTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::sources::OscillatorLabFixture;
using tembra::test::sources::vintageChoice;
using tembra::test::sources::fmChoice;
using tembra::test::sources::reedChoice;

class OscillatorLabPicture : public OscillatorLabFixture
{
protected:
    juce::Image picture(Tembra3OscillatorLabPanel& lab)
    {
        const auto& palette = dynamic_cast<Tembra3LookAndFeel&>(lab.getLookAndFeel()).getPalette();
        return lf::paintOver(lab, palette.panel);
    }
};

TEST_F(OscillatorLabPicture, BothViewsMatchTheirReviewedPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    auto& lab = makeLab();
    choose(engineMenu(lab, 1), vintageChoice);
    choose(engineMenu(lab, 2), reedChoice);
    choose(engineMenu(lab, 3), fmChoice);
    setPlain(processor->getOscillatorSourceParameterId(2, "P1"), 0.0f); // SUB RANGE greyed
    settle(lab);
    lf::expectMatchesGolden(picture(lab), "oscillator_lab_engines", 60);

    lab.setMode(true);
    userClick(fmToggle(lab, 0));
    setPlain("fm4Op2Decay", 600.0f);
    setPlain("fm4Op2Sustain", 40.0f);
    settle(lab);
    lf::expectMatchesGolden(picture(lab), "oscillator_lab_fm", 60);
}
