#include "plugin/state/Tembra3HostStateChunk.h"

#include "plugin/parameterstate/ParameterStateFlush.h"
#include "plugin/parameterstate/ParameterTreeOnDemand.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/StateChunkWriter.h"
#include "services/platform/InstanceMemory.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/XmlTreeAccess.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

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

namespace
{
// Whether the writer gives the same text for both values: binary blocks by
// their bytes, doubles by their bits, everything else by its text.
bool sameWrittenValue(const juce::var& a, const juce::var& b)
{
    const auto* binaryA = a.getBinaryData();
    const auto* binaryB = b.getBinaryData();
    if (binaryA != nullptr || binaryB != nullptr)
        return binaryA != nullptr && binaryB != nullptr && *binaryA == *binaryB;
    if (a.isDouble() != b.isDouble())
        return false;
    if (a.isDouble())
    {
        const double x = a;
        const double y = b;
        return std::memcmp(&x, &y, sizeof(x)) == 0;
    }
    return a.toString() == b.toString();
}

// Whether the writer gives the same text for both trees (validity, type,
// properties in order, children in order).
bool sameWrittenTree(const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName(i);
        if (name != b.getPropertyName(i) || !sameWrittenValue(*a.getPropertyPointer(name), *b.getPropertyPointer(name)))
            return false;
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (!sameWrittenTree(a.getChild(i), b.getChild(i)))
            return false;
    return true;
}

// The IDs are where the parameters keep them; the kept save holds copies.
using DeferredValues = std::vector<std::pair<const juce::String*, float>>;
using KeptValues = std::vector<std::pair<juce::String, float>>;

bool sameValues(const DeferredValues& a, const KeptValues& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        if (std::memcmp(&a[k].second, &b[k].second, sizeof(float)) != 0)
            return false;
        // The IDs are mostly the process's shared texts: the same address is the same text.
        if (a[k].first->getCharPointer() != b[k].first.getCharPointer() && *a[k].first != b[k].first)
            return false;
    }
    return true;
}

// The first save of the process made while its parameter trees were still
// deferred and at least two instances lived, with copies of everything the writer read for it. A further save whose
// inputs give the same text (a fresh instance's, typically) takes its bytes
// instead of writing ~25,700 entries anew.
struct KeptSave
{
    bool kept = false;
    juce::ValueTree state;
    juce::ValueTree hardwareXY;
    juce::ValueTree midiMappings;
    KeptValues values;
    std::shared_ptr<const juce::MemoryBlock> bytes;
};

std::mutex keptSaveLock;
KeptSave* keptSave = nullptr; // made at the first save, freed by releaseKeptSave
std::atomic<std::uint64_t> keptAnswers {0};

juce::ValueTree copyOf(const juce::ValueTree& tree)
{
    return tree.isValid() ? tree.createCopy() : juce::ValueTree();
}

// The kept bytes when the writer would give them for these inputs, else null.
std::shared_ptr<const juce::MemoryBlock> keptBytesFor(const juce::ValueTree& state, const DeferredValues& values,
                                                      const juce::ValueTree& hardwareXY,
                                                      const juce::ValueTree& midiMappings)
{
    const std::lock_guard<std::mutex> hold(keptSaveLock);
    if (keptSave != nullptr && keptSave->kept && sameValues(values, keptSave->values)
        && sameWrittenTree(state, keptSave->state) && sameWrittenTree(hardwareXY, keptSave->hardwareXY)
        && sameWrittenTree(midiMappings, keptSave->midiMappings))
    {
        keptAnswers.fetch_add(1, std::memory_order_relaxed);
        return keptSave->bytes;
    }
    return {};
}

