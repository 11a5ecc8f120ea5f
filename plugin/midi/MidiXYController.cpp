/*
 * Keeps two packed axis assignments and turns MIDI messages into X and Y values through them.
 * process reduces a message to at most two normalised observations, offers them to a pending
 * learn, then matches them against both axes, either to widen the calibration ranges or to give
 * output. The methods that configure, calibrate and start a learn only change shared atomics and
 * never wait for process. A learn is one word holding a generation and an axis, and whoever
 * changes that word first decides whether the assignment happens.
 */
#include "plugin/midi/MidiXYController.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// The low two bits of the learn word name the axis, 1 for X and 2 for Y, with 0 for no learn. The
// bits above hold the generation.
constexpr std::uint64_t learnAxisMask = 3u;

// Expects 0 to 1, which pack ensures by clamping first; the mask keeps the result within its 16
// bits of the word. 0.5 gives 32767.5 and is stored as 32768.
std::uint64_t unitBits(float v) noexcept
{
    // Halves round away from zero.
    return static_cast<std::uint64_t>(std::lround(static_cast<double>(v) * 65535.0)) & 0xffffu;
}

// Controllers a learn never takes: bank select, sustain, (N)RPN numbers and
// the channel-mode messages.
bool neverLearned(int number) noexcept
{
    return number == 0 || number == 32 || number == 64 || (number >= 98 && number <= 101) || number >= 120;
}
} // namespace

MidiXYController::MidiXYController() noexcept
{
    const auto initial = pack(Axis {});
    for (auto& w : words)
        w.store(initial, std::memory_order_relaxed);
    for (auto& v : observedMin)
        v.store(0.0f, std::memory_order_relaxed);
    for (auto& v : observedMax)
        v.store(0.0f, std::memory_order_relaxed);
}

// Repairs bad fields instead of refusing them. A range stays about 0.001 wide or more, some 65
// steps of 1/65535, so its ends remain apart after rounding and process can divide by their
// difference.
std::uint64_t MidiXYController::pack(Axis a) noexcept
{
    if (a.source < 0 || a.source > 4)
        a.source = 0;
    // The low half of a pair is controller n + 32, so n stops at 31.
    a.controller = std::clamp(a.controller, 0, a.source == 2 ? 31 : 127);
    a.channel = std::clamp(a.channel, 0, 16);
    // NaN needs its own test: comparisons with it are false, so it would pass the width check and
    // clamp would not remove it.
    if (!std::isfinite(a.minimum) || !std::isfinite(a.maximum) || a.maximum - a.minimum < 0.001f)
    {
        a.minimum = 0.0f;
        a.maximum = 1.0f;
    }
    else
    {
        a.minimum = std::clamp(a.minimum, 0.0f, 0.999f);
        a.maximum = std::clamp(a.maximum, 0.001f, 1.0f);
        // Clamping can narrow a range that passed the first test: 1.5 to 2.0 becomes 0.999 to 1.0,
        // which in float is just under 0.001 wide, and falls back to the full range.
        if (a.maximum - a.minimum < 0.001f)
        {
            a.minimum = 0.0f;
            a.maximum = 1.0f;
        }
    }
    // A default axis, controller 16 with the range 0 to 1, packs to 0x0000FFFF00000010.
    return static_cast<std::uint64_t>(a.controller) | (static_cast<std::uint64_t>(a.channel) << 7)
           | (static_cast<std::uint64_t>(a.source) << 12) | (a.inverted ? (std::uint64_t { 1 } << 15) : std::uint64_t { 0 })
           | (unitBits(a.minimum) << 16) | (unitBits(a.maximum) << 32);
}

// Reads the fields without checks and so relies on pack having made the word. Bounds come back
// rounded: 0.1 returns as 6554 / 65535, about 0.100008, so an axis may not compare equal to the
// one that was packed.
MidiXYController::Axis MidiXYController::unpack(std::uint64_t w) noexcept
{
    Axis a;
    a.controller = static_cast<int>(w & 0x7fu);
    a.channel = static_cast<int>((w >> 7) & 0x1fu);
    a.source = static_cast<int>((w >> 12) & 0x7u);
    a.inverted = ((w >> 15) & 1u) != 0;
    a.minimum = static_cast<float>((w >> 16) & 0xffffu) / 65535.0f;
    a.maximum = static_cast<float>((w >> 32) & 0xffffu) / 65535.0f;
    return a;
}

int MidiXYController::learningAxis() const noexcept
{
    switch (getLearnWord() & learnAxisMask)
    {
        case 1: return 0;
        case 2: return 1;
        default: return -1;
    }
}

void MidiXYController::storeConfiguration(std::uint64_t x, std::uint64_t y, bool autoDepthOn, bool enabledOn) noexcept
{
    enabled.store(false, std::memory_order_release);
    words[0].store(x, std::memory_order_release);
    words[1].store(y, std::memory_order_release);
    autoDepth.store(autoDepthOn, std::memory_order_release);
    enabled.store(enabledOn, std::memory_order_release);
}

