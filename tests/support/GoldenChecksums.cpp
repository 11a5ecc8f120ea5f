/*
 * Keeps a suite's checksums in a map that is filled from its text file on construction. Normally
 * matches() compares against that map; while recording it overwrites the entry instead, and
 * nothing reaches the disk until save() is called. Entries that were loaded but not rendered again
 * are written back unchanged.
 */
#include "tests/support/GoldenChecksums.h"
#include "tests/support/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef TEMBRA_TEST_SOURCE_DIR
#error "TEMBRA_TEST_SOURCE_DIR names the tests/ folder of the source tree"
#endif

namespace tembra::test
{
GoldenChecksums::GoldenChecksums(std::string suite)
    : file(std::string(TEMBRA_TEST_SOURCE_DIR) + "/golden/checksums/" + suite + ".txt")
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        // Base 16 accepts the 0x prefix. Only the first space separates, so "0x1f soft pad" stores
        // 0x1f under "soft pad".
        values[line.substr(space + 1)] = std::stoull(line.substr(0, space), nullptr, 16);
    }
}

bool GoldenChecksums::recording()
{
    const char* v = std::getenv("TEMBRA_RECORD_CHECKSUMS");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::optional<std::uint64_t> GoldenChecksums::recorded(const std::string& name) const
{
    const auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

bool GoldenChecksums::matches(const std::string& name, std::uint64_t value)
{
    if (recording())
    {
        values[name] = value;
        return true;
    }
    const auto expected = recorded(name);
    // A name with no recorded value fails rather than passes.
    return expected.has_value() && *expected == value;
}

bool GoldenChecksums::save() const
{
    const std::string temporary = file + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# Render checksums; re-record with TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).\n";
        for (const auto& [name, value] : values)
            out << hex(value) << ' ' << name << '\n';
        // Flushing brings out write errors before the rename, so a failed write leaves the old
        // file in place.
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), file.c_str()) == 0;
}

std::string GoldenChecksums::hex(std::uint64_t value)
{
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t GoldenChecksums::hashFloat(std::uint64_t h, float x) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    for (int b = 0; b < 4; ++b)
    {
        // Shifting fixes the byte order whatever the machine's own: 1.0f is 0x3f800000 and feeds
        // 00, 00, 80, 3f. The hash sees exact bits, so 0.0f and -0.0f differ.
        h ^= (bits >> (8 * b)) & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
}
} // namespace tembra::test
