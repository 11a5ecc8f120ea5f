// Every oscillator engine 1 to 13 played through the real processor, chosen
// by the host parameters alone: note 69 sounds at 440 Hz, the output stays
// finite over a sweep of the engine's controls, and no block allocates.
#include "tests/plugin/processor/SnapshotFamilyFixture.h"
#include "tests/support/AllocationGuard.h"

#include <complex>
#include <numbers>
#include <string>

namespace
{
constexpr int blockSize = 256;
constexpr double rate = 48000.0;

struct SourceEngines : PreparedProcessorFixture<blockSize>
{
    juce::AudioBuffer<float> buffer {2, blockSize};
    juce::MidiBuffer noteOn, none;

    SourceEngines()
    {
        noteOn.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
    }

    void setNormalised(const std::string& id, float value)
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(value);
    }
    void setPlain(const std::string& id, float value)
    {
        ASSERT_NE(processor.getParameterState().getParameter(id), nullptr) << id;
        processor.setParameterActualValueOnMessageThread(id, value);
    }

    // The layered engine parameters of OSC 1 as the host would set them.
    void selectEngine(int engine)
    {
        setPlain("osc1Engine", static_cast<float>(engine <= 4 ? engine : 0));
        setPlain("osc1EngineV2", engine == 5 ? 6.0f : 0.0f);
        setPlain("osc1EngineV3", engine == 6 ? 1.0f : 0.0f);
        setPlain("osc1ArchitectureV4", engine >= 7 && engine <= 12 ? static_cast<float>(engine - 6) : 0.0f);
        setPlain("osc1OvertoneV17", engine == 13 ? 1.0f : 0.0f);
        setPlain("osc1Drift", 0.0f);
        if (engine >= 7)
            setPlain("osc1Architecture" + std::to_string(engine) + "Drift", 0.0f);
    }

    // Every control of the engine at one end of its range.
    void sweepControls(int engine, float end)
    {
        if (engine >= 7)
        {
            const std::string prefix = "osc1Architecture" + std::to_string(engine);
            for (const char* field : {"Shape", "Wave", "Character", "P1", "P2", "P3"})
                setNormalised(prefix + field, end);
        }
        else if (engine == 4)
        {
            for (const char* id : {"osc1Character", "fm4Algorithm", "fm4Index", "fm4Feedback", "fm4Op2Ratio", "fm4Op4Level"})
                setNormalised(id, end);
        }
        else
        {
            setNormalised("osc1Character", end);
            setNormalised("osc1SourceShape", end);
            setNormalised("osc1EngineDetail" + std::to_string(engine) + "P1", end);
            setNormalised("osc1EngineDetail" + std::to_string(engine) + "P2", end);
        }
    }

    // Renders n blocks into `out` (left channel), checking every sample is finite.
    void render(int blocks, std::vector<float>* out, const juce::MidiBuffer& midi)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor.processBlock(buffer, const_cast<juce::MidiBuffer&>(b == 0 ? midi : none));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
            if (out != nullptr)
                out->insert(out->end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
    }

    void panic()
    {
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        render(1, nullptr, off);
        render(200, nullptr, none); // let the release and the effects die away
    }

    // Note 69 held for 168 blocks: it sounds, at 440 Hz, and no block allocates.
    void playNote69ExpectingA440WithoutAllocating();
};

// Frequency of the component near 440 Hz: the phase drift of its
// demodulation between two Hann-windowed halves.
double pitchNear440(const std::vector<float>& x)
{
    const std::size_t half = x.size() / 2;
    std::complex<double> z[2];
    for (std::size_t h = 0; h < 2; ++h)
        for (std::size_t i = 0; i < half; ++i)
        {
            const std::size_t n = h * half + i;
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / half);
            z[h] += w * x[n] * std::polar(1.0, -2.0 * std::numbers::pi * 440.0 * n / rate);
        }
    const double drift = std::arg(z[1] * std::conj(z[0]));
    return 440.0 + drift / (2.0 * std::numbers::pi) * rate / static_cast<double>(half);
}
void SourceEngines::playNote69ExpectingA440WithoutAllocating()
{
    render(4, nullptr, none);
    std::vector<float> out;
    out.reserve(200 * blockSize);
    {
        tembra::test::AllocationGuard guard;
        render(40, nullptr, noteOn);
        render(128, &out, none);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    double energy = 0.0;
    for (float y : out)
        energy += static_cast<double>(y) * y;
    EXPECT_GT(energy / static_cast<double>(out.size()), 1e-6) << "silent";
    EXPECT_NEAR(pitchNear440(out), 440.0, 0.5);
    panic();
}
} // namespace

TEST_F(SourceEngines, EveryEnginePlaysNote69At440HertzAndStaysFiniteWithoutAllocating)
{
    for (int engine = 1; engine <= 13; ++engine)
    {
        SCOPED_TRACE("engine " + std::to_string(engine));
        selectEngine(engine);
        playNote69ExpectingA440WithoutAllocating();

        for (float end : {0.0f, 1.0f})
        {
            sweepControls(engine, end);
            tembra::test::AllocationGuard guard;
            render(20, nullptr, noteOn);
            EXPECT_EQ(guard.allocations(), 0u);
            panic();
        }
        sweepControls(engine, 0.5f);
    }
}

TEST_F(SourceEngines, PartialStructureAndWaveCircuitPlayNote69At440HertzWithoutAllocating)
{
    // Their block renderers (the structure's rotating runs, the circuit's
    // block kernel) as the voice drives them.
    struct Case
    {
        const char* name;
        int engine;
        const char* flag;
    };
    for (const Case& c : {Case {"partial structure", 13, "osc1PartialStructureV19"}, Case {"wave circuit", 0, "osc1WaveCircuitV19"}})
    {
        SCOPED_TRACE(c.name);
        selectEngine(c.engine);
        setPlain(c.flag, 1.0f);
        playNote69ExpectingA440WithoutAllocating();
        setPlain(c.flag, 0.0f);
    }
}
