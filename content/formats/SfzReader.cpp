/*
 * Turns an SFZ text instrument and its sample files into a WavetableBank. The text is stripped of
 * comments, cut into tokens and folded into one opcode map per region, with the values of the
 * enclosing sections already copied in. loadInstrument then makes two passes: the first resolves
 * and measures the sample files, lays them end to end on one frame axis and builds the regions,
 * and the second decodes the audio into that layout. Problems are thrown as Failure from wherever
 * they are found; load turns them into message text, while the other public functions let them
 * through.
 */
#include "content/formats/SfzReader.h"
#include "services/platform/RegularFileInput.h"

#include "content/formats/CheckedAudioReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace tembra::sfz
{
namespace
{
namespace fs = std::filesystem;

// Region maps copy every inherited opcode, so a large <group> repeated into
// 1024 regions could ask for gigabytes. Real instruments stay far below
// these bounds (29 opcodes plus velocity-curve points, short values).
constexpr std::size_t maxOpcodesPerRegion = 512;
// 16777216 bytes of opcode names and values, summed over all regions of one file.
constexpr std::size_t maxRegionTextBytes = 16u << 20;

// Matching is exact and case-sensitive. makeRegion applies this list, not the parser, so a name
// added here also needs code there that reads it, or it is accepted without effect.
const char* const acceptedOpcodes[] = {
    "sample", "default_path", "key", "lokey", "hikey", "pitch_keycenter", "lovel", "hivel",
    "offset", "end", "tune", "transpose", "volume", "amp_veltrack", "ampeg_attack", "ampeg_hold",
    "ampeg_decay", "ampeg_sustain", "ampeg_release", "trigger", "loop_mode", "loop_start", "loop_end",
    "seq_length", "seq_position", "tembra_sequence_group", "tembra_key_selection", "group", "off_by",
};

// Any ending passes the name check; makeRegion then requires it to be a velocity from 0 to 127.
constexpr std::string_view velocityCurvePrefix = "amp_velcurve_";

[[noreturn]] void fail(const std::string& message)
{
    throw Failure(message);
}

// A fixed ASCII set that does not depend on the locale and is well defined for bytes above 127.
bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isNameStart(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c) noexcept
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// The result points into the caller's text, which must outlive it.
std::string_view trim(std::string_view s) noexcept
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lowerAscii(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Messages carry opcode values and paths that need not be UTF-8.
juce::String displayText(const std::string& s)
{
    // An embedded zero would cut the message short, so such text takes the replacing path below,
    // where zeros and bytes above 127 become question marks.
    if (juce::CharPointer_UTF8::isValidString(s.c_str(), static_cast<int>(s.size())) && s.find('\0') == std::string::npos)
        return juce::String::fromUTF8(s.c_str(), static_cast<int>(s.size()));
    std::string clean(s);
    for (auto& c : clean)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            c = '?';
    return juce::String(clean);
}

juce::File toJuceFile(const fs::path& path)
{
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

fs::path toPath(const juce::File& file)
{
    return fs::path(file.getFullPathName().toStdString());
}

// The whole text must be one number: "12.5" fails as an integer because parsing stops at the
// point. from_chars ignores the locale but does not take a leading plus, so that is removed first.
template <typename T>
bool parseNumber(std::string_view text, T& out)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    std::from_chars_result result {};
    if constexpr (std::is_integral_v<T>)
        result = std::from_chars(first, last, out);
    else
        result = std::from_chars(first, last, out, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    // from_chars reads "inf" and "nan" as numbers, and a NaN would slip through the range
    // comparisons in number().
    if constexpr (!std::is_integral_v<T>)
        if (!std::isfinite(out))
            return false;
    return true;
}

bool acceptedOpcode(std::string_view name) noexcept
{
    if (name.substr(0, velocityCurvePrefix.size()) == velocityCurvePrefix)
        return true;
    return std::any_of(std::begin(acceptedOpcodes), std::end(acceptedOpcodes),
                       [name](const char* a) { return name == a; });
}

// Tries the expression's first alternative at position p.
bool headerAt(std::string_view text, std::size_t p, Token& token)
{
    if (text[p] != '<')
        return false;
    std::size_t q = p + 1;
    while (q < text.size() && isNameStart(text[q]))
        ++q;
    if (q == p + 1 || q >= text.size() || text[q] != '>')
        return false;
    // The match ends on the '>', not behind it, because opcodeAt needs that character as a
    // separator. In "<region>key=60" the match ends at 7, and the opcode is found from there with
    // its name at 8.
    token = { true, p, q, std::string(text.substr(p + 1, q - p - 1)) };
    return true;
}

// The second alternative at p with the name starting at nameStart.
bool opcodeFrom(std::string_view text, std::size_t p, std::size_t nameStart, Token& token)
{
    // Blanks may stand between name and '='. In " key = 60" the match starts at 0, the name covers
    // 1 to 3, and the value begins at 6, just behind the '='.
    if (nameStart >= text.size() || !isNameStart(text[nameStart]))
        return false;
    std::size_t q = nameStart + 1;
    while (q < text.size() && isNameChar(text[q]))
        ++q;
    const std::size_t nameEnd = q;
    while (q < text.size() && isBlank(text[q]))
        ++q;
    if (q >= text.size() || text[q] != '=')
        return false;
    token = { false, p, q + 1, std::string(text.substr(nameStart, nameEnd - nameStart)) };
    return true;
}

bool opcodeAt(std::string_view text, std::size_t p, Token& token)
{
    // "^" holds only at the very start: later searches continue after a match.
    if (p == 0 && opcodeFrom(text, p, p, token))
        return true;
    // A name must follow a blank or a '>', so an equals sign inside a word does not start a new
    // opcode halfway through it.
    if (isBlank(text[p]) || text[p] == '>')
        return opcodeFrom(text, p, p + 1, token);
    return false;
}

// The section that receives the opcodes now being read.
enum class Target
{
    control,
    global,
    master,
    group,
    region
};

// Gives the same message for a wrong extension, a special file, an oversized file and a failed
// read.
std::string loadText(const juce::File& file)
{
    const juce::String invalid = "Choose a valid SFZ file (up to 1 MiB).";
    // A regular file only: opening a named pipe would wait for a writer forever.
    std::error_code ec;
    if (!file.getFileExtension().equalsIgnoreCase(".sfz") || !fs::is_regular_file(toPath(file), ec)
        || file.getSize() > maxFileBytes)
        fail(invalid.toStdString());
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        fail(invalid.toStdString());
    // The size may change between the check and the read: never take more.
    std::string bytes(static_cast<std::size_t>(maxFileBytes) + 1, '\0');
    // The buffer is one byte larger than the limit, so a file that has grown shows itself by
    // filling it.
    const auto got = in.read(bytes.data(), static_cast<int>(bytes.size()));
    if (got < 0 || got > maxFileBytes)
        fail(invalid.toStdString());
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// Returns the text without byte order mark and comments, its lines trimmed and ended by a single
// newline. That newline is a blank to the scanner, so it separates an opcode from the one on the
// line before.
std::string dropComments(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string joined;
    joined.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos <= text.size())
    {
        std::size_t lineEnd = text.find_first_of("\r\n", pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(pos, lineEnd - pos);
        // Cuts at the first double slash wherever it stands, inside a value too.
        if (const auto comment = line.find("//"); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = trim(line);
        if (!line.empty() && line.front() == '#')
            fail("SFZ include and macro directives are not supported.");
        if (lineEnd < text.size() || !line.empty())
        {
            joined.append(line);
            joined.push_back('\n');
        }
        if (lineEnd >= text.size())
            break;
        // A CR followed by LF is one line break; either character alone is one as well.
        pos = lineEnd + ((text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n') ? 2 : 1);
    }
    return joined;
}

// One distinct sample file as its header described it in the first pass. The second pass holds the
// reopened file against these figures.
struct SourceFile
{
    juce::File file;
    // Where the file's first frame lies on the joined axis: after a file of 1000 frames at 0, the
    // next starts at 1000.
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;
    unsigned int channels = 0;
    double sampleRate = 0.0;
};

void registerFormats(juce::AudioFormatManager& formats)
{
    // Only the sample formats the instrument accepts reach the decoders.
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
}

std::string fileName(const juce::File& file)
{
    return file.getFileName().toStdString();
}

// Returns null with wasCancelled set when the caller stops it, and throws for other failures. All
// headers are accepted before any sample memory is allocated.
std::shared_ptr<const WavetableBank> loadInstrument(const juce::File& file, const std::function<bool()>& cancelled,
                                                    bool& wasCancelled)
{
    // An empty function means the load cannot be cancelled.
    const auto isCancelled = [&] {
        wasCancelled = cancelled && cancelled();
        return wasCancelled;
    };

    const auto regionMaps = readRegions(file);
    juce::AudioFormatManager formats;
    registerFormats(formats);

    // front() is valid because parseRegions refuses a file without regions. The first region sets
    // the mode the others must share.
    const int mode = number<int>(regionMaps.front(), "tembra_key_selection", 0, 0, 1);
    const juce::File folder = file.getParentDirectory();
    std::map<std::string, SourceFile> sources;
    std::int64_t total = 0;
    std::vector<SampleRegion> regions;
    std::vector<std::string> names;
    regions.reserve(regionMaps.size());
    names.reserve(regionMaps.size());

    for (const auto& map : regionMaps)
    {
        if (number<int>(map, "tembra_key_selection", 0, 0, 1) != mode)
            fail("All SFZ regions must use the same key-selection mode.");
        if (isCancelled())
            return {};
        const juce::File sample = audioFile(folder, map);
        // The resolved path is the key, so regions that name one file by different routes share a
        // single decoded copy.
        const std::string key = sample.getFullPathName().toStdString();
        auto found = sources.find(key);
        if (found == sources.end())
        {
            SourceFile source;
            source.file = sample;
            source.firstFrame = total;
            // The reader is closed again at once: an instrument of 1024 files
            // must not hold 1024 descriptors open inside the host. A FLAC
            // file's decoded length is checked once, when it is read below.
            const auto opened = audiofile::open(formats, sample, 2, audiofile::FlacLength::declared);
            // Handled apart from the test below so that a cut file is reported as a decoding
            // problem and not as an invalid one.
            if (opened.verdict == audiofile::Verdict::truncated)
                fail("Could not decode SFZ audio: " + key);
            const auto& reader = opened.reader;
            // The length is compared with the room still left, so total cannot pass maxFrames.
            // That bound also lets the frame numbers below be passed as int.
            const bool usable = reader != nullptr && reader->lengthInSamples >= 2
                                && reader->lengthInSamples <= maxFrames - total
                                && (reader->numChannels == 1 || reader->numChannels == 2)
                                && std::isfinite(reader->sampleRate) && reader->sampleRate >= 8000.0
                                && reader->sampleRate <= 384000.0;
            if (!usable)
                fail("Invalid sample or instrument exceeds the 80-million-frame limit: " + fileName(sample));
            source.frames = reader->lengthInSamples;
            source.channels = reader->numChannels;
            source.sampleRate = reader->sampleRate;
            total += source.frames;
            found = sources.emplace(key, source).first;
        }
        const SourceFile& source = found->second;
        regions.push_back(makeRegion(map, source.sampleRate, static_cast<int>(source.firstFrame),
                                     static_cast<int>(source.frames)));
        names.push_back(fileName(sample));
    }

    if (isCancelled())
        return {};
    SamplePlaybackData data;
    // Both channels get the full length, since mono files are copied to the right side as well.
    data.left.resize(static_cast<std::size_t>(total));
    data.right.resize(static_cast<std::size_t>(total));

    // This runs in path order, not in the order of the regions; firstFrame, fixed earlier, decides
    // where the samples go.
    for (const auto& [path, source] : sources)
    {
        const std::string decodeError = "Could not decode SFZ audio: " + path;
        // Opened with the default length check, which decodes a FLAC file in full. Length and
        // channels are compared again because the file may have changed since the first pass, and
        // a longer one would not fit its place.
        const auto reader = audiofile::open(formats, source.file, 2).reader;
        if (reader == nullptr || reader->lengthInSamples != source.frames || reader->numChannels != source.channels)
            fail(decodeError);
        // Working in chunks lets a cancel take effect in the middle of a long file. The last chunk
        // takes the frames that remain.
        for (std::int64_t position = 0; position < source.frames; position += decodeChunkFrames)
        {
            if (isCancelled())
                return {};
            const int count = static_cast<int>(std::min<std::int64_t>(decodeChunkFrames, source.frames - position));
            const auto at = static_cast<std::size_t>(source.firstFrame + position);
            float* channels[2] = { data.left.data() + at, data.right.data() + at };
            if (!reader->read(channels, static_cast<int>(source.channels), position, count))
                fail(decodeError);
            if (source.channels == 1)
                std::copy_n(channels[0], count, channels[1]);
            // Float files may hold anything: infinities and NaN become silence, and a value of
            // 12.0 is limited to 8.0.
            for (float* channel : channels)
                for (int i = 0; i < count; ++i)
                    channel[i] = std::isfinite(channel[i]) ? std::clamp(channel[i], -8.0f, 8.0f) : 0.0f;
        }
    }

    data.sampleMode = 4;
    data.sampleRoot = 60;
    data.selectRegionByMidiNote = true;
    data.pitchedRegionSelection = mode == 1;
    data.regions = std::move(regions);
    data.regionNames = std::move(names);
    auto bank = WavetableBank::fromSample(std::move(data), file.getFileNameWithoutExtension().toStdString());
    if (bank == nullptr)
        fail("The SFZ contains inconsistent key, velocity or audio bounds.");
    return bank;
}
} // namespace

// Bytes that start no token are skipped here and remain in the text between two matches, where
// parseRegions picks them up as values. Positions refer to the text passed in.
std::vector<Token> scanTokens(std::string_view text)
{
    std::vector<Token> tokens;
    std::size_t p = 0;
    while (p < text.size())
    {
        Token token;
        if (headerAt(text, p, token) || opcodeAt(text, p, token))
        {
            p = token.matchEnd;
            tokens.push_back(std::move(token));
        }
        else
        {
            ++p;
        }
    }
    return tokens;
}

// A region copies its inherited opcodes when its header is met, so later changes to an outer
// section do not reach it. Precedence rises from control through global, master and group to the
// region itself.
std::vector<OpcodeMap> parseRegions(std::string_view raw)
{
    const std::string text = dropComments(raw);
    const auto tokens = scanTokens(text);

    OpcodeMap control, global, master, group;
    std::vector<OpcodeMap> regions;
    // Numbers the sections that can hold a sequence. It starts at 1 and rises with each global,
    // master or group header, so regions below the same header share a number.
    int counter = 1;
    // Opcodes before the first header count as global.
    Target target = Target::global;
    std::size_t regionBytes = 0;

    const auto targetMap = [&]() -> OpcodeMap& {
        switch (target)
        {
            case Target::control: return control;
            case Target::master: return master;
            case Target::group: return group;
            case Target::region: return regions.back();
            case Target::global: break;
        }
        return global;
    };
    // Charges a new region for everything it inherits. With 20000 bytes inherited by each, the
    // 839th region would pass the 16 MiB limit, long before 1024 copies exist.
    const auto account = [&](const OpcodeMap& map) {
        for (const auto& [name, value] : map)
            regionBytes += name.size() + value.size();
        if (map.size() > maxOpcodesPerRegion || regionBytes > maxRegionTextBytes)
            fail("SFZ regions exceed the supported number or length of opcodes.");
    };

    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        const Token& token = tokens[i];
        if (token.header)
        {
            const std::string& name = token.name;
            if (name == "control")
            {
                // Control keeps what it already holds and leaves the other sections and the
                // counter alone.
                target = Target::control;
            }
            else if (name == "global")
            {
                // A new outer section ends the ones nested in it, so their opcodes must not leak
                // into the regions that follow.
                global.clear();
                master.clear();
                group.clear();
                ++counter;
                target = Target::global;
            }
            else if (name == "master")
            {
                master.clear();
                group.clear();
                ++counter;
                target = Target::master;
            }
            else if (name == "group")
            {
                group.clear();
                ++counter;
                target = Target::group;
            }
            else if (name == "region")
            {
                if (regions.size() >= static_cast<std::size_t>(maxRegions))
                    fail("An instrument supports up to 1024 SFZ regions.");
                // The layers are applied from weakest to strongest, each overwriting what came
                // before.
                OpcodeMap region = control;
                for (const OpcodeMap* layer : { &global, &master, &group })
                    for (const auto& [key, value] : *layer)
                        region.insert_or_assign(key, value);
                // Regions that inherit seq_length need a common group to take turns in. The
                // counter supplies it unless the file names one. The region's own opcodes have not
                // been read at this point.
                if (region.count("seq_length") != 0 && region.count("tembra_sequence_group") == 0)
                    region.emplace("tembra_sequence_group", std::to_string(counter));
                account(region);
                regions.push_back(std::move(region));
                target = Target::region;
            }
            else
            {
                fail("Unsupported SFZ section: " + name);
            }
            continue;
        }

        // A value runs to the start of the next token, so it may contain blanks. In "sample=my
        // kick.wav key=60" it covers 7 to 17 and gives "my kick.wav", since "kick" is not followed
        // by '='.
        const std::size_t valueEnd = i + 1 < tokens.size() ? tokens[i + 1].matchStart : text.size();
        std::string_view value = trim(std::string_view(text).substr(token.matchEnd, valueEnd - token.matchEnd));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        OpcodeMap& map = targetMap();
        const auto previous = map.find(token.name);
        // Opcodes of the outer sections are not counted here; account charges them when a region
        // copies them.
        if (target == Target::region)
        {
            // The old pair was added earlier, so this cannot go below zero. Replacing key=60 with
            // key=7 takes off 5 bytes and adds 4.
            if (previous != map.end())
                regionBytes -= previous->first.size() + previous->second.size();
            regionBytes += token.name.size() + value.size();
            if ((previous == map.end() && map.size() + 1 > maxOpcodesPerRegion) || regionBytes > maxRegionTextBytes)
                fail("SFZ regions exceed the supported number or length of opcodes.");
        }
        map.insert_or_assign(token.name, std::string(value));
    }

    if (regions.empty())
        fail("The SFZ file has no sample regions.");
    return regions;
}

std::vector<OpcodeMap> readRegions(const juce::File& file)
{
    return parseRegions(loadText(file));
}

// The fallback stands in for a missing opcode; one present with an empty value returns the empty
// text.
std::string get(const OpcodeMap& map, std::string_view name, std::string_view fallback)
{
    const auto found = map.find(name);
    return found != map.end() ? found->second : std::string(fallback);
}

// Both bounds are inclusive. The fallback is returned unchecked, so a caller can pass one outside
// the range to mark a missing opcode, as makeRegion does for ampeg_release. An empty value is an
// error.
template <typename T>
T number(const OpcodeMap& map, std::string_view name, T fallback, T minimum, T maximum)
{
    const auto found = map.find(name);
    if (found == map.end())
        return fallback;
    T value {};
    if (!parseNumber(found->second, value) || value < minimum || value > maximum)
        fail("Invalid SFZ " + std::string(name) + ": " + found->second);
    return value;
}

// The template's body is in this source file, so other sources can link just the types
// instantiated here.
template int number<int>(const OpcodeMap&, std::string_view, int, int, int);
template float number<float>(const OpcodeMap&, std::string_view, float, float, float);
template double number<double>(const OpcodeMap&, std::string_view, double, double, double);

// Takes a MIDI number or a note name such as C#4. Unlike number(), it treats an empty value as
// missing.
int note(const OpcodeMap& map, std::string_view name, int fallback)
{
    const auto found = map.find(name);
    if (found == map.end() || found->second.empty())
        return fallback;
    const std::string& value = found->second;
    const char first = static_cast<char>(value[0] >= 'a' && value[0] <= 'z' ? value[0] - 'a' + 'A' : value[0]);
    if (first < 'A' || first > 'G')
        return number<int>(map, name, fallback, 0, 127);

    static constexpr int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    int result = semitones[first - 'A'];
    std::size_t at = 1;
    // The first letter is already consumed, so a 'b' here means flat: "bb3" is B flat 3, which
    // gives 11 - 1 + 36 + 12 = 58.
    if (at < value.size() && (value[at] == '#' || value[at] == 'b'))
    {
        result += value[at] == '#' ? 1 : -1;
        ++at;
    }
    const std::string rest = value.substr(at);
    int octave = 0;
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    const auto parsed = std::from_chars(begin, end, octave);
    // Limiting the octave before the multiplication below keeps the arithmetic from overflowing.
    if (rest.empty() || parsed.ec != std::errc() || parsed.ptr != end || octave < -2 || octave > 10)
        fail("Invalid SFZ octave: " + rest);
    // C4 gives 48 + 12 = 60 and C-1 gives 0. G9 reaches 127, so G#9 is refused, as is C-2 with
    // -12.
    result += 12 * octave + 12;
    if (result < 0 || result > 127)
        fail("SFZ note is outside the MIDI range: " + value);
    return result;
}

// Translates one opcode map into a region on the joined frame axis. frameCount must be at least 1,
// or the offset and end ranges would be empty; loadInstrument passes 2 or more.
SampleRegion makeRegion(const OpcodeMap& map, double sampleRate, int firstFrame, int frameCount)
{
    for (const auto& [name, value] : map)
        if (!acceptedOpcode(name))
            fail("Unsupported SFZ opcode: " + name);

    const std::string trigger = get(map, "trigger", "attack");
    const std::string loopMode = get(map, "loop_mode", "no_loop");
    if (trigger != "attack" || (loopMode != "no_loop" && loopMode != "one_shot" && loopMode != "loop_continuous"))
        fail("Only SFZ attack regions with no loop, one-shot or continuous loop are supported.");

    const int lastFrame = frameCount - 1;
    SampleRegion r;
    r.ignoreKeyRelease = loopMode == "one_shot";
    r.chokeGroup = number<int>(map, "group", 0, 0, 128);
    r.offBy = number<int>(map, "off_by", 0, 0, 128);
    r.sequenceLength = number<int>(map, "seq_length", 1, 1, 128);
    // The position is bounded by the length just read, so that line must come first. A length of 1
    // means no rotation, and its group becomes 0.
    r.sequencePosition = number<int>(map, "seq_position", 1, 1, r.sequenceLength);
    r.sequenceGroup = r.sequenceLength >= 2 ? number<int>(map, "tembra_sequence_group", 1, 1, 1024) : 0;

    // key is shorthand for both ends and the root, and the specific opcodes override it: key=60
    // with lokey=48 covers 48 to 60 with root 60. Zero is a real key, so -1 marks a missing one.
    const int key = note(map, "key", -1);
    r.lowKey = note(map, "lokey", key >= 0 ? key : 0);
    r.highKey = note(map, "hikey", key >= 0 ? key : 127);
    r.root = note(map, "pitch_keycenter", key >= 0 ? key : 60);
    r.lowVelocity = number<int>(map, "lovel", 1, 1, 127);
    r.highVelocity = number<int>(map, "hivel", 127, 1, 127);
    r.first = firstFrame + number<int>(map, "offset", 0, 0, lastFrame);
    // The file's end names the last frame played, while r.end lies one past it. For a file of 1000
    // frames placed at 5000, the default 999 becomes 6000.
    r.end = firstFrame + number<int>(map, "end", lastFrame, 0, lastFrame) + 1;

    const double tune = number<double>(map, "tune", 0.0, -1200.0, 1200.0);
    const int transpose = number<int>(map, "transpose", 0, -24, 24);
    // Tuning is folded into the playback rate, with tune in cents and transpose in semitones of
    // 100 cents. A transpose of 12 doubles 44100 to 88200.
    r.rate = sampleRate * std::pow(2.0, (tune + 100.0 * static_cast<double>(transpose)) / 1200.0);
    r.rootFrequency = 261.6255653006;
    r.gainDb = number<float>(map, "volume", 0.0f, -60.0f, 24.0f);
    r.keyTrackDb = 0.0f;
    r.velocityTrack = number<float>(map, "amp_veltrack", 100.0f, 0.0f, 100.0f) / 100.0f;
    r.attackSeconds = number<float>(map, "ampeg_attack", 0.0f, 0.0f, 4.0f);
    // The fallback of -1 lies outside the accepted range, so it cannot be mistaken for a release
    // time from the file.
    r.releaseSeconds = number<float>(map, "ampeg_release", -1.0f, 0.0f, 32.0f);

    // One bit per opcode present: 1 for hold, 2 for decay, 4 for sustain, so hold with sustain
    // gives 5. If any is present, the missing ones take the defaults below.
    r.contourFlags = (map.count("ampeg_hold") != 0 ? 1 : 0) | (map.count("ampeg_decay") != 0 ? 2 : 0)
                     | (map.count("ampeg_sustain") != 0 ? 4 : 0);
    if (r.contourFlags != 0)
    {
        r.holdSeconds = number<float>(map, "ampeg_hold", 0.0f, 0.0f, 32.0f);
        r.decaySeconds = number<float>(map, "ampeg_decay", 0.0f, 0.0f, 32.0f);
        r.sustainLevel = number<float>(map, "ampeg_sustain", 100.0f, 0.0f, 100.0f) / 100.0f;
    }
    else
    {
        r.holdSeconds = 0.0f;
        r.decaySeconds = 0.0f;
        r.sustainLevel = 1.0f;
    }

    if (loopMode == "loop_continuous")
    {
        r.loopStart = firstFrame + number<int>(map, "loop_start", 0, 0, lastFrame);
        // Like end, loop_end names the last frame inside the loop, hence the added 1.
        r.loopEnd = firstFrame + number<int>(map, "loop_end", lastFrame, 0, lastFrame) + 1;
    }
    else
    {
        r.loopStart = 0;
        r.loopEnd = 0;
    }

    // The curve's fixed ends, which the file may override. The map keeps the points sorted and
    // distinct, so the interpolation below never divides by zero.
    std::map<int, float> points { { 0, 0.0f }, { 127, 1.0f } };
    bool anyPoint = false;
    for (const auto& [name, value] : map)
    {
        if (name.compare(0, velocityCurvePrefix.size(), velocityCurvePrefix) != 0)
            continue;
        const std::string velocityText = name.substr(velocityCurvePrefix.size());
        int velocity = 0;
        if (!parseNumber(velocityText, velocity) || velocity < 0 || velocity > 127)
            fail("Invalid SFZ point: " + velocityText);
        points[velocity] = number<float>(map, name, 0.0f, 0.0f, 1.0f);
        anyPoint = true;
    }
    r.hasVelocityCurve = false;
    r.velocityCurve.fill(0.0f);
    // The points above are checked even when velocity tracking is 0 and the curve goes unused.
    if (anyPoint && r.velocityTrack > 0.0f)
    {
        r.hasVelocityCurve = true;
        // Draws straight lines between neighbouring points. With a single point of 0.8 at 64,
        // velocity 32 gets 0.8 * 32 / 64 = 0.4, and from 64 the line climbs to 1 at 127. Each
        // segment writes its end value exactly, and the next one starts from the same number.
        for (auto a = points.begin(), b = std::next(a); b != points.end(); ++a, ++b)
        {
            const int x0 = a->first, x1 = b->first;
            const float y0 = a->second, y1 = b->second;
            for (int v = x0; v <= x1; ++v)
                r.velocityCurve[static_cast<std::size_t>(v)] =
                    v == x1 ? y1 : y0 + (y1 - y0) * static_cast<float>(v - x0) / static_cast<float>(x1 - x0);
        }
    }
    return r;
}

// Resolves a region's sample to an existing audio file inside the instrument folder, or throws. A
// path with ".." may pass the text check; the resolved location decides.
juce::File audioFile(const juce::File& instrumentFolder, const OpcodeMap& map)
{
    const std::string sample = get(map, "sample", "");
    const std::string prefix = get(map, "default_path", "");
    // Refuses absolute paths, colons and embedded zeros, which would end the path early at the
    // system call.
    const auto unsafe = [](const std::string& p) {
        return p.find(':') != std::string::npos || p.find('\0') != std::string::npos || (!p.empty() && p.front() == '/');
    };
    if (sample.empty() || unsafe(sample) || unsafe(prefix))
        fail("SFZ sample paths must be relative to the instrument folder.");

    // Both sides are compared in resolved form, because a folder reached through a link would
    // otherwise not match its own files.
    const fs::path folder = toPath(canonical(instrumentFolder));
    const fs::path relative = prefix.empty() ? fs::path(sample) : fs::path(prefix + "/" + sample);
    fs::path resolved;
    try
    {
        // Follows links and removes "..", and throws when the file does not exist.
        resolved = fs::canonical(folder / relative);
    }
    catch (const fs::filesystem_error& e)
    {
        fail(e.code().message() + ": " + (prefix.empty() ? sample : prefix + "/" + sample));
    }

    // Inside the folder at any depth: the folder's components lead the path.
    const auto [folderEnd, resolvedAt] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    // Comparing whole components keeps /a/kit2/x.wav from counting as inside /a/kit, which a plain
    // text prefix would allow. The second condition excludes the folder itself.
    const bool inside = folderEnd == folder.end() && resolvedAt != resolved.end();
    std::error_code ec;
    const std::string extension = lowerAscii(resolved.extension().string());
    const bool audio = extension == ".wav" || extension == ".flac" || extension == ".aif" || extension == ".aiff";
    if (!inside || !fs::is_regular_file(resolved, ec) || !audio)
        fail("SFZ requires WAV, FLAC or AIFF samples inside its folder.");
    return toJuceFile(resolved);
}

juce::File canonical(const juce::File& file)
{
    std::error_code ec;
    const fs::path resolved = fs::canonical(toPath(file), ec);
    if (ec)
        fail(ec.message() + ": " + file.getFullPathName().toStdString());
    return toJuceFile(resolved);
}

// Lets no standard exception escape. A cancelled load returns null and leaves error untouched,
// which is how a caller tells it from a failure; error is not cleared on success either.
std::shared_ptr<const WavetableBank> load(const juce::File& file, juce::String& error,
                                          const std::function<bool()>& cancelled)
{
    bool wasCancelled = false;
    try
    {
        auto bank = loadInstrument(file, cancelled, wasCancelled);
        if (bank == nullptr && !wasCancelled)
            error = "The SFZ contains inconsistent key, velocity or audio bounds.";
        return bank;
    }
    catch (const Failure& failure)
    {
        // The text may quote raw bytes from the file, so it is made displayable first.
        error = displayText(failure.what());
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to load the SFZ instrument.";
    }
    catch (const std::length_error&)
    {
        error = "Not enough memory to load the SFZ instrument.";
    }
    catch (const std::exception& other)
    {
        error = displayText(other.what());
    }
    return {};
}
} // namespace tembra::sfz
