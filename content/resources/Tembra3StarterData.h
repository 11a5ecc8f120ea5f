// Named byte blocks compiled into the image (archives, catalogues). The bytes
// are linked in by NamedResources.S and read in place; nothing is copied.
// Resources are listed in content/resources/NamedResources.cmake.
#pragma once

#include <cstdint>

namespace Tembra3StarterData
{
// The bytes of the resource with that name and their size, or null and size 0
// for a null, empty or unknown name.
const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes);

// The file name the resource was built from, or null for an unknown name.
const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8);

// Number of resources and their names in list order (for tests and tools).
int namedResourceCount();
const char* namedResourceName(int index);

// The 32-bit name hash the lookup keys on: hash = hash * 31 + byte over the
// name's bytes taken as signed characters, wrapping at 32 bits.
constexpr std::int32_t nameHash(const char* name) noexcept
{
    std::uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = hash * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*name)));
    return static_cast<std::int32_t>(hash);
}
} // namespace Tembra3StarterData
