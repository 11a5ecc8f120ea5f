// The VST3 wrapper's widening of ASCII names: for every length a name can have,
// every unit is its byte, nothing before or past the name is written, and no
// byte past the text is read (the text ends at a page no one may read).
#include "plugin/vst3wrapper/AsciiWidening.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace
{
// Two pages, the second unreadable: a text placed to end at the first page's
// end faults on any read past it.
class GuardedText
{
public:
    GuardedText()
    {
        pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* mapped = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        pages = mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
        if (pages != nullptr)
            mprotect(pages + pageSize, pageSize, PROT_NONE);
    }
    ~GuardedText()
    {
        if (pages != nullptr)
            munmap(pages, 2 * pageSize);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    bool valid() const { return pages != nullptr; }

    // `length` bytes (1 to 127, cycling, and one 0x80 where it fits) ending at the guard page.
    const unsigned char* text(int length, int seed)
    {
        unsigned char* start = pages + pageSize - static_cast<std::size_t>(length);
        for (int i = 0; i < length; ++i)
            start[i] = static_cast<unsigned char>(1 + (seed * 31 + i * 7) % 127);
        if (length > 3)
            start[length / 3] = 0x80;
        return start;
    }

private:
    std::size_t pageSize = 0;
    unsigned char* pages = nullptr;
};
} // namespace

TEST(AsciiWidening, EveryLengthWidensItsBytesAloneAndReadsNothingPast)
{
    GuardedText guarded;
    ASSERT_TRUE(guarded.valid());
    constexpr char16_t canary = 0x5a5a;
    for (int length = 0; length <= 127; ++length)
    {
        for (int offset = 0; offset < 4; ++offset)
        {
            const auto* bytes = guarded.text(length, length + offset);
            std::array<char16_t, 160> units {};
            units.fill(canary);
            tembra::widenAscii(bytes, length, units.data() + 8 + offset);
            for (int i = 0; i < static_cast<int>(units.size()); ++i)
            {
                const int at = i - 8 - offset;
                const char16_t expected = at >= 0 && at < length ? static_cast<char16_t>(bytes[at]) : canary;
                ASSERT_EQ(units[static_cast<std::size_t>(i)], expected) << "length " << length << " offset " << offset << " unit " << i;
            }
        }
    }
}
