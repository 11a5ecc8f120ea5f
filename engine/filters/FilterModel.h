// The character filter's circuit models and its input drive curves; shared by
// the voice, the effect algorithms, the FX rack and the filter panels.
#pragma once

#include <cstdint>

namespace tembra
{
// Values above 20 render the clean path.
enum class FilterModel : std::int32_t
{
    clean = 0,          // "Clean / Multi": state-variable pair, vector kernels, variant networks
    ladder = 1,         // "Ladder"
    ota12 = 2,          // "OTA 12"
    comb = 3,           // "Comb"
    stateVariable = 4,  // "State Variable" circuit
    formant = 5,        // "Formant"
    voltageLowPass = 6, // "Voltage LP"
    palisade = 7,       // "Palisade"
    contour = 8,        // "Contour"
    cinder = 9,         // "Cinder"
    compass = 10,       // "Compass"
    prism = 11,         // "Prism"
    lowHighBalance = 12,
    onePole = 13,
    diffuserCascade = 14, // "Diffuser cascade"
    phasePositive = 15,   // "Phase positive"
    phaseNegative = 16,   // "Phase negative"
    phaseHigh6 = 17,      // "Phase high 6"
    bandNotch = 18,
    dampedComb = 19,
    feedbackDrive = 20, // "Feedback Drive"
};

inline constexpr int filterModelCount = 21;

// Input drive curve; any other value leaves the input undriven.
enum class DriveStyle : std::int32_t
{
    clean = 0,      // "Clean"
    softClip = 1,   // "Soft Clip"
    tanh = 2,       // "Tanh"
    asymmetric = 3, // "Asymmetric"
};

inline constexpr int driveStyleCount = 4;

// [any] Display name of a drive style; "" for values outside 0..3.
constexpr const char* driveStyleName(DriveStyle style) noexcept
{
    switch (style)
    {
        case DriveStyle::clean: return "Clean";
        case DriveStyle::softClip: return "Soft Clip";
        case DriveStyle::tanh: return "Tanh";
        case DriveStyle::asymmetric: return "Asymmetric";
    }
    return "";
}
} // namespace tembra
