// The motion exchange document: capture, JSON text both ways, apply as one
// undo step, and the ".tbmotion" files.
#include "ui/vector/Tembra3VectorMotionExchange.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/Utf8Text.h"
#include "services/platform/UserDataFolder.h"
#include "services/platform/RegularFileInput.h"
#include "services/platform/LegalFileName.h"

#include <cmath>
#include <cstdio>

namespace
{
// A motion document is one object of plain members; anything deeper is not one.
constexpr int maximumNesting = 4;
// A value this little outside its parameter's range is accepted and then clamped. With a range
// ending at 100, 100.00005 passes as 100 and 100.01 is refused.
constexpr float rangeSlack = 1.0e-4f;
// Largest distance allowed between a value and the nearest step its parameter can take. On a
// parameter with whole steps 3.0005 passes and 3.4 does not.
constexpr float precisionSlack = 1.0e-3f;
// Measured on the normalised 0..1 scale: writePlain leaves a parameter alone when the change is
// smaller than this.
constexpr float writeTolerance = 1.0e-7f;

// Values each document version carries (the first N of parameterIds).
int valuesCarried(int version)
{
    // Version 1 ends with vectorMotionEnd, version 2 adds the interpolation and step count, and
    // version 3 carries the whole table. Only versions 1 to 3 reach this from decode.
    return version == 1 ? 18 : (version == 2 ? 20 : Tembra3VectorMotionExchange::valueCount);
}

float rawOf(juce::AudioProcessorValueTreeState& state, const char* id)
{
    // Reads the plain value, not the normalised one. An unknown id gives 0, which shapeOf takes as
    // "not set".
    const auto* cell = state.getRawParameterValue(id);
    return cell == nullptr ? 0.0f : cell->load();
}

int wholeOf(float v)
{
    // Clamping comes before the cast because converting a float outside the int range is
    // undefined. 2.9 becomes 2, -0.5 becomes 0, and NaN or infinity becomes 0.
    return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), -1000.0f, 1000.0f)) : 0;
}

bool isNumber(const juce::var& v)
{
    // Booleans and strings are left out on purpose of the check: var would convert "5" or true to
    // a number without complaint, and the document must hold real numbers.
    return v.isInt() || v.isInt64() || v.isDouble();
}

void writeWhenApart(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    Tembra3VectorMotionExchange::writePlain(state, id, plainValue);
}
} // namespace

// The order is part of the file format. Each version carries the first N entries, and capture and
// decode address Start and End as indices 16 and 17, so new ids may only be added at the end.
const std::array<const char*, Tembra3VectorMotionExchange::valueCount> Tembra3VectorMotionExchange::parameterIds = {
    "vectorMotionRateHz",         "vectorMotionRateMode",     "vectorMotionSyncRate",  "vectorMotionPhaseDegrees",
    "vectorMotionRetrigger",      "vectorMotionDirection",    "vectorMotionDepthX",    "vectorMotionDepthY",
    "vectorMotionReturn",         "vectorMotionSmooth",       "vectorMotionRotate",    "vectorMotionFlipX",
    "vectorMotionFlipY",          "vectorMotionPlayback",     "vectorMotionAmount",    "vectorMotionBoundary",
    "vectorMotionStart",          "vectorMotionEnd",          "vectorMotionInterpolationV84",
    "vectorMotionStepsV84",       "vectorMotionCaptureV87",   "vectorMotionPausesV87",
};

void Tembra3VectorMotionExchange::writePlain(juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                             float plainValue, bool gestureOpen)
{
    auto* parameter = state.getParameter(id);
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1(plainValue);
    // Written as a negated comparison so that NaN, which fails every comparison, also returns
    // here. A value already in place causes no gesture and no host notification.
    if (!(std::abs(normalised - parameter->getValue()) >= writeTolerance))
        return;
    // A caller that has already opened a gesture passes gestureOpen, so that this write joins it
    // and does not begin and end a second one inside.
    if (!gestureOpen)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    if (!gestureOpen)
        parameter->endChangeGesture();
}

// ---- capture and text --------------------------------------------------------------

int Tembra3VectorMotionExchange::shapeOf(juce::AudioProcessorValueTreeState& state)
{
    // The shape is spread over four parameters, checked in order of precedence: recorded, V86,
    // V84, then the basic shape. A parameter further down may hold an old choice that an earlier
    // one hides; apply writes the same split in reverse.
    if (rawOf(state, "vectorMotionRecorded") >= 0.5f)
        return recordedShape;
    if (wholeOf(rawOf(state, "vectorMotionShapeV86")) > 0)
        return maximumShape;
    // V84 values 1 to 8 become document shapes 5 to 12, so 3 gives 7; anything above 8 counts as
    // 8. apply subtracts the same 4.
    if (const int v = wholeOf(rawOf(state, "vectorMotionShapeV84")); v >= 1)
        return std::min(v, 8) + 4;
    return std::clamp(wholeOf(rawOf(state, "vectorMotionShape")), 0, 3);
}

