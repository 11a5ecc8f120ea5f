/*
 * Turns a seed and a few musical choices into a patch by working down a fixed chain: source
 * engine, filter circuit, envelopes, modulation, scene, then effects. The engine and source come
 * first because output trim, layers, FM values and LFO targets are chosen from them. One random
 * stream gives the starting rows of the recipe tables, to which the variation number is added; a
 * second one, seeded per variation, supplies the deviations and the occasional surprise choice.
 * The results are appended to the patch as parameter ID and value pairs, directly or through the
 * part writers.
 */
#include "content/presets/generator/PresetGenerator.h"

#include "content/presets/generator/GeneratorTables.h"
#include "content/presets/generator/GeneratorWriters.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tembra::preset::generator
{
namespace
{
// Seed offsets of the detail generator: seed x 104729 + (variation + 1) x 1013904223.
constexpr juce::int64 detailSeedFactor = 104729;
constexpr juce::int64 detailVariationFactor = 1013904223;
constexpr int minimumWavetableFrames = 5;
constexpr int lastCircuit = 32;
constexpr int firstVectorCircuit = 19;
// Circuits 19..32 are the 14 that the random override in step 6 can draw. This count, the first
// circuit and the last one must stay in step: 19 + 14 - 1 = 32.
constexpr int vectorCircuitCount = 14;
constexpr int designEngineCount = 6; // 14..19
constexpr int fmEngine = 4;

// The C++ remainder keeps the sign of the value, so a negative one is shifted back into range: -1
// with count 7 gives 6. The count must not be zero.
int wrap(int value, int count) noexcept
{
    const int r = value % count;
    return r < 0 ? r + count : r;
}

// The existence test reads the disk, so whether an entry counts as an instrument depends on its
// source file still being there when the patch is made.
bool hasInstrument(const Tembra3WavetableLibrary::Entry& e)
{
    return e.kind == 0 && e.instrumentSource != juce::File() && e.instrumentSource.existsAsFile();
}

// Accepts ordinary tables only: no instrument source, no sample mode, and at least five frames.
bool isPlainWavetable(const Tembra3WavetableLibrary::Entry& e)
{
    return e.kind == 0 && e.instrumentSource == juce::File() && e.frames >= minimumWavetableFrames && e.sampleMode == 0;
}

// Position (over 26) of the LFO sync length nearest the target in octaves; the first on a tie.
float syncRateBase(double targetBeats)
{
    std::size_t best = 0;
    // Distance is the absolute log2 of the ratio, so half and double the target are equally far
    // away, one octave each.
    double bestDistance = std::abs(std::log2(lfoSyncBeats[0] / targetBeats));
    for (std::size_t i = 1; i < lfoSyncBeats.size(); ++i)
        if (const double distance = std::abs(std::log2(lfoSyncBeats[i] / targetBeats)); distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    // Dividing by the last index maps the table onto 0..1: the first length gives 0, the last
    // gives 1, and index 13 of 26 gives 0.5.
    return static_cast<float>(static_cast<double>(best) / static_cast<double>(lfoSyncBeats.size() - 1));
}

// The LFO's rate base of a free rate in Hz on its exponential law.
float freeRateBase(float rateHz)
{
    // Written as a negated comparison so that NaN, as well as any rate below 0.01 Hz, returns 0
    // and never reaches the logarithm.
    if (!(rateHz >= 0.01f))
        return 0.0f;
    const double r = std::min(static_cast<double>(rateHz), 200.0);
    // Inverts rate = 0.01 + 199.99 * (exp(8x) - 1) / (exp(8) - 1). At 0.01 Hz the logarithm is of
    // 1 and x is 0; at 200 Hz it is of exp(8) and x is 1.
    return static_cast<float>(std::log(1.0 + (r - 0.01) * (std::exp(8.0) - 1.0) / 199.99) / 8.0);
}
} // namespace

juce::String engineName(int engine)
{
    // Out-of-range numbers take the nearest engine's name, so a negative "choose for me" setting
    // would read as engine 0.
    engine = std::clamp(engine, 0, lastEngine);
    if (engine <= 6)
        return oscillatorEngineNames[static_cast<std::size_t>(engine)];
    if (engine == 12)
        return "Zaded DCO";
    if (engine == sampledInstrumentEngine)
        return "Sampled instruments";
    // Engines 7..11 use rows 0..4 of the traits table and engine 14 uses row 6. Later engines
    // count from 15 in their own table, so 19 is row 4.
    if (engine <= 14)
        return sourceArchitectureTraits[static_cast<std::size_t>(engine == 14 ? 6 : engine - 7)].name;
    return designEngines[static_cast<std::size_t>(engine - 15)];
}

// The order and number of random draws are part of the result. Adding, removing or moving a draw
// shifts all later ones from the same stream, so existing seeds would give other patches.
Patch makePatch(Settings settings, int variation, const Tembra3WavetableLibrary& library)
{
    // 1. Limits.
    settings.colour = std::clamp(settings.colour, 0, 3);
    settings.movement = std::clamp(settings.movement, 0, 3);
    // This limit also protects the effect loop, whose record of used types has exactly
    // maxGeneratedFx places.
    settings.fxCount = std::clamp(settings.fxCount, 0, maxGeneratedFx);
    const int k = std::clamp(settings.kind, 0, 7);
    const Recipe& recipe = recipes[static_cast<std::size_t>(k)];
    const auto kind = static_cast<Kind>(k);
    const bool bass = kind == Kind::bass;
    const bool bell = kind == Kind::bell;
    const bool padOrTexture = kind == Kind::pad || kind == Kind::texture;
    const auto colour = static_cast<Colour>(settings.colour);
    const auto movement = static_cast<Movement>(settings.movement);

    // Seeded without the variation, so the first draw is equal for all three and the variation
    // steps to neighbouring rows: an engine draw of 5 gives rows 5, 6 and 0 of seven.
    juce::Random structure(static_cast<juce::int64>(settings.seed));
    // The casts come before the multiplications, so the products are formed in 64 bits.
    juce::Random detail(static_cast<juce::int64>(settings.seed) * detailSeedFactor
                        + static_cast<juce::int64>(variation + 1) * detailVariationFactor);
    // Gives a deviation from -1 up to, but not including, 1. A factor of 1 + 0.22 * d() therefore
    // stays within 22 percent of the recipe's value.
    const auto d = [&detail] { return 2.0f * detail.nextFloat() - 1.0f; };

    // 2. Instruments available.
    const auto& entries = library.entries;
    const bool instrumentsAvailable = std::any_of(entries.begin(), entries.end(), hasInstrument);

    // 3. Source engine.
    bool sampled = false;
    int e = 0;
    if (settings.engine == sampledInstrumentEngine)
    {
        e = sampledInstrumentEngine;
        sampled = true;
    }
    else if (settings.engine >= 0)
    {
        e = std::min(settings.engine, lastEngine);
    }
    else
    {
        // Without an explicit engine, only variation 1 of a keys sound becomes sampled, and only
        // if an instrument was found. The engine draws below still happen, and step 5 then
        // replaces their result.
        sampled = kind == Kind::keys && instrumentsAvailable && variation == 1;
        e = recipe.engines[static_cast<std::size_t>(wrap(structure.nextInt(7) + variation, 7))];
        // One time in three the recipe's engine gives way to one of engines 14..19.
        if (detail.nextInt(3) == 0)
            e = 14 + detail.nextInt(designEngineCount);
    }

    // 4. The patch.
    Patch patch;
    patch.kind = settings.kind;
    patch.category = kinds[static_cast<std::size_t>(k)];

    // 5. Source pick.
    juce::String sourceName;
    // The list must not be empty, since the draw and the wrap both need a positive count; both
    // callers check this. With five entries, a draw of 4 and variation 2 give index 1. Each pick
    // takes one structure draw, which moves the later filter and name draws along.
    const auto pick = [&](const std::vector<const Tembra3WavetableLibrary::Entry*>& list) {
        const int n = static_cast<int>(list.size());
        const auto* chosen = list[static_cast<std::size_t>(wrap(structure.nextInt(n) + variation, n))];
        patch.sourceIds[0] = chosen->id;
        sourceName = chosen->name;
    };
    if (sampled)
    {
        std::vector<const Tembra3WavetableLibrary::Entry*> all, kept;
        for (const auto& entry : entries)
            if (hasInstrument(entry))
                all.push_back(&entry);
        // Returns a fresh patch, dropping the kind and category already set.
        if (all.empty())
            return {};
        for (const auto* entry : all)
            if (bass ? entry->name.containsIgnoreCase("Bass") : entry->group == instrumentGroups[static_cast<std::size_t>(k)])
                kept.push_back(entry);
        // If no instrument suits the kind, any available one is used, so the list handed over is
        // never empty.
        pick(kept.empty() ? all : kept);
        // From here on an instrument runs as engine 0, and only the sampled flag tells it from a
        // plain wavetable.
        e = 0;
    }
    else if (e == 0 || e == 15 || e == 16 || e == 19)
    {
        std::vector<const Tembra3WavetableLibrary::Entry*> tables;
        for (const auto& entry : entries)
            if (isPlainWavetable(entry))
                tables.push_back(&entry);
        // With no suitable table the source ID stays unset and the summary falls back to the
        // engine's name.
        if (!tables.empty())
            pick(tables);
    }

    // 6. Filter circuit.
    int f = 0;
    if (settings.filter >= 0)
    {
        f = std::min(settings.filter, lastCircuit);
    }
    else
    {
        f = recipe.filters[static_cast<std::size_t>(wrap(structure.nextInt(4) + variation, 4))];
        // One time in four the circuit comes from 19..32 instead of the recipe. An explicit filter
        // setting skips both draws.
        if (detail.nextInt(4) == 0)
            f = firstVectorCircuit + detail.nextInt(vectorCircuitCount);
    }

    // 7. Cutoff.
    const float cutoff = std::clamp(recipe.cutoffHz * colourCutoffScale[static_cast<std::size_t>(settings.colour)] * (1.0f + 0.17f * d()),
                                    480.0f, 12000.0f);

    // 8. Name and summary.
    const juce::String adjective = nameAdjectives[static_cast<std::size_t>(wrap(structure.nextInt(8) + variation, 8))];
    patch.name = adjective + " " + nameNouns[static_cast<std::size_t>(detail.nextInt(8))] + " / " + patch.category;
    patch.summary = (sourceName.isNotEmpty() ? sourceName : engineName(e)) + "  /  " + filterNames[static_cast<std::size_t>(f)];

    const auto add = [&patch](const juce::String& id, float value) { patch.values.emplace_back(id, value); };

    // 9. Global values.
    const float trim = e <= 12 ? engineOutputTrim[static_cast<std::size_t>(e)] : (e == 17 || e == 18 ? (bass ? 6.0f : 2.0f) : 0.0f);
    add("fxRackMode", 1.0f);
    add("masterGain", 0.0f);
    // Trim, a fixed 4 dB and the power colour's 2 dB add up: a bass on engine 17 with that colour
    // gets 6 + 4 + 2 = 12.
    add("ampOutputDb", trim + 4.0f + (colour == Colour::power ? 2.0f : 0.0f));
    add("ampEnvAmount", 65.0f);
    add("velocityAmount", 35.0f);
    // Instruments cap the attack at 30 ms and take no draw here, so their later detail draws fall
    // one place earlier than for other sources.
    add("attackMs", sampled ? std::min(recipe.attackMs, 30.0f) : recipe.attackMs * (1.0f + 0.22f * d()));
    add("decayMs", recipe.decayMs * (1.0f + 0.24f * d()));
    add("sustainPercent", recipe.sustainPercent);
    add("releaseMs", recipe.releaseMs * (1.0f + 0.18f * d()));
    add("voiceMode", bass ? 1.0f : (kind == Kind::lead ? 2.0f : 0.0f));
    add("glideMs", kind == Kind::lead ? 40.0f + 18.0f * d() : 0.0f);
    add("sceneLayered", 1.0f);
    add("vectorAmount", 0.0f);
    add("subEnabled", bass ? 1.0f : 0.0f);
    add("noiseEnabled", kind == Kind::texture ? 1.0f : 0.0f);
    add("subGain", bass ? -17.0f : -100.0f);
    add("noiseGain", kind == Kind::texture ? -31.0f : -100.0f);
    add("subFilterRoute", 0.0f);
    add("noiseFilterRoute", 0.0f);
    // IDs count oscillators from 1 while configureSource counts from 0. These zeros go in first,
    // ahead of the values for the oscillators configured below; the fourth is never configured
    // here.
    for (int osc = 1; osc <= 4; ++osc)
        add("osc" + juce::String(osc) + "Enabled", 0.0f);

    // 10. Oscillator 1.
    const auto shape = bell || colour == Colour::dark ? SourceShape::triangle
                                                      : (wrap(variation, 3) == 1 ? SourceShape::pulse : SourceShape::saw);
    const float colourStep = static_cast<float>(settings.colour) * 10.0f;
    const float wave = sampled ? 0.0f : colourStep + 32.0f + 18.0f * d();
    // Wave and character are drawn in separate statements, which fixes their order. As two
    // arguments of one call, C++ would leave the order open and a seed could sound different
    // between compilers.
    const float character = colourStep + 24.0f + 12.0f * d();
    configureSource(patch, 0, e, shape, wave, character, sampled ? -3.0f : -6.0f, 0.0f, 0);

    // 11. Layers.
    if (!sampled)
    {
        // The layer uses engine 12, or 3 when the main source is already 12, so the two always
        // differ. The third oscillator below does the same with 11 and 5.
        configureSource(patch, 1, e == 12 ? 3 : 12, padOrTexture ? SourceShape::pulse : SourceShape::triangle, 35.0f + 15.0f * d(), 24.0f,
                        bass ? -16.0f : (padOrTexture ? -13.0f : -18.0f), padOrTexture ? 23.0f : 0.0f,
                        bass ? -1 : (bell ? 1 : (padOrTexture ? 1 : 0)));
        if (padOrTexture)
        {
            configureSource(patch, 2, e == 11 ? 5 : 11, SourceShape::triangle, 54.0f + 12.0f * d(), 34.0f, -19.0f, -32.0f, 0);
            add("osc3FineCents", 4.0f + 2.0f * d());
        }
    }

    // 12. FM operators.
    if (e == fmEngine)
    {
        add("fm4Algorithm", static_cast<float>(detail.nextInt(3)));
        add("fm4Index", bell ? 46.0f + 9.0f * d() : 28.0f + 8.0f * d());
        add("fm4Op2Ratio", bell ? 3.0f : 2.0f);
        add("fm4Op3Ratio", bell ? 5.0f : 3.0f);
        add("fm4Op2Decay", bell ? 270.0f : 520.0f);
    }

    // 13. Filter 1.
    const float resonance = 15.0f + 8.0f * d() + (colour == Colour::power ? 8.0f : 0.0f);
    configureFilter(patch, f, cutoff, resonance, colour == Colour::power ? 6.0f : 1.5f, 1);
    add("filter2Mix", 0.0f);
    add("filterRouting", 1.0f);

    // 14. Source filters.
    if (!sampled && detail.nextInt(3) == 0)
    {
        // Each call takes two detail draws: a coin toss, then either one of the recipe's four
        // circuits or any of 0..32.
        const auto drawCircuit = [&] {
            return detail.nextBool() ? recipe.filters[static_cast<std::size_t>(detail.nextInt(4))] : detail.nextInt(lastCircuit + 1);
        };
        add("osc2SourceFilter", 1.0f);
        const int c = drawCircuit();
        // The main cutoff lies within 480..12000 Hz, so this one lands in 312..7800 Hz and needs
        // no clamp.
        configureFilter(patch, c, cutoff * 0.65f, 15.0f, padOrTexture ? 1.0f : 4.0f, 3);
        if (padOrTexture)
        {
            add("osc3SourceFilter", 2.0f);
            const int c2 = drawCircuit();
            // Here both limits can act: 480 * 1.6 = 768 is raised to 900, and 12000 * 1.6 = 19200
            // is lowered to 16000.
            configureFilter(patch, c2, std::clamp(cutoff * 1.6f, 900.0f, 16000.0f), 18.0f, 1.5f, 4);
            add("filter34StereoSpread", 24.0f);
        }
    }

    // 15. Envelope 2.
    add("env2Amount", 78.0f);
    add("env2AttackMs", padOrTexture ? 410.0f : 3.0f);
    add("env2DecayMs", padOrTexture ? 1200.0f : 230.0f);
    add("env2Sustain", padOrTexture ? 55.0f : 10.0f);
    add("env2ReleaseMs", padOrTexture ? 900.0f : 180.0f);

    // 16. Routes.
    route(patch, 1, ModSource::env2, ModDestination::filter1Cutoff, padOrTexture ? 15.0f : 23.0f);
    // Matrix slots are fixed by purpose: 1 and 2 are written for every patch, 3 to 5 belong to the
    // motion step and 6 to the shape motion. A new route needs a slot of its own.
    route(patch, 2, ModSource::modWheel, ModDestination::filter1Cutoff, 18.0f);

    // 17. Motion.
    if (movement != Movement::still)
    {
        // Fast motion gives about 3.4 to 5 Hz, the other two 0.16 to 0.4 Hz. Tempo sync takes the
        // draw as well, so the stream advances equally in each case.
        const float rate = movement == Movement::fast ? 4.2f + 0.8f * d() : 0.28f + 0.12f * d();
        add("lfo1RateHz", rate);
        if (e == 12 || e == 16 || e == 17)
        {
            add("lfo1RateLawV199", 1.0f);
            // Engines 12, 16 and 17 also get the rate as a 0..1 position. Synced motion aims at 4
            // beats for pads and textures and 1 beat otherwise; free motion converts the rate just
            // drawn.
            add("lfo1RateBaseV6", movement == Movement::tempoSync ? syncRateBase(padOrTexture ? 4.0 : 1.0) : freeRateBase(rate));
        }
        add("lfo1Scope", padOrTexture ? 0.0f : 1.0f);
        add("lfo1Amount", 100.0f);
        add("lfo1FadeInMs", padOrTexture ? 470.0f : 90.0f);
        if (movement == Movement::tempoSync)
        {
            add("lfo1TempoSync", 1.0f);
            add("lfo1SyncDivision", padOrTexture ? 18.0f : 12.0f);
        }
        route(patch, 3, ModSource::lfo1, ModDestination::filter1Cutoff, padOrTexture ? 14.0f : 8.0f);
        // An instrument's wave value is fixed at 0, so it gets no wave route and slot 4 stays
        // unwritten.
        if (!sampled)
        {
            const int target = e == 12 ? 1531 : (e == 17 || e == 18 ? 937 : static_cast<int>(ModDestination::osc1Wave));
            route(patch, 4, ModSource::lfo1, static_cast<ModDestination>(target), padOrTexture ? 26.0f : 16.0f);
        }
        if (padOrTexture)
        {
            add("lfo2RateHz", 0.18f + 0.04f * d());
            add("lfo2Amount", 100.0f);
            route(patch, 5, ModSource::lfo2, ModDestination::osc2Pan, 21.0f);
        }
    }

    // 18. Shape motion.
    if (padOrTexture && variation == 2 && movement != Movement::still)
    {
        add("mseg1Mode", 1.0f);
        add("mseg1RateMode", movement == Movement::tempoSync ? 1.0f : 0.0f);
        add("mseg1DurationMs", 1400.0f + 350.0f * d());
        add("mseg1Point3", 58.0f + 20.0f * d());
        add("mseg1Point6", -22.0f + 12.0f * d());
        // The second LFO already moves this pan through slot 5, since the conditions here include
        // those of that route; the two movements act on the same destination.
        route(patch, 6, ModSource::mseg1, ModDestination::osc2Pan, 24.0f);
        add("vectorMotionEnabled", 1.0f);
        add("vectorMotionShape", 2.0f);
        add("vectorMotionAmount", 18.0f);
        add("vectorMotionRateHz", 0.14f);
    }

    // 19. Scene.
    if (variation == 2 && movement != Movement::still)
    {
        const int n = padOrTexture ? 4 : (bell ? 3 : (bass ? 2 : 1));
        // The number is part of the parameter names as well as the map value: a bell writes
        // sceneFactory3X, sceneFactory3Y and sceneFactory3Depth.
        const juce::String scene = "sceneFactory" + juce::String(n);
        add("sceneFactoryMap", static_cast<float>(n));
        add(scene + "X", 0.0f);
        add(scene + "Y", 100.0f);
        add(scene + "Depth", padOrTexture ? 52.0f : 35.0f);
    }

    // 20. Texture.
    if (kind == Kind::texture)
        add("noiseStereoWidthV182", 35.0f + 22.0f * static_cast<float>(variation));

    // 21. Arpeggio.
    if (kind == Kind::arpeggio)
    {
        if (variation == 2)
        {
            add("seqEnabled", 1.0f);
            add("seqLength", 8.0f);
            add("seqRate", 2.0f);
            for (int i = 1; i <= 8; ++i)
            {
                const juce::String step = "seq" + juce::String(i);
                add(step + "Pitch", sequencePitches[static_cast<std::size_t>(i - 1)]);
                add(step + "Velocity", i % 2 == 1 ? 94.0f : 73.0f);
                // Gates lengthen by 4 per step, from 48 on the first to 76 on the eighth, while
                // velocity alternates between 94 and 73.
                add(step + "Gate", 48.0f + 4.0f * static_cast<float>(i - 1));
            }
        }
        // Variation 2 runs the step sequencer instead, so the arpeggiator is switched off there,
        // though its other values are still written.
        add("arpEnabled", variation == 2 ? 0.0f : 1.0f);
        add("arpMode", static_cast<float>(wrap(variation, 3)));
        add("arpRate", movement == Movement::slow ? 1.0f : (movement == Movement::fast ? 3.0f : 2.0f));
        add("arpGate", 58.0f + 11.0f * d());
        add("arpOctaves", variation == 2 ? 2.0f : 1.0f);
    }

    // 22. Effects.
    const auto& candidates = fxCandidates[static_cast<std::size_t>(fxCandidateGroup[static_cast<std::size_t>(k)])];
    // Zero marks an empty place, which cannot clash with a real type because those start at 11.
    std::array<int, maxGeneratedFx> used {};
    const auto isUsed = [&used](int t) { return std::find(used.begin(), used.end(), t) != used.end(); };
    constexpr int firstType = 11;
    constexpr int typeCount = 46; // 11..56
    for (int i = 0; i < settings.fxCount; ++i)
    {
        int t = 0;
        // A requested effect applies to the first slot only. A value outside 11..56 counts as no
        // request, and the slot is chosen like the others.
        if (i == 0 && settings.firstEffect >= firstType && settings.firstEffect < firstType + typeCount)
        {
            t = settings.firstEffect;
        }
        else
        {
            // One time in four any type may be tried. If it is already used, t stays 0 and the
            // candidate list decides.
            if (detail.nextInt(4) == 0)
                if (const int drawn = firstType + detail.nextInt(typeCount); !isUsed(drawn))
                    t = drawn;
            // The start moves by two per slot and one per variation: variation 1 starts at
            // candidate 1 for slot 0 and at 3 for slot 1, then walks on past used types.
            for (int j = 0; t == 0 && j < 8; ++j)
                if (const int c = candidates[static_cast<std::size_t>(wrap(variation + 2 * i + j, 8))]; !isUsed(c))
                    t = c;
            if (t == 0)
            {
                // Reached once all eight candidates are taken. The scan starts at a random type
                // and wraps round, so it visits each of the 46 once before giving up.
                const int t0 = detail.nextInt(typeCount);
                for (int j = 0; t == 0 && j < typeCount; ++j)
                    if (const int c = firstType + (t0 + j) % typeCount; !isUsed(c))
                        t = c;
            }
        }
        used[static_cast<std::size_t>(i)] = t;
        if (t == 0)
            continue; // no free type: nothing to write
        // Shares the detail stream, so the draws made while voicing one effect influence which
        // types the following slots get.
        configureFx(patch, i, t, settings, detail);
        patch.summary << (i == 0 ? "\n" : " + ") << fxTypeName(t);
    }
    if (settings.fxCount == 0)
        patch.summary << "\nDry";
    return patch;
}
} // namespace tembra::preset::generator
