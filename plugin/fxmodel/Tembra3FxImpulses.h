// Tembra3FxImpulses: the impulse responses of the convolution slots (type
// 32). A slot's choice lives in the "FxRackState" node ("impulseId" + N,
// scale, peak and design properties); this object builds each slot's
// response for the current sample rate on the message thread and publishes
// it through one atomic shared pointer per slot, which the audio thread
// copies into the engine's record. Every slot gets its own response object,
// also when two slots play the same impulse: the object carries the slot's
// convolution state.
//
// A replaced response is never released where the audio thread may still
// hold it: it waits in the retired list until the list is its only owner.
//
// The user library is the folder "Impulses" beside the user wavetable
// folder; imported files are named by their user ID: the SHA-256 of the
// content in lower-case hex, "-", the legal file name of the imported name
// (at most 120 characters, and short enough that the ID stays within 255
// bytes of UTF-8) and the lower-case extension. Factory impulses are
// "factory:ir:v1:" + name and are synthesised.
//
// [message] unless marked.
#pragma once

#include "plugin/fxmodel/Tembra3FxImpulseDesign.h"

#include "engine/core/NativeAtomicSharedPtr.h"
#include "engine/fxrack/FxParameters.h"
#include "engine/fxrack/ImpulseReverb.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// "impulseId" + (slot + 1) and "impulseScale" + (slot + 1).
juce::String fxImpulseProperty(int slot);
juce::String fxImpulseScaleProperty(int slot);
// 66..210 characters, at most 255 bytes of UTF-8, 64 lower-case hex digits,
// "-", no character a file name may not hold, and a WAV, FLAC or AIFF
// extension (any case).
bool validUserImpulseId(const juce::String& id);
// The user ID of a file: its digest, its legal name cut to 120 characters
// (and further until the ID fits 255 bytes of UTF-8) and its extension
// (with the dot) in lower case.
juce::String userImpulseIdFor(const juce::String& digest, const juce::String& name, const juce::String& extension);
// The same for a file's content and name (empty when it cannot be read).
juce::String userImpulseIdForFile(const juce::File& file);

class Tembra3FxImpulses
{
public:
    static constexpr int slotCount = 16;

    using ImpulseDesign = Tembra3FxImpulseDesign;

    // `slotType` gives the decoded type of a slot; `libraryFolder` the user
    // impulse library.
    Tembra3FxImpulses(juce::AudioProcessorValueTreeState& parameters, std::function<int(int)> slotType,
                      std::function<juce::File()> libraryFolder);
    ~Tembra3FxImpulses();

    // The host sample rate the responses are built for (prepare stores it
    // before it rebuilds). [any]
    void setSampleRate(double rate) noexcept;
    double getSampleRate() const noexcept { return sampleRate.load(std::memory_order_acquire); }

    // Rebuilds every slot whose wanted build changed; an invalid node clears all.
    void restoreFxImpulses(const juce::ValueTree& rackState);
    bool importFxImpulse(int slot, const juce::File& file, juce::String& error);
    bool selectFxImpulse(int slot, const juce::String& id, juce::String& error);

    juce::String getFxImpulseId(int slot) const;
    juce::String getFxImpulseLabel(int slot) const;
    juce::StringArray getUserFxImpulseIds() const;
    ImpulseDesign getFxImpulseDesign(int slot) const;
    void setFxImpulseDesign(int slot, const ImpulseDesign& design);
    bool getFxImpulsePeakScaling(int slot) const;
    void setFxImpulsePeakScaling(int slot, bool peak);

    // The published response of a slot (may be null). [any]
    std::shared_ptr<tembra::ImpulseReverb> publishedImpulse(int slot) const noexcept;
    // [audio] True when a response was published since the last handOver()
    // (one load; the record is refilled in full whenever its types change).
    bool publishedSinceHandOver() const noexcept
    {
        return publications.load(std::memory_order_acquire) != handedOverPublications;
    }
    // [audio] Copies the published responses into the record's convolution
    // slots (other slots get none). Never the last owner of a response: the
    // holder or the retired list keeps one.
    void handOver(tembra::FxParameters& fx) noexcept;
    // Releases retired responses nobody else holds any more.
    void releaseUnusedRetired();
    size_t retiredCount() const;

    // The library folder, and a response loaded by ID (factory or user).
    juce::File libraryFolder() const { return library ? library() : juce::File(); }

private:
    struct Wanted
    {
        juce::String id;
        double scale = 1.0;
        bool peak = false;
        bool design = false;
        bool minimumPhase = false;
        double decay = 0.0;
    };

    juce::ValueTree rackNode() const;
    Wanted wantedFor(const juce::ValueTree& node, int slot) const;
    juce::String keyFor(const Wanted& wanted, double rate) const;
    void publish(int slot, std::shared_ptr<tembra::ImpulseReverb> impulse, const juce::String& key);
    void rebuildFromNode();
    // Stores the slot's new ID (dropping the scale of another impulse) in
    // one undo step and publishes its response.
    void commitChoice(const char* transactionName, int slot, const Wanted& wanted, bool same,
                      std::shared_ptr<tembra::ImpulseReverb> impulse, double rate);

    juce::AudioProcessorValueTreeState& parameters;
    std::function<int(int)> slotType;
    std::function<juce::File()> library;
    std::array<tembra::platform::NativeAtomicSharedPtr<tembra::ImpulseReverb>, slotCount> published;
    std::array<juce::String, slotCount> keys;
    std::vector<std::shared_ptr<tembra::ImpulseReverb>> retired;
    mutable std::recursive_mutex lock;
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<std::uint32_t> publications { 1 }; // the first block hands over
    std::uint32_t handedOverPublications = 0;      // [audio]

    JUCE_DECLARE_NON_COPYABLE(Tembra3FxImpulses)
};

namespace tembra::fximpulse
{
// How a response is built: target rate, length scale (clamped by the
// caller), peak scaling and the optional design.
struct BuildSettings
{
    double sampleRate = 44100.0;
    double scale = 1.0;
    bool peak = false;
    bool design = false;
    bool minimumPhase = false;
    double decaySeconds = 0.0;
};

// A response from an ID: a factory ID is synthesised, a valid user ID read
// from the library folder; otherwise null with "Choose an impulse response
// from the library.".
std::shared_ptr<ImpulseReverb> loadLibraryImpulse(const juce::File& folder, const juce::String& id, juce::String& error,
                                                  const BuildSettings& settings);
// Reads a mono or stereo WAV, FLAC or AIFF impulse of at most 12 seconds at
// 8..192 kHz and builds its response; null with a message otherwise.
std::shared_ptr<ImpulseReverb> loadImpulseFile(const juce::File& file, juce::String& error, const BuildSettings& settings);
} // namespace tembra::fximpulse
