// Value law of the additional modulation destinations: from a parameter's
// unmodulated value (engine units), a modulation in -1..1 and the row's
// descriptor, the modulated value. Pure; used by the scoped guard on the
// audio thread and by the editor's effective-value feedback.
#pragma once

#include "engine/modulation/AdditionalModDescriptor.h"

namespace tembra
{
// [any] Laws: linear (base + m depth), octave (base x 2^(m depth)), integer
// (linear, rounded half away from zero), warped with curvature 8, -5 or 6
// (depth is a fraction of the warped 0..1 span) and the 1/4..1..4 ratio dial.
// A non-finite base falls back to the range end nearest 0 (0 when the range
// straddles it); a non-finite modulation counts as 0.
float additionalModulatedValue(float base, float modulation, const AdditionalModDescriptor& descriptor) noexcept;
} // namespace tembra
