// The filter circuit descriptions.
#include "engine/filters/FilterCircuitTraits.h"

namespace tembra
{
// Fills the constant table of display texts and default positions for the circuits, in model
// order: row 0 is FilterModel 7, so a model's row is its number minus firstFilterCircuitModel.
// Rows are positional, and swapping two would attach labels and defaults to the wrong circuit. The
// last two numbers switch on the extra choices, bass stage for Palisade and revision for Compass.
const std::array<FilterCircuitTraits, filterCircuitCount> filterCircuitTraits = { {
    { "Palisade", "LOW BODY", "STAGE COLOR", "Restore the lower register before the four-stage resonant circuit.",
      "Change the OTA stage current and its level-dependent compression.", 0.30f, 0.25f, 1, 0 },
    { "Contour", "BIAS", "SAG", "Shift the OTA operating point for asymmetric harmonic colour.",
      "Let the input level load the circuit supply, bending its cutoff dynamically.", 0.20f, 0.15f, 0, 0 },
    { "Cinder", "BITE", "AC COUPLING", "Change the nonlinear diode current and resonant edge.",
      "Raise the input coupling corner to tighten the low end before the ladder.", 0.35f, 0.25f, 0, 0 },
    { "Compass", "LOW CUT", "FEEDBACK COLOR", "Remove low frequencies independently of the resonant low-pass cutoff.",
      "Change the saturation and damping inside the selected feedback circuit.", 0.05f, 0.35f, 0, 1 },
    { "Prism", "PRE CLIP", "POST DRIVE", "Drive the input and nonlinear state-variable integrators before filtering.",
      "Add a separate antialiased saturation stage after the filter.", 0.25f, 0.20f, 0, 0 },
} };
} // namespace tembra
