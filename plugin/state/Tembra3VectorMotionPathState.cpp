/*
 * Keeps a recorded motion path as base-64 text in a child node of the parameter tree and hands the
 * decoded path to the audio thread. set writes or removes the node; the tree's listener callbacks
 * then run publish, which decodes the node through get and copies it into atomics between two
 * steps of a sequence counter. audioSnapshot copies the atomics back and keeps its previous path
 * when the counter shows an overlap. Decoding is all or nothing: a bad character, count,
 * coordinate, time or flag gives the empty path.
 */
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include <cmath>
#include <cstring>

namespace
{
using Path = tembra::RecordedVectorPath;

// The node's type, made once: the listeners see every parameter tree of the
// state go by, and a type made from its text each time searches the pool.
const juce::Identifier& nodeTypeId()
{
    static const juce::Identifier id { Tembra3VectorMotionPathState::nodeType };
    return id;
}

constexpr std::uint32_t magicPoints = 0x31504D56u;      // "VMP1"
constexpr std::uint32_t magicTimes = 0x32504D56u;       // "VMP2"
constexpr std::uint32_t magicTimesFlags = 0x33504D56u;  // "VMP3"
constexpr int headerBytes = 12;
constexpr float minimumCycleSeconds = 0.01f;
constexpr float maximumCycleSeconds = 120.0f;
constexpr float coordinateTolerance = 1.001f;

// The framework's base-64 alphabet: 6-bit groups of a little-endian bit stream.
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// The ranges join without gaps: '.' is 0, the capitals 1 to 26, the small letters 27 to 52, the
// digits 53 to 62 and '+' 63, so 'b' gives 28. The -1 for other characters makes readBase64 refuse
// the text.
int alphabetValue(juce::juce_wchar c) noexcept
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (int) (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (int) (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (int) (c - '0');
    if (c == '+')
        return 63;
    return -1;
}

// The framework's base-64 text ("<byte count>.<groups>") read strictly: the
// count is digits only and bounded, the groups are exactly as many as the
// count needs and all from the alphabet. The count is never trusted as a size
// on its own, and a truncated or padded text is refused.
bool readBase64(const juce::String& text, size_t maximumBytes, juce::MemoryBlock& out)
{
    auto p = text.getCharPointer();
    size_t count = 0;
    int digits = 0;
    for (; !p.isEmpty() && *p != '.'; ++p)
    {
        const auto c = *p;
        // At most nine digits keep the count below 1,000,000,000, so it cannot overflow before it
        // is compared with the limit.
        if (c < '0' || c > '9' || ++digits > 9)
            return false;
        count = count * 10 + (size_t) (c - '0');
    }
    if (p.isEmpty() || digits == 0 || count > maximumBytes)
        return false;
    ++p; // the '.'

    // Rounds up to whole groups: 28 bytes are 224 bits, which need 38 groups (228 bits) and leave
    // four bits over.
    const size_t groups = (count * 8 + 5) / 6;
    out.setSize(count, true);
    auto* bytes = static_cast<std::uint8_t*>(out.getData());
    std::uint32_t bits = 0;
    int held = 0;
    size_t written = 0;
    for (size_t g = 0; g < groups; ++g, ++p)
    {
        if (p.isEmpty())
            return false;
        const int v = alphabetValue(*p);
        if (v < 0)
            return false;
        // Earlier groups fill the lower bits. At most 6 bits wait between groups, so held never
        // passes 12 and the 32-bit store is wide enough.
        bits |= (std::uint32_t) v << held;
        held += 6;
        while (held >= 8 && written < count)
        {
            bytes[written++] = (std::uint8_t) (bits & 0xffu);
            bits >>= 8;
            held -= 8;
        }
    }
    return p.isEmpty() && written == count;
}

juce::String writeBase64(const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    const size_t size = block.getSize();
    juce::String text(juce::String((juce::uint64) size) + ".");
    juce::String groups;
    groups.preallocateBytes((size * 8 + 5) / 6 + 1);
    std::uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < size; ++i)
    {
        bits |= (std::uint32_t) bytes[i] << held;
        held += 8;
        while (held >= 6)
        {
            groups += alphabet[bits & 63u];
            bits >>= 6;
            held -= 6;
        }
    }
    // Whole bytes leave 0, 2 or 4 bits here; a remainder goes out as one more group with zeros
    // above it. 28 bytes leave 2 bits, the 38th group.
    if (held > 0)
        groups += alphabet[bits & 63u];
    return text + groups;
}

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. Four
// bytes must be readable at p.
std::uint32_t readU32(const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

// Copies the bit pattern, so NaN and infinity can come out; decodeStream tests each value with
// isfinite before using it.
float readF32(const std::uint8_t* p) noexcept
{
    const std::uint32_t u = readU32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void writeU32(juce::MemoryOutputStream& out, std::uint32_t v)
{
    out.writeInt((int) v); // the framework writes little-endian
}

void writeF32(juce::MemoryOutputStream& out, float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    writeU32(out, u);
}
} // namespace

// Listens on the caller's own ValueTree object through a reference, so that object must outlive
// this one. The publish call makes a path already in the tree available without waiting for a
// change; it moves the sequence from 0 to 2, so the first audioSnapshot sees something new.
Tembra3VectorMotionPathState::Tembra3VectorMotionPathState(juce::ValueTree& stateTree) : state(stateTree)
{
    state.addListener(this);
    publish();
}

Tembra3VectorMotionPathState::~Tembra3VectorMotionPathState()
{
    state.removeListener(this);
}

juce::MemoryBlock Tembra3VectorMotionPathState::encodeStream(const Path& path)
{
    // The version follows the path: flags -> "VMP3", times -> "VMP2", else "VMP1".
    const bool flags = path.hasFlags;
    const bool timed = path.timed;
    // Only the loop is clamped to the array size; the header keeps the count as given. A count of
    // 300 writes 256 records, and decodeStream refuses the result.
    const int n = juce::jlimit(0, Path::maximumPoints, (int) path.count);
    juce::MemoryOutputStream out(256);
    writeU32(out, flags ? magicTimesFlags : (timed ? magicTimes : magicPoints));
    out.writeInt(path.count);
    writeF32(out, path.cycleSeconds);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        writeF32(out, path.points[k].x);
        writeF32(out, path.points[k].y);
        // A path with flags but no times gets evenly spaced ones, as the flagged record always has
        // a time field: five points give 0, 0.25, 0.5, 0.75 and 1. Such a path decodes as timed.
        // The max keeps a single point from dividing by zero.
        if (timed || flags)
            writeF32(out, timed ? path.times[k] : (float) i / (float) (std::max(n, 2) - 1));
        if (flags)
            out.writeByte((char) path.flags[k]);
    }
    return out.getMemoryBlock();
}

juce::String Tembra3VectorMotionPathState::encode(const Path& path)
{
    return writeBase64(encodeStream(path));
}

Path Tembra3VectorMotionPathState::decodeStream(const void* data, size_t size)
{
    // The smallest valid stream is 28 bytes: the 12-byte header and two 8-byte points. This also
    // makes the header reads below stay inside the data.
    if (data == nullptr || size <= 27 || size > (size_t) maximumStreamBytes)
        return emptyPath();
    const auto* b = static_cast<const std::uint8_t*>(data);
    const std::uint32_t magic = readU32(b);
    if (magic != magicPoints && magic != magicTimes && magic != magicTimesFlags)
        return emptyPath();
    const bool timed = magic != magicPoints;
    const bool flags = magic == magicTimesFlags;
    const size_t record = flags ? 13 : (timed ? 12 : 8);

    // Read as signed, so a huge count turns negative and fails the lower bound. The range test
    // comes before the size product, and the exact size match keeps the record loop inside the
    // buffer: two flagged points must be 12 + 2 * 13 = 38 bytes.
    const auto n = (std::int32_t) readU32(b + 4);
    const float cycle = readF32(b + 8);
    if (n < 2 || n > Path::maximumPoints || size != (size_t) headerBytes + (size_t) n * record || !std::isfinite(cycle)
        || cycle < minimumCycleSeconds || cycle > maximumCycleSeconds)
        return emptyPath();

    Path path;
    path.count = n;
    path.cycleSeconds = cycle;
    path.timed = timed;
    path.hasFlags = flags;
    const std::uint8_t* r = b + headerBytes;
    for (int i = 0; i < n; ++i, r += record)
    {
        const auto k = (size_t) i;
        const float x = readF32(r);
        const float y = readF32(r + 4);
        if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > coordinateTolerance || std::abs(y) > coordinateTolerance)
            return emptyPath();
        path.points[k] = { juce::jlimit(-1.0f, 1.0f, x), juce::jlimit(-1.0f, 1.0f, y) };
        if (timed)
        {
            const float t = readF32(r + 8);
            if (!std::isfinite(t))
                return emptyPath();
            // Times start at exactly 0, rise strictly and end at exactly 1: 0, 0.4, 1 passes, but
            // 0, 0.4, 0.4, 1 is refused. The first point is handled apart because it has no
            // predecessor to compare with.
            const bool ordered = i == 0 ? t == 0.0f : t > path.times[k - 1] && (i == n - 1 ? t == 1.0f : t < 1.0f);
            if (!ordered)
                return emptyPath();
            path.times[k] = t;
        }
        if (flags)
        {
            // Only the low three bits may be set; 8 or more refuses the path.
            if (r[12] > 7)
                return emptyPath();
            path.flags[k] = r[12];
        }
    }
    return path;
}

