// A small stand-in voice for the engine's pool, allocation and note handling
// tests: it keeps the note state the engine queries and records the calls it
// receives, without rendering anything.
#pragma once

#include "engine/records/SynthVoiceParameters.h"

#include <array>
#include <cstdint>

namespace tembra::test
{
// Keeps the note state of a voice as plain public fields, so that code written against the voice
// interface can be tested without sound. The note calls change that state and count themselves,
// the setters store what they were given, and the getters return the fields unchanged. Nothing
// here advances with time: a level, a pitch or a release stays as it is until the next call or a
// direct write from a test.
struct VoiceStandIn
{
    // State the engine queries.
    bool active = false;
    bool releasing = false;
    bool keyDown = false;
    float level = 0.0f;
    std::uint64_t age = 0;
    int note = -1;
    int channel = 1;
    double pitch = 69.0;

    // Recorded inputs.
    float velocity = 0.0f;
    float releaseVelocity = 0.0f;
    float bend = 0.0f;
    float polyAftertouch = 0.0f;
    float mpePressure = 0.0f;
    std::array<float, 4> performance {}; // wheel, pressure, timbre, cc
    std::array<float, 8> macros {};
    int noteOns = 0;
    int transitions = 0;
    int noteOffs = 0;
    int forceStops = 0;
    int parameterPushes = 0;
    int performancePushes = 0;
    double glideFrom = -1.0;
    float glideSeconds = 0.0f;
    bool retrigger = false;
    bool restartModulators = false;
    bool fixedVelocity = false;

    bool isActive() const noexcept { return active; }
    bool isReleasing() const noexcept { return releasing; }
    bool isKeyDown() const noexcept { return keyDown; }
    float getEnvelopeLevel() const noexcept { return level; }
    std::uint64_t getAge() const noexcept { return age; }
    int getMidiNote() const noexcept { return note; }
    int getMidiChannel() const noexcept { return channel; }
    double getCurrentPitch() const noexcept { return pitch; }

    void setParameters(const SynthVoiceParameters&) noexcept { ++parameterPushes; }

    // Clamps the note to 0..127 and the channel to 1..16, so note 130 on channel 0 is kept as note
    // 127 on channel 1. The pitch starts at the glide source when that is zero or more, and
    // otherwise at the clamped note.
    void noteOn(int n, float v, int c, std::uint64_t a, double glideFromNote, float glide, bool fixed, const float*) noexcept
    {
        ++noteOns;
        active = true;
        releasing = false;
        keyDown = true;
        level = 1.0f;
        note = n < 0 ? 0 : (n > 127 ? 127 : n);
        channel = c < 1 ? 1 : (c > 16 ? 16 : c);
        age = a;
        velocity = v;
        glideFrom = glideFromNote;
        glideSeconds = glide;
        fixedVelocity = fixed;
        pitch = glideFromNote >= 0.0 ? glideFromNote : note;
    }

    // Takes over a sounding voice: active, releasing, level and pitch stay as they were, and note
    // and channel are stored without clamping.
    void transitionToNote(int n, float v, int c, std::uint64_t a, float glide, bool retrig, bool restart, bool fixed, const float*) noexcept
    {
        ++transitions;
        keyDown = true;
        note = n;
        channel = c;
        age = a;
        velocity = v;
        glideSeconds = glide;
        retrigger = retrig;
        restartModulators = restart;
        fixedVelocity = fixed;
    }

    void setReleaseVelocity(float v) noexcept { releaseVelocity = v; }
    // Leaves releasing alone, which gives the state of a voice held by the pedal: key up, but not
    // yet in release.
    void markKeyReleased() noexcept { keyDown = false; }
    // The voice stays active at its old level, since no envelope runs here to finish the release.
    void noteOff() noexcept
    {
        ++noteOffs;
        keyDown = false;
        releasing = true;
    }
    // Puts the note state back to that of an unused voice but keeps the pitch, the recorded inputs
    // and the other counters, so a test can still read them after a stop.
    void forceStop() noexcept
    {
        ++forceStops;
        active = releasing = keyDown = false;
        level = 0.0f;
        note = -1;
        channel = 1;
        age = 0;
    }

    void setChannelPerformanceModulators(float wheel, float pressure, float timbre, float cc, const float* m) noexcept
    {
        ++performancePushes;
        performance = { wheel, pressure, timbre, cc };
        // Reads eight values without a check, so the pointer must lead to at least eight floats.
        for (int i = 0; i < 8; ++i)
            macros[static_cast<std::size_t>(i)] = m[i];
    }
    void setPolyAftertouch(float v) noexcept { polyAftertouch = v; }
    void setMpePressure(float v) noexcept { mpePressure = v; }
    void setPitchBendSemitones(float s) noexcept { bend = s; }

    // Test helpers.
    void sound(int n, int c, std::uint64_t a) noexcept
    {
        active = keyDown = true;
        releasing = false;
        level = 1.0f;
        note = n;
        channel = c;
        age = a;
    }
    // Sets the level directly, unlike noteOff, so a test can rank releasing voices by loudness. It
    // adds nothing to the call counters.
    void release(float envelopeLevel) noexcept
    {
        keyDown = false;
        releasing = true;
        level = envelopeLevel;
    }
};

} // namespace tembra::test
