#include "engine/effects/FxTables.h"

#include "engine/effects/CharacteristicDrive.h"
#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/FxPitchKernel.h"
#include "engine/effects/ReferenceFxShapes.h"
#include "engine/effects/VectorSpace186.h"

namespace tembra
{
void prepareFxTables() noexcept
{
    for (int type = 0; type <= lastExpandedFxType; ++type)
    {
        (void) expandedFxSpec(type);
        (void) expandedFxDetailSpec(type);
    }
    (void) referenceFxShapes();
    (void) FxPitchKernel::table();
    (void) VectorSpace186::kernel();
    (void) characteristicDriveCurves();
}
} // namespace tembra
