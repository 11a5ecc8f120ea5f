// The digest-verified blocks of the collection binder: the runs of parameter
// list positions that the binder proves by one SHA-256 over their descriptor
// lines, and the line format itself. The content tool computes the expected
// digests from the declared layout with the same writer.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace tembra::factoryCollection
{
struct BindingBlock
{
    int step;  // binder step the block belongs to (1-based)
    int first; // first parameter list position
    int count;
    bool idOnly; // the line is only the ID and LF
};

inline constexpr std::array<BindingBlock, 12> bindingBlocks { {
    { 2, 8302, 2179, true },
    { 16, 10601, 7203, false },
    { 21, 17811, 3460, false },
    { 22, 21271, 993, false },
    { 27, 22269, 292, false },
    { 28, 22561, 31, false },
    { 29, 22592, 447, false },
    { 36, 23088, 232, false },
    { 37, 23320, 32, false },
    { 38, 23356, 12, false },
    { 39, 23368, 8, false },
    { 41, 23380, 16, false },
} };

// What a descriptor line says of one parameter.
struct DescriptorFields
{
    std::string_view id;
    float defaultValue; // normalised
    float start, end, interval, skew;
    bool symmetricSkew;
    bool isChoice;
    std::string_view joinedChoices; // names joined by U+001F, choice parameters only
};

inline void appendFloatBits(std::string& out, float value)
{
    static constexpr char digits[] = "0123456789abcdef";
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(bits >> shift) & 0xfu];
}

// ID TAB default TAB start TAB end TAB interval TAB skew TAB 0|1 TAB [choices] LF,
// each float as its 32 bits in 8 lower-case hex digits.
inline void appendDescriptorLine(std::string& out, const DescriptorFields& f, bool idOnly)
{
    out += f.id;
    if (!idOnly)
    {
        for (float v : { f.defaultValue, f.start, f.end, f.interval, f.skew })
        {
            out += '\t';
            appendFloatBits(out, v);
        }
        out += '\t';
        out += f.symmetricSkew ? '1' : '0';
        out += '\t';
        if (f.isChoice)
            out += f.joinedChoices;
    }
    out += '\n';
}
} // namespace tembra::factoryCollection
