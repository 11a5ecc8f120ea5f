// The 440 programs of the collection and the tables that describe them: the
// descriptor table of the live layout, the override table, the program table
// and the bank record. README.md gives the rules.
#include "tools/factory-collection/CollectionBuild.h"

#include "content/factory/CollectionBindingBlocks.h"
#include "content/presets/generator/PresetGenerator.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "plugin/parameters/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

namespace tembra::collectionBuild
{
namespace
{
using parameters::ParameterDeclaration;
using parameters::ParameterKind;

constexpr int programTotal = 440;
constexpr std::uint32_t overrideTotal = 131671;
constexpr int fewestOverrides = 255;
constexpr int mostOverrides = 409;
constexpr int describedSpan = 8270; // layout positions the collection describes (less the macro CC IDs)
constexpr int collectionReferences = 100;

struct Category
{
    const char* name;
    int count;
    int generatorKind; // generator kind (GeneratorSettings.h)
    std::array<const char*, 10> traits;
    std::array<const char*, 8> macros;
};

// Generator kinds: 0 Bass, 1 Lead, 2 Pad, 3 Pluck, 4 Keys, 5 Bell, 6 Arpeggio, 7 Texture.
const Category categories[] = {
    {"Lead", 125, 1, {"Sync Flutter", "Glide", "Edge", "Solo", "Scream", "Whistle", "Saw Line", "Hook", "Laser", "Cry"},
     {"Material", "Motion", "Companion", "Focus", "Contour", "Response", "Color Path", "Resonant Edge"}},
    {"Pluck", 50, 3, {"Pluck", "Snap", "Pick", "Flick", "Tine", "Spark", "Stab", "Drip", "Pop", "Click"},
     {"Material", "Decay", "Body", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Bass", 37, 0, {"Rasp", "Drift", "Sub", "Growl", "Punch", "Rubber", "Reese", "Thump", "Wobble", "Grit"},
     {"Material", "Drive", "Sub Weight", "Focus", "Contour", "Response", "Color Path", "Resonant Edge"}},
    {"Organ", 27, 4, {"Drawbar", "Chapel", "Perc Organ", "Reed Stop", "Tonewheel", "Church", "Combo", "Pipe", "Rotor", "Swell"},
     {"Material", "Drawbars", "Chorus", "Focus", "Percussion", "Response", "Color Path", "Space Depth"}},
    {"Arpeggio", 22, 6, {"Arp", "Run", "Cascade", "Pulse Arp", "Ladder", "Spiral", "Trill", "Steps", "Tumble", "Ripple"},
     {"Material", "Motion", "Gate", "Focus", "Contour", "Response", "Color Path", "Echo Trail"}},
    {"Keys", 17, 4, {"Keys", "Felt", "Tine Keys", "Clav", "Upright", "Soft Keys", "Hammer", "Ivory", "Parlour", "Studio"},
     {"Material", "Hammer", "Body", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Pad", 15, 2, {"Pad", "Haze", "Bloom", "Veil", "Wash", "Halo", "Drift Pad", "Cloud", "Glow", "Tide"},
     {"Material", "Motion", "Width", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Electric Piano", 15, 4, {"EP", "Tine EP", "Suitcase", "Reed EP", "Bark EP", "Glass EP", "Soft EP", "Dyno", "Stage", "Mellow EP"},
     {"Material", "Tine", "Tremolo", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Drums", 15, 3, {"Kick", "Snare", "Hat", "Tom", "Clap", "Rim", "Kit", "Break", "Boom", "Shaker"},
     {"Material", "Punch", "Snap", "Focus", "Contour", "Response", "Color Path", "Room Size"}},
    {"Choir", 14, 2, {"Choir", "Aah", "Ooh", "Chant", "Voices", "Hymn", "Vowel", "Breath Choir", "Cantor", "Chorale"},
     {"Material", "Vowel", "Breath", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Strings", 13, 2, {"Strings", "Bowed", "Ensemble", "Tremolo", "Section", "Legato", "Sul Tasto", "Spiccato", "Quartet", "String Pad"},
     {"Material", "Bow", "Section", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Brass", 10, 1, {"Brass", "Horn", "Blare", "Fanfare", "Stab Brass", "Muted", "Swell Brass", "Section Brass", "Bugle", "Tuba"},
     {"Material", "Blow", "Bite", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Mallet", 10, 5, {"Mallet", "Marimba", "Vibes", "Kalimba", "Log", "Glock", "Xylo", "Steel Pan", "Gamelan", "Wood"},
     {"Material", "Strike", "Body", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Chord", 10, 4, {"Chord", "Stab Chord", "Minor Nine", "Stack", "Cluster", "Memory", "Fifths", "Voicing", "Jazz Chord", "Power"},
     {"Material", "Voicing", "Spread", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Sequence", 10, 6, {"Sequence", "Loop", "Motif", "Gated", "Pattern", "Engine", "Ticker", "Machine", "Pulse Seq", "Groove"},
     {"Material", "Motion", "Gate", "Focus", "Contour", "Response", "Color Path", "Echo Trail"}},
    {"Texture", 10, 7, {"Texture", "Grain", "Dust", "Static", "Field", "Mist", "Rustle", "Fabric", "Murmur", "Surface"},
     {"Material", "Motion", "Grain", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Drone", 10, 7, {"Drone", "Hum", "Monolith", "Cavern", "Organum", "Undertow", "Deep Hold", "Sustain", "Abyss", "Resonance"},
     {"Material", "Motion", "Depth", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"FX", 10, 7, {"Riser", "Impact", "Sweep", "Zap", "Siren", "Glitch", "Downer", "Whoosh", "Alarm", "Portal"},
     {"Material", "Motion", "Chaos", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
    {"Percussion", 10, 3, {"Perc", "Block", "Conga", "Shaker Perc", "Clave", "Cowbell", "Bongo", "Tabla", "Woodblock", "Tick"},
     {"Material", "Strike", "Body", "Focus", "Contour", "Response", "Color Path", "Room Size"}},
    {"Bell", 10, 5, {"Bell", "Chime", "Tubular", "Carillon", "Glass Bell", "Temple", "Handbell", "Toll", "Peal", "Fundamental Chime"},
     {"Material", "Strike", "Shimmer", "Focus", "Contour", "Response", "Color Path", "Space Depth"}},
};

struct Genre
{
    const char* name;
    int count;
};
const Genre genres[] = {
    {"1990-2026, circuit", 126}, {"1990-2026, digital", 88}, {"2010-2016", 35}, {"2000-2009", 34},
    {"2017-2021", 28},           {"1990-1999", 27},          {"2022-2026", 20}, {"2010s bass music", 14},
    {"1990s rave", 14},          {"2010s synthwave", 12},    {"1990s ambient", 11}, {"2020s electronic", 10},
    {"2020s experimental", 10},  {"2000s progressive", 6},   {"2000s cinematic", 5},
};

// Character names; program i takes characters[i % 40] (the next free one when
// the name is taken). One-word names stand alone; two-word names are shown as
// "<category>: <name>".
const char* const characters[] = {
    "Orbitfang",      "Quartzback",     "Folded Compass", "Emberline",     "Glass Meridian", "Copperwing",
    "Nightlattice",   "Velvet Engine",  "Saltmarrow",     "Ironbloom",     "Hollow Signal",  "Brightwater",
    "Cinder Atlas",   "Moonrake",       "Paper Comet",    "Stormglass",    "Tinder Choir",   "Wirefield",
    "Amber Relay",    "Duskhammer",     "Silver Orchard", "Frostcoil",     "Northern Loom",  "Pebblestar",
    "Rust Lantern",   "Skyweaver",      "Ghost Harbour",  "Marrowlight",   "Neon Quarry",    "Driftstone",
    "Static Garden",  "Lumenfork",      "Violet Furnace", "Thornwave",     "Signal Cedar",   "Blackreed",
    "Solar Thicket",  "Cobaltmane",     "Quiet Engine",   "Luminous Current",
};
constexpr int characterCount = static_cast<int>(std::size(characters));

bool twoWords(const char* name)
{
    return juce::String(name).containsChar(' ');
}

// Items of `counts` spread evenly: item k of a group of n sorts at (k + 0.5) / n,
// ties by group order. Exact rational keys, compared by cross-multiplying.
std::vector<int> spread(const std::vector<int>& counts)
{
    struct Key
    {
        int k, n, group;
    };
    std::vector<Key> keys;
    for (int g = 0; g < static_cast<int>(counts.size()); ++g)
        for (int k = 0; k < counts[static_cast<size_t>(g)]; ++k)
            keys.push_back({k, counts[static_cast<size_t>(g)], g});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const long long left = static_cast<long long>(2 * a.k + 1) * b.n;
        const long long right = static_cast<long long>(2 * b.k + 1) * a.n;
        return left != right ? left < right : a.group < b.group;
    });
    std::vector<int> order;
    for (const auto& key : keys)
        order.push_back(key.group);
    return order;
}

// Moves the first occurrence of `group` at or after `from` to position `to`.
void bringForward(std::vector<int>& order, int group, size_t to)
{
    for (size_t i = to; i < order.size(); ++i)
        if (order[i] == group)
        {
            const int g = order[i];
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), g);
            return;
        }
}

int categoryIndex(const char* name)
{
    for (int c = 0; c < static_cast<int>(std::size(categories)); ++c)
        if (juce::String(categories[c].name) == name)
            return c;
    return -1;
}

// The browser order: the even spread of the categories, opening with two
// basses and a lead and closing on a bell.
std::vector<int> categoryOrder()
{
    std::vector<int> counts;
    for (const auto& c : categories)
        counts.push_back(c.count);
    auto order = spread(counts);
    bringForward(order, categoryIndex("Bass"), 0);
    bringForward(order, categoryIndex("Bass"), 1);
    bringForward(order, categoryIndex("Lead"), 2);
    const int bell = categoryIndex("Bell");
    for (size_t i = order.size(); i-- > 0;)
        if (order[i] == bell)
        {
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
            order.push_back(bell);
            break;
        }
    return order;
}

std::vector<int> genreOrder()
{
    std::vector<int> counts;
    for (const auto& g : genres)
        counts.push_back(g.count);
    return spread(counts);
}

juce::String sha256OfText(const juce::String& text)
{
    return sha256Hex(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// "user:" + a UUID (version 4 form) taken from the digest of the name.
juce::String presetIdFor(const juce::String& name)
{
    juce::SHA256 digest(juce::String("Tembra3 Collection/" + name).toUTF8());
    auto bytes = digest.getRawData();
    auto* b = static_cast<std::uint8_t*>(bytes.getData());
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    const auto hex = juce::String::toHexString(b, 16, 0);
    return "user:" + hex.substring(0, 8) + "-" + hex.substring(8, 12) + "-" + hex.substring(12, 16) + "-"
           + hex.substring(16, 20) + "-" + hex.substring(20, 32);
}

juce::String auxDocument(const Category& category, std::uint32_t seed)
{
    juce::XmlElement root("CompiledSoundAux");
    auto* macros = root.createNewChildElement("Macro2State");
    macros->setAttribute("schemaVersion", 1);
    // The category's eight names, rotated by the seed so programs differ.
    const int shift = static_cast<int>(seed % 8u);
    for (int m = 0; m < 8; ++m)
        macros->setAttribute("name" + juce::String(m + 1), category.macros[static_cast<size_t>((m + shift) % 8)]);
    for (int m = 0; m < 8; ++m)
        macros->setAttribute("colour" + juce::String(m + 1), m);
    auto* rack = root.createNewChildElement("FxRackState");
    rack->setAttribute("bankSchema", 1);
    rack->setAttribute("topologySchema", 1);
    rack->setAttribute("routingMode", 0);
    for (int s = 0; s < 16; ++s)
        rack->setAttribute("position" + juce::String(s + 1), s);
    for (int s = 0; s < 16; ++s)
        rack->setAttribute("slot" + juce::String(s + 1) + "Branch", 0);
    return root.toString(juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

struct BuiltProgram
{
    juce::String name, category, description, character, genre, tags, auxXml;
    std::array<juce::String, 4> wavetableIds;
    std::vector<std::pair<int, float>> overrides; // descriptor index, normalised value; ascending
};

// Target override counts: 255 + (seed % 155), then stepped one at a time
// (program order, round robin) until the total is 131,671; never below what
// the generator gave.
std::vector<int> overrideTargets(const std::vector<int>& generated, const std::vector<std::uint32_t>& seeds)
{
    std::vector<int> target(generated.size());
    long long total = 0;
    for (size_t i = 0; i < generated.size(); ++i)
    {
        target[i] = std::max(generated[i], fewestOverrides + static_cast<int>(seeds[i] % 155u));
        total += target[i];
    }
    for (size_t i = 0; total != overrideTotal; i = (i + 1) % target.size())
    {
        if (total < overrideTotal && target[i] < mostOverrides)
        {
            ++target[i];
            ++total;
        }
        else if (total > overrideTotal && target[i] > std::max(fewestOverrides, generated[i]))
        {
            --target[i];
            --total;
        }
    }
    return target;
}
} // namespace

juce::String cString(const juce::String& text)
{
    juce::String out("\"");
    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            out << "\\" << juce::String::charToString(c);
        else if (c == '\n')
            out << "\\n";
        else if (c < 32 || c > 126)
            jassertfalse; // the collection's texts are plain ASCII
        else
            out << juce::String::charToString(c);
    }
    return out + "\"";
}

juce::String floatLiteral(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return juce::String(text) + "f";
}

bool programTableSources(const std::vector<BuiltAsset>& assets, Outputs& outputs, juce::String& error)
{
    // Descriptors: layout positions 0 .. 8,269 less the macro MIDI-CC IDs.
    const auto& layout = parameters::parameterDeclarations();
    std::vector<const ParameterDeclaration*> described;
    std::map<std::string, int> indexOf;
    for (int i = 0; i < describedSpan && i < static_cast<int>(layout.size()); ++i)
    {
        const auto& p = layout[static_cast<size_t>(i)];
        const bool macroCc = p.id.rfind("macro", 0) == 0 && p.id.size() > 2 && p.id.compare(p.id.size() - 2, 2, "CC") == 0;
        if (macroCc)
            continue;
        indexOf[p.id] = static_cast<int>(described.size());
        described.push_back(&p);
    }
    if (described.size() != 8262)
    {
        error = "The layout describes " + juce::String(static_cast<int>(described.size())) + " parameters, not 8262";
        return false;
    }

    juce::MemoryOutputStream descriptors;
    descriptors << "// Written by tools/factory-collection from the parameter layout; do not edit.\n"
                << "#include \"content/factory/CollectionTables.h\"\n\n"
                << "namespace tembra::factoryCollection::generated\n{\n"
                << "const ParameterDescriptor parameters[] = {\n";
    for (const auto* p : described)
    {
        juce::String choices;
        if (p->kind == ParameterKind::choice)
        {
            std::string joined;
            for (size_t k = 0; k < p->choices->size(); ++k)
                joined += (k > 0 ? "\x1f" : "") + (*p->choices)[k];
            choices = sha256Hex(joined.data(), joined.size());
        }
        descriptors << "    {" << cString(p->id) << ", " << floatLiteral(p->normalisedDefault()) << ", "
                    << floatLiteral(p->range.start) << ", " << floatLiteral(p->range.end) << ", "
                    << floatLiteral(p->range.interval) << ", " << floatLiteral(p->range.skew) << ", false, "
                    << cString(choices) << "},\n";
    }
    descriptors << "};\n} // namespace tembra::factoryCollection::generated\n";

    // Programs.
    const auto order = categoryOrder();
    const auto genreOf = genreOrder();
    std::vector<int> occurrences(std::size(categories), 0);
    std::set<juce::String> names;
    std::vector<BuiltProgram> programs(programTotal);
    std::vector<std::uint32_t> seeds(programTotal);
    // "factory:core" only: the programs were made before the collection tables. The
    // library lists a scratch root, not the user's folders.
    const juce::TemporaryFile scratchRoot;
    scratchRoot.getFile().createDirectory();
    setenv("TEMBRA3_REFERENCE_LIBRARY_ROOT", scratchRoot.getFile().getFullPathName().toRawUTF8(), 1);
    Tembra3WavetableLibrary library;
    unsetenv("TEMBRA3_REFERENCE_LIBRARY_ROOT");
    scratchRoot.getFile().deleteRecursively();
    library.entries.resize(1);
    std::vector<int> generatedCounts(programTotal);

    for (int i = 0; i < programTotal; ++i)
    {
        const auto& category = categories[order[static_cast<size_t>(i)]];
        const int occurrence = occurrences[static_cast<size_t>(order[static_cast<size_t>(i)])]++;
        const std::uint32_t seed = 0x7e3b0000u + static_cast<std::uint32_t>(i) * 2654435761u;
        seeds[static_cast<size_t>(i)] = seed;
        auto& program = programs[static_cast<size_t>(i)];

        const juce::String trait = category.traits[static_cast<size_t>(occurrence % 10)];
        int c = i % characterCount;
        while (names.count(juce::String(characters[c]) + " " + trait) > 0)
            c = (c + 1) % characterCount;
        const juce::String characterName = characters[c];
        program.name = characterName + " " + trait;
        names.insert(program.name);
        program.category = category.name;
        program.character = twoWords(characters[c]) ? program.category + ": " + characterName : characterName;
        program.genre = genres[genreOf[static_cast<size_t>(i)]].name;
        program.tags = characterName + ", " + juce::StringArray::fromTokens(trait, " ", "").strings.getLast() + ", "
                       + program.category;

        preset::generator::Settings settings;
        settings.kind = category.generatorKind;
        settings.colour = static_cast<int>((seed >> 3) % 4u);
        settings.movement = static_cast<int>((seed >> 7) % 4u);
        settings.fxCount = 1 + static_cast<int>((seed >> 11) % 4u);
        settings.seed = seed;
        const auto patch = preset::generator::makePatch(settings, i % 3, library);
        if (patch.name.isEmpty())
        {
            error = "The generator gave no patch for program " + juce::String(i);
            return false;
        }
        program.description = "A " + program.category.toLowerCase() + " sound of the " + characterName + " family, "
                              + trait.toLowerCase() + " in character. Built on "
                              + patch.summary.replace("  /  ", " through the ").replaceCharacters("\r\n", "  ") + ".";

        // Generator values, last write wins; undescribed IDs dropped; defaults dropped.
        std::map<int, float> values;
        for (const auto& [id, plain] : patch.values)
            if (auto it = indexOf.find(id.toStdString()); it != indexOf.end())
                values[it->second] = described[static_cast<size_t>(it->second)]->convertTo0to1(plain);
        for (auto it = values.begin(); it != values.end();)
        {
            const float fallback = described[static_cast<size_t>(it->first)]->normalisedDefault();
            it = std::bit_cast<std::uint32_t>(it->second) == std::bit_cast<std::uint32_t>(fallback) ? values.erase(it)
                                                                                                      : std::next(it);
        }
        program.overrides.assign(values.begin(), values.end());
        generatedCounts[static_cast<size_t>(i)] = static_cast<int>(program.overrides.size());

        for (size_t k = 0; k < 4; ++k)
            program.wavetableIds[k] = patch.sourceIds[k].isEmpty() ? juce::String("factory:core") : patch.sourceIds[k];
        program.auxXml = auxDocument(category, seed);
        if (const auto bytes = program.auxXml.getNumBytesAsUTF8(); bytes < 853 || bytes > 902)
        {
            error = "The auxiliary document of program " + juce::String(i) + " has " + juce::String(bytes) + " bytes";
            return false;
        }
    }

    // The collection references: reference r goes to oscillator A of program
    // floor(r * 4.4) and names asset r % 20.
    for (int r = 0; r < collectionReferences; ++r)
        programs[static_cast<size_t>(r * 44 / 10)].wavetableIds[0] =
            "factory:collection:v1:" + assets[static_cast<size_t>(r % assetCount)].wavSha256;

    // Padding: continuous controls (step 0.001, 0.01 or 0.1) not yet set, in
    // the order of a seeded shuffle, each one step off its default.
    const auto targets = overrideTargets(generatedCounts, seeds);
    std::vector<int> paddable;
    for (int d = 0; d < static_cast<int>(described.size()); ++d)
    {
        const auto& p = *described[static_cast<size_t>(d)];
        if (p.kind == ParameterKind::floating && p.range.interval > 0.0f && p.range.interval < 1.0f && !p.range.zeroMapping)
            paddable.push_back(d);
    }
    for (int i = 0; i < programTotal; ++i)
    {
        auto& program = programs[static_cast<size_t>(i)];
        std::map<int, float> values(program.overrides.begin(), program.overrides.end());
        juce::Random shuffle(static_cast<juce::int64>(seeds[static_cast<size_t>(i)]));
        auto candidates = paddable;
        for (size_t k = candidates.size(); k > 1; --k)
            std::swap(candidates[k - 1], candidates[static_cast<size_t>(shuffle.nextInt(static_cast<int>(k)))]);
        for (size_t k = 0; k < candidates.size() && static_cast<int>(values.size()) < targets[static_cast<size_t>(i)]; ++k)
        {
            const int d = candidates[k];
            if (values.count(d) > 0)
                continue;
            const auto& p = *described[static_cast<size_t>(d)];
            const float base = p.snapToLegalValue(p.defaultValue);
            const float up = base + p.range.interval;
            const float plain = up <= p.range.end ? up : base - p.range.interval;
            const float normalised = p.convertTo0to1(plain);
            if (std::bit_cast<std::uint32_t>(normalised) == std::bit_cast<std::uint32_t>(p.normalisedDefault()))
                continue;
            values[d] = normalised;
        }
        program.overrides.assign(values.begin(), values.end());
        if (static_cast<int>(program.overrides.size()) != targets[static_cast<size_t>(i)])
        {
            error = "Program " + juce::String(i) + " could not be padded";
            return false;
        }
    }

    // The override and program tables.
    juce::MemoryOutputStream table;
    table << "// Written by tools/factory-collection from the seeded generator; do not edit.\n"
          << "#include \"content/factory/CollectionTables.h\"\n\n"
          << "namespace tembra::factoryCollection::generated\n{\n"
          << "const Override overrides[] = {\n";
    std::uint32_t begin = 0;
    for (const auto& program : programs)
        for (const auto& [index, value] : program.overrides)
            table << "    {" << index << ", 0, " << floatLiteral(value) << "},\n";
    table << "};\n\nconst Program programs[] = {\n";
    for (const auto& program : programs)
    {
        const auto count = static_cast<std::uint32_t>(program.overrides.size());
        juce::MemoryOutputStream span;
        for (const auto& [index, value] : program.overrides)
        {
            span.writeShort(static_cast<short>(index));
            span.writeShort(0);
            span.writeFloat(value);
        }
        table << "    {" << cString(presetIdFor(program.name)) << ", " << cString(program.name) << ", "
              << cString(program.category) << ",\n     " << cString(program.description) << ",\n     "
              << "\"Quillmere\", \"Tembra3 Collection\", " << cString(program.character) << ", " << cString(program.genre)
              << ", " << cString(program.tags) << ",\n     \"2026-11-01T00:00:00Z\", \"2026-11-01T00:00:00Z\", 50, 50, 50, false, "
              << juce::String(begin) << ", " << juce::String(count) << ",\n     " << cString(program.auxXml) << ",\n     {"
              << cString(program.wavetableIds[0]) << ", " << cString(program.wavetableIds[1]) << ", "
              << cString(program.wavetableIds[2]) << ", " << cString(program.wavetableIds[3]) << "},\n     "
              << cString(sha256Hex(span.getData(), span.getDataSize())) << ",\n     " << cString(sha256OfText(program.auxXml))
              << "},\n";
        begin += count;
    }
    table << "};\n\nconst std::uint64_t overrideCount = " << juce::String(begin) << ";\n"
          << "} // namespace tembra::factoryCollection::generated\n";
    if (begin != overrideTotal)
    {
        error = "The programs hold " + juce::String(begin) + " overrides";
        return false;
    }

    juce::MemoryOutputStream bank;
    bank << "// Written by tools/factory-collection; do not edit.\n"
         << "#include \"content/factory/CollectionTables.h\"\n\n"
         << "namespace tembra::factoryCollection::generated\n{\n"
         << "// The digest covers the descriptor and program tables.\n"
         << "const Bank bank = {parameters, " << juce::String(static_cast<int>(described.size())) << ", overrides, "
         << juce::String(begin) << ", programs, " << juce::String(programTotal) << ", "
         << juce::String(static_cast<int>(described.size()) + 8) << ", false,\n                   "
         << cString(sha256OfText(descriptors.toString() + table.toString())) << ", nullptr};\n"
         << "} // namespace tembra::factoryCollection::generated\n";

    // The binder's constants: the digest of each digest-verified block of the
    // layout, and the bank identity.
    juce::MemoryOutputStream binding;
    binding << "// Written by tools/factory-collection from the parameter layout; do not edit.\n"
            << "#include \"content/factory/CollectionTables.h\"\n\n"
            << "namespace tembra::factoryCollection::generated\n{\n"
            << "const char* const blockDigests[12] = {\n";
    for (const auto& block : factoryCollection::bindingBlocks)
    {
        std::string lines;
        for (int position = block.first; position < block.first + block.count && position < static_cast<int>(layout.size());
             ++position)
        {
            const auto& p = layout[static_cast<size_t>(position)];
            std::string choices;
            if (p.kind == ParameterKind::choice)
                for (size_t k = 0; k < p.choices->size(); ++k)
                    choices += (k > 0 ? "\x1f" : "") + (*p.choices)[k];
            factoryCollection::appendDescriptorLine(lines,
                                                    { p.id, p.normalisedDefault(), p.range.start, p.range.end,
                                                      p.range.interval, p.range.skew, false,
                                                      p.kind == ParameterKind::choice, choices },
                                                    block.idOnly);
        }
        binding << "    " << cString(sha256Hex(lines.data(), lines.size())) << ", // step " << block.step << "\n";
    }
    binding << "};\n\nconst char* const bankIdentityDigest = "
            << cString(sha256OfText(descriptors.toString() + table.toString())) << ";\n"
            << "const char* const legacyBankIdentityDigest = nullptr;\n"
            << "} // namespace tembra::factoryCollection::generated\n";

    const auto put = [&outputs](const std::string& path, const juce::MemoryOutputStream& text) {
        outputs[path] = juce::MemoryBlock(text.getData(), text.getDataSize());
    };
    put("content/factory/collection/CollectionDescriptorTable.cpp", descriptors);
    put("content/factory/collection/CollectionProgramTable.cpp", table);
    put("content/factory/collection/CollectionBank.cpp", bank);
    put("content/factory/collection/CollectionBindingDigests.cpp", binding);
    return true;
}
} // namespace tembra::collectionBuild