// Writes the chunk (or, with `kept` given, hands over the kept bytes when
// they match instead, and while two instances live the bytes written anew in
// a block of their own); keeps the first save made while two instances live.
void writeDeferred(const juce::ValueTree& state, const DeferredValues& values, const juce::ValueTree& hardwareXY,
                   const juce::ValueTree& midiMappings, juce::MemoryBlock& destData,
                   std::shared_ptr<const juce::MemoryBlock>* kept)
{
    if (auto bytes = keptBytesFor(state, values, hardwareXY, midiMappings))
    {
        if (kept != nullptr)
            *kept = std::move(bytes);
        else
            destData = *bytes;
        return;
    }
    // A lone instance keeps nothing, so a process with one instance is no
    // bigger for it; the bytes pay off only when further instances come.
    const bool keep = platform::InstanceMemory::live() >= 2;
    // A caller that streams bytes from where they lie takes them from a block
    // of their own, and the process keeps that block itself: no copy of it.
    std::shared_ptr<juce::MemoryBlock> written;
    if (keep && kept != nullptr)
        written = std::make_shared<juce::MemoryBlock>();
    writeStateChunk(state, values, { &hardwareXY, &midiMappings }, written != nullptr ? *written : destData);
    if (!keep)
        return;
    if (written != nullptr)
        *kept = written;
    const std::lock_guard<std::mutex> hold(keptSaveLock);
    if (keptSave == nullptr)
        keptSave = new KeptSave();
    if (keptSave->kept)
        return;
    keptSave->state = copyOf(state);
    keptSave->hardwareXY = copyOf(hardwareXY);
    keptSave->midiMappings = copyOf(midiMappings);
    keptSave->values.clear();
    keptSave->values.reserve(values.size());
    for (const auto& [id, value] : values)
        keptSave->values.emplace_back(*id, value);
    keptSave->bytes = written != nullptr ? std::shared_ptr<const juce::MemoryBlock>(std::move(written))
                                         : std::make_shared<const juce::MemoryBlock>(destData);
    keptSave->kept = true;
}

void writeAll(Tembra3AudioProcessor& processor, juce::MemoryBlock& destData, bool mayUseKept,
              std::shared_ptr<const juce::MemoryBlock>* kept = nullptr)
{
    const auto hardwareXY = processor.midiXYState();
    const auto midiMappings = processor.getParameterMidiMappings().projectState();
    // Written from the state's own tree: a copy of its ~25,700 child trees only
    // to be read once cost as much as the writing. Pending MIDI XY values are
    // written into a copy, as the live tree must not change.
    // While the per-parameter trees wait, their entries are written from the
    // state's values, as the trees would hold them after the flush.
    if (!processor.hasPendingMidiXYValues()
        && visitDeferredParameterState(processor.getParameterState(),
                                       [&](const juce::ValueTree& state, const DeferredValues& values) {
                                           if (mayUseKept)
                                               writeDeferred(state, values, hardwareXY, midiMappings, destData, kept);
                                           else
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
} // namespace

void saveHostState(Tembra3AudioProcessor& processor, juce::MemoryBlock& destData)
{
    processor.getDiagnostics().record(services::diagnostics::Event::stateSaved, processor.getInstanceNumber(), 0.0, 0.0);
    writeAll(processor, destData, true);
}

std::shared_ptr<const juce::MemoryBlock> saveHostStateOrKept(Tembra3AudioProcessor& processor,
                                                             juce::MemoryBlock& destData)
{
    processor.getDiagnostics().record(services::diagnostics::Event::stateSaved, processor.getInstanceNumber(), 0.0, 0.0);
    std::shared_ptr<const juce::MemoryBlock> kept;
    writeAll(processor, destData, true, &kept);
    return kept;
}

void writeHostStateInFull(Tembra3AudioProcessor& processor, juce::MemoryBlock& destData)
{
    writeAll(processor, destData, false);
}

std::size_t keptSaveSize()
{
    const std::lock_guard<std::mutex> hold(keptSaveLock);
    return keptSave != nullptr && keptSave->kept ? keptSave->bytes->getSize() : 0;
}

std::uint64_t keptSaveAnswers() noexcept
{
    return keptAnswers.load(std::memory_order_relaxed);
}

void releaseKeptSave()
{
    const std::lock_guard<std::mutex> hold(keptSaveLock);
    delete std::exchange(keptSave, nullptr);
}
} // namespace tembra::hoststate
