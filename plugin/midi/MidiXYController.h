// tembra::MidiXYController: an external MIDI control moves the instrument's XY
// position as if the user dragged it. Each axis listens to one control (7-bit
// CC, 14-bit CC pair n / n + 32, pitch bend or channel pressure) on one channel
// or on any; process() turns every incoming message into normalised,
// calibrated and optionally inverted X and Y values.
//
// Two set-up modes share the object: learn (the next control moved far enough
// is assigned to one axis) and calibration (the travel of the assigned
// controls becomes the axis ranges).
//
// Threads: process() runs on the audio thread and is the only writer of the
// 14-bit tables, the learn table and the observed ranges. The message thread
// writes the axis words, the flags and the learn word, each with one atomic
// store; a configuration turns `enabled` off before it stores the two words
// and back on last, so the audio thread never plays a half-written pair. The
// audio thread claims a learn only by a compare-exchange of the learn word, so
// a cancel or restart on the message thread always wins.
//
// Packed axis word (one atomic load reads a whole axis):
//   bits 0-6 controller, 7-11 channel (0 = any), 12-14 source, 15 inverted,
//   16-31 minimum x 65535, 32-47 maximum x 65535, 48-63 zero.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tembra
{
class MidiXYController
{
public:
    // Sources (the same numbers name the kinds of observation).
    enum class Source : int
    {
        off = 0,
        controller = 1,     // 7-bit CC: value / 127
        controllerPair = 2, // 14-bit CC n (MSB) and n + 32 (LSB): value / 16383
        pitchBend = 3,      // 14-bit wheel: value / 16383
        pressure = 4        // channel pressure: value / 127
    };

    enum class Message : int
    {
        controllerChange = 0,
        pitchWheel = 1,
        channelPressure = 2
    };

    struct Axis
    {
        int source = 0;        // Source code 0..4
        int controller = 16;   // 0..127; 0..31 for a 14-bit pair
        int channel = 0;       // 1..16; 0 = any channel
        float minimum = 0.0f;  // input value giving output 0
        float maximum = 1.0f;  // input value giving output 1
        bool inverted = false; // output is 1 - mapped value

        bool operator==(const Axis&) const = default;
    };

    struct Config
    {
        bool enabled = false;
        bool autoDepth = true; // acted on by the processor: raise the XY depth when the controller moves
        Axis x {};
        Axis y {};
    };

    struct Result
    {
        static constexpr std::uint32_t hasX = 1u, hasY = 2u;
        std::uint32_t flags = 0;
        float x = 0.0f, y = 0.0f;
        bool learned = false; // an axis was just assigned by learn
    };

    static constexpr int channelCount = 16;
    static constexpr int learnEntries = 162; // CC 0..127, pairs 0..31, pitch bend, pressure
    static constexpr float learnTravel = 0.04f;

    MidiXYController() noexcept;

    // [any] Repairs a copy of the axis and packs it.
    static std::uint64_t pack(Axis axis) noexcept;
    static Axis unpack(std::uint64_t word) noexcept;

    // [audio] One incoming message; `channel` 1..16, `number` the controller
    // (0 for wheel and pressure), `value` the raw value.
    Result process(Message message, int channel, int number, int value) noexcept;

    // [message] Configuration: learn word 0, calibration off, then the write
    // order `enabled` false, X word, Y word, `autoDepth`, `enabled`.
    void configure(const Config& config) noexcept;
    Config config() const noexcept;

    // [message] Calibration (the MIDI XY panel's buttons).
    void beginCalibration() noexcept;
    void cancelCalibration() noexcept;
    bool applyCalibration() noexcept;

    // [message] Learn of axis 0 (X) or 1 (Y).
    void beginLearn(int axis) noexcept;
    void cancelLearn() noexcept { learnWord.store(0, std::memory_order_release); }

    // [any] What the panel and the processor read.
    std::uint64_t axisWord(int axis) const noexcept { return words[axis >= 1 ? 1 : 0].load(std::memory_order_acquire); }
    Axis axis(int index) const noexcept { return unpack(axisWord(index)); }
    bool isEnabled() const noexcept { return enabled.load(std::memory_order_acquire); }
    bool isAutoDepth() const noexcept { return autoDepth.load(std::memory_order_acquire); }
    bool isCalibrating() const noexcept { return calibrating.load(std::memory_order_acquire); }
    std::uint64_t getLearnWord() const noexcept { return learnWord.load(std::memory_order_acquire); }
    // -1 when not learning, else 0 (X) or 1 (Y).
    int learningAxis() const noexcept;
    bool isActive() const noexcept { return isEnabled() || learningAxis() >= 0 || isCalibrating(); }
    float observedMinimum(int axis) const noexcept { return observedMin[axis >= 1 ? 1 : 0].load(std::memory_order_acquire); }
    float observedMaximum(int axis) const noexcept { return observedMax[axis >= 1 ? 1 : 0].load(std::memory_order_acquire); }

private:
    struct Observation
    {
        int kind = 0, number = 0;
        float value = 0.0f;
    };
    struct Range
    {
        float minimum = 1.0f, maximum = 0.0f;
    };

    void storeConfiguration(std::uint64_t x, std::uint64_t y, bool autoDepthOn, bool enabledOn) noexcept;
    void learn(int channel, const Observation* observations, int count, Result& result) noexcept;
    bool skipForLearn(const Observation& o, int channel, const Axis& other) const noexcept;

    // Message thread writes, audio thread reads.
    std::array<std::atomic<std::uint64_t>, 2> words;
    std::atomic<bool> enabled { false };
    std::atomic<bool> autoDepth { true };
    std::atomic<bool> calibrating { false };
    std::atomic<std::uint64_t> learnWord { 0 };
    std::atomic<std::uint32_t> learnGeneration { 0 };
    // Audio thread writes, panel reads.
    std::array<std::atomic<float>, 2> observedMin;
    std::array<std::atomic<float>, 2> observedMax;

    // Audio thread only.
    std::uint64_t lastGenerationSeen = 0;
    std::array<std::array<int, 32>, channelCount> msb {};
    std::array<std::array<int, 32>, channelCount> lsb {};
    std::array<std::uint32_t, channelCount> msbSeen {};
    std::array<std::uint32_t, channelCount> lsbSeen {};
    std::array<std::array<Range, learnEntries>, channelCount> learnTable {};
};
} // namespace tembra
