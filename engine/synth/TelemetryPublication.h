// Lock-free hand-over of one telemetry record from the audio thread to any
// number of readers, under a sequence counter: odd while a copy is under
// way, even (and advanced by 2) once a complete record stands. The record is
// copied word by word through relaxed atomics, so a reader that overlaps a
// write sees a changed counter and retries instead of racing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tembra
{
template <class Record>
class TelemetryPublication
{
public:
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(sizeof(Record) % sizeof(std::uint32_t) == 0);
    static constexpr std::size_t wordCount = sizeof(Record) / sizeof(std::uint32_t);
    static constexpr int readAttempts = 3;

    // [audio] The single writer.
    void publish(const Record& record) noexcept
    {
        const std::uint32_t s = sequence.load(std::memory_order_relaxed);
        sequence.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        for (std::size_t i = 0; i < wordCount; ++i)
        {
            std::uint32_t w;
            std::memcpy(&w, bytes + i * sizeof w, sizeof w);
            words[i].store(w, std::memory_order_relaxed);
        }
        sequence.store(s + 2, std::memory_order_release);
    }

    // [any] The last complete record and its sequence number (> 0), or false
    // when nothing was published or every attempt overlapped a write.
    bool read(Record& out, std::uint32_t& number) const noexcept
    {
        for (int attempt = 0; attempt < readAttempts; ++attempt)
        {
            const std::uint32_t first = sequence.load(std::memory_order_acquire);
            if (first == 0 || (first & 1u) != 0)
                continue;
            auto* bytes = reinterpret_cast<unsigned char*>(&out);
            for (std::size_t i = 0; i < wordCount; ++i)
            {
                const std::uint32_t w = words[i].load(std::memory_order_relaxed);
                std::memcpy(bytes + i * sizeof w, &w, sizeof w);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == first)
            {
                number = first;
                return true;
            }
        }
        return false;
    }

    std::uint32_t currentSequence() const noexcept { return sequence.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<std::uint32_t>, wordCount> words {};
};
} // namespace tembra