Tembra3VectorMotionExchange::Document Tembra3VectorMotionExchange::capture(Tembra3AudioProcessor& processor)
{
    return capture(processor.getParameterState(), processor.getVectorMotionPathState().get());
}

Tembra3VectorMotionExchange::Document Tembra3VectorMotionExchange::capture(juce::AudioProcessorValueTreeState& state,
                                                                           const tembra::RecordedVectorPath& storedPath)
{
    Document d;
    d.shape = shapeOf(state);
    // The stored route is taken only when it is the active shape, so a leftover recording does not
    // travel with another shape.
    if (d.shape == recordedShape)
        d.path = storedPath;

    for (int i = 0; i < valueCount; ++i)
        d.values[static_cast<size_t>(i)] = rawOf(state, parameterIds[static_cast<size_t>(i)]);

    // End is settled first and Start is then held at least one percent below it, which keeps the
    // captured pair within the span decode demands. Start 80 with End 50 becomes 49 and 50; End 0
    // becomes 1 with Start 0. A non-finite End counts as 100 and a non-finite Start as 0.
    float end = d.values[17] / 100.0f;
    end = std::isfinite(end) ? std::clamp(end, 0.01f, 1.0f) : 1.0f;
    float start = d.values[16] / 100.0f;
    start = (!std::isfinite(start) || start < 0.0f) ? 0.0f : std::min(start, end - 0.01f);
    d.values[16] = start * 100.0f;
    d.values[17] = end * 100.0f;
    return d;
}

juce::String Tembra3VectorMotionExchange::encode(const Document& document)
{
    auto* root = new juce::DynamicObject();
    // The var holds a reference to the object, so the raw root pointer stays valid until holder
    // goes out of scope and nothing has to be deleted by hand.
    const juce::var holder(root);
    root->setProperty("format", formatName);
    root->setProperty("version", currentVersion);
    root->setProperty("shape", document.shape);
    // A path that is not valid is written as an empty string, so the member is present for every
    // shape.
    root->setProperty("path", document.path.isValid() ? Tembra3VectorMotionPathState::encode(document.path) : juce::String());
    auto* values = new juce::DynamicObject();
    root->setProperty("parameters", juce::var(values));
    for (int i = 0; i < valueCount; ++i)
        values->setProperty(parameterIds[static_cast<size_t>(i)], static_cast<double>(document.values[static_cast<size_t>(i)]));
    return juce::JSON::toString(holder, false, 15);
}

bool Tembra3VectorMotionExchange::decode(const juce::String& text, Tembra3AudioProcessor& processor, Document& document,
                                         juce::String& error)
{
    return decode(text, processor.getParameterState(), document, error);
}

bool Tembra3VectorMotionExchange::decodeBytes(const void* data, std::size_t size,
                                              juce::AudioProcessorValueTreeState& state, Document& document,
                                              juce::String& error)
{
    // Bytes that give no text are refused here with the same message as a document of the wrong
    // format.
    const auto text = tembra::platform::utf8Text(data, size);
    if (!text)
    {
        error = "This is not a supported Tembra3 motion document.";
        return false;
    }
    return decode(*text, state, document, error);
}

