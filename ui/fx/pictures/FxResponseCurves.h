// The numbers behind the response pictures that a user reads off them:
// filter magnitudes, transfer curves, tap and echo timing. Pure functions of
// a picture's state, shared by the views and their tests.
#pragma once

#include "ui/fx/pictures/FxResponsePicture.h"

namespace tembra::ui::fxpicture
{
// Tone Filter (type 33) cutoff as drawn: 20..22000 Hz.
float toneFilterCutoff(float cutoffHz) noexcept;
// Linear magnitude of Tone Filter mode 0..6 at a frequency, for a cutoff
// (already limited) and resonance 0..1.
double toneFilterMagnitude(int mode, double frequency, double cutoff, double resonance) noexcept;
// Plot height 0..1 of that magnitude: 0 dB at 0.22, 55 dB per height; values
// under 0.0001 count as 0.0001.
float toneFilterHeight(double magnitude) noexcept;

// Tap Field (type 31) tap length in ms: synced (tempo above 0 and sync on)
// from the division 0..12, limited to 1..4000; else LENGTH, at least 1.
float tapFieldLengthMs(const FxResponseState& state) noexcept;

// Character Delay (type 15) timing: left and right times, span (ms) and the
// number of repeats considered.
struct EchoLayout
{
    float left = 0.0f, right = 0.0f, span = 1000.0f;
    float feedback = 0.0f, regen = 0.0f, rise = 100.0f;
    int repeats = 16;
};
EchoLayout echoLayout(const FxResponseState& state) noexcept;

// Dynamics (types 27, 28, 29): output level in dB for an input level in dB,
// make-up included.
struct DynamicsCurve
{
    float threshold = 0.0f, ratio = 1.0f, makeup = 0.0f, ceiling = 0.0f;
};
DynamicsCurve dynamicsCurve(const FxResponseState& state) noexcept;
float dynamicsOutputDb(const FxResponseState& state, const DynamicsCurve& curve, float inputDb) noexcept;

// Transfer (types 12, 13, 19): output for an input -1..1; a Fuzz drive
// circuit uses the engine's characteristic drive transfer.
double transferOutput(const FxResponseState& state, double input) noexcept;
} // namespace tembra::ui::fxpicture
