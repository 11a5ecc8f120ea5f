#include "content/resources/Tembra3StarterData.h"

#include <cstddef>
#include <cstring>

// Every resource of NamedResources.cmake brings two symbols from
// NamedResources.S: the first byte and one past the last.
#define TEMBRA_NAMED_RESOURCE(symbol, fileName, path)                                                                \
    extern "C" __attribute__((visibility("hidden"))) const char tembra_resource_##symbol##_begin[];                   \
    extern "C" __attribute__((visibility("hidden"))) const char tembra_resource_##symbol##_end[];
#include "NamedResourceList.h"
#undef TEMBRA_NAMED_RESOURCE

namespace Tembra3StarterData
{
namespace
{
struct NamedResource
{
    const char* name;
    const char* fileName;
    std::int32_t hash;
    const char* begin;
    const char* end;
};

#define TEMBRA_NAMED_RESOURCE(symbol, fileName, path)                                                                \
    NamedResource{#symbol, fileName, nameHash(#symbol), tembra_resource_##symbol##_begin,                             \
                  tembra_resource_##symbol##_end},
// A leading null row keeps the array well formed when the list is empty.
const NamedResource resources[] = {NamedResource{nullptr, nullptr, 0, nullptr, nullptr},
#include "NamedResourceList.h"
};
#undef TEMBRA_NAMED_RESOURCE

constexpr int firstResource = 1;
constexpr int resourceEnd = static_cast<int>(sizeof(resources) / sizeof(resources[0]));
} // namespace

const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;
    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
        return nullptr;

    const auto hash = nameHash(resourceNameUTF8);
    for (int i = firstResource; i < resourceEnd; ++i)
    {
        const auto& resource = resources[i];
        // The hash picks the row; the name must match too, or a colliding
        // name would be handed another resource's bytes.
        if (resource.hash == hash && std::strcmp(resource.name, resourceNameUTF8) == 0)
        {
            dataSizeInBytes = static_cast<int>(resource.end - resource.begin);
            return resource.begin;
        }
    }
    return nullptr;
}

const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8)
{
    if (resourceNameUTF8 == nullptr)
        return nullptr;
    for (int i = firstResource; i < resourceEnd; ++i)
        if (std::strcmp(resources[i].name, resourceNameUTF8) == 0)
            return resources[i].fileName;
    return nullptr;
}

int namedResourceCount()
{
    return resourceEnd - firstResource;
}

const char* namedResourceName(int index)
{
    return index >= 0 && index < namedResourceCount() ? resources[index + firstResource].name : nullptr;
}
} // namespace Tembra3StarterData
