// tembra::sfz: turns one SFZ instrument file into one playable instrument bank.
//
// The accepted subset: plain opcode text (line comments, no block comments),
// the sections control, global, master, group and region, attack-triggered
// regions with no loop, one-shot or a continuous loop, and WAV, FLAC or AIFF
// samples inside the instrument's own folder. Two opcodes are our own:
// tembra_sequence_group (which round-robin sequence a region belongs to) and
// tembra_key_selection (0 pick regions by key, 1 pitched selection).
//
// Every distinct sample file is decoded once into one shared stereo buffer;
// each region points into it. Outside input is bounded everywhere: 1 MiB of
// text, 1024 regions, 80,000,000 frames in all, samples only inside the
// instrument folder (after symbolic links are resolved).
//
// Every function but load raises Failure with a user-facing message; load
// catches it and returns the message. Nothing keeps state, so any thread may
// call these. [any]
#pragma once

#include "engine/oscillators/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tembra::sfz
{
constexpr std::int64_t maxFileBytes = 1 << 20;
constexpr int maxRegions = 1024;
constexpr std::int64_t maxFrames = 80'000'000;
constexpr int decodeChunkFrames = 16384;

// The reader's failure: what() is the message shown to the user.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// Opcode name -> value, byte strings ordered by byte value.
using OpcodeMap = std::map<std::string, std::string, std::less<>>;

// One match of the opcode scanner: a section header ("<name", followed by
// '>') or an opcode name (followed by optional blanks and '=').
struct Token
{
    bool header = false;
    std::size_t matchStart = 0; // includes the blank or '>' before an opcode name
    std::size_t matchEnd = 0;   // after the header name, or after the '='
    std::string name;
};

// Every match of <([a-zA-Z_]+)(?=>)|(?:^|[\s>])([a-zA-Z_][a-zA-Z_0-9]*)\s*=
// in order, as a regular-expression search from the end of each match would
// find them, in time linear in the text.
std::vector<Token> scanTokens(std::string_view text);

// The regions of already loaded SFZ text (size and comment rules applied).
std::vector<OpcodeMap> parseRegions(std::string_view text);

// The region list of an SFZ file: extension "sfz", a file of at most 1 MiB.
std::vector<OpcodeMap> readRegions(const juce::File& file);

// Value of an opcode, or the default.
std::string get(const OpcodeMap& map, std::string_view name, std::string_view fallback);

// A number within [minimum, maximum]; the default (unchecked) when absent.
template <typename T>
T number(const OpcodeMap& map, std::string_view name, T fallback, T minimum, T maximum);
extern template int number<int>(const OpcodeMap&, std::string_view, int, int, int);
extern template float number<float>(const OpcodeMap&, std::string_view, float, float, float);
extern template double number<double>(const OpcodeMap&, std::string_view, double, double, double);

// A MIDI note 0..127 given as a number or a note name (C4 = 60), or the
// default when absent or empty.
int note(const OpcodeMap& map, std::string_view name, int fallback);

// The region of one opcode map for a sample of the given rate, first frame
// in the combined buffer and frame count.
SampleRegion makeRegion(const OpcodeMap& map, double sampleRate, int firstFrame, int frameCount);

// The sample file of a region, resolved inside the instrument folder.
juce::File audioFile(const juce::File& instrumentFolder, const OpcodeMap& map);

// The file with a canonical absolute path (links, "." and ".." resolved);
// fails when the path cannot be resolved.
juce::File canonical(const juce::File& file);

// The instrument bank of an SFZ file, or empty with the reason in `error`.
// On cancel (the callback returned true) the result is empty and `error`
// keeps what it held. The callback is polled before each region, once before
// decoding and before each 16,384-frame chunk.
std::shared_ptr<const WavetableBank> load(const juce::File& file, juce::String& error,
                                          const std::function<bool()>& cancelled);
} // namespace tembra::sfz