bool Tembra3VectorMotionExchange::decode(const juce::String& text, juce::AudioProcessorValueTreeState& state,
                                         Document& document, juce::String& error)
{
    // The limit counts UTF-8 bytes, as load does for the file, and not characters; the two differ
    // once the text leaves ASCII.
    const auto bytes = text.getNumBytesAsUTF8();
    if (bytes > static_cast<size_t>(maximumBytes))
    {
        error = "The motion document is too large.";
        return false;
    }
    // The depth scan runs before the recursive parser sees the text.
    const auto root = tembra::platform::parseJsonBytes(text.toRawUTF8(), bytes,
                                                        { static_cast<std::size_t>(maximumBytes), maximumNesting });
    if (!root.isObject() || root.getProperty("format", {}).toString() != formatName)
    {
        error = "This is not a supported Tembra3 motion document.";
        return false;
    }
    const auto versionValue = root.getProperty("version", {});
    // A missing or non-numeric version becomes 0. The exact comparison that follows refuses 2.5,
    // which the cast to int would otherwise turn into 2.
    const double versionNumber = isNumber(versionValue) ? static_cast<double>(versionValue) : 0.0;
    if (!isNumber(versionValue) || !(versionNumber == 1.0 || versionNumber == 2.0 || versionNumber == 3.0))
    {
        error = "This motion document version is not supported.";
        return false;
    }
    const int version = static_cast<int>(versionNumber);

    const auto shapeValue = root.getProperty("shape", {});
    const double shape = isNumber(shapeValue) ? static_cast<double>(shapeValue) : -1.0;
    // Version 1 knows no shapes beyond the recorded one, so a higher number in such a document is
    // an error even if a later version defines it.
    const double shapeLimit = version == 1 ? recordedShape : maximumShape;
    if (!isNumber(shapeValue) || !std::isfinite(shape) || shape < 0.0 || shape != std::floor(shape) || shape > shapeLimit)
    {
        error = "The motion shape is invalid.";
        return false;
    }

    // Everything is gathered in a local document. The caller's one is assigned only after the last
    // check, so a failed decode changes nothing but the error text.
    Document decoded;
    decoded.shape = static_cast<int>(shape);
    decoded.path = Tembra3VectorMotionPathState::decode(root.getProperty("path", {}).toString());
    const auto parameters = root.getProperty("parameters", {});
    if (!parameters.isObject() || (decoded.shape == recordedShape && !decoded.path.isValid()))
    {
        error = "The motion recording or its settings are invalid.";
        return false;
    }
    // For any other shape the path member is ignored, even a readable one, and the document gets
    // the empty path that apply then stores.
    if (decoded.shape != recordedShape)
        decoded.path = Tembra3VectorMotionPathState::emptyPath();

    for (int i = 0; i < valueCount; ++i)
    {
        const char* id = parameterIds[static_cast<size_t>(i)];
        auto* parameter = state.getParameter(id);
        if (parameter == nullptr)
        {
            error = "The motion document has a missing or invalid control value.";
            return false;
        }
        const auto& range = parameter->getNormalisableRange();
        // Values an older version does not carry take the parameter's default, converted from
        // normalised to plain. For version 1 these are indices 18 to 21, for version 2 indices 20
        // and 21; members the document holds under those ids are not read.
        if (i >= valuesCarried(version))
        {
            decoded.values[static_cast<size_t>(i)] = range.convertFrom0to1(parameter->getDefaultValue());
            continue;
        }
        const auto member = parameters.getProperty(id, {});
        if (!isNumber(member))
        {
            error = "The motion document has a missing or invalid control value.";
            return false;
        }
        const auto value = static_cast<float>(static_cast<double>(member));
        if (!std::isfinite(value) || value < range.start - rangeSlack || value > range.end + rangeSlack)
        {
            error = "A motion control value is out of range.";
            return false;
        }
        const float clamped = std::clamp(value, range.start, range.end);
        // Checks the distance to the nearest legal step but stores the clamped value itself, not
        // the snapped one.
        if (std::abs(range.snapToLegalValue(clamped) - clamped) > precisionSlack)
        {
            error = "A motion control value has invalid precision.";
            return false;
        }
        decoded.values[static_cast<size_t>(i)] = clamped;
    }
    // The limit is a little under 1 because Start and End go through float arithmetic, where a
    // span of one percent can come out slightly smaller. A Start above End gives a negative span
    // and fails here too.
    if (decoded.values[17] - decoded.values[16] < 0.999f)
    {
        error = "The motion Start/End range must span at least one percent.";
        return false;
    }
    document = decoded;
    error.clear();
    return true;
}

// ---- apply -------------------------------------------------------------------------

void Tembra3VectorMotionExchange::apply(Tembra3AudioProcessor& processor, const Document& document)
{
    auto& state = processor.getParameterState();
    auto& undo = processor.getUndoManager();
    (void) state.copyState(); // writes the parameter values into the state tree
    // Earlier parameter edits have just been flushed into the tree, so this step begins with the
    // loaded motion alone.
    undo.beginNewTransaction("Load Vector motion");
    {
        // The batch covers the path and all parameter writes and ends with the inner block, before
        // the tree is flushed again.
        Tembra3ParameterEditBatch::Scope scope(processor.getParameterEditBatch());
        auto& paths = processor.getVectorMotionPathState();
        // The preview goes first, then the route is stored, and only later does
        // vectorMotionRecorded change, so the new route is already in place when the recorded
        // shape is switched on.
        paths.clearPreview();
        paths.set(document.path, &undo);
        for (int i = 0; i < valueCount; ++i)
            writeWhenApart(state, parameterIds[static_cast<size_t>(i)], document.values[static_cast<size_t>(i)]);
        // Reverses shapeOf. Shape 7 writes vectorMotionRecorded 0, V84 3 and V86 0; shape 2 writes
        // the basic shape 2 and clears the three that would hide it.
        const int shape = document.shape;
        writeWhenApart(state, "vectorMotionRecorded", shape == recordedShape ? 1.0f : 0.0f);
        if (shape >= 0 && shape <= 3)
            writeWhenApart(state, "vectorMotionShape", static_cast<float>(shape));
        // With the highest shape V84 keeps its value, since V86 takes precedence over it when the
        // shape is read back.
        if (shape != maximumShape)
            writeWhenApart(state, "vectorMotionShapeV84", shape >= 5 && shape <= 12 ? static_cast<float>(shape - 4) : 0.0f);
        writeWhenApart(state, "vectorMotionShapeV86", shape == maximumShape ? 1.0f : 0.0f);
        writeWhenApart(state, "vectorMotionEnabled", shape == recordedShape ? 1.0f : 0.0f);
        writeWhenApart(state, "vectorMotionPathPlay", 0.0f);
    }
    (void) state.copyState();
    // Closes the undo step. The flush just before must come first, so that the values written
    // above are in the tree by then; later edits start a step of their own.
    undo.beginNewTransaction();
}

