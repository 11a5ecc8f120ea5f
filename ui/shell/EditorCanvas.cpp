/*
 * Snaps a scale to the nearest listed option, so 1.1 becomes 1.0.
 */
#include "ui/shell/EditorCanvas.h"

#include <cmath>

namespace tembra::ui::canvas
{
float snapScale(float scale) noexcept
{
    // NaN and infinity fail every comparison below, which would leave 0.75.
    if (!std::isfinite(scale))
        return 0.9f;
    float best = scaleOptions.front();
    for (const float option : scaleOptions)
        if (std::abs(scale - option) < std::abs(scale - best))
            best = option;
    return best;
}
} // namespace tembra::ui::canvas
