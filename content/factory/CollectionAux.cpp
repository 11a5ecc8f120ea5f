// The reader of a compiled program's auxiliary document: a "CompiledSoundAux"
// root whose children are plug-in state children, each at most once.
#include "content/factory/FactoryCollection.h"

#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "services/platform/XmlTreeAccess.h"

#include <set>

namespace tembra::factoryCollection
{
namespace
{
// Counted in UTF-8 bytes; a text of exactly 65536 bytes still passes.
constexpr int maximumAuxBytes = 65536;
constexpr const char* auxChildren[] = {"PatternBanks", "Macro2State", "FxRackState", "SceneMetadata", "VectorMotionPath"};

bool fail(juce::String& error, const char* message)
{
    error = message;
    return false;
}

bool isAuxChild(const juce::String& name)
{
    for (const auto* allowed : auxChildren)
        if (name == allowed)
            return true;
    return false;
}
} // namespace

bool ResolvedBank::parseAux(const Program& program, std::vector<juce::ValueTree>& trees, juce::String& error)
{
    // fromUTF8 must not be given a null pointer, so a program without auxiliary text gets a
    // literal in its place.
    const auto text = juce::String::fromUTF8(program.auxXml != nullptr ? program.auxXml : "");
    // Refusing "<!" and "<?" anywhere bars a DOCTYPE with its entities before the parser runs, but
    // also comments, CDATA and an XML declaration.
    if (text.getNumBytesAsUTF8() > static_cast<size_t>(maximumAuxBytes) || text.contains("<!") || text.contains("<?"))
        return fail(error, "Invalid compiled auxiliary XML framing");

    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr || !tembra::platform::hasTag(*root, "CompiledSoundAux"))
        return fail(error, "Invalid compiled auxiliary root");

    std::set<juce::String> seen;
    for (auto* node = root->getFirstChildElement(); node != nullptr; node = node->getNextElement())
    {
        if (node->isTextElement())
        {
            // Whitespace between the children is ignored; any other loose text fails.
            if (node->getText().trim().isNotEmpty())
                return fail(error, "Invalid/duplicate compiled auxiliary child");
            continue;
        }
        auto tree = tembra::platform::valueTreeFromXml(*node);
        const auto name = node->getTagName();
        if (!isAuxChild(name) || seen.count(name) > 0 || !tree.isValid())
            return fail(error, "Invalid/duplicate compiled auxiliary child");
        if (name == Tembra3VectorMotionPathState::nodeType)
        {
            // Decoded only to check the point count, 2 to 256 inclusive. The result is dropped,
            // and the tree pushed below keeps the encoded property.
            const auto path = Tembra3VectorMotionPathState::decode(node->getStringAttribute(Tembra3VectorMotionPathState::dataProperty));
            if (path.count < 2 || path.count > 256)
                return fail(error, "Invalid compiled Vector Motion path");
        }
        seen.insert(name);
        // Trees are appended in document order. A later failure leaves the earlier ones in the
        // caller's vector, so its content counts only when the result is true.
        trees.push_back(std::move(tree));
    }
    // Only these two children are required; the other three names may be absent.
    if (seen.count("Macro2State") == 0 || seen.count("FxRackState") == 0)
        return fail(error, "Missing compiled macro/rack state");
    return true;
}
} // namespace tembra::factoryCollection
