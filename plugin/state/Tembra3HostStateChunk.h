// The host state chunk: the bytes a host keeps in its project for one
// instance. The framework's binary XML envelope (32-bit little-endian magic
// 0x21324356, 32-bit little-endian text length, the one-line UTF-8 XML text,
// a zero byte) around the parameter state tree "Tembra3State" with every
// "PARAM" value, the root options and the sound's state children, followed
// by the two children that exist only in the chunk: the MIDI XY controller
// set-up "HardwareXY" and the parameter MIDI mappings "ParameterMidiMappings".
// The chunk carries no version of its own; the restore recognises older
// states by what they lack.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class Tembra3AudioProcessor;

namespace tembra::hoststate
{
inline constexpr juce::uint32 chunkMagic = 0x21324356;
inline constexpr std::size_t headerBytes = 8;
// A state is about 1.5 MB; far larger chunks are refused unread.
inline constexpr std::size_t maximumTextBytes = 64u << 20;
inline constexpr int maximumDepth = 32;
inline constexpr int maximumElements = 1000000;

// The chunk of a state copy with the chunk-only children appended (an
// invalid tree is left out); replaces destData's content. [any]
void writeChunk(juce::ValueTree stateCopy, const juce::ValueTree& hardwareXY, const juce::ValueTree& midiMappings,
                juce::MemoryBlock& destData);

// The XML of a chunk, or null when it is shorter than 9 bytes, has another
// magic or an empty text, or its text is no XML this reader accepts (size
// cap, no DOCTYPE, nesting and element limits, no text nodes, which a state
// tree cannot hold). A length word beyond the
// bytes given reads the text up to the end, as the framework's reader does. [any]
std::unique_ptr<juce::XmlElement> readChunkXml(const void* data, int sizeInBytes);

// The processor's save: records "state_saved", then writes the live state
// with the current MIDI XY set-up and mappings into destData. [message]
// A save whose parameter values, state tree and chunk-only children give
// the text of the process's first kept save (made while the per-parameter
// trees were deferred and at least two instances lived) takes its bytes.
void saveHostState(Tembra3AudioProcessor& processor, juce::MemoryBlock& destData);

// As saveHostState, but a save that would take the kept bytes returns them,
// shared and unchanged, and leaves destData as it was; so does a save written
// anew while at least two instances live, in a block of its own (the block
// the process keeps when it keeps this save). Any other save (a lone
// instance's, one written from built trees) is written into destData and
// gives null. [message]
std::shared_ptr<const juce::MemoryBlock> saveHostStateOrKept(Tembra3AudioProcessor& processor,
                                                             juce::MemoryBlock& destData);

// A processor whose save may be bytes the process keeps: the VST3 component
// writes those to the host's stream without copying them first.
class KeptSaveSource
{
public:
    virtual ~KeptSaveSource() = default;
    // getStateInformation, through saveHostStateOrKept. [message]
    virtual std::shared_ptr<const juce::MemoryBlock> getStateInformationOrKept(juce::MemoryBlock& destData) = 0;
};

// The save's bytes written anew, without recording or the kept bytes. [message]
void writeHostStateInFull(Tembra3AudioProcessor& processor, juce::MemoryBlock& destData);

// The kept save's size in bytes, 0 while none is kept. [any]
std::size_t keptSaveSize();

// How many saves of this process took the kept bytes. [any]
std::uint64_t keptSaveAnswers() noexcept;

// Frees the kept save (the process's last instance is going). [any]
void releaseKeptSave();
} // namespace tembra::hoststate