Path Tembra3VectorMotionPathState::decode(const juce::String& text)
{
    // The length check runs before anything is read, so an oversized text
    // from a damaged state costs no allocation.
    if (text.isEmpty() || text.length() > maximumTextLength)
        return emptyPath();
    juce::MemoryBlock bytes;
    if (!readBase64(text, (size_t) maximumStreamBytes, bytes))
        return emptyPath();
    return decodeStream(bytes.getData(), bytes.getSize());
}

juce::ValueTree Tembra3VectorMotionPathState::findNode() const
{
    return state.getChildWithName(nodeType);
}

Path Tembra3VectorMotionPathState::get() const
{
    const auto node = findNode();
    if (!node.isValid())
        return emptyPath();
    const auto* data = node.getPropertyPointer(dataProperty);
    return data != nullptr && data->isString() ? decode(data->toString()) : emptyPath();
}

// Does not publish directly: the tree change calls back into the listener methods below, so undo
// and redo reach the audio thread by the same route.
void Tembra3VectorMotionPathState::set(const Path& path, juce::UndoManager* undoManager)
{
    auto node = findNode();
    if (path.isValid())
    {
        const auto text = encode(path);
        if (node.isValid())
            node.setProperty(dataProperty, text, undoManager);
        else
        {
            // The text goes in before the node joins the tree and without the undo manager, so the
            // child-added callback already finds the data and undo has a single step to reverse.
            juce::ValueTree fresh(nodeType);
            fresh.setProperty(dataProperty, text, nullptr);
            state.appendChild(fresh, undoManager);
        }
    }
    else if (node.isValid())
        state.removeChild(node, undoManager);
}

