// The process's resident memory by where it lives (/proc/self/smaps): the
// bundle's code, read-only data and writable data, the tool's own code and
// data, shared libraries, fonts and other mapped files, and anonymous memory
// (the allocator's main heap, other anonymous mappings, stacks).
#pragma once

#include <string>
#include <vector>

namespace tembra::bench
{
struct ProcessMapRow
{
    std::string part;
    double residentMiB = 0.0;
};

// Rows in a fixed order; the bundle's rows are those of mapped files whose
// path contains bundleName (empty: the tool holds the processor itself).
std::vector<ProcessMapRow> readProcessMap(const std::string& bundleName);

// Prints two readings side by side with their difference.
void printProcessMap(const char* title, const std::vector<ProcessMapRow>& before, const std::vector<ProcessMapRow>& after);
} // namespace tembra::bench
