// The processor's parameter record machinery: the fill of the per-block
// parameter record, its light writes, the kept copies of the shares batch
// edits rewrite, and what the last record was built with besides the
// parameters. Only the processor's own files include this. [audio] unless said.
#pragma once

#include "plugin/processor/snapshot/LightRecordFields.h"
#include "plugin/processor/snapshot/ParameterSnapshot.h"

struct Tembra3ProcessorRecords
{
    tembra::snapshot::ParameterSnapshot snapshotFill;
    tembra::snapshot::LightRecordFields lightFields; // groupBit [any]
    tembra::snapshot::GuardedShares guardedShares;
    tembra::snapshot::ProcessorStateInputs lastStateInputs {};
    tembra::snapshot::MacroRouteRanges blockMacroRanges {};
};
