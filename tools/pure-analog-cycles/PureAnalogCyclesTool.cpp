// Writes the Voltage engine's cycle table from its rule (buildPureAnalogCycles)
// as 16-bit little-endian samples, row after row: the build links the file
// into the image (engine/oscillators/sources/PureAnalogCycles.S).
//
//   tembra_pure_analog_cycles <output file>
#include "engine/oscillators/sources/PureAnalogCycleRule.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the table file holds little-endian samples");

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tembra_pure_analog_cycles <output file>\n");
        return 2;
    }
    std::vector<std::int16_t> table(static_cast<std::size_t>(tembra::pureAnalog::rows) * tembra::pureAnalog::rowLength);
    tembra::buildPureAnalogCycles(table);

    // Through a temporary file, so an interrupted run leaves no partial table.
    const std::filesystem::path out(argv[1]);
    std::filesystem::path temporary = out;
    temporary += ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(table.data()),
                   static_cast<std::streamsize>(table.size() * sizeof(std::int16_t)));
        if (! file.flush())
        {
            std::fprintf(stderr, "cannot write %s\n", temporary.string().c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, out, error);
    if (error)
    {
        std::fprintf(stderr, "cannot write %s: %s\n", out.string().c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
