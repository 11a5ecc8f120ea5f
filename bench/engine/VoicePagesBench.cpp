// Voice pages benchmark: which 4 KiB pages of one voice each step writes.
//
// The voice is built in a mapping of its own (no huge pages) whose pages are
// made read-only before each step; the first write to a page traps, the page
// is counted and opened again. Steps: construction; prepare with the engine's
// set-up (record, reset, record); then, for a few sounds on a voice so set
// up, the note start with its first 256-sample block, and 200 blocks more.
// A page a step never writes costs no resident memory until a later one
// does; the voice's own heap (filters 3/4) is not in the mapping.
#include "engine/records/SynthParameters.h"
#include "engine/voice/Voice.h"

#include <sys/mman.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

namespace
{
using namespace tembra;

constexpr std::size_t pageSize = 4096;
constexpr std::size_t voicePages = (sizeof(Voice) + pageSize - 1) / pageSize;
char* mapped = nullptr;
volatile bool written[voicePages] {};

void onWrite(int, siginfo_t* info, void*)
{
    char* at = static_cast<char*>(info->si_addr);
    if (at < mapped || at >= mapped + voicePages * pageSize)
    {
        std::signal(SIGSEGV, SIG_DFL); // a fault of its own: crash as usual
        return;
    }
    const std::size_t page = static_cast<std::size_t>(at - mapped) / pageSize;
    written[page] = true;
    mprotect(mapped + page * pageSize, pageSize, PROT_READ | PROT_WRITE);
}

// Pages the step writes, with their first and last indices as ranges.
void step(const char* what, const std::function<void()>& run)
{
    for (auto& w : written)
        w = false;
    mprotect(mapped, voicePages * pageSize, PROT_READ);
    run();
    mprotect(mapped, voicePages * pageSize, PROT_READ | PROT_WRITE);
    std::size_t count = 0;
    for (std::size_t i = 0; i < voicePages; ++i)
        count += written[i] ? std::size_t { 1 } : std::size_t { 0 };
    std::printf("  %-52s %3zu of %zu pages:", what, count, voicePages);
    for (std::size_t i = 0; i < voicePages; ++i)
    {
        if (!written[i])
            continue;
        std::size_t end = i;
        while (end + 1 < voicePages && written[end + 1])
            ++end;
        if (end > i)
            std::printf(" %zu-%zu", i, end);
        else
            std::printf(" %zu", i);
        i = end;
    }
    std::printf("\n");
}

struct Sound
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
};
} // namespace

int main()
{
    {
        // Once-per-process tables, built before anything is counted.
        Voice warm;
        warm.prepare(48000.0, nullptr, nullptr, nullptr, nullptr);
        warm.noteOn(60, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
        std::vector<float> l(256), r(256);
        warm.renderBlock(l.data(), r.data(), 256);
    }
    void* m = mmap(nullptr, voicePages * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return 1;
    madvise(m, voicePages * pageSize, MADV_NOHUGEPAGE);
    mapped = static_cast<char*>(m);
    struct sigaction action {};
    action.sa_sigaction = onWrite;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);

    std::printf("one voice: %zu bytes, %zu pages of 4 KiB; pages each step writes:\n", sizeof(Voice), voicePages);
    Voice* voice = nullptr;
    step("construction", [&] { voice = new (m) Voice(); });
    const Sound sounds[] = {
        { "default sound", [](SynthVoiceParameters&) {} },
        { "OSC 1 at 16 unison copies", [](SynthVoiceParameters& p) { p.unisonVoices = 16; } },
        { "FM operators, 4 copies", [](SynthVoiceParameters& p) {
              p.oscillatorSources[0].engine = static_cast<std::int32_t>(SourceEngine::fmOperators);
              p.unisonVoices = 4;
          } },
        { "filters 3 and 4 fed", [](SynthVoiceParameters& p) {
              p.filter34InUse = true;
              p.sourceFilter = { 3, 3, 3, 3, 3, 3 };
          } },
    };
    std::vector<float> left(256), right(256);
    bool first = true;
    for (const auto& sound : sounds)
    {
        SynthVoiceParameters p;
        sound.edit(p);
        std::printf("%s:\n", sound.name);
        step(first ? "prepare, record, reset, record (the engine's set-up)" : "restart for the engine, record",
             [&] {
                 if (first)
                 {
                     voice->prepare(48000.0, nullptr, nullptr, nullptr, nullptr);
                     voice->setParameters(p);
                     voice->reset();
                 }
                 else
                     voice->restartForEngine();
                 voice->setParameters(p);
             });
        first = false;
        step("note start and its first block", [&] {
            voice->noteOn(60, 0.8f, 1, 2, -1.0, 0.0f, false, nullptr);
            voice->renderBlock(left.data(), right.data(), 256);
        });
        step("200 blocks more", [&] {
            for (int i = 0; i < 200; ++i)
                voice->renderBlock(left.data(), right.data(), 256);
        });
    }
    voice->~Voice();
    munmap(m, voicePages * pageSize);
    return 0;
}