void MidiXYController::configure(const Config& c) noexcept
{
    // From here on a learn that is still unclaimed fails its compare-exchange, so it cannot
    // replace the axis words stored below.
    learnWord.store(0, std::memory_order_release);
    calibrating.store(false, std::memory_order_release);
    storeConfiguration(pack(c.x), pack(c.y), c.autoDepth, c.enabled);
}

MidiXYController::Config MidiXYController::config() const noexcept
{
    Config c;
    c.enabled = isEnabled();
    c.autoDepth = isAutoDepth();
    c.x = axis(0);
    c.y = axis(1);
    return c;
}

void MidiXYController::beginCalibration() noexcept
{
    // With both axes off there is nothing to measure, and the call leaves even a pending learn
    // running.
    if (axis(0).source == 0 && axis(1).source == 0)
        return;
    learnWord.store(0, std::memory_order_release);
    calibrating.store(false, std::memory_order_release);
    for (int i = 0; i < 2; ++i)
    {
        // A minimum above the maximum is the empty range: the first value sets both ends. An axis
        // that receives nothing shows a travel of -1, which applyCalibration turns down.
        observedMin[static_cast<size_t>(i)].store(1.0f, std::memory_order_release);
        observedMax[static_cast<size_t>(i)].store(0.0f, std::memory_order_release);
    }
    // Raised last, so a thread that sees this store also sees the emptied ranges.
    calibrating.store(true, std::memory_order_release);
}

void MidiXYController::cancelCalibration() noexcept
{
    learnWord.store(0, std::memory_order_release);
    calibrating.store(false, std::memory_order_release);
}

bool MidiXYController::applyCalibration() noexcept
{
    if (!isCalibrating())
        return false;
    std::array<Axis, 2> axes { axis(0), axis(1) };
    // Each assigned axis must have moved far enough, or nothing changes and calibration goes on.
    // On a 7-bit control 5 steps are too few (5 / 127 = 0.039) and 6 are enough (0.047).
    for (int i = 0; i < 2; ++i)
        if (axes[static_cast<size_t>(i)].source != 0 && observedMaximum(i) - observedMinimum(i) < learnTravel)
            return false;
    calibrating.store(false, std::memory_order_release);
    for (int i = 0; i < 2; ++i)
    {
        auto& a = axes[static_cast<size_t>(i)];
        if (a.source == 0)
            continue;
        a.minimum = observedMinimum(i);
        a.maximum = observedMaximum(i);
    }
    storeConfiguration(pack(axes[0]), pack(axes[1]), isAutoDepth(), isEnabled());
    return true;
}

void MidiXYController::beginLearn(int axisIndex) noexcept
{
    // fetch_add returns the old count, so the first learn has generation 1 and its word is 5 for X
    // or 6 for Y. Restarting the same axis still changes the word, which tells learn to drop the
    // travel collected so far.
    const std::uint32_t generation = learnGeneration.fetch_add(1, std::memory_order_acq_rel) + 1u;
    learnWord.store((static_cast<std::uint64_t>(generation) << 2) | (axisIndex >= 1 ? 2u : 1u), std::memory_order_release);
}

// Returns true for a control that must not be assigned, mainly one that the other axis already
// uses on this channel or on any channel.
bool MidiXYController::skipForLearn(const Observation& o, int channel, const Axis& other) const noexcept
{
    const int k = o.kind;
    const int n = o.number;
    if (k == 1 && neverLearned(n))
        return true;
    if (other.channel == 0 || other.channel == channel)
    {
        // Pitch bend and pressure exist once per channel, so their number is not compared.
        if (other.source == k && (k >= 3 || other.controller == n))
            return true;
        // A pair and its two 7-bit halves count as the same control, in both directions: if the
        // other axis uses pair 7, then CC 7 and CC 39 are refused.
        if (other.source == 2 && k == 1 && (n == other.controller || n == other.controller + 32))
            return true;
        if (other.source == 1 && k == 2 && (other.controller == n || other.controller == n + 32))
            return true;
    }
    // One half of a complete 14-bit pair is never learned as a 7-bit control.
    const auto c = static_cast<size_t>(channel - 1);
    // Both halves fold onto one bit, CC 7 and CC 39 onto bit 7. Higher controllers fold too, but
    // the n <= 63 test below excludes them.
    const std::uint32_t bit = 1u << (n & 31);
    return k == 1 && n <= 63 && (msbSeen[c] & bit) != 0 && (lsbSeen[c] & bit) != 0;
}

