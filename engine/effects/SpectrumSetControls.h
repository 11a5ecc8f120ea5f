// The controls of the Spectrum set's tank, bands and peak modules, written
// once: the detail parameters of the expanded effects validate their circuit
// fields against them (`interval` the host step) and the core variants of
// type 35 map their normalised controls through them (`curve`).
#pragma once

#include "engine/effects/FxCatalogue.h"

#include <array>

namespace tembra
{

// The reverb tank.
inline constexpr std::array<FxControlSpec, 13> spectrumTankControls {{
    {"PREDELAY", " ms", 0.0f, 200.0f, 20.0f, 0.001f, 3.0f},
    {"DECAY", " %", 0.0f, 92.5f, 46.0f, 0.001f, 0.0f},
    {"DAMPING", " %", 0.0f, 99.95f, 60.0f, 0.001f, 0.0f},
    {"HIGH CUT", " Hz", 100.0f, 20000.0f, 15000.0f, 0.001f, 6.0f},
    {"LOW CUT", " Hz", 30.0f, 10000.0f, 200.0f, 0.001f, 6.0f},
    {"SIZE", "", 0.1f, 1.9f, 1.0f, 0.001f, 0.0f},
    {"WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f, 0.0f},
    {"MOTION DEPTH", " ms", 0.0f, 2.0f, 0.27f, 0.001f, 0.0f},
    {"MOTION RATE", " Hz", 0.01f, 5.0f, 1.0f, 0.001f, 0.0f},
    {"MOTION PHASE", " deg", 0.0f, 360.0f, 0.0f, 0.001f, 0.0f},
    {"STEREO PHASE", " deg", 0.0f, 360.0f, 90.0f, 0.001f, 0.0f},
    {"MOTION OFFSET", " ms", -1.0f, 1.0f, 0.0f, 0.001f, 0.0f},
    {"RIGHT RATE", " x", 0.5f, 2.0f, 1.0f, 0.001f, 0.0f},
}};

// The three-band dynamics; the two band switches move in whole steps.
inline constexpr std::array<FxControlSpec, 25> spectrumBandsControls {{
    {"LOW BELOW", " dB", -80.0f, 0.0f, -36.0f, 0.001f, 0.0f},
    {"LOW ABOVE", " dB", -80.0f, 0.0f, -6.0f, 0.001f, 0.0f},
    {"LOW UP RATIO", "", 0.25f, 101.0f, 1.0f, 0.001f, 9.75f},
    {"LOW DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f, 9.75f},
    {"LOW OUT", " dB", -24.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"MID BELOW", " dB", -80.0f, 0.0f, -36.0f, 0.001f, 0.0f},
    {"MID ABOVE", " dB", -80.0f, 0.0f, -6.0f, 0.001f, 0.0f},
    {"MID UP RATIO", "", 0.25f, 101.0f, 1.0f, 0.001f, 9.75f},
    {"MID DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f, 9.75f},
    {"MID OUT", " dB", -24.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"HIGH BELOW", " dB", -80.0f, 0.0f, -36.0f, 0.001f, 0.0f},
    {"HIGH ABOVE", " dB", -80.0f, 0.0f, -6.0f, 0.001f, 0.0f},
    {"HIGH UP RATIO", "", 0.25f, 101.0f, 1.0f, 0.001f, 9.75f},
    {"HIGH DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f, 9.75f},
    {"HIGH OUT", " dB", -24.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"AMOUNT", " %", 0.0f, 100.0f, 100.0f, 0.001f, 0.0f},
    {"LOW / MID", " Hz", 30.0f, 3000.0f, 150.0f, 0.001f, 0.0f},
    {"MID / HIGH", " Hz", 300.0f, 15000.0f, 2500.0f, 0.001f, 0.0f},
    {"ATTACK", " ms", 0.02f, 200.0f, 2.0f, 0.001f, 0.0f},
    {"RELEASE", " ms", 1.0f, 5000.0f, 45.0f, 0.001f, 0.0f},
    {"INPUT", " dB", -24.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"OUTPUT", " dB", -24.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"LOW BAND", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {"HIGH BAND", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {"KNEE", " dB", 0.0f, 40.0f, 20.0f, 0.001f, 0.0f},
}};

// The peak compressor; AUTO GAIN moves in whole steps.
inline constexpr std::array<FxControlSpec, 7> spectrumPeakControls {{
    {"THRESHOLD", " dB", -60.0f, 20.0f, -18.0f, 0.001f, 0.0f},
    {"RATIO", " x", 1.0f, 100.0f, 4.0f, 0.001f, 9.0f},
    {"ATTACK", " ms", 0.01f, 1000.0f, 1.0f, 0.001f, 10.0f},
    {"RELEASE", " ms", 1.0f, 2000.0f, 100.0f, 0.001f, 3.0f},
    {"KNEE", " dB", 0.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"OUTPUT", " dB", -24.0f, 24.0f, 0.0f, 0.001f, 0.0f},
    {"AUTO GAIN", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
}};
} // namespace tembra
