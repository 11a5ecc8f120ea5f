// The per-slot parameter blocks of the core effect types (34 to 56) of the FX
// type catalogue: a mode, one normalised field per main control, a clock
// choice, a tempo division and, for types 34 to 41, sixteen detail values.
// Names and IDs come from the catalogue record:
//   fxSlot<N><ID fragment>Mode     "FX Slot <N> <display name> Mode"
//   fxSlot<N><ID fragment>P<i>     "FX Slot <N> <display name> <control label>"
//   fxSlot<N><ID fragment>Sync     "FX Slot <N> <display name> Clock"
//   fxSlot<N><ID fragment>Division "FX Slot <N> <display name> Division"
//   fxSlot<N><ID fragment>D<j>     "FX Slot <N> <display name> Detail <j>"
// The main-control defaults are the record's stored (already normalised)
// values, used as they are.
#pragma once

#include "plugin/parameters/ParameterLayoutBuilder.h"

namespace tembra::parameters
{
enum class CoreModeField
{
    variantChoice, // a choice of the record's variant names
    twoVariantChoice, // a choice of the record's first two variant names
    twoValues, // a float 0 to 1, step 1, whatever the record names
    variantRange, // a float 0 to variant count - 1, step 1
    zeroMapped, // a float 0 to 1, step 1, that reads and snaps to 0
};

struct CoreEffectBlock
{
    int type = 34;
    CoreModeField mode = CoreModeField::variantChoice;
    int maxControls = 16; // P fields: the record's count, at most this
    float firstControlInterval = 0.000001f; // P1's interval (Vector Tone: 0, continuous)
    bool details = false; // D1 to D16 after the division
};

// The block of one slot.
void declareCoreEffectBlock(ParameterLayoutBuilder& b, int slot, const CoreEffectBlock& block);

// The block for slots 1 to 16, one slot after the other.
void declareCoreEffectBlocks(ParameterLayoutBuilder& b, const CoreEffectBlock& block);

} // namespace tembra::parameters
