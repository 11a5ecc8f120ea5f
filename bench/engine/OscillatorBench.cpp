// Oscillator throughput: copy-samples per second of the wavetable engine at
// 16 unison copies (goal: at least 50 million per second on one core), for
// the clean path (a moving and a held table position), with drift, and with
// a phase warp; plus a classic engine; and the clean block calls
// (addCleanWavetable in blocks of 16, a control block at 2x, the unison
// copies summed into two buses), printed also as nanoseconds per copy-sample
// (goal: 4 ns).
//
// Figures on the development machine (Release, shared 8-core host, +-10 %),
// million copy-samples per second (ns per copy-sample):
//                                  before          after
//   clean path, moving position    81 (12.4 ns)   116 (8.6 ns)
//   clean path, held position      96 (10.4 ns)   216 (4.6 ns)
//   clean blocks of 16              -             352 (2.84 ns; 3.3 ns in blocks of 8, 2.4 in blocks of 256)
//   drift 6 cents / bend warp      39.5 / 33.1     44.9 / 35.4
// The clean blocks then read four samples at a time (phases one by one, table
// reads and arithmetic in lanes): blocks of 16 3.1 -> 2.15 ns, blocks of 256
// 1.9 ns; in instructions (callgrind) per copy-sample 49 -> 28.5 in blocks of
// 16 and 34.6 -> 19.7 in blocks of 256 (with a phase input 70 -> 48, 57 -> 38).
// With the phase input wrapped in lanes and the phases of a binade stepped
// in lanes: blocks of 16 27.2, of 256 16.5 (with a phase input 37.5, 26).
// A settled drifting table (6 cents, blocks of 256), its four drift sines
// read in lanes, its frames four at a time and its read phases in a plain
// loop: 209 -> 105 instructions per copy-sample (2 cents: 160 -> 97).
// Classic engines (details 0.3, blocks of 256), harmonics read from the sine
// table directly and the triangle's four in lanes, instructions per sample:
// Vintage saw 551 -> 494, triangle 568 -> 507; Hard Digital saw 337 -> 320,
// triangle 471 -> 394; Electric saw 366 -> 328, triangle 443 -> 364; Poly
// Circuit saw 416 -> 400, triangle 611 -> 509.
// In the voice (tembra3-bench-voice, "wavetable unison copy", NORMAL 2x):
// 15.1 ns before, 9.7 ns after, the rest of it being the voice's own work
// per copy.
//
// The "blocks:" lines run addSamples in blocks of 16 as the voice does, for
// the drifting, warped, coloured or gliding table and the classic engines
// (details 1 and 2 at 0.3), ns per copy-sample, best of three runs, before
// and after their block loops (compiled per engine and shape, Vintage
// sources computed side by side, increment and drive terms kept between
// samples, sine reads and fractional parts without branches, the same
// values bit for bit):
//   drift 6 cents 20.7 -> 14.9      bend warp 26.4 -> 18.6
//   asym warp 14.2 -> 9.3           fold warp 17.5 -> 9.8
//   bend + warp 14.3 -> 8.9         pulse width warp 14.2 -> 9.3
//   cycle sync warp 14.8 -> 9.2     table with character 0.6 15.0 -> 13.4
//   table with details 0.3 33.3 -> 19.9
//   table, details 0.3, character gliding (a new offset every block) 35.0 -> 22.6
//   Vintage saw, details 0.3, character gliding 89 -> 45
//   Vintage saw 87 -> 40, pulse 85 -> 39, triangle 108 -> 42, sine 88 -> 41
//   Hard Digital saw 56 -> 33, sine 59 -> 36
//   Electric saw 46 -> 27, triangle 64 -> 34
//   Poly Circuit saw 79 -> 46, pulse 69 -> 45 (its regeneration loop, drive
//   and tone filter in series, bounds it)
//   Vintage saw with 6 cents drift 98 -> 53, with a bend warp 89 -> 50
// Sample by sample (processSample) the Vintage line went 86 -> 65.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace
{
struct Scenario
{
    const char* name;
    int engine;
    float drift;
    tembra::OscWarpMode warp;
    float warpAmount;
    bool heldPosition = false;
    bool blocks = false;
    int shape = 0;
    float detail = 0.0f;
    float character = 0.35f;
    bool gliding = false; // a new character offset every block: the controls glide
    int block = 16;       // samples per addSamples call
};

double copySamplesPerSecond(const Scenario& s)
{
    using namespace tembra;
    constexpr int copies = 16;
    constexpr int samples = 48000;
    std::array<Oscillator, copies> unison;
    OscillatorSourceParameters p {};
    p.engine = s.engine;
    p.character = s.character;
    p.drift = s.drift;
    p.sourceShape = s.shape;
    p.detail1 = s.detail;
    p.detail2 = s.detail;
    for (int k = 0; k < 40; ++k)
        p.waveCircuit[static_cast<std::size_t>(k)] = waveCircuitControls[static_cast<std::size_t>(k)].defaultValue;
    for (int i = 0; i < copies; ++i)
    {
        unison[static_cast<std::size_t>(i)].prepare(48000.0, &WavetableBank::factory(), 48000.0);
        unison[static_cast<std::size_t>(i)].setFrequency(220.0 * (1.0 + 0.001 * i));
        unison[static_cast<std::size_t>(i)].setDriftIdentity(static_cast<std::uint32_t>(i + 1));
        unison[static_cast<std::size_t>(i)].reset(i / 16.0);
    }
    Oscillator::setUnisonSourceParameters(unison, p, {});
    for (auto& o : unison)
        o.sourceNoteOn(true);

    double best = 1e300;
    float sink = 0.0f;
    const int block = s.block;
    const int total = s.blocks ? samples / block * block : samples;
    std::array<float, 512> left {}, right {};
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        if (s.blocks)
        {
            for (int n = 0; n < total; n += block)
            {
                std::fill_n(left.begin(), block, 0.0f);
                std::fill_n(right.begin(), block, 0.0f);
                const float offset = s.gliding ? 0.002f * static_cast<float>((n / block) % 50) : 0.0f;
                for (std::size_t i = 0; i < unison.size(); ++i)
                    if (s.gliding)
                        unison[i].setSourceOffsets(offset, 0.0f);
                for (std::size_t i = 0; i < unison.size(); ++i)
                    unison[i].addSamples(0.7f, 0.0, s.warp, s.warpAmount, left.data(), right.data(), 0.5f + 0.01f * i,
                                         0.5f - 0.01f * i, block);
                sink += left[7] + right[9];
            }
        }
        else
        {
            for (int n = 0; n < samples; ++n)
            {
                const float position = s.heldPosition ? 0.7f : 0.5f + 0.4f * static_cast<float>(n) / samples;
                float sum = 0.0f;
                for (auto& o : unison)
                    sum += o.processSample(position, 0.0, s.warp, s.warpAmount, 0.0f, OscWarpMode::off, 0.0f, false);
                sink += sum;
            }
        }
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    if (sink == 12345.678f)
        std::printf("!");
    return copies * static_cast<double>(total) / best;
}
} // namespace

