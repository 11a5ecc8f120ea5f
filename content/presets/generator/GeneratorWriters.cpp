/*
 * Turns the generator's choices into parameter writes: the configure functions and route append ID
 * and value pairs to a Patch for one oscillator, filter, modulation slot or FX slot and change no
 * parameter themselves. Oscillators and FX slots are passed counting from 0, filters from 1. Only
 * the FX writer reads the settings and draws random numbers, so the order in which slots are
 * filled is part of what a seed produces.
 */
#include "content/presets/generator/GeneratorWriters.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "engine/fxrack/FactoryImpulses.h"
#include "plugin/fxmodel/FxInsertProfile.h"

#include <algorithm>
#include <cmath>

namespace tembra::preset::generator
{
namespace
{
// Appends P + suffix = value.
struct Writer
{
    Patch& patch;
    juce::String prefix;

    void operator()(const juce::String& suffix, float value) const { patch.values.emplace_back(prefix + suffix, value); }
};

void add(Patch& patch, const juce::String& id, float value)
{
    patch.values.emplace_back(id, value);
}

constexpr int firstDesignEngine = 14;
constexpr int firstArchitectureEngine = 7;
constexpr int architectureDrivenEngines = 6; // ArchitectureV4 = engine - 6
constexpr float analogDrift = 0.3f;
constexpr float architectureDrift = 0.22f;
constexpr int combCircuit = 3;
constexpr float resonantMix = 56.0f;
constexpr float resonantResonanceLimit = 24.0f;
constexpr float filterKeyTracking = 28.0f;
constexpr int firstAdditionalDestination = 45; // destinations from here live in SynthTargetV2

void analogBlock(const Writer& p, SourceShape shape, float wave, float character)
{
    p("SourceShape", static_cast<float>(shape));
    p("Character", character);
    p("Wave", wave);
    p("Drift", analogDrift);
}

// Serves engines 14 to 19. All four selectors are written, zeros included, so they agree with this
// engine even after an earlier design engine on the same oscillator. Engine 17 combines two of
// them: overtone on and core 2.
void designBlock(const Writer& p, const juce::String& positionId, int engine, float wave, float character)
{
    const bool overtone = engine == 14 || engine == 17 || engine == 18;
    const bool partials = engine == 17 || engine == 18;
    p("OvertoneV17", overtone ? 1.0f : 0.0f);
    p("SynthesisCoreV54", engine == 15 ? 1.0f : (engine == 16 || engine == 17 ? 2.0f : 0.0f));
    p("WaveCircuitV19", engine == 19 ? 1.0f : 0.0f);
    p("PartialStructureV19", engine == 18 ? 1.0f : 0.0f);
    if (engine == 16 || engine == 19)
    {
        p("WaveCircuitP1V19", 0.006f * wave);
        p("WaveCircuitP2V19", 0.017f * character);
        p("WaveCircuitP19V19", 0.25f + 0.005f * wave);
    }
    if (engine == 17)
    {
        p("PartialEdgesV201", 1.0f);
        p("PartialStereoV203", 1.0f);
    }
    if (partials)
    {
        // With wave and character both 50 these come to 35, -0.05 and 0.15.
        p("PartialStructureP1V19", 12.0f + 0.46f * wave);
        p("PartialStructureP5V19", -0.65f + 0.012f * character);
        p("PartialStructureP6V19", -0.55f + 0.014f * wave);
    }
    if (overtone)
    {
        p("Architecture13Wave", wave);
        p("Architecture13Character", character);
        // Rounded so that the value is a whole number: character 40 gives 12 + 14 = 26.
        p("Architecture13P2", 12.0f + std::round(character * 0.35f));
    }
    else
    {
        add(p.patch, positionId, wave);
    }
}

bool isBass(const Settings& s) noexcept
{
    // Clamped like the other kind test, so a negative kind counts as bass and one above 7 as
    // texture.
    return std::clamp(s.kind, 0, 7) == static_cast<int>(Kind::bass);
}

bool isPadOrTexture(const Settings& s) noexcept
{
    const int k = std::clamp(s.kind, 0, 7);
    return k == static_cast<int>(Kind::pad) || k == static_cast<int>(Kind::texture);
}
} // namespace

void configureSource(Patch& patch, int oscillator, int engine, SourceShape shape, float wave, float character, float gain,
                     float pan, int octave)
{
    oscillator = std::clamp(oscillator, 0, 3);
    engine = std::clamp(engine, 0, lastEngine);
    const Writer p {patch, "osc" + juce::String(oscillator + 1)};
    p("Enabled", 1.0f);
    p("FilterRoute", 0.0f);
    const float semitones = 12.0f * static_cast<float>(octave);
    // The first oscillator's gain, pan, tuning and wavetable position have IDs without the "osc1"
    // prefix; its other parameters carry it.
    if (oscillator == 0)
    {
        add(patch, "oscillatorGain", gain);
        add(patch, "pan", pan);
        add(patch, "coarseSemitones", semitones);
    }
    else
    {
        p("Gain", gain);
        p("Pan", pan);
        p("CoarseSemitones", semitones);
    }
    const juce::String positionId = oscillator == 0 ? juce::String("wavetablePosition") : p.prefix + "WavetablePosition";

    if (engine == 0)
    {
        add(patch, positionId, wave);
    }
    else if (engine <= 4)
    {
        // Each engine group sets only its own selector: Engine here, then EngineV2, EngineV3 or
        // ArchitectureV4 below. Configuring one oscillator twice with engines of different groups
        // would leave both selectors in the patch.
        p("Engine", static_cast<float>(engine));
        analogBlock(p, shape, wave, character);
    }
    else if (engine == 5)
    {
        p("EngineV2", 6.0f);
        analogBlock(p, shape, wave, character);
    }
    else if (engine == 6)
    {
        p("EngineV3", 1.0f);
        analogBlock(p, shape, wave, character);
    }
    else if (engine < firstDesignEngine)
    {
        // The selector counts from 1 but the parameter names keep the engine number: engine 9
        // writes ArchitectureV4 = 3 and then Architecture9Wave.
        p("ArchitectureV4", static_cast<float>(engine - architectureDrivenEngines));
        const juce::String a = "Architecture" + juce::String(engine);
        p(a + "Shape", static_cast<float>(shape));
        p(a + "Wave", wave);
        p(a + "Character", character);
        p(a + "Drift", architectureDrift);
        if (engine == firstArchitectureEngine + 2)
            p(a + "P1", 7.0f);
    }
    else
    {
        designBlock(p, positionId, engine, wave, character);
    }
}

void configureFilter(Patch& patch, int circuit, float cutoffHz, float resonance, float driveDb, int filter)
{
    circuit = std::clamp(circuit, 0, static_cast<int>(circuits.size()) - 1);
    filter = std::clamp(filter, 1, 4);
    const Writer p {patch, "filter" + juce::String(filter)};
    p("ModelV2", 1.0f);
    p("ResponseV2", 1.0f);
    const Circuit& c = circuits[static_cast<std::size_t>(circuit)];
    // Runs after the two general writes above, so a table row that names ModelV2 or ResponseV2
    // replaces them when the patch is applied.
    for (int i = 0; i < c.writeCount; ++i)
        p(c.writes[static_cast<std::size_t>(i)].suffix, c.writes[static_cast<std::size_t>(i)].value);
    // The loop tone follows the cutoff within limits: 1000 Hz gives 800, 300 Hz is raised to 300
    // and 10000 Hz is held at 6500.
    if (circuit == combCircuit)
        p("LoopToneHz", std::clamp(0.8f * cutoffHz, 300.0f, 6500.0f));
    p("Mix", c.resonant ? resonantMix : 100.0f);
    // A resonance of 40 becomes 24 on a resonant circuit and stays 40 on the others.
    if (c.resonant)
        resonance = std::min(resonance, resonantResonanceLimit);

    if (filter == 1)
    {
        add(patch, "filterCutoffHz", cutoffHz);
        add(patch, "filterResonance", resonance);
        add(patch, "filterDriveDb", driveDb);
        add(patch, "filterKeyTracking", filterKeyTracking);
    }
    else
    {
        // Filters 2 to 4 are split over two prefixes: cutoff and resonance under "sourceFilter2",
        // drive and key tracking under "filter2".
        const juce::String source = "sourceFilter" + juce::String(filter);
        add(patch, source + "Cutoff", cutoffHz);
        add(patch, source + "Resonance", resonance);
        p("DriveDb", driveDb);
        p("KeyTracking", filterKeyTracking);
    }
}

void route(Patch& patch, int slot, ModSource source, ModDestination destination, float amount)
{
    const Writer p {patch, "mod" + juce::String(slot)};
    const int d = static_cast<int>(destination);
    // One destination is spread over two parameters, and the unused one is zeroed so that a slot
    // has a single target: 44 writes Destination 44 and SynthTargetV2 0, while 45 writes 0 and 45.
    // The slot number is used as passed, without clamping.
    const bool main = d < firstAdditionalDestination;
    p("Enabled", 1.0f);
    p("Source", static_cast<float>(source));
    p("Destination", main ? static_cast<float>(d) : 0.0f);
    p("SynthTargetV2", main ? 0.0f : static_cast<float>(d));
    p("Amount", amount);
}

juce::String fxTypeName(int type)
{
    // The name table is indexed by distance from the first unit, so its order must follow the type
    // numbers without gaps.
    if (type >= FxKind::vortrix && type <= FxKind::glowmelt)
        return characterUnitNames[static_cast<std::size_t>(type - fxType(FxKind::vortrix))];
    return expandedFxSpec(type).displayName;
}

void configureFx(Patch& patch, int slot, int type, const Settings& settings, juce::Random& random)
{
    slot = std::clamp(slot, 0, maxGeneratedFx - 1);
    const bool bass = isBass(settings);
    const bool padOrTexture = isPadOrTexture(settings);
    const Writer p {patch, "fxSlot" + juce::String(slot + 1)};
    p("TypeCode", static_cast<float>(type + 1));
    p("Enabled", 1.0f);

    if (type == FxKind::impulse)
    {
        // Bass picks from responses 0 to 2, pads and textures from 3 to 8, the other kinds from 1
        // to 5, so the table needs at least nine entries.
        const int i = bass ? random.nextInt(3) : (padOrTexture ? 3 + random.nextInt(6) : 1 + random.nextInt(5));
        patch.impulseIds[static_cast<std::size_t>(slot)] = factoryIr::responses[static_cast<std::size_t>(i)].id;
        p("Mix", bass ? 10.0f : (padOrTexture ? 27.0f : 19.0f));
        return;
    }
    if (type < firstExpandedFxType)
    {
        p("Mix", type == FxKind::glowmelt ? 23.0f : 16.0f);
        return;
    }

    const ExpandedFxSpec& spec = expandedFxSpec(type);
    // Drawn even where a branch below ignores it. Moving or skipping the draw would shift every
    // later one and change what existing seeds give. The lower bound of 1 keeps the range valid
    // for a type without modes.
    const int m = random.nextInt(std::max(1, spec.modeCount));
    int v = 0;
    bool echo = false;
    FxSlotParameters voicing;
    if (type == FxKind::space && !bass)
    {
        v = padOrTexture ? 1 + random.nextInt(2) : random.nextInt(3);
        voicing = fxInsertProfile(type, v);
    }
    else if (type == FxKind::echo && settings.firstEffect != fxType(FxKind::echo))
    {
        // An echo the user did not ask for stays with the first two modes. When echo is the chosen
        // first effect, every echo in the patch takes the branch below and may use any mode.
        v = random.nextInt(2);
        voicing = fxInsertProfile(type, v);
        voicing.bank(type).controls[1] = bass ? 23.0f : 34.0f;
        echo = true;
    }
    else
    {
        // Space gets here only for bass, since the first branch takes it for the other kinds.
        v = type == FxKind::space ? 0 : (type == FxKind::pitch ? 4 : (type == FxKind::motion ? (bass ? 0 : 2) : m));
        if (type == FxKind::toneFilter)
        {
            // Bright gives mode 4 at 5400, dark mode 0 at 2700, balanced and power mode 0 at 5400.
            v = settings.colour == static_cast<int>(Colour::bright) ? 4 : 0;
            voicing.type = type;
            voicing.bank(type) = expandedFxDefaults(type);
            voicing.bank(type).controls[0] = settings.colour == static_cast<int>(Colour::dark) ? 2700.0f : 5400.0f;
            voicing.bank(type).controls[1] = 12.0f;
            voicing.mix = 1.0f;
        }
        else
        {
            voicing = fxInsertProfile(type, v);
            ExpandedFxParameters& bank = voicing.bank(type);
            if (type == FxKind::space)
                bank.controls[0] = 0.95f;
            if (type == FxKind::echo)
            {
                bank.controls[1] = bass ? 23.0f : 34.0f;
                echo = true;
            }
            if (type == FxKind::motion)
                bank.controls[1] = 27.0f;
        }
    }
    const float voicingMix = fxInsertProfileMixPercent(voicing);
    const float cap = bass ? 23.0f : (padOrTexture ? 40.0f : 31.0f);
    // The cap only lowers: a voicing mix of 35 becomes 23 for bass and 31 for most kinds, but
    // stays 35 for pads and textures. The limiter ignores both and runs fully wet.
    p("Mix", type == FxKind::limiterV2 ? 100.0f : std::min(cap, voicingMix));
    p("OutputDb", 0.0f);

    const ExpandedFxParameters& bank = voicing.bank(type);
    const juce::String id = spec.id;
    // Echo modes above 7 go to a separate parameter counted from 1, so mode 8 writes EchoVariant 1
    // and leaves the mode parameter unwritten.
    if (echo && v > 7)
        p("EchoVariant", static_cast<float>(v - 7));
    else
        p(id + "Mode", static_cast<float>(v));
    for (int c = 1; c <= spec.controlCount; ++c)
        p(id + "P" + juce::String(c), bank.controls[static_cast<std::size_t>(c - 1)]);
    const int details = std::min(expandedFxDetailSpec(type).controlCount, maxFxDetails);
    for (int d = 1; d <= details; ++d)
        p(id + "D" + juce::String(d), bank.details[static_cast<std::size_t>(d - 1)]);
    if (echo && settings.movement == static_cast<int>(Movement::tempoSync))
    {
        p("EchoSync", 1.0f);
        p("EchoDivision", 6.0f);
    }
}
} // namespace tembra::preset::generator