void Tembra3VectorMotionPathState::publish()
{
    // Keeps publications apart. Two overlapping writers could take the sequence from 4 to 5 to 6,
    // and the even 6 would look complete while both were still storing. Reading the node under the
    // lock also makes the later publication use the later state.
    const juce::ScopedLock sl(publishLock);
    const Path path = get();
    // Release stores: a reader that sees any new word also sees the odd sequence.
    const auto r = std::memory_order_release;

    sequence.fetch_add(1, std::memory_order_acq_rel); // odd: a publication is being written
    publishedCount.store(path.count, r);
    publishedCycle.store(path.cycleSeconds, r);
    publishedTimed.store(path.timed ? 1 : 0, r);
    publishedHasFlags.store(path.hasFlags ? 1 : 0, r);
    // Entries past the count keep old values; tryCopy stops at the count and reads times and flags
    // only when their markers are set.
    for (int i = 0; i < path.count; ++i)
    {
        const auto k = (size_t) i;
        publishedX[k].store(path.points[k].x, r);
        publishedY[k].store(path.points[k].y, r);
        if (path.timed)
            publishedTimes[k].store(path.times[k], r);
        if (path.hasFlags)
            publishedFlags[k].store(path.flags[k], r);
    }
    sequence.fetch_add(1, std::memory_order_release); // even: complete
}

