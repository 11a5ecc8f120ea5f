// The compiled factory collection as constant tables: 440 programs stored as
// differences from the parameter defaults of the layout they were compiled
// against, and the twenty collection wavetables of the embedded archive.
// tools/factory-collection writes the tables (content/factory/collection/);
// nothing writes them at run time.
#pragma once

#include <array>
#include <cstdint>

namespace tembra::factoryCollection
{
struct ParameterDescriptor
{
    const char* id;
    float defaultValue; // normalised
    float start;
    float end;
    float interval;
    float skew;
    bool symmetricSkew;
    const char* choicesSha256; // choice names joined by U+001F, hashed; "" for other kinds
};

struct Override
{
    std::uint16_t parameterIndex;
    std::uint16_t reserved;
    float value; // normalised
};

struct Program
{
    const char* presetId;
    const char* name;
    const char* category;
    const char* description;
    const char* author;
    const char* bank;
    const char* character;
    const char* genre;
    const char* tags;
    const char* createdUtc;
    const char* modifiedUtc;
    std::int32_t brightness;
    std::int32_t motion;
    std::int32_t cpu;
    bool mpe;
    std::uint32_t overrideBegin;
    std::uint32_t overrideCount;
    const char* auxXml;
    std::array<const char*, 4> wavetableIds;
    const char* firstDigest;
    const char* secondDigest;
};

struct Bank
{
    const ParameterDescriptor* parameters;
    std::uint64_t parameterCount;
    const Override* overrides;
    std::uint64_t overrideCount;
    const Program* programs;
    std::uint64_t programCount;
    std::uint64_t hostParameterCount;
    bool fixture;
    const char* digest;
    const char* legacyDigest;
};

struct Asset
{
    const char* id;
    const char* name;
    const char* wavPath;
    const char* wavSha256;
    std::uint64_t wavSize;
    const char* sidecarPath;
    const char* sidecarSha256;
    std::uint64_t sidecarSize;
    const char* audioSha256;
    std::int32_t frameSize;
    std::int32_t frames;
    double sampleRate;
    float confidence;
    bool sampledAudio;
};

namespace generated
{
inline constexpr std::uint64_t parameterCount = 8262;
inline constexpr std::uint64_t programCount = 440;
inline constexpr std::uint64_t assetCount = 20;

extern const ParameterDescriptor parameters[];
extern const Override overrides[];
extern const std::uint64_t overrideCount;
extern const Program programs[];
extern const Bank bank;
extern const Asset assets[];
// Binding constants: the expected digest of each digest-verified block of the
// layout (CollectionBindingBlocks.h order), and the bank identity this build
// was made with (no earlier identity: null).
extern const char* const blockDigests[12];
extern const char* const bankIdentityDigest;
extern const char* const legacyBankIdentityDigest;
// SHA-256 (lower-case hex) of the embedded archive "Tembra3CollectionTables.zip".
extern const char* const archiveSha256;
} // namespace generated
} // namespace tembra::factoryCollection
