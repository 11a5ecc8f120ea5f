// Engine memory benchmark: the resident memory (RSS growth) each engine part
// takes at 48 kHz: one voice, one FX rack constructed and prepared, and the
// whole engine constructed and prepared.
#include "engine/fxrack/FxRack.h"
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using namespace tembra;

constexpr double sampleRate = 48000.0;

double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return (double) std::stol(line.substr(6)) / 1024.0;
    return -1.0;
}

template <typename Step>
void measure(const char* what, Step&& step)
{
    const double before = residentMiB();
    step();
    std::printf("%-34s %8.1f MiB\n", what, residentMiB() - before);
}
} // namespace

int main()
{
    std::printf("resident memory at %.0f Hz (growth of the process)\n", sampleRate);
    std::unique_ptr<Voice> voice;
    measure("one voice, constructed", [&] { voice = std::make_unique<Voice>(); });
    std::unique_ptr<FxRack> rack;
    measure("one FX rack, constructed", [&] { rack = std::make_unique<FxRack>(); });
    measure("one FX rack, prepared", [&] { rack->prepare(sampleRate); });
    std::unique_ptr<SynthEngine> engine;
    measure("engine, constructed", [&] { engine = std::make_unique<SynthEngine>(); });
    measure("engine, prepared", [&] { engine->prepare(sampleRate, 512); });
    std::printf("sizeof engine %zu, voice %zu, FX rack %zu bytes\n", sizeof(SynthEngine), sizeof(Voice), sizeof(FxRack));
    return 0;
}
