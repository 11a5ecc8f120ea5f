// Any bytes as a vector motion document: the reader refuses them with a
// message, or gives a document whose values lie inside their parameters'
// ranges and that reads back unchanged from its own text.
#include "tests/plugin/processor/LayoutOnlyHost.h"
#include "ui/vector/Tembra3VectorMotionExchange.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Target
{
    juce::ScopedJuceInitialiser_GUI juce;
    tembra::test::LayoutOnlyHost host;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Target target;
    using Exchange = Tembra3VectorMotionExchange;
    Exchange::Document document;
    juce::String error;
    if (!Exchange::decodeBytes(data, std::min<std::size_t>(size, 1u << 20), target.host.state, document, error))
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (!error.isEmpty() || document.shape < 0 || document.shape > Exchange::maximumShape
        || (document.shape == Exchange::recordedShape) != document.path.isValid())
        std::abort();
    for (size_t i = 0; i < document.values.size(); ++i)
    {
        const auto& range = target.host.state.getParameter(Exchange::parameterIds[i])->getNormalisableRange();
        const float v = document.values[i];
        if (!std::isfinite(v) || v < range.start || v > range.end)
            std::abort();
    }
    Exchange::Document again;
    if (!Exchange::decode(Exchange::encode(document), target.host.state, again, error) || again.shape != document.shape
        || again.values != document.values || !(again.path == document.path))
        std::abort();
    return 0;
}
