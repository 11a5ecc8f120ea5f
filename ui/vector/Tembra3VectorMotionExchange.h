// Tembra3VectorMotionExchange: one vector motion (its shape, its recorded
// route when the shape is "Recorded", and 22 motion settings) as a small JSON
// document that travels as clipboard text or as a ".tbmotion" file.
//
// Documents come from outside: texts and files are capped at 65,536 bytes,
// the nesting depth is scanned before the parser sees the text, and every
// value is checked against its parameter's range. A document that fails any
// check is rejected whole with a message; nothing in the processor changes.
// Applying a document is one undo step "Load Vector motion".
//
// Message thread only.
#pragma once

#include "engine/modulation/RecordedVectorPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>

class Tembra3AudioProcessor;

class Tembra3VectorMotionExchange
{
public:
    static constexpr int valueCount = 22;
    static constexpr int recordedShape = 4;
    static constexpr int maximumShape = 13;
    static constexpr int maximumBytes = 65536;
    static constexpr const char* formatName = "Tembra3.VectorMotion";
    static constexpr int currentVersion = 3;
    static constexpr const char* folderName = "Vector Motion";
    static constexpr const char* fileExtension = ".tbmotion";
    static constexpr const char* defaultFileName = "Motion.tbmotion";

    // Document order of the values (also the JSON member order).
    static const std::array<const char*, valueCount> parameterIds;

    struct Document
    {
        tembra::RecordedVectorPath path {}; // empty unless the shape is Recorded
        std::array<float, valueCount> values {};
        int shape = recordedShape;
    };

    // The shape number the motion parameters express (4 when Recorded is on).
    static int shapeOf(juce::AudioProcessorValueTreeState& state);

    static Document capture(Tembra3AudioProcessor& processor);
    static Document capture(juce::AudioProcessorValueTreeState& state, const tembra::RecordedVectorPath& storedPath);
    static juce::String encode(const Document& document);
    // On success fills the document and clears the error; on failure sets the
    // error and leaves the document untouched. The parameters supply ranges
    // and defaults.
    static bool decode(const juce::String& text, Tembra3AudioProcessor& processor, Document& document, juce::String& error);
    static bool decode(const juce::String& text, juce::AudioProcessorValueTreeState& state, Document& document,
                       juce::String& error);
    // The same over the bytes of a file, which must be UTF-8 text.
    static bool decodeBytes(const void* data, std::size_t size, juce::AudioProcessorValueTreeState& state,
                            Document& document, juce::String& error);
    static void apply(Tembra3AudioProcessor& processor, const Document& document);
    static bool save(const juce::File& file, const Document& document, juce::String& error);
    static bool load(const juce::File& file, Tembra3AudioProcessor& processor, juce::String& error);

    // "Vector Motion" beside the preset root of the user data folder.
    static juce::File motionFolder();
    // A file of that folder for a name typed or pasted by the user: only the
    // last path component is kept, made legal, and given the extension, so no
    // name reaches outside the folder.
    static juce::File fileInMotionFolder(const juce::String& name);
    // A file name with the motion extension forced on it.
    static juce::File withMotionExtension(const juce::File& file);

    // Writes a plain value unless it lies within 1e-7 (normalised) of the
    // current one: inside an open host gesture, or as a gesture of its own.
    static void writePlain(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue,
                           bool gestureOpen = false);

    // True when a Recorded document has no route worth copying or saving.
    static bool lacksRoute(const Document& document) noexcept
    {
        return document.shape == recordedShape && !document.path.isValid();
    }
};
