// Cost of the starter cache at a library's first refresh: unpacking the
// embedded archive into a fresh folder (and verifying the copy), the check of
// an existing copy that a new process makes, and the stamp check of a copy
// this process has already verified.
#include "bench/plugin/BenchSupport.h"
#include "content/factory/FactoryContentSources.h"

#include <cstdio>

using namespace tembra::bench;

int main()
{
    const juce::File base = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("tembra3-bench-starter-" + juce::Uuid().toString());
    base.createDirectory();
    int fresh = 0;
    bool ok = true;
    measure("unpack into a fresh folder and verify", 9, [&] {
        ok = ok && tembra::content::ensureStarterLibrary(base.getChildFile(juce::String(fresh++))) != juce::File();
    });
    // What a new process does with an existing copy: a copy of the folder
    // below a root this process has not verified yet is hashed in full.
    const auto root = base.getChildFile("shared");
    ok = ok && tembra::content::ensureStarterLibrary(root) != juce::File();
    std::vector<double> times;
    for (int i = 0; i < 9; ++i)
    {
        const auto other = base.getChildFile("copy" + juce::String(i));
        ok = ok && root.getChildFile("FactoryContent").copyDirectoryTo(other.getChildFile("FactoryContent"));
        const auto start = Clock::now();
        ok = ok && tembra::content::ensureStarterLibrary(other) != juce::File();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %8.2f ms  (min %8.2f ms, %d runs)\n", "check an existing copy (a new process)",
                times[times.size() / 2], times.front(), 9);
    measure("check a copy verified in this process", 20, [&] {
        ok = ok && tembra::content::ensureStarterLibrary(root) != juce::File();
    });
    base.deleteRecursively();
    std::printf("%s\n", ok ? "all copies verified" : "A COPY FAILED");
    return ok ? 0 : 1;
}
