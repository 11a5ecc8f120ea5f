/*
 * Counts nested scopes and moves the sequence at the outermost open and close, for example from 4
 * to 5 to 6.
 */
#include "plugin/processor/operations/Tembra3ParameterEditBatch.h"

Tembra3ParameterEditBatch::Tembra3ParameterEditBatch(std::function<void()> onOutermostOpen)
    : outermostOpened(std::move(onOutermostOpen))
{
}

void Tembra3ParameterEditBatch::enter()
{
    if (depth_++ != 0)
        return;
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    if (outermostOpened)
        outermostOpened();
}

void Tembra3ParameterEditBatch::leave()
{
    // An unmatched leave changes nothing, keeping the sequence's parity.
    if (depth_ <= 0)
        return;
    if (--depth_ == 0)
        sequence_.fetch_add(1, std::memory_order_release);
}
