// tembra3-bench --factory: chord8 for every factory sound, loaded as the
// processor loads them, beside the Init sound in the same process.
#pragma once

#include <string>

namespace tembra::bench
{
struct FactorySweepOptions
{
    double seconds = 2.0;  // of chord8 per sound
    double sampleRate = 48000.0;
    int blockSize = 256;
    int runs = 1;          // per sound (the median is taken)
    std::string filter;    // only sounds whose name holds this (any case)
    int shard = 0, shardCount = 1; // every shardCount-th sound from the shard-th, to split a sweep between processes
    int top = 10;          // the costliest sounds listed with their reasons
    int initEvery = 40;    // Init is measured again after this many sounds
    std::string table;     // when set, one line per sound is written to this file (TSV)
};

// Prints the distribution and returns the process's exit code.
int runFactorySweep(const FactorySweepOptions& options);
} // namespace tembra::bench
