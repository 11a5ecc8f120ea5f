// Audio state of the FX slot's fuzz (type 19) and lo-fi (type 20), held by
// the slot effect and cleared by its reset. The fuzz's oversampling state
// (previous inputs and the two 4x low-passes) lives with the slot's other
// quality-switched paths.
#pragma once

#include <array>
#include <cstdint>

namespace tembra
{
struct FuzzLoFiState
{
    void reset() noexcept { *this = FuzzLoFiState {}; }

    // Fuzz, per channel: 0 and 1 the crossover low-pass, 2 the 12 Hz DC
    // tracker, 3 the tone low-pass.
    std::array<std::array<float, 4>, 2> fuzz {};
    // Fuzz: the zero-input reference of the shape last taken (mode -1: none),
    // and the bias it was taken at, as bits.
    int fuzzReferenceMode = -1;
    std::uint32_t fuzzReferenceBias = 0;
    float fuzzReference = 0.0f;
    // Fuzz: the crossover coefficient and the gains of the controls they
    // were taken from (crossover, low gain, high gain, drive; as bits).
    struct FuzzHeld
    {
        bool valid = false;
        double rate = 0.0;
        std::array<std::uint32_t, 4> keys {};
        float crossover = 0.0f, lowGain = 1.0f, highGain = 1.0f, driveGain = 1.0f;
    } fuzzHeld;
    // Fuzz: the tone and DC low-pass poles and the TONE (as bits) and rate
    // they were taken at (rate 0: none yet).
    struct FuzzPoles
    {
        double rate = 0.0;
        std::uint32_t toneBits = 0;
        float tone = 0.0f, dc = 0.0f;
    } fuzzPoles;
    // Fuzz wave folder: its phase gain, output gain and zero-input reference,
    // and the keys they were taken at (DRIVE, the sag term, BIAS as bits; the fold).
    struct FoldHeld
    {
        bool valid = false;
        std::array<std::uint32_t, 4> keys {};
        float m = 0.0f, k = 1.0f, reference = 0.0f;
    } foldHeld;
    // Lo-fi, per channel: the tone low-pass and the held input.
    std::array<float, 2> tone {};
    std::array<float, 2> heldSample {};
    float crackle = 0.0f;
    double wowPhase = 0.0, flutterPhase = 0.0; // cycles
};
} // namespace tembra
