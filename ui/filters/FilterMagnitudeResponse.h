// Magnitude response of one character filter as the engine plays it: a fresh
// engine filter at 48 kHz, set up the way a voice sets it up, takes a small
// impulse, and the response at a frequency is the transform of what comes out
// (the filters are linear at that level). Pictures therefore follow the sound
// for every model, kernel and switch; a kernel the engine passes through
// answers with unity. Message thread only; nothing is shared with the audio
// thread and nothing is kept between calls.
#pragma once

#include "ui/filters/FilterPreviewReader.h"

#include <array>
#include <vector>

namespace tembra::ui
{
struct FilterResponsePoint
{
    float x = 0.0f;  // 0..1, point i at i / 239
    float y = 0.0f;  // 0..1 from the top: (48 - db) / 102 clamped
    float db = 0.0f;
};

inline constexpr int filterResponsePointCount = 240;

struct FilterResponseCurve
{
    std::array<FilterResponsePoint, filterResponsePointCount> points {};
};

// Frequency of point i: 20 Hz x 1000^(i / 239), 20 Hz to 20 kHz.
double filterResponseFrequency(int pointIndex) noexcept;
// Height of a level: +48 dB at the top (0), -54 dB at the bottom (1).
float filterResponseY(double db) noexcept;

// The switches of one filter that live outside its preview state, as stored
// (raw parameter values); the defaults leave them all off.
struct FilterResponseExtras
{
    std::array<float, 5> spectrumVowel { 0.0f, 0.0f, 1.0f, 1.0f, -120.0f };  // "SpectrumP1V54".."P5"
    std::array<float, 6> spectrumComb { 0.0f, 0.0f, 129.0f, 0.0f, 8000.0f, 0.0f }; // "CombP1V56".."P6"
    std::array<float, 2> spectrumBiquad { 0.0f, 2.0f };                      // "BiquadP1V57", "P2"
    std::array<float, 3> zadedReverb { 0.0f, 0.0f, 0.0f };                  // "ReverbP1V226".."P3"
    bool zadedHighpass = false;                                             // "ZadedCircuitV211"
    bool combFeedforward = false;                                           // "CombFeedforwardV22"
    float loopToneHz = 0.0f;                                                // "LoopToneHz"
};

// The measured response of one filter set-up; build once, query many times.
class FilterResponseProbe
{
public:
    static constexpr double sampleRate = 48000.0;

    explicit FilterResponseProbe(const FilterResponseInputs& inputs, const FilterResponseExtras& extras = {});

    // Magnitude in dB at a frequency (clamped into 1 Hz .. just below half the
    // sample rate); always finite, -240 dB at the lowest.
    double magnitudeDb(double frequencyHz) const noexcept;
    // The same for many frequencies at once (much cheaper per frequency).
    void magnitudesDb(const double* frequenciesHz, double* db, int count) const noexcept;
    // Samples the engine produced for a unit impulse (bypass: none).
    const std::vector<double>& impulseResponse() const noexcept { return impulse; }

private:
    bool flat = false;
    std::vector<double> impulse;
};

// Sanitised copy: cutoff NaN -> 18000 Hz, at least 10 Hz; resonance NaN -> 0,
// 0..1; morph NaN -> 0, 0..1; shift NaN -> 0, -24..24; state values made finite.
FilterResponseInputs sanitisedResponseInputs(FilterResponseInputs inputs) noexcept;

// Magnitude in dB of one filter at one frequency; every input is sanitised
// here too, so a direct caller never gets a non-finite value back. Calls for
// the same filter reuse its last measurement.
double effectiveFilterPreviewDb(double frequencyHz, double cutoffHz, double resonance, const FilterPreviewState& state,
                                int vowelA, int vowelB, double vowelMorph, double formantShift);

// 240 points of the response on the fixed grid, mapped to display positions.
FilterResponseCurve sampleFilterResponse(FilterResponseInputs inputs);
// The same with the switches outside the preview state.
FilterResponseCurve sampleFilterResponse(FilterResponseInputs inputs, const FilterResponseExtras& extras);
} // namespace tembra::ui
