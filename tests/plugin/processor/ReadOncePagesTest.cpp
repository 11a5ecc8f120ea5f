// The process's first instance releases the pages of the image read once (the
// Voltage cycle table's, the relocation entries'): the table reads the same
// afterwards, a Voltage note renders what it rendered before the release, and
// the last instance's destruction leaves the instance counts at rest.
#include "content/presets/Sha256Blocks.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"
#include "plugin/processor/PluginProcessor.h"
#include "services/platform/ImagePages.h"
#include "services/platform/InstanceMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int voltageBlock = 256;

std::size_t pagesMappedInProcess(const void* data, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    std::size_t resident = 0;
    for (auto a = reinterpret_cast<std::uintptr_t>(data) / page * page; a < reinterpret_cast<std::uintptr_t>(data) + size;
         a += page)
    {
        std::uint64_t entry = 0;
        if (pread(fd, &entry, sizeof entry, static_cast<off_t>(a / page * sizeof entry)) == sizeof entry && (entry >> 63) != 0)
            ++resident;
    }
    close(fd);
    return resident;
}

// FNV-1a over the bits of OSC 1 on Voltage playing note 69 for 40 blocks.
std::uint64_t voltageNoteDigest(Tembra3AudioProcessor& processor)
{
    processor.setPlayConfigDetails(0, 2, 48000.0, voltageBlock);
    processor.prepareToPlay(48000.0, voltageBlock);
    for (const auto& [id, value] : std::vector<std::pair<std::string, float>> {
             {"osc1Engine", 0.0f}, {"osc1EngineV2", 6.0f}, {"osc1EngineV3", 0.0f}, {"osc1ArchitectureV4", 0.0f},
             {"osc1OvertoneV17", 0.0f}, {"osc1Drift", 0.0f}})
    {
        EXPECT_NE(processor.getParameterState().getParameter(id), nullptr) << id;
        processor.setParameterActualValueOnMessageThread(id, value);
    }
    juce::AudioBuffer<float> buffer(2, voltageBlock);
    juce::MidiBuffer none, noteOn;
    noteOn.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
    for (int b = 0; b < 4; ++b)
    {
        buffer.clear();
        processor.processBlock(buffer, none);
    }
    std::uint64_t digest = 1469598103934665603ull;
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        processor.processBlock(buffer, b == 0 ? noteOn : none);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < voltageBlock; ++i)
            {
                const float y = buffer.getSample(ch, i);
                energy += static_cast<double>(y) * y;
                std::uint32_t bits = 0;
                std::memcpy(&bits, &y, sizeof bits);
                digest = (digest ^ bits) * 1099511628211ull;
            }
    }
    EXPECT_GT(energy, 1.0e-3) << "silent";
    return digest;
}
} // namespace

TEST(ReadOncePages, TheCycleTableReadsTheSameAndAVoltageNoteRendersTheSameAfterTheRelease)
{
    const bool firstInProcess = tembra::platform::InstanceMemory::made() == 0;
    const auto table = tembra::pureAnalogTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(tembra::pureAnalog::rows) * tembra::pureAnalog::rowLength);
    const auto before = tembra::preset::sha256DigestHex(table.data(), table.size_bytes()); // maps the whole table

    auto processor = std::make_unique<Tembra3AudioProcessor>();
    if (firstInProcess)
    {
        EXPECT_LE(pagesMappedInProcess(table.data(), table.size_bytes()), 2u); // at most the two partial end pages
    }
    EXPECT_EQ(tembra::preset::sha256DigestHex(table.data(), table.size_bytes()), before);

    // Rendered with the table's rows mapped again from the image file, and by
    // a second instance, which releases nothing of its own.
    const auto released = voltageNoteDigest(*processor);
    auto second = std::make_unique<Tembra3AudioProcessor>();
    EXPECT_EQ(voltageNoteDigest(*second), released);
    EXPECT_EQ(released, 927756405919482031ull);
}

TEST(ReadOncePages, InstanceCountsFollowTheProcessors)
{
    const int live = tembra::platform::InstanceMemory::live(), made = tembra::platform::InstanceMemory::made();
    {
        Tembra3AudioProcessor a, b;
        EXPECT_EQ(tembra::platform::InstanceMemory::live(), live + 2);
        EXPECT_EQ(tembra::platform::InstanceMemory::made(), made + 2);
    }
    // The last one's destruction returned the allocator's free pages; the counts are back.
    EXPECT_EQ(tembra::platform::InstanceMemory::live(), live);
    EXPECT_EQ(tembra::platform::InstanceMemory::made(), made + 2);
}

TEST(ReadOncePages, TheRelocationEntriesAreReleasedAndPointerTablesStillRead)
{
    // The test program's own relocation entries (found from its dynamic
    // section), released again if a processor built earlier released them.
    EXPECT_TRUE(tembra::platform::releaseRelocationPages());
    auto processor = std::make_unique<Tembra3AudioProcessor>();
    EXPECT_TRUE(processor->getName().isNotEmpty());
    EXPECT_NE(processor->getParameterState().getParameter("masterGain"), nullptr);
}