int main()
{
    const Scenario scenarios[] = {
        {"wavetable, clean path", 0, 0.0f, tembra::OscWarpMode::off, 0.0f},
        {"wavetable, held position", 0, 0.0f, tembra::OscWarpMode::off, 0.0f, true},
        {"wavetable, clean blocks", 0, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true},
        {"wavetable, clean blocks of 256", 0, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.0f, 0.35f, false,
         256},
        {"wavetable, drift 6 cents", 0, 6.0f, tembra::OscWarpMode::off, 0.0f},
        {"wavetable, bend warp", 0, 0.0f, tembra::OscWarpMode::bendUp, 0.5f},
        {"Vintage (classic source)", 1, 0.0f, tembra::OscWarpMode::off, 0.0f},
        // Blocks of 16 through addSamples, as the voice renders its copies.
        {"blocks: drift 6 cents", 0, 6.0f, tembra::OscWarpMode::off, 0.0f, true, true},
        {"blocks: bend warp", 0, 0.0f, tembra::OscWarpMode::bendUp, 0.5f, true, true},
        {"blocks: asym warp", 0, 0.0f, tembra::OscWarpMode::asym, 0.5f, true, true},
        {"blocks: fold warp", 0, 0.0f, tembra::OscWarpMode::fold, 0.5f, true, true},
        {"blocks: bend + warp", 0, 0.0f, tembra::OscWarpMode::bendPositive, 0.5f, true, true},
        {"blocks: pulse width warp", 0, 0.0f, tembra::OscWarpMode::pulseWidth, 0.5f, true, true},
        {"blocks: cycle sync warp", 0, 0.0f, tembra::OscWarpMode::cycleSync, 0.5f, true, true},
        {"blocks: wavetable character 0.6", 0, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.0f, 0.6f},
        {"blocks: wavetable details 0.3", 0, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f},
        {"blocks: wavetable gliding colour", 0, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f, 0.5f, true},
        {"blocks: Vintage gliding colour", 1, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f, 0.5f, true},
        {"blocks: Vintage saw", 1, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f},
        {"blocks: Vintage pulse", 1, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 1, 0.3f},
        {"blocks: Vintage triangle", 1, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 2, 0.3f},
        {"blocks: Vintage sine", 1, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 3, 0.3f},
        {"blocks: Hard Digital saw", 2, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f},
        {"blocks: Hard Digital sine", 2, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 3, 0.3f},
        {"blocks: Electric saw", 3, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f},
        {"blocks: Electric triangle", 3, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 2, 0.3f},
        {"blocks: Poly Circuit saw", 6, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f},
        {"blocks: Poly Circuit pulse", 6, 0.0f, tembra::OscWarpMode::off, 0.0f, true, true, 1, 0.3f},
        {"blocks: Vintage saw, drift", 1, 6.0f, tembra::OscWarpMode::off, 0.0f, true, true, 0, 0.3f},
        {"blocks: Vintage saw, bend", 1, 0.0f, tembra::OscWarpMode::bendUp, 0.5f, true, true, 0, 0.3f},
    };
    for (const Scenario& s : scenarios)
    {
        const double rate = copySamplesPerSecond(s);
        std::printf("%-28s %8.1f million copy-samples per second (16 copies), %5.2f ns each\n", s.name, rate / 1.0e6,
                    1.0e9 / rate);
    }
    return 0;
}
