// The build of the compiled factory collection (see README.md): the twenty
// collection wavetables with their sidecars and archive, and the 440 programs
// with the descriptor table of the live layout. Every byte follows from the
// rules here, the parameter layout and the seeded generator.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <map>
#include <string>
#include <vector>

namespace tembra::collectionBuild
{
inline constexpr int frameSize = 2048;
inline constexpr int frameCount = 64;
inline constexpr int sampleRate = 48000;
inline constexpr int assetCount = 20;

struct AssetName
{
    const char* name;
    float confidence;
};
extern const AssetName assetNames[assetCount];

struct BuiltAsset
{
    juce::String name;
    float confidence = 0.0f;
    int variant = 0; // the first candidate the detector read as 2048 x 64
    juce::MemoryBlock wav, sidecar;
    juce::String wavSha256, sidecarSha256, audioSha256;
};

// The wave of asset `asset`, candidate `variant`: 131,072 samples.
std::vector<float> synthesiseWave(int asset, int variant);
// The WAV file bytes of a wave (IEEE float, one channel, "fact" chunk).
juce::MemoryBlock wavBytes(const std::vector<float>& samples);
// The sidecar text of an asset (the library writes CR LF; the collection
// archive keeps LF).
juce::MemoryBlock sidecarBytes(float confidence, const char* newLine = "\n");
juce::String sha256Hex(const void* data, size_t size);

// Builds the twenty assets (each the first candidate our detector reads as
// 2048 x 64 frames, not an audio scan). Fails with a message otherwise.
bool buildAssets(std::vector<BuiltAsset>& assets, juce::String& error);
// The archive of the assets (fixed time stamps, deflate).
juce::MemoryBlock buildArchive(const std::vector<BuiltAsset>& assets);

// Relative path -> bytes of every generated file.
using Outputs = std::map<std::string, juce::MemoryBlock>;

// The C++ of the asset table (and the archive digest).
juce::String assetTableSource(const std::vector<BuiltAsset>& assets, const juce::String& archiveSha256);
// The C++ of the descriptor, override and program tables and of the bank;
// also the asset IDs the programs may name.
bool programTableSources(const std::vector<BuiltAsset>& assets, Outputs& outputs, juce::String& error);

// The starter archive: "manifest.json" and eight 16-bit wavetables with
// their sidecars (starterNames), deflated, fixed time stamps.
inline constexpr int starterCount = 8;
inline constexpr int starterSeedBase = 100; // the wave rule's asset numbers 100..107
inline constexpr size_t starterSidecarSize = 211;
struct StarterName
{
    const char* name;
    float confidence; // the lowest value; see buildStarterArchive
};
extern const StarterName starterNames[starterCount];
bool buildStarterArchive(juce::MemoryBlock& archive, juce::String& error);

juce::String cString(const juce::String& text);
juce::String floatLiteral(float value);
} // namespace tembra::collectionBuild
