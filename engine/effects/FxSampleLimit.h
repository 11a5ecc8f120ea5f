// The effect slot's sample rule: a non-finite sample becomes 0, any other is
// limited to -32..32. Applied to what enters and leaves the expanded
// algorithms and to what they keep in filter states and feedback paths.
// One definition, shared with the reverb networks.
#pragma once

#include "engine/effects/FxSampleRules.h"