// Fills out even when it fails, so the caller must discard it on false. The revision becomes the
// sequence value seen, which ties the copy to its publication.
bool Tembra3VectorMotionPathState::tryCopy(std::uint64_t seen, Path& out) const noexcept
{
    // Acquire loads: the sequence re-read below cannot move before any of them.
    const auto r = std::memory_order_acquire;
    out = Path {};
    const int n = juce::jlimit(0, Path::maximumPoints, (int) publishedCount.load(r));
    out.count = n;
    out.cycleSeconds = publishedCycle.load(r);
    out.timed = publishedTimed.load(r) == 1;
    out.hasFlags = publishedHasFlags.load(r) == 1;
    out.revision = seen;
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        out.points[k] = { publishedX[k].load(r), publishedY[k].load(r) };
        if (out.timed)
            out.times[k] = publishedTimes[k].load(r);
        if (out.hasFlags)
            out.flags[k] = publishedFlags[k].load(r);
    }
    return sequence.load(std::memory_order_acquire) == seen;
}

const Path& Tembra3VectorMotionPathState::audioSnapshot() noexcept
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto seen = sequence.load(std::memory_order_acquire);
        // Nothing new, or a write in progress: the audio thread keeps its path instead of waiting.
        // If the sequence moves from 6 to 8 during a copy, tryCopy fails and the second attempt
        // starts from 8.
        if (seen == lastCopiedSequence || (seen & 1u) != 0)
            return audioCopy;
        // Built on the stack: the audio copy changes only when the copy counts.
        Path fresh;
        if (tryCopy(seen, fresh))
        {
            audioCopy = fresh;
            lastCopiedSequence = seen;
            return audioCopy;
        }
    }
    return audioCopy; // both attempts raced a publication: the next block tries again
}

// The flag is stored last with release and readPreview loads it first with acquire, so a reader
// that sees this flag finds this position or a newer one.
void Tembra3VectorMotionPathState::setPreview(float x, float y) noexcept
{
    previewX.store(x, std::memory_order_relaxed);
    previewY.store(y, std::memory_order_relaxed);
    previewActive.store(1, std::memory_order_release);
}

void Tembra3VectorMotionPathState::clearPreview() noexcept
{
    previewX.store(0.0f, std::memory_order_relaxed);
    previewY.store(0.0f, std::memory_order_relaxed);
    previewActive.store(0, std::memory_order_release);
}

Tembra3VectorMotionPathState::Preview Tembra3VectorMotionPathState::readPreview() const noexcept
{
    Preview p;
    p.active = previewActive.load(std::memory_order_acquire) != 0;
    p.x = previewX.load(std::memory_order_relaxed);
    p.y = previewY.load(std::memory_order_relaxed);
    return p;
}

// Limits the phase to 0..1, so 1.4 becomes 1; NaN needs its own test because jlimit would let it
// through. The phase is stored before the counter rises.
void Tembra3VectorMotionPathState::requestSeek(float phase) noexcept
{
    seekPhase.store(std::isfinite(phase) ? juce::jlimit(0.0f, 1.0f, phase) : 0.0f, std::memory_order_relaxed);
    seekRequests.fetch_add(1, std::memory_order_release);
}

// The seek counter is loaded before the phase, the reverse of requestSeek, so a newly seen request
// comes with its own phase or a later one.
Tembra3VectorMotionPathState::Requests Tembra3VectorMotionPathState::readRequests() const noexcept
{
    Requests q;
    q.restart = restartRequests.load(std::memory_order_acquire);
    q.seek = seekRequests.load(std::memory_order_acquire);
    q.seekPhase = seekPhase.load(std::memory_order_relaxed);
    return q;
}

void Tembra3VectorMotionPathState::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree.hasType(nodeTypeId()))
        publish();
}

void Tembra3VectorMotionPathState::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType(nodeTypeId()))
        publish();
}

// The child has already left the tree when this is called, so get finds no node and the empty path
// is published.
void Tembra3VectorMotionPathState::valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType(nodeTypeId()))
        publish();
}

// The tree object now refers to other data and no child callbacks announce its contents, so this
// publishes without a type test. The live preview is dropped with the old state.
void Tembra3VectorMotionPathState::valueTreeRedirected(juce::ValueTree&)
{
    publish();
    clearPreview();
}
