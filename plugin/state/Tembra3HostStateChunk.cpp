#include "plugin/state/Tembra3HostStateChunk.h"

#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/StateChunkWriter.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

#include <algorithm>
#include <limits>

namespace tembra::hoststate
{
void writeChunk(juce::ValueTree stateCopy, const juce::ValueTree& hardwareXY, const juce::ValueTree& midiMappings,
                juce::MemoryBlock& destData)
{
    if (!stateCopy.isValid())
        return; // nothing to write: the host keeps what it had
    for (const auto* child : { &hardwareXY, &midiMappings })
        if (child->isValid())
            stateCopy.appendChild(child->getParent().isValid() ? child->createCopy() : *child, nullptr);
    writeStateChunk(stateCopy, destData);
}

std::unique_ptr<juce::XmlElement> readChunkXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= (int) headerBytes)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != chunkMagic)
        return nullptr;
    const auto declared = (std::size_t) juce::ByteOrder::littleEndianInt(bytes + 4);
    const auto available = (std::size_t) sizeInBytes - headerBytes;
    const auto length = std::min(declared, available);
    if (length == 0 || declared > (std::size_t) std::numeric_limits<int>::max())
        return nullptr;

    platform::XmlReadLimits limits;
    limits.maxBytes = maximumTextBytes;
    limits.maxDepth = maximumDepth;
    limits.maxElements = maximumElements;
    auto xml = platform::parseXmlBytes(bytes + headerBytes, length, limits);
    if (xml == nullptr || !platform::holdsOnlyElements(*xml))
        return nullptr;
    return xml;
}

void saveHostState(Tembra3AudioProcessor& processor, juce::MemoryBlock& destData)
{
    processor.getDiagnostics().record(services::diagnostics::Event::stateSaved, processor.getInstanceNumber(), 0.0, 0.0);
    const auto hardwareXY = processor.midiXYState();
    const auto midiMappings = processor.getParameterMidiMappings().projectState();
    // Written from the state's own tree: a copy of its ~25,700 child trees only
    // to be read once cost as much as the writing. Pending MIDI XY values are
    // written into a copy, as the live tree must not change.
    // While the per-parameter trees wait, their entries are written from the
    // state's values, as the trees would hold them after the flush.
    if (!processor.hasPendingMidiXYValues()
        && visitDeferredParameterState(processor.getParameterState(),
                                       [&](const juce::ValueTree& state, const std::vector<std::pair<juce::String, float>>& values) {
                                           writeStateChunk(state, values, { &hardwareXY, &midiMappings }, destData);
                                       }))
        return;
    visitFlushedParameterState(processor.getParameterState(), [&](const juce::ValueTree& state) {
        if (!processor.hasPendingMidiXYValues())
        {
            writeStateChunk(state, { &hardwareXY, &midiMappings }, destData);
            return;
        }
        auto copy = state.createCopy();
        processor.copyPendingMidiXYValues(copy);
        writeChunk(copy, hardwareXY, midiMappings, destData);
    });
}
} // namespace tembra::hoststate
