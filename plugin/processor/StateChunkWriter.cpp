// Value tree to XML state chunk, following juce::ValueTree::createXml,
// juce::XmlElement::writeTo (single line, default header) and
// juce::AudioProcessor::copyXmlToBinary step by step.
#include "plugin/processor/StateChunkWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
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

// Appends `text`, escaped as the XML writer escapes attribute values.
void appendEscaped(std::string& out, const juce::String& text)
{
    // Most texts (IDs, numbers) need no escaping: append them in one go.
    const char* utf8 = text.toRawUTF8();
    std::size_t length = 0;
    while (utf8[length] != 0 && (unsigned char)utf8[length] < 128 && legalXmlCharacters[(std::size_t)utf8[length]])
        ++length;
    if (utf8[length] == 0)
    {
        out.append(utf8, length);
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
            out.push_back((char)character);
            continue;
        }
        switch (character)
        {
        case '&':
            out.append("&amp;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '<':
            out.append("&lt;");
            break;
        default: // newlines too, as in attributes
            out.append("&#").append(std::to_string(character)).push_back(';');
            break;
        }
    }
}

void appendText(std::string& out, const juce::String& text)
{
    out.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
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

// A parameter's child tree as the state writes it: its ID, then its value (a
// double made from the float).
void appendParameter(std::string& out, const juce::String& id, float value, NumberTexts& numbers)
{
    out.append("<PARAM id=\"");
    appendEscaped(out, id);
    out.append("\" value=\"");
    appendEscaped(out, numbers.get(juce::var((double) value)));
    out.append("\"/>");
}

using LeadingParameters = std::vector<std::pair<const juce::String*, float>>;

void appendNode(std::string& out, const juce::ValueTree& node, NumberTexts& numbers,
                std::initializer_list<const juce::ValueTree*> trailingChildren = {},
                const LeadingParameters* leading = nullptr)
{
    const juce::String type = node.getType().toString();
    out.push_back('<');
    appendText(out, type);

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const juce::Identifier name = node.getPropertyName(i);
        const juce::var& value = *node.getPropertyPointer(name);
        out.push_back(' ');
        if (auto* binary = value.getBinaryData())
        {
            out.append("base64:");
            appendText(out, name.toString());
            out.append("=\"");
            appendEscaped(out, binary->toBase64Encoding());
        }
        else
        {
            appendText(out, name.toString());
            out.append("=\"");
            appendEscaped(out, value.isDouble() ? numbers.get(value) : value.toString());
        }
        out.push_back('"');
    }

    const bool anyTrailing = std::any_of(trailingChildren.begin(), trailingChildren.end(),
                                         [](const juce::ValueTree* child) { return child->isValid(); });
    const bool anyLeading = leading != nullptr && !leading->empty();
    if (node.getNumChildren() == 0 && !anyTrailing && !anyLeading)
    {
        out.append("/>");
        return;
    }
    out.push_back('>');
    if (anyLeading)
        for (const auto& [id, value] : *leading)
            appendParameter(out, *id, value, numbers);
    for (const auto& child : node)
        appendNode(out, child, numbers);
    for (const auto* child : trailingChildren)
        if (child->isValid())
            appendNode(out, *child, numbers);
    out.append("</");
    appendText(out, type);
    out.push_back('>');
}
} // namespace

void writeStateChunk(const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    writeStateChunk(tree, {}, destData);
}

void writeStateChunk(const juce::ValueTree& tree, std::initializer_list<const juce::ValueTree*> trailingChildren,
                     juce::MemoryBlock& destData)
{
    writeStateChunk(tree, {}, trailingChildren, destData);
}

void writeStateChunk(const juce::ValueTree& tree, const LeadingParameters& leadingParameters,
                     std::initializer_list<const juce::ValueTree*> trailingChildren, juce::MemoryBlock& destData)
{
    destData.reset();
    if (!tree.isValid())
        return;

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    text.reserve(64 + 64 * ((std::size_t)tree.getNumChildren() + leadingParameters.size()));
    NumberTexts numbers;
    appendNode(text, tree, numbers, trailingChildren, &leadingParameters);

    // Magic number, text length, the text and a closing zero, as copyXmlToBinary lays them out.
    destData.setSize(8 + text.size() + 1);
    auto* header = static_cast<juce::uint32*>(destData.getData());
    header[0] = juce::ByteOrder::swapIfBigEndian(xmlChunkMagic);
    header[1] = juce::ByteOrder::swapIfBigEndian((juce::uint32)text.size());
    auto* bytes = static_cast<char*>(destData.getData());
    std::memcpy(bytes + 8, text.data(), text.size());
    bytes[8 + text.size()] = 0;
}

} // namespace tembra
