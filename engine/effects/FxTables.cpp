/*
 * Calls the accessor of each table and drops the result, so that building on first use happens
 * inside this call.
 */
#include "engine/effects/FxTables.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/effects/ReferenceFxShapes.h"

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
}
} // namespace tembra
