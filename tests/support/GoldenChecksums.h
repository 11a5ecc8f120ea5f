// Recorded render checksums, one file per suite under tests/golden/checksums/.
//
// A line is "0x<16 hex digits> <name>"; names run to the end of the line. A
// suite compares what it renders with the recorded value of each name. With
// TEMBRA_RECORD_CHECKSUMS=1 in the environment it records what it rendered
// instead, and save() rewrites the file (through a temporary file and a
// rename): the one way to re-record checksums after an intended change of
// the sound (see tests/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tembra::test
{
class GoldenChecksums
{
public:
    // Reads tests/golden/checksums/<suite>.txt of the source tree (a missing file holds nothing).
    explicit GoldenChecksums(std::string suite);

    // True while TEMBRA_RECORD_CHECKSUMS is set to anything but "" or "0".
    static bool recording();

    std::optional<std::uint64_t> recorded(const std::string& name) const;
    // Checks value against the recorded one; while recording, takes it as the
    // recorded value and passes.
    bool matches(const std::string& name, std::uint64_t value);
    // Writes the values back, sorted by name; false when the file cannot be written.
    bool save() const;
    const std::string& path() const noexcept { return file; }

    static std::string hex(std::uint64_t value);

    // FNV-1a over a rendered sample's four bytes (low byte first), from hashStart.
    static constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;
    static std::uint64_t hashFloat(std::uint64_t h, float x) noexcept;
    // FNV-1a over size bytes, from h.
    static std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) noexcept
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            h ^= static_cast<const unsigned char*>(data)[i];
            h *= 0x100000001b3ull;
        }
        return h;
    }

private:
    std::string file;
    std::map<std::string, std::uint64_t> values;
};
} // namespace tembra::test