void MidiXYController::learn(int channel, const Observation* observations, int count, Result& result) noexcept
{
    const std::uint64_t start = learnWord.load(std::memory_order_acquire);
    const auto low = start & learnAxisMask;
    if (low == 0)
        return;
    const std::uint64_t generation = start >> 2;
    if (generation != lastGenerationSeen)
    {
        for (auto& perChannel : learnTable)
            perChannel.fill(Range {});
        lastGenerationSeen = generation;
    }
    const int learning = low == 1 ? 0 : 1;
    const Axis other = axis(1 - learning);
    auto& table = learnTable[static_cast<size_t>(channel - 1)];

    for (int i = 0; i < count; ++i)
    {
        // Checked for each observation, so a cancel or restart during the loop ends this learn.
        if (learnWord.load(std::memory_order_acquire) != start)
            return;
        const auto& o = observations[i];
        if (skipForLearn(o, channel, other))
            continue;
        // Table order is CC, pairs, pitch bend, pressure; pair 7 lands at 135.
        const int index = o.kind == 1 ? o.number : (o.kind == 2 ? 128 + o.number : (o.kind == 3 ? 160 : 161));
        auto& entry = table[static_cast<size_t>(index)];
        // Travel adds up over all messages since the learn began, so a slow move counts, while a
        // single message has a travel of 0 and never assigns.
        entry.minimum = std::min(entry.minimum, o.value);
        entry.maximum = std::max(entry.maximum, o.value);
        if (entry.maximum - entry.minimum < learnTravel)
            continue;
        std::uint64_t expected = start;
        if (learnWord.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        {
            // The new axis gets the full range, no inversion and the channel that sent the
            // message, not any channel.
            Axis learned;
            learned.source = o.kind;
            learned.controller = o.number;
            learned.channel = channel;
            words[static_cast<size_t>(learning)].store(pack(learned), std::memory_order_release);
            enabled.store(true, std::memory_order_release);
            result.learned = true;
        }
        return;
    }
}

MidiXYController::Result MidiXYController::process(Message message, int channel, int number, int value) noexcept
{
    Result result;
    // The channel indexes the per-channel tables as channel - 1, so others stop here.
    if (channel < 1 || channel > channelCount)
        return result;

    std::array<Observation, 2> obs {};
    int count = 0;
    const auto c = static_cast<size_t>(channel - 1);
    switch (message)
    {
        case Message::pitchWheel:
            obs[0] = { 3, 0, static_cast<float>(std::clamp(value, 0, 16383)) / 16383.0f };
            count = 1;
            break;
        case Message::channelPressure:
            obs[0] = { 4, 0, static_cast<float>(std::clamp(value, 0, 127)) / 127.0f };
            count = 1;
            break;
        case Message::controllerChange:
        {
            if (number < 0 || number > 127)
                return result;
            const int v = std::clamp(value, 0, 127);
            const float seven = static_cast<float>(v) / 127.0f;
            if (number < 32)
            {
                const auto n = static_cast<size_t>(number);
                // A pair value needs both halves to have been seen, and each half is combined with
                // the last stored value of the other. MSB 64 with LSB 0 gives 8192 / 16383, about
                // 0.5.
                msb[c][n] = v;
                msbSeen[c] |= 1u << number;
                if ((lsbSeen[c] & (1u << number)) != 0)
                    obs[static_cast<size_t>(count++)] = { 2, number, static_cast<float>(v * 128 + lsb[c][n]) / 16383.0f };
            }
            else if (number < 64)
            {
                const int pair = number - 32;
                const auto n = static_cast<size_t>(pair);
                lsb[c][n] = v;
                lsbSeen[c] |= 1u << pair;
                if ((msbSeen[c] & (1u << pair)) != 0)
                    obs[static_cast<size_t>(count++)] = { 2, pair, static_cast<float>(msb[c][n] * 128 + v) / 16383.0f };
            }
            // The 7-bit reading goes last, so learn tries the pair first.
            obs[static_cast<size_t>(count++)] = { 1, number, seven };
            break;
        }
        default:
            return result;
    }

    learn(channel, obs.data(), count, result);

    // Output and calibration tracking, with the words as they stand now (an
    // axis learned above already answers this message).
    const bool on = isEnabled();
    const bool measuring = isCalibrating();
    for (int a = 0; a < 2; ++a)
    {
        const Axis ax = axis(a);
        if (ax.source == 0)
            continue;
        for (int i = 0; i < count; ++i)
        {
            const auto& o = obs[static_cast<size_t>(i)];
            if (ax.source != o.kind || (ax.channel != 0 && ax.channel != channel) || (ax.source < 3 && ax.controller != o.number))
                continue;
            const auto s = static_cast<size_t>(a);
            // While calibrating, a matching axis only records its range and gives no output, even
            // when enabled.
            if (measuring)
            {
                observedMin[s].store(std::min(observedMin[s].load(std::memory_order_relaxed), o.value), std::memory_order_release);
                observedMax[s].store(std::max(observedMax[s].load(std::memory_order_relaxed), o.value), std::memory_order_release);
                continue;
            }
            if (!on)
                continue;
            // With a range of 0.25 to 0.75, an input of 0.5 gives 0.5 and an input of 0.9 is held
            // at 1.
            float t = std::clamp((o.value - ax.minimum) / (ax.maximum - ax.minimum), 0.0f, 1.0f);
            if (ax.inverted)
                t = 1.0f - t;
            // Both axes may follow the same control, so one message can set both flags.
            if (a == 0)
            {
                result.x = t;
                result.flags |= Result::hasX;
            }
            else
            {
                result.y = t;
                result.flags |= Result::hasY;
            }
        }
    }
    return result;
}
} // namespace tembra
