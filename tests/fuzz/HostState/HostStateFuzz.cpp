// Any bytes as a host state chunk: the reader refuses them or yields a tree
// that the migration brings up to date and the parameter state takes, after
// which every parameter holds a finite value inside its range.
#include "plugin/state/Tembra3HostStateChunk.h"
#include "plugin/state/Tembra3StateMigration.h"
#include "tests/plugin/processor/LayoutOnlyHost.h"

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
    Tembra3StateMigration migration { host.getParameters() };
    juce::ValueTree initial { host.state.copyState() };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Target target;
    const auto xml = tembra::hoststate::readChunkXml(data, (int) std::min<std::size_t>(size, 1u << 30));
    if (xml == nullptr || xml->getTagName() != Tembra3AudioProcessor::stateType)
        return 0;

    auto loaded = juce::ValueTree::fromXml(*xml);
    loaded.removeChild(loaded.getChildWithName("ParameterMidiMappings"), nullptr);
    loaded.removeChild(loaded.getChildWithName("HardwareXY"), nullptr);
    target.migration.migrate(loaded, &target.host.state);
    target.host.state.replaceState(loaded);

    for (auto* p : target.host.getParameters())
    {
        const float v = p->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            std::abort();
    }
    target.host.state.replaceState(target.initial.createCopy());
    return 0;
}
