// Pictures of the HOME oscillator cards per engine family, the filter cards
// per circuit kind and the modulation strip per source kind, cut from the
// page inside the real editor at the pinned typeface and compared with
// reviewed golden PNGs. State goes through the processor.
#include "tests/ui/editor/HomePictureFixture.h"

#include "engine/oscillators/WavetableBank.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::HomePictureFixture;

namespace
{
// Turns regions of the HOME page into images and compares each with a stored picture. A test first
// puts its state on the processor, or selects a modulation source on the page, and then asks for
// the oscillator column, the filter column or the strip. All three go through area(), which
// refreshes the controls and then takes the snapshot, so state has to be set before the picture is
// asked for.
class HomeCardKindsPicture : public HomePictureFixture
{
protected:
    juce::Image area(juce::Rectangle<int> r)
    {
        // Bring the controls up to date by hand, so the snapshot shows the state just set without
        // waiting for a timer tick.
        home().refreshOscillatorWaveControls();
        home().refreshFilterControls();
        home().refreshModulationControls();
        return home().createComponentSnapshot(r, true, 1.0f);
    }
    // The crop runs from the page edge to x 457: a 12 pixel margin, the 433 wide cards and the 12
    // pixel gap after them. It is fixed for a 1600 wide page and does not follow a resize.
    juce::Image oscillatorColumn() { return area({ 0, 60, 457, 580 }); }
    juce::Image filterColumn() { return area({ 1143, 60, 457, 580 }); }
    juce::Image strip()
    {
        // Box 8 is the wide middle box of the lower band, read from the layout rather than fixed
        // here.
        const auto m = home().sectionBoxes()[8];
        return area({ m.x, m.y, m.w, m.h });
    }
};

// Builds a one-region instrument from a sine that decays from a peak near 0.6 to about 0.04, the
// same in both channels. Nothing in it is random, so the drawn waveform repeats from run to run.
std::shared_ptr<const tembra::WavetableBank> keysInstrument()
{
    tembra::SamplePlaybackData instrument;
    instrument.sampleMode = 4;
    instrument.sampleRate = 44100.0;
    instrument.left.resize(8192);
    for (size_t k = 0; k < instrument.left.size(); ++k)
        instrument.left[k] = 0.6f * std::exp(-static_cast<float>(k) / 3000.0f)
                             * static_cast<float>(std::sin(0.05 * static_cast<double>(k)));
    instrument.right = instrument.left;
    tembra::SampleRegion region;
    // The region spans the whole sample; keep it equal to the length given to resize() above.
    region.end = 8192;
    instrument.regions.push_back(region);
    return tembra::WavetableBank::fromSample(std::move(instrument), "keys");
}
} // namespace

TEST_F(HomeCardKindsPicture, OscillatorCardsOfFourEngineFamilies)
{
    // A wavetable, an instrument, a source architecture and a wave design.
    processor->publishOscillatorWavetableBank(1, keysInstrument());
    set("osc3Engine", 2);
    set("osc4Engine", 0);
    set("osc4WaveCircuitV19", 1);
    lf::expectMatchesGolden(oscillatorColumn(), "home_osc_cards_families");
}

TEST_F(HomeCardKindsPicture, FilterCardsOfCombAndFormantCircuits)
{
    processor->setFilterCharacterModel(0, 3);
    set("filter1CombP1V56", 1);
    processor->setFilterCharacterModel(1, 5);
    lf::expectMatchesGolden(filterColumn(), "home_filter_cards_comb_formant");
}

TEST_F(HomeCardKindsPicture, FilterCardsOfVoltageAndVectorCircuits)
{
    processor->setFilterCharacterModel(0, 6);
    processor->setFilterCharacterModel(1, 0);
    set("filter2VectorKernelV88", 3);
    lf::expectMatchesGolden(filterColumn(), "home_filter_cards_voltage_vector");
}

TEST_F(HomeCardKindsPicture, StripOfAnAdEnvelope)
{
    home().selectModulationSource(1);
    set("env2ADMode", 1);
    lf::expectMatchesGolden(strip(), "home_strip_envelope");
}

TEST_F(HomeCardKindsPicture, StripOfASyncedLfoOnTheRateLaw)
{
    home().selectModulationSource(3);
    set("lfo1TempoSync", 1);
    set("lfo1RateBaseV6", 0.5f);
    set("lfo1RateLawV199", 1);
    lf::expectMatchesGolden(strip(), "home_strip_lfo");
}

TEST_F(HomeCardKindsPicture, StripOfAnMseg)
{
    home().selectModulationSource(6);
    lf::expectMatchesGolden(strip(), "home_strip_mseg");
}
