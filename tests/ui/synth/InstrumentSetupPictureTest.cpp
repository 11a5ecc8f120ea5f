// Reviewed pictures of the instrument set-up panel's three views at their
// workspace sizes and of the four pages of the EXCITERS pop-over: OSC A on
// Own with VECTOR STACK and OSC C on Own, +1 OCT on OSC B; SUB on and NOISE
// off; Mono voice mode; exciter 1 on Noise, exciter 2 on FM Impact.
#include "tests/ui/synth/InstrumentSetupTestKit.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::synth::InstrumentSetupFixture;

class InstrumentSetupPicture : public InstrumentSetupFixture
{
protected:
    static juce::Image picture(juce::Component& panel)
    {
        const auto& palette = dynamic_cast<Tembra3LookAndFeel&>(panel.getLookAndFeel()).getPalette();
        return lf::paintOver(panel, palette.panel);
    }
};

TEST_F(InstrumentSetupPicture, ThreeViewsMatchTheirReviewedPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    setPlain("oscillatorOwnUnisonMaskV16", 5.0f);
    setPlain("osc1VectorStackV88", 1.0f);
    setPlain("oscillatorOctaveStackMaskV13", 2.0f);
    setPlain("unisonVoices", 4.0f);
    setPlain("subEnabled", 1.0f);
    setPlain("noiseEnabled", 0.0f);
    setPlain("voiceMode", 1.0f);

    auto& unison = makeSetup(View::unison);
    unison.refresh();
    lf::expectMatchesGolden(picture(unison), "instrument_setup_unison", 60);

    unison.setView(View::layers);
    unison.setSize(1000, 470);
    lf::expectMatchesGolden(picture(unison), "instrument_setup_layers", 60);

    auto& voice = makeSetup(View::voice);
    voice.refresh();
    lf::expectMatchesGolden(picture(voice), "instrument_setup_voice", 60);
}

TEST_F(InstrumentSetupPicture, FourExciterPagesMatchTheirReviewedPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    setPlain("excitation1EnabledV23", 1.0f);
    setPlain("excitation2P1V23", 1.0f);
    setPlain("excitation2P16V23", 2.0f);
    auto& panel = makeExcitation();
    panel.refresh();
    for (int page = 1; page <= 4; ++page)
    {
        get<juce::TextButton>(panel, "source.excitations.page" + juce::String(page)).onClick();
        lf::expectMatchesGolden(picture(panel), "excitation_page" + juce::String(page), 60);
    }
}
