// The rule the Voltage engine's cycle table is made from (the samples of
// pureAnalogRow). The build runs it once (tools/pure-analog-cycles) and links
// its output into the image, so no process computes the table; tests run it
// again and compare.
#pragma once

#include <cstdint>
#include <span>

namespace tembra
{
// [any] Writes the whole cycle table, pureAnalog::rows rows of
// pureAnalog::rowLength samples; a table of another size is left untouched.
void buildPureAnalogCycles(std::span<std::int16_t> table) noexcept;
} // namespace tembra
