// Value tree to XML state chunk, following juce::ValueTree::createXml,
// juce::XmlElement::writeTo (single line, default header) and
// juce::AudioProcessor::copyXmlToBinary step by step.
#include "plugin/processor/StateChunkWriter.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace tembra
{
namespace
{
constexpr juce::uint32 xmlChunkMagic = 0x21324356; // what getXmlFromBinary looks for

// Characters XmlElement writes as they are; every other one is escaped.
constexpr std::array<bool, 128> legalXmlCharacters = []
{
    std::array<bool, 128> table {};
    for (int c = 0; c < 128; ++c)
        table[(std::size_t)c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (const char c : std::string_view(" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
        table[(std::size_t)(unsigned char)c] = true;
    return table;
}();

void writeEscaped(juce::OutputStream& out, const juce::String& text)
{
    // Most texts (IDs, numbers) need no escaping: write them in one go.
    const char* utf8 = text.toRawUTF8();
    std::size_t length = 0;
    while (utf8[length] != 0 && (unsigned char)utf8[length] < 128 && legalXmlCharacters[(std::size_t)utf8[length]])
        ++length;
    if (utf8[length] == 0)
    {
        out.write(utf8, length);
        return;
    }

    auto t = text.getCharPointer();
    for (;;)
    {
        const auto character = (juce::uint32)t.getAndAdvance();
        if (character == 0)
            break;
        if (character < 128 && legalXmlCharacters[character])
        {
            out.writeByte((char)character);
            continue;
        }
        switch (character)
        {
        case '&':
            out << "&amp;";
            break;
        case '"':
            out << "&quot;";
            break;
        case '>':
            out << "&gt;";
            break;
        case '<':
            out << "&lt;";
            break;
        default:
            out << "&#" << (int)character << ';';
            break; // newlines too, as in attributes
        }
    }
}

// Number texts by bit pattern: a state repeats few distinct values, and the
// framework's double to text conversion dominates the cost of a save.
class NumberTexts
{
public:
    const juce::String& get(const juce::var& value)
    {
        const double number = (double)value;
        juce::uint64 bits = 0;
        std::memcpy(&bits, &number, sizeof(bits));
        auto [it, inserted] = texts.try_emplace(bits);
        if (inserted)
            it->second = value.toString();
        return it->second;
    }

private:
    std::unordered_map<juce::uint64, juce::String> texts;
};

void writeNode(juce::OutputStream& out, const juce::ValueTree& node, NumberTexts& numbers)
{
    const juce::String type = node.getType().toString();
    out.writeByte('<');
    out << type;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const juce::Identifier name = node.getPropertyName(i);
        const juce::var& value = *node.getPropertyPointer(name);
        out.writeByte(' ');
        if (auto* binary = value.getBinaryData())
        {
            out << "base64:" << name.toString();
            out.write("=\"", 2);
            writeEscaped(out, binary->toBase64Encoding());
        }
        else
        {
            out << name.toString();
            out.write("=\"", 2);
            writeEscaped(out, value.isDouble() ? numbers.get(value) : value.toString());
        }
        out.writeByte('"');
    }

    if (node.getNumChildren() == 0)
    {
        out.write("/>", 2);
        return;
    }
    out.writeByte('>');
    for (const auto& child : node)
        writeNode(out, child, numbers);
    out.write("</", 2);
    out << type;
    out.writeByte('>');
}
} // namespace

void writeStateChunk(const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    destData.reset();
    if (!tree.isValid())
        return;
    {
        juce::MemoryOutputStream out(destData, false);
        out.writeInt((int)xmlChunkMagic);
        out.writeInt(0);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        out.writeByte(' ');
        NumberTexts numbers;
        writeNode(out, tree, numbers);
        out.writeByte(0);
    }
    // The text length, as copyXmlToBinary records it.
    static_cast<juce::uint32*>(destData.getData())[1]
        = juce::ByteOrder::swapIfBigEndian((juce::uint32)destData.getSize() - 9);
}

} // namespace tembra
