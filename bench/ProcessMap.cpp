/*
 * Sorts the process's resident memory into the categories of one enum and prints two such readings
 * against each other. The reader walks the kernel's map text line by line: a mapping's header line
 * picks the category, and the Rss line after it adds to that category's sum. The enum's order
 * fixes the order of the rows, which is how the printing pairs two readings by index.
 */
#include "bench/ProcessMap.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace tembra::bench
{
namespace
{
// Indexes the sums and orders the rows. heapInUse takes the [heap] mapping and heapFree the other
// unnamed ones; neither tells used from free memory. count is the array size and also stands for
// "no writable mapping just before".
enum class Where
{
    bundleCode,
    bundleReadOnly,
    bundleWritable,
    toolCode,
    toolReadOnly,
    toolWritable,
    libraries,
    fonts,
    otherFiles,
    heapInUse,
    heapFree,
    stacks,
    count
};

const char* nameOf(Where w)
{
    switch (w)
    {
        case Where::bundleCode: return "the bundle's code";
        case Where::bundleReadOnly: return "the bundle's read-only data (tables, archives, texts)";
        case Where::bundleWritable: return "the bundle's writable data and its zeroed data";
        case Where::toolCode: return "the host tool's code (the framework with it)";
        case Where::toolReadOnly: return "the host tool's read-only data";
        case Where::toolWritable: return "the host tool's writable and zeroed data";
        case Where::libraries: return "shared libraries (C++, C, X11, fonts, ...)";
        case Where::fonts: return "font files and font caches";
        case Where::otherFiles: return "other mapped files";
        case Where::heapInUse: return "anonymous: the allocator's main heap";
        case Where::heapFree: return "anonymous: other mappings (arenas, large blocks, pools)";
        case Where::stacks: return "stacks";
        case Where::count: break;
    }
    return "";
}

bool endsWith(const std::string& s, const char* tail)
{
    // The size test comes first, as s.size() - n would wrap round for a shorter string.
    const auto n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
} // namespace

std::vector<ProcessMapRow> readProcessMap(const std::string& bundleName)
{
    double kib[(int) Where::count] = {};
    std::string tool;
    {
        char path[4096] = {};
        // readlink writes no terminator, hence the explicit length. On failure tool stays empty
        // and no mapping counts as the tool's.
        const auto n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0)
            tool.assign(path, (size_t) n);
    }
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (f == nullptr)
        return {};
    char line[4352];
    Where current = Where::heapFree;
    // An unnamed mapping right after a file's writable mapping is its zeroed data.
    unsigned long lastEnd = 0;
    Where lastWritable = Where::count;
    while (std::fgets(line, sizeof line, f) != nullptr)
    {
        unsigned long start = 0, end = 0;
        char perms[8] = {};
        unsigned long offset = 0;
        char dev[16] = {};
        unsigned long inode = 0;
        int consumed = 0;
        // %n isn't counted in the result, so a full header gives 6; a field line such as "Rss: 12
        // kB" stops before that. The space before %n also eats the newline of an unnamed mapping,
        // which leaves its path empty.
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &start, &end, perms, &offset, dev, &inode, &consumed) >= 6
            && std::strchr(line, '-') != nullptr && consumed > 0 && line[0] != ' ')
        {
            std::string path = line + consumed;
            while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
                path.pop_back();
            const bool x = perms[2] == 'x', w = perms[1] == 'w';
            // An empty name would be found in every path, so it is ruled out first.
            const bool isBundle = !bundleName.empty() && path.find(bundleName) != std::string::npos;
            const bool isTool = !tool.empty() && path == tool;
            // The first match wins: the bundle and the tool are tested before the ".so" rule,
            // which could otherwise claim a bundle file as a library.
            if (path.empty())
                current = (start == lastEnd && lastWritable != Where::count) ? lastWritable : Where::heapFree;
            else if (path == "[heap]")
                current = Where::heapInUse;
            else if (path.rfind("[stack", 0) == 0)
                current = Where::stacks;
            else if (path[0] == '[')
                current = Where::otherFiles;
            else if (isBundle)
                current = x ? Where::bundleCode : (w ? Where::bundleWritable : Where::bundleReadOnly);
            else if (isTool)
                current = x ? Where::toolCode : (w ? Where::toolWritable : Where::toolReadOnly);
            else if (endsWith(path, ".ttf") || endsWith(path, ".otf") || endsWith(path, ".pcf.gz") || path.find("fontconfig") != std::string::npos)
                current = Where::fonts;
            else if (path.find(".so") != std::string::npos)
                current = Where::libraries;
            else
                current = Where::otherFiles;
            const bool ownWritable = !path.empty() && w && (isBundle || isTool);
            // The mark survives only while unnamed mappings follow without a gap. With bundle data
            // ending at 0x5000, an unnamed mapping from 0x5000 counts as the bundle's; one from
            // 0x6000 goes to heapFree and clears the mark.
            if (ownWritable)
                lastWritable = current;
            else if (!(path.empty() && current == lastWritable))
                lastWritable = Where::count;
            lastEnd = end;
            continue;
        }
        long value = 0;
        if (std::sscanf(line, "Rss: %ld kB", &value) == 1)
        {
            // Belongs to the header read last, in KiB; 2048 here becomes 2.0 MiB in the rows.
            kib[(int) current] += (double) value;
        }
    }
    std::fclose(f);
    std::vector<ProcessMapRow> rows;
    for (int i = 0; i < (int) Where::count; ++i)
        rows.push_back({ nameOf((Where) i), kib[i] / 1024.0 });
    return rows;
}

void printProcessMap(const char* title, const std::vector<ProcessMapRow>& before, const std::vector<ProcessMapRow>& after)
{
    std::printf("%s\n", title);
    double b = 0.0, a = 0.0;
    // Stops at the shorter reading, so an empty one from a failed open leaves only the title and a
    // zero total.
    for (size_t i = 0; i < after.size() && i < before.size(); ++i)
    {
        std::printf("  %-58s before %6.1f MiB  with it %6.1f MiB  grown %6.1f MiB\n", after[i].part.c_str(),
                    before[i].residentMiB, after[i].residentMiB, after[i].residentMiB - before[i].residentMiB);
        b += before[i].residentMiB;
        a += after[i].residentMiB;
    }
    std::printf("  %-58s before %6.1f MiB  with it %6.1f MiB  grown %6.1f MiB\n", "whole", b, a, a - b);
}
} // namespace tembra::bench