// ---- files ---------------------------------------------------------------------------

juce::File Tembra3VectorMotionExchange::motionFolder()
{
    // The preset root is "Presets" of the user data folder; motions sit beside it.
    return tembra::platform::userDataFolder().getChildFile(folderName);
}

juce::File Tembra3VectorMotionExchange::withMotionExtension(const juce::File& file)
{
    // Replaces an existing extension and does not append a second one, so a name that already ends
    // correctly stays unchanged.
    return file.withFileExtension(fileExtension);
}

juce::File Tembra3VectorMotionExchange::fileInMotionFolder(const juce::String& name)
{
    // Only the last path segment counts, with either kind of slash: "a\b/Pad" gives "Pad". This
    // keeps the result inside the motion folder.
    auto leaf = name.replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false).trim();
    // Leading dots are stripped after the first pass, and the shortened name is then put through
    // the same rule again. If nothing is left, the default file name takes over.
    leaf = tembra::platform::legalFileName(tembra::platform::legalFileName(leaf).trimCharactersAtStart("."));
    if (leaf.isEmpty())
        leaf = juce::File(defaultFileName).getFileNameWithoutExtension();
    return withMotionExtension(motionFolder().getChildFile(leaf));
}

bool Tembra3VectorMotionExchange::save(const juce::File& file, const Document& document, juce::String& error)
{
    // Checked before any file is created, so a refused document leaves the disk untouched.
    if (lacksRoute(document))
    {
        error = "Record a motion route before saving it.";
        return false;
    }
    // Line ends are unified before the bytes are counted, because the size check further down
    // compares this count with the file.
    const auto text = encode(document).replace("\r\n", "\n");
    const auto bytes = text.getNumBytesAsUTF8();
    // The document goes into a hidden file beside the target, which one
    // rename then puts in its place: the old file stays whole on any failure.
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        // The stream lives in its own block so that it is closed before the size is read and the
        // file renamed. On any early return the TemporaryFile destructor removes the hidden file.
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (!out.openedOk())
        {
            error = "Cannot write the selected motion file.";
            return false;
        }
        out.write(text.toRawUTF8(), bytes);
        // Output is buffered, so a write error may show only after the flush; the status is
        // therefore read after it.
        out.flush();
        if (out.getStatus().failed())
        {
            error = out.getStatus().getErrorMessage();
            return false;
        }
    }
    // A short write leaves the stream's status clean; the size tells.
    if (temporary.getFile().getSize() != static_cast<juce::int64>(bytes))
    {
        error = "Cannot write the selected motion file.";
        return false;
    }
    // The hidden file lies in the target's own folder, so the rename stays within one file system.
    // On POSIX systems it replaces an existing file in a single step.
    if (std::rename(temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        error = "Cannot replace the selected motion file.";
        return false;
    }
    error.clear();
    return true;
}

bool Tembra3VectorMotionExchange::load(const juce::File& file, Tembra3AudioProcessor& processor, juce::String& error)
{
    // An early refusal by the reported size; the bounded read below does not rely on it.
    if (!file.existsAsFile() || file.getSize() > maximumBytes)
    {
        error = "The motion file is missing or too large.";
        return false;
    }
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
    {
        error = "Cannot read the selected motion file.";
        return false;
    }
    // Bounded read: one byte past the limit tells a file that grew meanwhile.
    juce::MemoryBlock bytes;
    const auto got = in.readIntoMemoryBlock(bytes, maximumBytes + 1);
    if (got > static_cast<size_t>(maximumBytes))
    {
        error = "The motion file is too large.";
        return false;
    }
    Document document;
    // Decoding finishes completely before anything is applied, so a bad file leaves the
    // parameters, the route and the undo history as they were. The error text comes from the
    // decoder.
    if (!decodeBytes(bytes.getData(), bytes.getSize(), processor.getParameterState(), document, error))
        return false;
    apply(processor, document);
    return true;
}
