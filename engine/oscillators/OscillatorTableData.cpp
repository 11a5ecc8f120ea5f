// The oscillator engines' constant tables (see OscillatorTables.h). Generated
// by tools/oscillator-tables/generate.py from oscillator-tables.txt.
#include "engine/oscillators/OscillatorTables.h"

namespace tembra
{
// Entry i names engine i of the engine numbers 0 to 6, and row i of oscillatorEngineTraits
// describes the same engine: 4 is "FM Operators" here and the "OPERATOR COLOR" row there. Nothing
// in the two tables ties a row to its name except its position, so an engine must keep the same
// place in both. Engines 7 to 13 are not listed here; each carries its name as the first field of
// its sourceArchitectureTraits row. The entries point at string literals, which live as long as
// the program and are not to be freed or written to.
const std::array<const char*, 7> oscillatorEngineNames {
    "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators", "Voltage", "Poly Circuit"};

// Each row is filled by position: the label of the engine's colour control, a label and its help
// text, a second label and its help text, then two numbers. Neighbouring fields are strings alike,
// so a swapped label and help text would still compile and show up only as wrong wording. Two rows
// end in non-zero numbers, the second (0.2, 0.15) and the last (0.5, 0.12). The outer brace pair
// opens the std::array and the inner one the plain array inside it, which lets each row have
// braces of its own.
const std::array<OscillatorEngineTraits, 7> oscillatorEngineTraits {{
    {"SPECTRAL COLOR",
     "PHASE BEND", "Bend the phase of the selected wavetable. Zero retains the original table.",
     "FORMANT MIX", "Blend a pitch-tracking resonant band into the table; adds a focused vocal colour.",
     0.0f, 0.0f},
    {"BODY",
     "SUB LEVEL", "Add a phase-locked square suboscillator one octave below the DCO. Zero removes the sub layer.",
     "PULSE BLEND", "Mix an independent-width pulse layer with the selected DCO shape.",
     0.2f, 0.15f},
    {"PHASE MIX",
     "HARMONIC STACK", "Add octave and fifth-related wave layers while retaining the selected base shape.",
     "PHASE BEND", "Bend the digital oscillator phase; the amount retreats near Nyquist.",
     0.0f, 0.0f},
    {"BRIGHTNESS",
     "FORMANT", "Move a harmonic formant through the spectrum of the selected source shape.",
     "RING COLOR", "Blend a harmonic ring-modulated layer into the electric source.",
     0.0f, 0.0f},
    {"OPERATOR COLOR",
     "INDEX", "Phase modulation depth in this oscillator's current SHARED or OWN operator bank.",
     "RATIO 2", "Operator 2 frequency ratio in this oscillator's current SHARED or OWN bank. Integer ratios are harmonic; fractional ratios add metallic intervals.",
     0.0f, 0.0f},
    {"VCO COLOR",
     "VCO DRIVE", "Soft asymmetric saturation after the measured VCO source; zero is the dry measured profile.",
     "CONTOUR", "Bend the selected VCO shape without making all shapes share one WAVE endpoint.",
     0.0f, 0.0f},
    {"COUPLING",
     "OSC BALANCE", "Balance two independently running analog-style oscillators. The second is gently detuned.",
     "REGEN", "Feed a bounded circuit return into the nonlinear low-pass stage for a more aggressive body.",
     0.5f, 0.12f},
}};

// Engines 7 to 13 in order, so a row's index is the engine number less 7: Overtone, engine 13, is
// row 6. Each row nests three controls, given as label, help text, minimum, maximum, step,
// default, unit, list flag, choice labels and choice count. "SUB RANGE" runs 0 to 2 in steps of 1,
// which gives its 3 labels. The other controls have three null labels and a count of 0, so check
// the count before reading a label. A step of 1 alone does not mean a list: "PARTIALS" also steps
// by 1 but has no labels. Percent controls run 0 to 100, not 0 to 1.
const std::array<SourceArchitectureTraits, 7> sourceArchitectureTraits {{
    {"Reed", "EDGE",
     "Change the oscillator's edge curvature and mixer colour while retaining the selected wave.",
     "Change pulse width or shape-specific harmonic travel without converging to another base wave.",
     {{
         {"SUB LEVEL", "Mix a clock-divided sub oscillator into the single-source circuit.", 0.0f, 100.0f, 0.01f, 35.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
         {"SUB RANGE", "Choose the pitch and pulse width of the clock-divided sub oscillator.", 0.0f, 2.0f, 1.0f, 0.0f, "", true, {"-1 OCT SQUARE", "-2 OCT SQUARE", "-2 OCT PULSE"}, 3},
         {"PULSE BLEND", "Add a separate pulse-width component locked to the source clock.", 0.0f, 100.0f, 0.01f, 25.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
     }},
     25.0f, 30.0f, 0.2f},
    {"Ember", "BITE",
     "Move from a restrained oscillator edge to asymmetric harmonic bite.",
     "Change the selected wave's pulse width or asymmetric edge shape.",
     {{
         {"ACCENT DECAY", "Set the decay time of the velocity-sensitive source accent.", 25.0f, 1000.0f, 0.1f, 150.0f, "ms", false, {nullptr, nullptr, nullptr}, 0},
         {"ACCENT", "Add a velocity-sensitive transient to source amplitude and harmonic edge; it does not change either main filter.", 0.0f, 100.0f, 0.01f, 35.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
         {"SLIDE", "Set this source's pitch slide on overlapping legato notes. Separate attacks retain their immediate played pitch.", 0.0f, 300.0f, 0.1f, 80.0f, "ms", false, {nullptr, nullptr, nullptr}, 0},
     }},
     20.0f, 40.0f, 0.2f},
    {"Crosswind", "OSC BALANCE",
     "Balance the two oscillator outputs. Sync and ring use the oscillators independently of their audible level.",
     "Change pulse width or shape-specific travel in both oscillator circuits.",
     {{
         {"SECOND TUNE", "Tune the second oscillator relative to the first; it also sets the sync and ring intervals.", -24.0f, 24.0f, 0.01f, 7.0f, "st", false, {nullptr, nullptr, nullptr}, 0},
         {"RING", "Mix a band-limited ring product of the two oscillators into the source.", 0.0f, 100.0f, 0.01f, 0.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
         {"SYNC", "Blend in a genuinely phase-reset slave oscillator, retaining its own tuning and waveform.", 0.0f, 100.0f, 0.01f, 25.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
     }},
     25.0f, 50.0f, 0.3f},
    {"Foundry", "MIXER DRIVE",
     "Drive the summed three-oscillator mixer with bounded asymmetric saturation.",
     "Change the selected base wave's width or harmonic contour in all three circuits.",
     {{
         {"SECOND TUNE", "Tune the second running oscillator relative to the first.", -24.0f, 24.0f, 0.01f, -0.07f, "st", false, {nullptr, nullptr, nullptr}, 0},
         {"THIRD TUNE", "Tune the third running oscillator relative to the first.", -24.0f, 24.0f, 0.01f, 0.09f, "st", false, {nullptr, nullptr, nullptr}, 0},
         {"LAYER BALANCE", "Redistribute the second and third oscillators while retaining both circuits in the mix.", 0.0f, 100.0f, 0.01f, 50.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
     }},
     20.0f, 30.0f, 0.6f},
    {"Prism", "SPECTRAL TILT",
     "Shape the harmonic balance of the classic and table layers without changing their pitch.",
     "Scan the selected wavetable and shape the classic layer; both are part of this three-clock source.",
     {{
         {"STACK SPREAD", "Spread the second and third oscillator clocks around the centre pitch.", 0.0f, 50.0f, 0.01f, 8.0f, "ct", false, {nullptr, nullptr, nullptr}, 0},
         {"CROSS MOD", "Apply audio-rate phase modulation from the upper clock, with a pitch-dependent anti-alias limit.", 0.0f, 100.0f, 0.01f, 15.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
         {"TABLE BLEND", "Blend the selected table into the three-oscillator source. At 100% the classic base-wave selector has no audio role.", 0.0f, 100.0f, 0.01f, 25.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
     }},
     35.0f, 35.0f, 0.2f},
    {"Zaded", "DCO BODY",
     "Change the stable-clock source's harmonic body and soft mixer colour.",
     "Change pulse width or shape-specific harmonic contour while the source components remain clock locked.",
     {{
         {"SUB LEVEL", "Mix a clock-divided square one octave below the main source.", 0.0f, 100.0f, 0.01f, 18.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
         {"PULSE BLEND", "Mix a pulse component locked to the same stable clock as the selected base wave.", 0.0f, 100.0f, 0.01f, 35.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
         {"MOTION", "Add slow pulse-width and shape motion without detuning the stable source clock.", 0.0f, 100.0f, 0.01f, 20.0f, "%", false, {nullptr, nullptr, nullptr}, 0},
     }},
     25.0f, 35.0f, 0.15f},
    {"Overtone", "TILT",
     "Redistribute energy between low and high partials in the live oscillator bank.",
     "Move the spectral comb or modal window across the live partials. ENV, LFO and MSEG routes can animate it.",
     {{
         {"SPACING", "Set the interval between independently running partials. Integer spacing is harmonic; fractional spacing gives metallic modes.", 0.25f, 8.0f, 0.001f, 1.0f, "", false, {nullptr, nullptr, nullptr}, 0},
         {"PARTIALS", "Choose the number of live sine oscillators, with Nyquist protection for each partial.", 1.0f, 256.0f, 1.0f, 32.0f, "", false, {nullptr, nullptr, nullptr}, 0},
         {"RING TIME", "Independent modal decay: higher modes fade faster, and the fundamental also decays. Set 0 (Sustain) for a continuous source controlled by the AMP envelope. ENV Loop does not restart this decay.", 0.0f, 8000.0f, 0.1f, 0.0f, "ms", false, {nullptr, nullptr, nullptr}, 0},
     }},
     0.0f, 35.0f, 0.0f},
}};

// Here the fields are label, minimum, maximum, default, step; the nested controls of
// sourceArchitectureTraits put the step before the default, so numbers can't be copied across
// unchanged. "MOD HZ" thus spans 0.1 to 20000, starts at 440 and moves by 0.01. The trailing
// numbers count from 1, the array from 0: "MIXER LEVEL", marked 17, is element 16. The length
// equals waveCircuitCount. A step of 1 makes a switch or a list, as with "PHASE SHAPE", whose 0 to
// 6 gives seven settings. Zero is not a valid value everywhere: "MOD RATIO" starts at 0.125 and
// "PULSE WIDTH" at 0.01.
const std::array<SourceControlSpec, 40> waveCircuitControls {{
    {"PHASE SKEW", 0.0f, 1.0f, 0.0f, 0.0001f}, // 1
    {"FOLD", 0.0f, 6.0f, 0.0f, 0.0001f}, // 2
    {"PHASE MOD", 0.0f, 1.0f, 0.0f, 0.0001f}, // 3
    {"FREQ MOD", 0.0f, 1.0f, 0.0f, 0.0001f}, // 4
    {"MOD RATIO", 0.125f, 64.0f, 1.0f, 0.001f}, // 5
    {"MOD HZ", 0.1f, 20000.0f, 440.0f, 0.01f}, // 6
    {"MOD TUNING", 0.0f, 3.0f, 0.0f, 1.0f}, // 7
    {"MOD COARSE", -36.0f, 36.0f, 0.0f, 0.01f}, // 8
    {"MOD FINE", -100.0f, 100.0f, 0.0f, 0.01f}, // 9
    {"PHASE SHAPE", 0.0f, 6.0f, 0.0f, 1.0f}, // 10
    {"FOLD SHAPE", 0.0f, 2.0f, 0.0f, 1.0f}, // 11
    {"MOD WAVE", 0.0f, 4.0f, 0.0f, 1.0f}, // 12
    {"MOD TYPE", 0.0f, 2.0f, 0.0f, 1.0f}, // 13
    {"TABLE MORPH", 0.0f, 1.0f, 1.0f, 1.0f}, // 14
    {"SOURCE LEVEL", 0.0f, 1.0f, 1.0f, 0.0001f}, // 15
    {"KEY FOLLOW", 0.0f, 100.0f, 100.0f, 0.01f}, // 16
    {"MIXER LEVEL", 0.0f, 1.0f, 0.669950544834137f, 0.0001f}, // 17
    {"MOD LEVEL", 0.0f, 1.0f, 0.0f, 0.0001f}, // 18
    {"PULSE WIDTH", 0.01f, 0.99f, 0.5f, 0.0001f}, // 19
    {"TUNE OFFSET", -72.0f, 72.0f, 0.0f, 0.0001f}, // 20
    {"WIDTH SHAPE", 0.0f, 1.0f, 0.0f, 1.0f}, // 21
    {"FM RANGE", 0.1f, 5.0f, 1.0f, 0.001f}, // 22
    {"MOD PHASE", 0.0f, 360.0f, 0.0f, 0.01f}, // 23
    {"MOD RANDOM", 0.0f, 100.0f, 0.0f, 0.01f}, // 24
    {"NOISE MOD", 0.0f, 1.0f, 0.0f, 0.0001f}, // 25
    {"NOISE TONE", -1.0f, 1.0f, 0.0f, 0.0001f}, // 26
    {"NOISE LEVEL", 0.0f, 1.0f, 0.0f, 0.0001f}, // 27
    {"LINK GROUP", 0.0f, 4.0f, 0.0f, 1.0f}, // 28
    {"LINK PHASE", 0.0f, 1.0f, 0.0f, 1.0f}, // 29
    {"SKEW MOD", 0.0f, 1.0f, 0.0f, 0.0001f}, // 30
    {"FOLD MOD", 0.0f, 1.0f, 0.0f, 0.0001f}, // 31
    {"DC CUT", 0.0f, 40.0f, 0.0f, 0.01f}, // 32
    {"MOD RESET", 0.0f, 1.0f, 0.0f, 1.0f}, // 33
    {"STACK VOICES", 0.0f, 8.0f, 0.0f, 0.001f}, // 34
    {"STACK LAW", 0.0f, 1.0f, 0.0f, 1.0f}, // 35
    {"WIDE STACK", 0.0f, 1.0f, 0.0f, 1.0f}, // 36
    {"STACK MIX", 0.0f, 1.0f, 0.0f, 0.0001f}, // 37
    {"STACK DETUNE", -1.0f, 1.0f, -1.0f, 0.0001f}, // 38
    {"MOD INPUT", 0.0f, 5.0f, 0.0f, 1.0f}, // 39
    {"STACK INTERVAL", 0.0f, 4.0f, 0.0f, 1.0f}, // 40
}};

// Same field order and numbering from 1 as waveCircuitControls, with a length equal to
// partialStructureCount. Ten labels occur in both tables with equal ranges, defaults and steps but
// at other positions: "MIXER LEVEL" is element 33 here and 16 there, so an index is good for one
// table only. "PARTIALS" steps by 0.01 and so takes fractional counts, while "LIMIT" moves in
// whole numbers. "SHAPE A" and "SHAPE B" each choose among twelve settings, 0 to 11, and start on
// different ones, 0 and 1. Several minimums are 1, so a zero-filled array is not a set of valid
// settings.
const std::array<SourceControlSpec, 38> partialStructureControls {{
    {"PARTIALS", 1.0f, 512.0f, 32.0f, 0.01f}, // 1
    {"LIMIT", 1.0f, 512.0f, 128.0f, 1.0f}, // 2
    {"RATIO", -1.0f, 5.0f, 1.0f, 0.0001f}, // 3
    {"TILT START", 1.0f, 512.0f, 1.0f, 0.001f}, // 4
    {"TILT", -1.0f, 1.0f, 0.0f, 0.0001f}, // 5
    {"PARITY", -1.0f, 1.0f, 0.0f, 0.0001f}, // 6
    {"SHAPE A", 0.0f, 11.0f, 0.0f, 1.0f}, // 7
    {"SHAPE B", 0.0f, 11.0f, 1.0f, 1.0f}, // 8
    {"SHAPE MORPH", -1.0f, 1.0f, 0.0f, 0.0001f}, // 9
    {"SHAPE DEPTH", 0.0f, 2.0f, 0.0f, 0.0001f}, // 10
    {"SECTION", -1.0f, 1.0f, 0.0f, 0.0001f}, // 11
    {"WINDOW MODE", 0.0f, 1.0f, 1.0f, 1.0f}, // 12
    {"WINDOW POSITION", 1.0f, 512.0f, 1.0f, 0.01f}, // 13
    {"WINDOW SIZE", 1.0f, 1024.0f, 1.0f, 0.01f}, // 14
    {"WINDOW GAIN", -60.0f, 60.0f, 0.0f, 0.001f}, // 15
    {"CLUSTER SIZE", 1.0f, 20.0f, 1.0f, 0.001f}, // 16
    {"CLUSTER DENSITY", 0.0f, 100.0f, 100.0f, 0.01f}, // 17
    {"CLUSTERS", 1.0f, 512.0f, 1.0f, 1.0f}, // 18
    {"RANDOM DEPTH", 0.0f, 100.0f, 0.0f, 0.01f}, // 19
    {"RANDOM RATE", 0.0f, 1.0f, 0.0f, 0.001f}, // 20
    {"PERIODIC DEPTH", 0.0f, 100.0f, 0.0f, 0.01f}, // 21
    {"PERIODS", 0.0f, 1.0f, 0.0f, 0.0001f}, // 22
    {"RATIO FM", 0.0f, 1.0f, 0.0f, 0.0001f}, // 23
    {"MOD RATIO", 0.125f, 64.0f, 1.0f, 0.001f}, // 24
    {"SOURCE LEVEL", 0.0f, 1.0f, 1.0f, 0.0001f}, // 25
    {"WINDOW FM", -1.0f, 1.0f, 0.0f, 0.0001f}, // 26
    {"CLUSTER POSITION", 1.0f, 512.0f, 1.0f, 0.01f}, // 27
    {"MOD COARSE", -36.0f, 36.0f, 0.0f, 0.01f}, // 28
    {"MOD FINE", -100.0f, 100.0f, 0.0f, 0.01f}, // 29
    {"ODD PAN", -1.0f, 1.0f, 0.0f, 0.0001f}, // 30
    {"EVEN PAN", -1.0f, 1.0f, 0.0f, 0.0001f}, // 31
    {"IMAGING", 0.0f, 2.0f, 0.0f, 1.0f}, // 32
    {"KEY FOLLOW", 0.0f, 100.0f, 100.0f, 0.01f}, // 33
    {"MIXER LEVEL", 0.0f, 1.0f, 0.669950544834137f, 0.0001f}, // 34
    {"MOD TUNING", 0.0f, 3.0f, 0.0f, 1.0f}, // 35
    {"MOD HZ", 0.1f, 20000.0f, 440.0f, 0.01f}, // 36
    {"TUNE OFFSET", -72.0f, 72.0f, 0.0f, 0.0001f}, // 37
    {"MOD WAVE", 0.0f, 4.0f, 0.0f, 1.0f}, // 38
}};

// sin(2 pi k / 2048) rounded to float, as exact hexadecimal literals.
const std::array<float, sourceSineLength> sourceSines {
    0x0p+0f, 0x1.921f8cp-9f, 0x1.921f1p-8f, 0x1.2d96bp-7f, 0x1.921d2p-7f, 0x1.f6a296p-7f,
    0x1.2d936cp-6f, 0x1.5fd4d2p-6f, 0x1.92156p-6f, 0x1.c454f4p-6f, 0x1.f69374p-6f, 0x1.14685ep-5f,
    0x1.2d8658p-5f, 0x1.46a396p-5f, 0x1.5fc00ep-5f, 0x1.78dbaap-5f, 0x1.91f66p-5f, 0x1.ab101cp-5f,
    0x1.c428d2p-5f, 0x1.dd407p-5f, 0x1.f656e8p-5f, 0x1.07b614p-4f, 0x1.144014p-4f, 0x1.20c968p-4f,
    0x1.2d520ap-4f, 0x1.39d9f2p-4f, 0x1.466118p-4f, 0x1.52e774p-4f, 0x1.5f6dp-4f, 0x1.6bf1b4p-4f,
    0x1.787586p-4f, 0x1.84f872p-4f, 0x1.917a6cp-4f, 0x1.9dfb6ep-4f, 0x1.aa7b72p-4f, 0x1.b6fa6ep-4f,
    0x1.c3785cp-4f, 0x1.cff534p-4f, 0x1.dc70ecp-4f, 0x1.e8eb8p-4f, 0x1.f564e6p-4f, 0x1.00ee8ap-3f,
    0x1.072a04p-3f, 0x1.0d64dcp-3f, 0x1.139f0cp-3f, 0x1.19d894p-3f, 0x1.20116ep-3f, 0x1.264994p-3f,
    0x1.2c8106p-3f, 0x1.32b7cp-3f, 0x1.38edbcp-3f, 0x1.3f22f6p-3f, 0x1.45576cp-3f, 0x1.4b8b18p-3f,
    0x1.51bdf8p-3f, 0x1.57f008p-3f, 0x1.5e2144p-3f, 0x1.6451a8p-3f, 0x1.6a813p-3f, 0x1.70afd8p-3f,
    0x1.76dd9ep-3f, 0x1.7d0a7cp-3f, 0x1.83366ep-3f, 0x1.896172p-3f, 0x1.8f8b84p-3f, 0x1.95b49ep-3f,
    0x1.9bdccp-3f, 0x1.a203e2p-3f, 0x1.a82a02p-3f, 0x1.ae4f1ep-3f, 0x1.b4732ep-3f, 0x1.ba9634p-3f,
    0x1.c0b826p-3f, 0x1.c6d906p-3f, 0x1.ccf8ccp-3f, 0x1.d31774p-3f, 0x1.d934fep-3f, 0x1.df5164p-3f,
    0x1.e56ca2p-3f, 0x1.eb86b4p-3f, 0x1.f19f98p-3f, 0x1.f7b748p-3f, 0x1.fdcdc2p-3f, 0x1.01f18p-2f,
    0x1.04fb8p-2f, 0x1.0804ep-2f, 0x1.0b0d9cp-2f, 0x1.0e15b4p-2f, 0x1.111d26p-2f, 0x1.1423eep-2f,
    0x1.172a0ep-2f, 0x1.1a2f8p-2f, 0x1.1d3444p-2f, 0x1.203858p-2f, 0x1.233bbap-2f, 0x1.263e6ap-2f,
    0x1.294062p-2f, 0x1.2c41a4p-2f, 0x1.2f422ep-2f, 0x1.3241fcp-2f, 0x1.35410cp-2f, 0x1.383f5ep-2f,
    0x1.3b3cfp-2f, 0x1.3e39bep-2f, 0x1.4135cap-2f, 0x1.44310ep-2f, 0x1.472b8ap-2f, 0x1.4a253ep-2f,
    0x1.4d1e24p-2f, 0x1.50163ep-2f, 0x1.530d88p-2f, 0x1.560402p-2f, 0x1.58f9a8p-2f, 0x1.5bee78p-2f,
    0x1.5ee274p-2f, 0x1.61d596p-2f, 0x1.64c7dep-2f, 0x1.67b94ap-2f, 0x1.6aa9d8p-2f, 0x1.6d9986p-2f,
    0x1.708854p-2f, 0x1.73763cp-2f, 0x1.76634p-2f, 0x1.794f5ep-2f, 0x1.7c3a94p-2f, 0x1.7f24dep-2f,
    0x1.820e3cp-2f, 0x1.84f6aap-2f, 0x1.87de2ap-2f, 0x1.8ac4b8p-2f, 0x1.8daa52p-2f, 0x1.908ef8p-2f,
    0x1.9372a6p-2f, 0x1.96555cp-2f, 0x1.993716p-2f, 0x1.9c17d4p-2f, 0x1.9ef794p-2f, 0x1.a1d654p-2f,
    0x1.a4b412p-2f, 0x1.a790cep-2f, 0x1.aa6c82p-2f, 0x1.ad4732p-2f, 0x1.b020d6p-2f, 0x1.b2f972p-2f,
    0x1.b5d1p-2f, 0x1.b8a782p-2f, 0x1.bb7cf2p-2f, 0x1.be5152p-2f, 0x1.c1249ep-2f, 0x1.c3f6d4p-2f,
    0x1.c6c7f4p-2f, 0x1.c997fcp-2f, 0x1.cc66eap-2f, 0x1.cf34bap-2f, 0x1.d2016ep-2f, 0x1.d4cd02p-2f,
    0x1.d79776p-2f, 0x1.da60c6p-2f, 0x1.dd28f2p-2f, 0x1.dfeff6p-2f, 0x1.e2b5d4p-2f, 0x1.e57a86p-2f,
    0x1.e83e0ep-2f, 0x1.eb006ap-2f, 0x1.edc196p-2f, 0x1.f0819p-2f, 0x1.f3405ap-2f, 0x1.f5fdeep-2f,
    0x1.f8ba4ep-2f, 0x1.fb7576p-2f, 0x1.fe2f64p-2f, 0x1.00740cp-1f, 0x1.01cfc8p-1f, 0x1.032ae6p-1f,
    0x1.048562p-1f, 0x1.05df3ep-1f, 0x1.07387ap-1f, 0x1.089112p-1f, 0x1.09e908p-1f, 0x1.0b4058p-1f,
    0x1.0c9704p-1f, 0x1.0ded0cp-1f, 0x1.0f426cp-1f, 0x1.109724p-1f, 0x1.11eb36p-1f, 0x1.133e9cp-1f,
    0x1.14915ap-1f, 0x1.15e36ep-1f, 0x1.1734d6p-1f, 0x1.188592p-1f, 0x1.19d5ap-1f, 0x1.1b2502p-1f,
    0x1.1c73b4p-1f, 0x1.1dc1b6p-1f, 0x1.1f0f08p-1f, 0x1.205baap-1f, 0x1.21a79ap-1f, 0x1.22f2d6p-1f,
    0x1.243d6p-1f, 0x1.258734p-1f, 0x1.26d054p-1f, 0x1.2818bep-1f, 0x1.296072p-1f, 0x1.2aa76ep-1f,
    0x1.2bedb2p-1f, 0x1.2d333ep-1f, 0x1.2e780ep-1f, 0x1.2fbc24p-1f, 0x1.30ff8p-1f, 0x1.32421ep-1f,
    0x1.3384p-1f, 0x1.34c526p-1f, 0x1.36058cp-1f, 0x1.374532p-1f, 0x1.388418p-1f, 0x1.39c23ep-1f,
    0x1.3affa2p-1f, 0x1.3c3c44p-1f, 0x1.3d7824p-1f, 0x1.3eb33ep-1f, 0x1.3fed96p-1f, 0x1.412726p-1f,
    0x1.425ff2p-1f, 0x1.4397f6p-1f, 0x1.44cf32p-1f, 0x1.4605a6p-1f, 0x1.473b52p-1f, 0x1.487034p-1f,
    0x1.49a44ap-1f, 0x1.4ad796p-1f, 0x1.4c0a14p-1f, 0x1.4d3bc6p-1f, 0x1.4e6cacp-1f, 0x1.4f9cc2p-1f,
    0x1.50cc0ap-1f, 0x1.51fa82p-1f, 0x1.53282ap-1f, 0x1.5455p-1f, 0x1.558104p-1f, 0x1.56ac36p-1f,
    0x1.57d694p-1f, 0x1.59001ep-1f, 0x1.5a28d2p-1f, 0x1.5b50b2p-1f, 0x1.5c77bcp-1f, 0x1.5d9deep-1f,
    0x1.5ec34ap-1f, 0x1.5fe7ccp-1f, 0x1.610b76p-1f, 0x1.622e44p-1f, 0x1.63503ap-1f, 0x1.647154p-1f,
    0x1.659192p-1f, 0x1.66b0f4p-1f, 0x1.67cf78p-1f, 0x1.68ed1ep-1f, 0x1.6a09e6p-1f, 0x1.6b25cep-1f,
    0x1.6c40d8p-1f, 0x1.6d5afep-1f, 0x1.6e7446p-1f, 0x1.6f8caap-1f, 0x1.70a42cp-1f, 0x1.71bacap-1f,
    0x1.72d084p-1f, 0x1.73e558p-1f, 0x1.74f948p-1f, 0x1.760c52p-1f, 0x1.771e76p-1f, 0x1.782fb2p-1f,
    0x1.794006p-1f, 0x1.7a4f7p-1f, 0x1.7b5df2p-1f, 0x1.7c6b8ap-1f, 0x1.7d7836p-1f, 0x1.7e83f8p-1f,
    0x1.7f8ecep-1f, 0x1.8098b8p-1f, 0x1.81a1b4p-1f, 0x1.82a9c2p-1f, 0x1.83b0ep-1f, 0x1.84b712p-1f,
    0x1.85bc52p-1f, 0x1.86c0a2p-1f, 0x1.87c4p-1f, 0x1.88c66ep-1f, 0x1.89c7eap-1f, 0x1.8ac872p-1f,
    0x1.8bc806p-1f, 0x1.8cc6a8p-1f, 0x1.8dc454p-1f, 0x1.8ec10ap-1f, 0x1.8fbccap-1f, 0x1.90b794p-1f,
    0x1.91b166p-1f, 0x1.92aa42p-1f, 0x1.93a224p-1f, 0x1.94990ep-1f, 0x1.958efep-1f, 0x1.9683f4p-1f,
    0x1.9777fp-1f, 0x1.986afp-1f, 0x1.995cf2p-1f, 0x1.9a4dfap-1f, 0x1.9b3e04p-1f, 0x1.9c2d12p-1f,
    0x1.9d1b2p-1f, 0x1.9e082ep-1f, 0x1.9ef43ep-1f, 0x1.9fdf5p-1f, 0x1.a0c95ep-1f, 0x1.a1b26ep-1f,
    0x1.a29a7ap-1f, 0x1.a38184p-1f, 0x1.a4678cp-1f, 0x1.a54c92p-1f, 0x1.a63092p-1f, 0x1.a7138ep-1f,
    0x1.a7f586p-1f, 0x1.a8d676p-1f, 0x1.a9b662p-1f, 0x1.aa9548p-1f, 0x1.ab7326p-1f, 0x1.ac4ffcp-1f,
    0x1.ad2bcap-1f, 0x1.ae069p-1f, 0x1.aee04cp-1f, 0x1.afb8fep-1f, 0x1.b090a6p-1f, 0x1.b16742p-1f,
    0x1.b23cd4p-1f, 0x1.b3115ap-1f, 0x1.b3e4d4p-1f, 0x1.b4b74p-1f, 0x1.b588ap-1f, 0x1.b658f2p-1f,
    0x1.b72834p-1f, 0x1.b7f668p-1f, 0x1.b8c38ep-1f, 0x1.b98fa2p-1f, 0x1.ba5aa6p-1f, 0x1.bb249ap-1f,
    0x1.bbed7cp-1f, 0x1.bcb54cp-1f, 0x1.bd7c0ap-1f, 0x1.be41b6p-1f, 0x1.bf064ep-1f, 0x1.bfc9d2p-1f,
    0x1.c08c42p-1f, 0x1.c14d9ep-1f, 0x1.c20de4p-1f, 0x1.c2cd14p-1f, 0x1.c38b3p-1f, 0x1.c44834p-1f,
    0x1.c5042p-1f, 0x1.c5bef6p-1f, 0x1.c678b4p-1f, 0x1.c73158p-1f, 0x1.c7e8e6p-1f, 0x1.c89f58p-1f,
    0x1.c954b2p-1f, 0x1.ca08f2p-1f, 0x1.cabc16p-1f, 0x1.cb6e2p-1f, 0x1.cc1f1p-1f, 0x1.cccee2p-1f,
    0x1.cd7d98p-1f, 0x1.ce2b32p-1f, 0x1.ced7bp-1f, 0x1.cf830ep-1f, 0x1.d02d5p-1f, 0x1.d0d672p-1f,
    0x1.d17e78p-1f, 0x1.d2255cp-1f, 0x1.d2cb22p-1f, 0x1.d36fc8p-1f, 0x1.d4134ep-1f, 0x1.d4b5b2p-1f,
    0x1.d556f6p-1f, 0x1.d5f718p-1f, 0x1.d69618p-1f, 0x1.d733f6p-1f, 0x1.d7d0bp-1f, 0x1.d86c48p-1f,
    0x1.d906bcp-1f, 0x1.d9a00ep-1f, 0x1.da383ap-1f, 0x1.dacf42p-1f, 0x1.db6526p-1f, 0x1.dbf9e4p-1f,
    0x1.dc8d7cp-1f, 0x1.dd1ffp-1f, 0x1.ddb13cp-1f, 0x1.de416p-1f, 0x1.ded06p-1f, 0x1.df5e36p-1f,
    0x1.dfeae6p-1f, 0x1.e0766ep-1f, 0x1.e100ccp-1f, 0x1.e18a02p-1f, 0x1.e2121p-1f, 0x1.e298f4p-1f,
    0x1.e31eaep-1f, 0x1.e3a33ep-1f, 0x1.e426a4p-1f, 0x1.e4a8ep-1f, 0x1.e529fp-1f, 0x1.e5a9d6p-1f,
    0x1.e6288ep-1f, 0x1.e6a61cp-1f, 0x1.e7227ep-1f, 0x1.e79db2p-1f, 0x1.e817bap-1f, 0x1.e89096p-1f,
    0x1.e90844p-1f, 0x1.e97ec4p-1f, 0x1.e9f416p-1f, 0x1.ea683ap-1f, 0x1.eadb2ep-1f, 0x1.eb4cf6p-1f,
    0x1.ebbd8cp-1f, 0x1.ec2cf4p-1f, 0x1.ec9b2ep-1f, 0x1.ed0836p-1f, 0x1.ed740ep-1f, 0x1.eddeb6p-1f,
    0x1.ee482ep-1f, 0x1.eeb074p-1f, 0x1.ef178ap-1f, 0x1.ef7d6ep-1f, 0x1.efe22p-1f, 0x1.f045a2p-1f,
    0x1.f0a7fp-1f, 0x1.f1090cp-1f, 0x1.f168f6p-1f, 0x1.f1c7acp-1f, 0x1.f2253p-1f, 0x1.f2818p-1f,
    0x1.f2dc9cp-1f, 0x1.f33686p-1f, 0x1.f38f3ap-1f, 0x1.f3e6bcp-1f, 0x1.f43d08p-1f, 0x1.f4922p-1f,
    0x1.f4e604p-1f, 0x1.f538b2p-1f, 0x1.f58a2cp-1f, 0x1.f5da6ep-1f, 0x1.f6297cp-1f, 0x1.f67756p-1f,
    0x1.f6c3f8p-1f, 0x1.f70f64p-1f, 0x1.f7599ap-1f, 0x1.f7a29ap-1f, 0x1.f7ea62p-1f, 0x1.f830f4p-1f,
    0x1.f8765p-1f, 0x1.f8ba74p-1f, 0x1.f8fd6p-1f, 0x1.f93f14p-1f, 0x1.f97f92p-1f, 0x1.f9bed8p-1f,
    0x1.f9fce6p-1f, 0x1.fa39bap-1f, 0x1.fa7558p-1f, 0x1.faafbcp-1f, 0x1.fae8e8p-1f, 0x1.fb20dcp-1f,
    0x1.fb5798p-1f, 0x1.fb8d18p-1f, 0x1.fbc162p-1f, 0x1.fbf47p-1f, 0x1.fc2648p-1f, 0x1.fc56e4p-1f,
    0x1.fc8646p-1f, 0x1.fcb47p-1f, 0x1.fce16p-1f, 0x1.fd0d16p-1f, 0x1.fd3792p-1f, 0x1.fd60d2p-1f,
    0x1.fd88dap-1f, 0x1.fdafa8p-1f, 0x1.fdd53ap-1f, 0x1.fdf992p-1f, 0x1.fe1cbp-1f, 0x1.fe3e92p-1f,
    0x1.fe5f3ap-1f, 0x1.fe7ea8p-1f, 0x1.fe9cdap-1f, 0x1.feb9d2p-1f, 0x1.fed58ep-1f, 0x1.fef01p-1f,
    0x1.ff0956p-1f, 0x1.ff2162p-1f, 0x1.ff383p-1f, 0x1.ff4dc6p-1f, 0x1.ff621ep-1f, 0x1.ff753cp-1f,
    0x1.ff871ep-1f, 0x1.ff97c4p-1f, 0x1.ffa72ep-1f, 0x1.ffb55ep-1f, 0x1.ffc252p-1f, 0x1.ffce0ap-1f,
    0x1.ffd886p-1f, 0x1.ffe1c6p-1f, 0x1.ffe9ccp-1f, 0x1.fff094p-1f, 0x1.fff622p-1f, 0x1.fffa72p-1f,
    0x1.fffd88p-1f, 0x1.ffff62p-1f, 0x1p+0f, 0x1.ffff62p-1f, 0x1.fffd88p-1f, 0x1.fffa72p-1f,
    0x1.fff622p-1f, 0x1.fff094p-1f, 0x1.ffe9ccp-1f, 0x1.ffe1c6p-1f, 0x1.ffd886p-1f, 0x1.ffce0ap-1f,
    0x1.ffc252p-1f, 0x1.ffb55ep-1f, 0x1.ffa72ep-1f, 0x1.ff97c4p-1f, 0x1.ff871ep-1f, 0x1.ff753cp-1f,
    0x1.ff621ep-1f, 0x1.ff4dc6p-1f, 0x1.ff383p-1f, 0x1.ff2162p-1f, 0x1.ff0956p-1f, 0x1.fef01p-1f,
    0x1.fed58ep-1f, 0x1.feb9d2p-1f, 0x1.fe9cdap-1f, 0x1.fe7ea8p-1f, 0x1.fe5f3ap-1f, 0x1.fe3e92p-1f,
    0x1.fe1cbp-1f, 0x1.fdf992p-1f, 0x1.fdd53ap-1f, 0x1.fdafa8p-1f, 0x1.fd88dap-1f, 0x1.fd60d2p-1f,
    0x1.fd3792p-1f, 0x1.fd0d16p-1f, 0x1.fce16p-1f, 0x1.fcb47p-1f, 0x1.fc8646p-1f, 0x1.fc56e4p-1f,
    0x1.fc2648p-1f, 0x1.fbf47p-1f, 0x1.fbc162p-1f, 0x1.fb8d18p-1f, 0x1.fb5798p-1f, 0x1.fb20dcp-1f,
    0x1.fae8e8p-1f, 0x1.faafbcp-1f, 0x1.fa7558p-1f, 0x1.fa39bap-1f, 0x1.f9fce6p-1f, 0x1.f9bed8p-1f,
    0x1.f97f92p-1f, 0x1.f93f14p-1f, 0x1.f8fd6p-1f, 0x1.f8ba74p-1f, 0x1.f8765p-1f, 0x1.f830f4p-1f,
    0x1.f7ea62p-1f, 0x1.f7a29ap-1f, 0x1.f7599ap-1f, 0x1.f70f64p-1f, 0x1.f6c3f8p-1f, 0x1.f67756p-1f,
    0x1.f6297cp-1f, 0x1.f5da6ep-1f, 0x1.f58a2cp-1f, 0x1.f538b2p-1f, 0x1.f4e604p-1f, 0x1.f4922p-1f,
    0x1.f43d08p-1f, 0x1.f3e6bcp-1f, 0x1.f38f3ap-1f, 0x1.f33686p-1f, 0x1.f2dc9cp-1f, 0x1.f2818p-1f,
    0x1.f2253p-1f, 0x1.f1c7acp-1f, 0x1.f168f6p-1f, 0x1.f1090cp-1f, 0x1.f0a7fp-1f, 0x1.f045a2p-1f,
    0x1.efe22p-1f, 0x1.ef7d6ep-1f, 0x1.ef178ap-1f, 0x1.eeb074p-1f, 0x1.ee482ep-1f, 0x1.eddeb6p-1f,
    0x1.ed740ep-1f, 0x1.ed0836p-1f, 0x1.ec9b2ep-1f, 0x1.ec2cf4p-1f, 0x1.ebbd8cp-1f, 0x1.eb4cf6p-1f,
    0x1.eadb2ep-1f, 0x1.ea683ap-1f, 0x1.e9f416p-1f, 0x1.e97ec4p-1f, 0x1.e90844p-1f, 0x1.e89096p-1f,
    0x1.e817bap-1f, 0x1.e79db2p-1f, 0x1.e7227ep-1f, 0x1.e6a61cp-1f, 0x1.e6288ep-1f, 0x1.e5a9d6p-1f,
    0x1.e529fp-1f, 0x1.e4a8ep-1f, 0x1.e426a4p-1f, 0x1.e3a33ep-1f, 0x1.e31eaep-1f, 0x1.e298f4p-1f,
    0x1.e2121p-1f, 0x1.e18a02p-1f, 0x1.e100ccp-1f, 0x1.e0766ep-1f, 0x1.dfeae6p-1f, 0x1.df5e36p-1f,
    0x1.ded06p-1f, 0x1.de416p-1f, 0x1.ddb13cp-1f, 0x1.dd1ffp-1f, 0x1.dc8d7cp-1f, 0x1.dbf9e4p-1f,
    0x1.db6526p-1f, 0x1.dacf42p-1f, 0x1.da383ap-1f, 0x1.d9a00ep-1f, 0x1.d906bcp-1f, 0x1.d86c48p-1f,
    0x1.d7d0bp-1f, 0x1.d733f6p-1f, 0x1.d69618p-1f, 0x1.d5f718p-1f, 0x1.d556f6p-1f, 0x1.d4b5b2p-1f,
    0x1.d4134ep-1f, 0x1.d36fc8p-1f, 0x1.d2cb22p-1f, 0x1.d2255cp-1f, 0x1.d17e78p-1f, 0x1.d0d672p-1f,
    0x1.d02d5p-1f, 0x1.cf830ep-1f, 0x1.ced7bp-1f, 0x1.ce2b32p-1f, 0x1.cd7d98p-1f, 0x1.cccee2p-1f,
    0x1.cc1f1p-1f, 0x1.cb6e2p-1f, 0x1.cabc16p-1f, 0x1.ca08f2p-1f, 0x1.c954b2p-1f, 0x1.c89f58p-1f,
    0x1.c7e8e6p-1f, 0x1.c73158p-1f, 0x1.c678b4p-1f, 0x1.c5bef6p-1f, 0x1.c5042p-1f, 0x1.c44834p-1f,
    0x1.c38b3p-1f, 0x1.c2cd14p-1f, 0x1.c20de4p-1f, 0x1.c14d9ep-1f, 0x1.c08c42p-1f, 0x1.bfc9d2p-1f,
    0x1.bf064ep-1f, 0x1.be41b6p-1f, 0x1.bd7c0ap-1f, 0x1.bcb54cp-1f, 0x1.bbed7cp-1f, 0x1.bb249ap-1f,
    0x1.ba5aa6p-1f, 0x1.b98fa2p-1f, 0x1.b8c38ep-1f, 0x1.b7f668p-1f, 0x1.b72834p-1f, 0x1.b658f2p-1f,
    0x1.b588ap-1f, 0x1.b4b74p-1f, 0x1.b3e4d4p-1f, 0x1.b3115ap-1f, 0x1.b23cd4p-1f, 0x1.b16742p-1f,
    0x1.b090a6p-1f, 0x1.afb8fep-1f, 0x1.aee04cp-1f, 0x1.ae069p-1f, 0x1.ad2bcap-1f, 0x1.ac4ffcp-1f,
    0x1.ab7326p-1f, 0x1.aa9548p-1f, 0x1.a9b662p-1f, 0x1.a8d676p-1f, 0x1.a7f586p-1f, 0x1.a7138ep-1f,
    0x1.a63092p-1f, 0x1.a54c92p-1f, 0x1.a4678cp-1f, 0x1.a38184p-1f, 0x1.a29a7ap-1f, 0x1.a1b26ep-1f,
    0x1.a0c95ep-1f, 0x1.9fdf5p-1f, 0x1.9ef43ep-1f, 0x1.9e082ep-1f, 0x1.9d1b2p-1f, 0x1.9c2d12p-1f,
    0x1.9b3e04p-1f, 0x1.9a4dfap-1f, 0x1.995cf2p-1f, 0x1.986afp-1f, 0x1.9777fp-1f, 0x1.9683f4p-1f,
    0x1.958efep-1f, 0x1.94990ep-1f, 0x1.93a224p-1f, 0x1.92aa42p-1f, 0x1.91b166p-1f, 0x1.90b794p-1f,
    0x1.8fbccap-1f, 0x1.8ec10ap-1f, 0x1.8dc454p-1f, 0x1.8cc6a8p-1f, 0x1.8bc806p-1f, 0x1.8ac872p-1f,
    0x1.89c7eap-1f, 0x1.88c66ep-1f, 0x1.87c4p-1f, 0x1.86c0a2p-1f, 0x1.85bc52p-1f, 0x1.84b712p-1f,
    0x1.83b0ep-1f, 0x1.82a9c2p-1f, 0x1.81a1b4p-1f, 0x1.8098b8p-1f, 0x1.7f8ecep-1f, 0x1.7e83f8p-1f,
    0x1.7d7836p-1f, 0x1.7c6b8ap-1f, 0x1.7b5df2p-1f, 0x1.7a4f7p-1f, 0x1.794006p-1f, 0x1.782fb2p-1f,
    0x1.771e76p-1f, 0x1.760c52p-1f, 0x1.74f948p-1f, 0x1.73e558p-1f, 0x1.72d084p-1f, 0x1.71bacap-1f,
    0x1.70a42cp-1f, 0x1.6f8caap-1f, 0x1.6e7446p-1f, 0x1.6d5afep-1f, 0x1.6c40d8p-1f, 0x1.6b25cep-1f,
    0x1.6a09e6p-1f, 0x1.68ed1ep-1f, 0x1.67cf78p-1f, 0x1.66b0f4p-1f, 0x1.659192p-1f, 0x1.647154p-1f,
    0x1.63503ap-1f, 0x1.622e44p-1f, 0x1.610b76p-1f, 0x1.5fe7ccp-1f, 0x1.5ec34ap-1f, 0x1.5d9deep-1f,
    0x1.5c77bcp-1f, 0x1.5b50b2p-1f, 0x1.5a28d2p-1f, 0x1.59001ep-1f, 0x1.57d694p-1f, 0x1.56ac36p-1f,
    0x1.558104p-1f, 0x1.5455p-1f, 0x1.53282ap-1f, 0x1.51fa82p-1f, 0x1.50cc0ap-1f, 0x1.4f9cc2p-1f,
    0x1.4e6cacp-1f, 0x1.4d3bc6p-1f, 0x1.4c0a14p-1f, 0x1.4ad796p-1f, 0x1.49a44ap-1f, 0x1.487034p-1f,
    0x1.473b52p-1f, 0x1.4605a6p-1f, 0x1.44cf32p-1f, 0x1.4397f6p-1f, 0x1.425ff2p-1f, 0x1.412726p-1f,
    0x1.3fed96p-1f, 0x1.3eb33ep-1f, 0x1.3d7824p-1f, 0x1.3c3c44p-1f, 0x1.3affa2p-1f, 0x1.39c23ep-1f,
    0x1.388418p-1f, 0x1.374532p-1f, 0x1.36058cp-1f, 0x1.34c526p-1f, 0x1.3384p-1f, 0x1.32421ep-1f,
    0x1.30ff8p-1f, 0x1.2fbc24p-1f, 0x1.2e780ep-1f, 0x1.2d333ep-1f, 0x1.2bedb2p-1f, 0x1.2aa76ep-1f,
    0x1.296072p-1f, 0x1.2818bep-1f, 0x1.26d054p-1f, 0x1.258734p-1f, 0x1.243d6p-1f, 0x1.22f2d6p-1f,
    0x1.21a79ap-1f, 0x1.205baap-1f, 0x1.1f0f08p-1f, 0x1.1dc1b6p-1f, 0x1.1c73b4p-1f, 0x1.1b2502p-1f,
    0x1.19d5ap-1f, 0x1.188592p-1f, 0x1.1734d6p-1f, 0x1.15e36ep-1f, 0x1.14915ap-1f, 0x1.133e9cp-1f,
    0x1.11eb36p-1f, 0x1.109724p-1f, 0x1.0f426cp-1f, 0x1.0ded0cp-1f, 0x1.0c9704p-1f, 0x1.0b4058p-1f,
    0x1.09e908p-1f, 0x1.089112p-1f, 0x1.07387ap-1f, 0x1.05df3ep-1f, 0x1.048562p-1f, 0x1.032ae6p-1f,
    0x1.01cfc8p-1f, 0x1.00740cp-1f, 0x1.fe2f64p-2f, 0x1.fb7576p-2f, 0x1.f8ba4ep-2f, 0x1.f5fdeep-2f,
    0x1.f3405ap-2f, 0x1.f0819p-2f, 0x1.edc196p-2f, 0x1.eb006ap-2f, 0x1.e83e0ep-2f, 0x1.e57a86p-2f,
    0x1.e2b5d4p-2f, 0x1.dfeff6p-2f, 0x1.dd28f2p-2f, 0x1.da60c6p-2f, 0x1.d79776p-2f, 0x1.d4cd02p-2f,
    0x1.d2016ep-2f, 0x1.cf34bap-2f, 0x1.cc66eap-2f, 0x1.c997fcp-2f, 0x1.c6c7f4p-2f, 0x1.c3f6d4p-2f,
    0x1.c1249ep-2f, 0x1.be5152p-2f, 0x1.bb7cf2p-2f, 0x1.b8a782p-2f, 0x1.b5d1p-2f, 0x1.b2f972p-2f,
    0x1.b020d6p-2f, 0x1.ad4732p-2f, 0x1.aa6c82p-2f, 0x1.a790cep-2f, 0x1.a4b412p-2f, 0x1.a1d654p-2f,
    0x1.9ef794p-2f, 0x1.9c17d4p-2f, 0x1.993716p-2f, 0x1.96555cp-2f, 0x1.9372a6p-2f, 0x1.908ef8p-2f,
    0x1.8daa52p-2f, 0x1.8ac4b8p-2f, 0x1.87de2ap-2f, 0x1.84f6aap-2f, 0x1.820e3cp-2f, 0x1.7f24dep-2f,
    0x1.7c3a94p-2f, 0x1.794f5ep-2f, 0x1.76634p-2f, 0x1.73763cp-2f, 0x1.708854p-2f, 0x1.6d9986p-2f,
    0x1.6aa9d8p-2f, 0x1.67b94ap-2f, 0x1.64c7dep-2f, 0x1.61d596p-2f, 0x1.5ee274p-2f, 0x1.5bee78p-2f,
    0x1.58f9a8p-2f, 0x1.560402p-2f, 0x1.530d88p-2f, 0x1.50163ep-2f, 0x1.4d1e24p-2f, 0x1.4a253ep-2f,
    0x1.472b8ap-2f, 0x1.44310ep-2f, 0x1.4135cap-2f, 0x1.3e39bep-2f, 0x1.3b3cfp-2f, 0x1.383f5ep-2f,
    0x1.35410cp-2f, 0x1.3241fcp-2f, 0x1.2f422ep-2f, 0x1.2c41a4p-2f, 0x1.294062p-2f, 0x1.263e6ap-2f,
    0x1.233bbap-2f, 0x1.203858p-2f, 0x1.1d3444p-2f, 0x1.1a2f8p-2f, 0x1.172a0ep-2f, 0x1.1423eep-2f,
    0x1.111d26p-2f, 0x1.0e15b4p-2f, 0x1.0b0d9cp-2f, 0x1.0804ep-2f, 0x1.04fb8p-2f, 0x1.01f18p-2f,
    0x1.fdcdc2p-3f, 0x1.f7b748p-3f, 0x1.f19f98p-3f, 0x1.eb86b4p-3f, 0x1.e56ca2p-3f, 0x1.df5164p-3f,
    0x1.d934fep-3f, 0x1.d31774p-3f, 0x1.ccf8ccp-3f, 0x1.c6d906p-3f, 0x1.c0b826p-3f, 0x1.ba9634p-3f,
    0x1.b4732ep-3f, 0x1.ae4f1ep-3f, 0x1.a82a02p-3f, 0x1.a203e2p-3f, 0x1.9bdccp-3f, 0x1.95b49ep-3f,
    0x1.8f8b84p-3f, 0x1.896172p-3f, 0x1.83366ep-3f, 0x1.7d0a7cp-3f, 0x1.76dd9ep-3f, 0x1.70afd8p-3f,
    0x1.6a813p-3f, 0x1.6451a8p-3f, 0x1.5e2144p-3f, 0x1.57f008p-3f, 0x1.51bdf8p-3f, 0x1.4b8b18p-3f,
    0x1.45576cp-3f, 0x1.3f22f6p-3f, 0x1.38edbcp-3f, 0x1.32b7cp-3f, 0x1.2c8106p-3f, 0x1.264994p-3f,
    0x1.20116ep-3f, 0x1.19d894p-3f, 0x1.139f0cp-3f, 0x1.0d64dcp-3f, 0x1.072a04p-3f, 0x1.00ee8ap-3f,
    0x1.f564e6p-4f, 0x1.e8eb8p-4f, 0x1.dc70ecp-4f, 0x1.cff534p-4f, 0x1.c3785cp-4f, 0x1.b6fa6ep-4f,
    0x1.aa7b72p-4f, 0x1.9dfb6ep-4f, 0x1.917a6cp-4f, 0x1.84f872p-4f, 0x1.787586p-4f, 0x1.6bf1b4p-4f,
    0x1.5f6dp-4f, 0x1.52e774p-4f, 0x1.466118p-4f, 0x1.39d9f2p-4f, 0x1.2d520ap-4f, 0x1.20c968p-4f,
    0x1.144014p-4f, 0x1.07b614p-4f, 0x1.f656e8p-5f, 0x1.dd407p-5f, 0x1.c428d2p-5f, 0x1.ab101cp-5f,
    0x1.91f66p-5f, 0x1.78dbaap-5f, 0x1.5fc00ep-5f, 0x1.46a396p-5f, 0x1.2d8658p-5f, 0x1.14685ep-5f,
    0x1.f69374p-6f, 0x1.c454f4p-6f, 0x1.92156p-6f, 0x1.5fd4d2p-6f, 0x1.2d936cp-6f, 0x1.f6a296p-7f,
    0x1.921d2p-7f, 0x1.2d96bp-7f, 0x1.921f1p-8f, 0x1.921f8cp-9f, 0x1.1a6264p-53f, -0x1.921f8cp-9f,
    -0x1.921f1p-8f, -0x1.2d96bp-7f, -0x1.921d2p-7f, -0x1.f6a296p-7f, -0x1.2d936cp-6f, -0x1.5fd4d2p-6f,
    -0x1.92156p-6f, -0x1.c454f4p-6f, -0x1.f69374p-6f, -0x1.14685ep-5f, -0x1.2d8658p-5f, -0x1.46a396p-5f,
    -0x1.5fc00ep-5f, -0x1.78dbaap-5f, -0x1.91f66p-5f, -0x1.ab101cp-5f, -0x1.c428d2p-5f, -0x1.dd407p-5f,
    -0x1.f656e8p-5f, -0x1.07b614p-4f, -0x1.144014p-4f, -0x1.20c968p-4f, -0x1.2d520ap-4f, -0x1.39d9f2p-4f,
    -0x1.466118p-4f, -0x1.52e774p-4f, -0x1.5f6dp-4f, -0x1.6bf1b4p-4f, -0x1.787586p-4f, -0x1.84f872p-4f,
    -0x1.917a6cp-4f, -0x1.9dfb6ep-4f, -0x1.aa7b72p-4f, -0x1.b6fa6ep-4f, -0x1.c3785cp-4f, -0x1.cff534p-4f,
    -0x1.dc70ecp-4f, -0x1.e8eb8p-4f, -0x1.f564e6p-4f, -0x1.00ee8ap-3f, -0x1.072a04p-3f, -0x1.0d64dcp-3f,
    -0x1.139f0cp-3f, -0x1.19d894p-3f, -0x1.20116ep-3f, -0x1.264994p-3f, -0x1.2c8106p-3f, -0x1.32b7cp-3f,
    -0x1.38edbcp-3f, -0x1.3f22f6p-3f, -0x1.45576cp-3f, -0x1.4b8b18p-3f, -0x1.51bdf8p-3f, -0x1.57f008p-3f,
    -0x1.5e2144p-3f, -0x1.6451a8p-3f, -0x1.6a813p-3f, -0x1.70afd8p-3f, -0x1.76dd9ep-3f, -0x1.7d0a7cp-3f,
    -0x1.83366ep-3f, -0x1.896172p-3f, -0x1.8f8b84p-3f, -0x1.95b49ep-3f, -0x1.9bdccp-3f, -0x1.a203e2p-3f,
    -0x1.a82a02p-3f, -0x1.ae4f1ep-3f, -0x1.b4732ep-3f, -0x1.ba9634p-3f, -0x1.c0b826p-3f, -0x1.c6d906p-3f,
    -0x1.ccf8ccp-3f, -0x1.d31774p-3f, -0x1.d934fep-3f, -0x1.df5164p-3f, -0x1.e56ca2p-3f, -0x1.eb86b4p-3f,
    -0x1.f19f98p-3f, -0x1.f7b748p-3f, -0x1.fdcdc2p-3f, -0x1.01f18p-2f, -0x1.04fb8p-2f, -0x1.0804ep-2f,
    -0x1.0b0d9cp-2f, -0x1.0e15b4p-2f, -0x1.111d26p-2f, -0x1.1423eep-2f, -0x1.172a0ep-2f, -0x1.1a2f8p-2f,
    -0x1.1d3444p-2f, -0x1.203858p-2f, -0x1.233bbap-2f, -0x1.263e6ap-2f, -0x1.294062p-2f, -0x1.2c41a4p-2f,
    -0x1.2f422ep-2f, -0x1.3241fcp-2f, -0x1.35410cp-2f, -0x1.383f5ep-2f, -0x1.3b3cfp-2f, -0x1.3e39bep-2f,
    -0x1.4135cap-2f, -0x1.44310ep-2f, -0x1.472b8ap-2f, -0x1.4a253ep-2f, -0x1.4d1e24p-2f, -0x1.50163ep-2f,
    -0x1.530d88p-2f, -0x1.560402p-2f, -0x1.58f9a8p-2f, -0x1.5bee78p-2f, -0x1.5ee274p-2f, -0x1.61d596p-2f,
    -0x1.64c7dep-2f, -0x1.67b94ap-2f, -0x1.6aa9d8p-2f, -0x1.6d9986p-2f, -0x1.708854p-2f, -0x1.73763cp-2f,
    -0x1.76634p-2f, -0x1.794f5ep-2f, -0x1.7c3a94p-2f, -0x1.7f24dep-2f, -0x1.820e3cp-2f, -0x1.84f6aap-2f,
    -0x1.87de2ap-2f, -0x1.8ac4b8p-2f, -0x1.8daa52p-2f, -0x1.908ef8p-2f, -0x1.9372a6p-2f, -0x1.96555cp-2f,
    -0x1.993716p-2f, -0x1.9c17d4p-2f, -0x1.9ef794p-2f, -0x1.a1d654p-2f, -0x1.a4b412p-2f, -0x1.a790cep-2f,
    -0x1.aa6c82p-2f, -0x1.ad4732p-2f, -0x1.b020d6p-2f, -0x1.b2f972p-2f, -0x1.b5d1p-2f, -0x1.b8a782p-2f,
    -0x1.bb7cf2p-2f, -0x1.be5152p-2f, -0x1.c1249ep-2f, -0x1.c3f6d4p-2f, -0x1.c6c7f4p-2f, -0x1.c997fcp-2f,
    -0x1.cc66eap-2f, -0x1.cf34bap-2f, -0x1.d2016ep-2f, -0x1.d4cd02p-2f, -0x1.d79776p-2f, -0x1.da60c6p-2f,
    -0x1.dd28f2p-2f, -0x1.dfeff6p-2f, -0x1.e2b5d4p-2f, -0x1.e57a86p-2f, -0x1.e83e0ep-2f, -0x1.eb006ap-2f,
    -0x1.edc196p-2f, -0x1.f0819p-2f, -0x1.f3405ap-2f, -0x1.f5fdeep-2f, -0x1.f8ba4ep-2f, -0x1.fb7576p-2f,
    -0x1.fe2f64p-2f, -0x1.00740cp-1f, -0x1.01cfc8p-1f, -0x1.032ae6p-1f, -0x1.048562p-1f, -0x1.05df3ep-1f,
    -0x1.07387ap-1f, -0x1.089112p-1f, -0x1.09e908p-1f, -0x1.0b4058p-1f, -0x1.0c9704p-1f, -0x1.0ded0cp-1f,
    -0x1.0f426cp-1f, -0x1.109724p-1f, -0x1.11eb36p-1f, -0x1.133e9cp-1f, -0x1.14915ap-1f, -0x1.15e36ep-1f,
    -0x1.1734d6p-1f, -0x1.188592p-1f, -0x1.19d5ap-1f, -0x1.1b2502p-1f, -0x1.1c73b4p-1f, -0x1.1dc1b6p-1f,
    -0x1.1f0f08p-1f, -0x1.205baap-1f, -0x1.21a79ap-1f, -0x1.22f2d6p-1f, -0x1.243d6p-1f, -0x1.258734p-1f,
    -0x1.26d054p-1f, -0x1.2818bep-1f, -0x1.296072p-1f, -0x1.2aa76ep-1f, -0x1.2bedb2p-1f, -0x1.2d333ep-1f,
    -0x1.2e780ep-1f, -0x1.2fbc24p-1f, -0x1.30ff8p-1f, -0x1.32421ep-1f, -0x1.3384p-1f, -0x1.34c526p-1f,
    -0x1.36058cp-1f, -0x1.374532p-1f, -0x1.388418p-1f, -0x1.39c23ep-1f, -0x1.3affa2p-1f, -0x1.3c3c44p-1f,
    -0x1.3d7824p-1f, -0x1.3eb33ep-1f, -0x1.3fed96p-1f, -0x1.412726p-1f, -0x1.425ff2p-1f, -0x1.4397f6p-1f,
    -0x1.44cf32p-1f, -0x1.4605a6p-1f, -0x1.473b52p-1f, -0x1.487034p-1f, -0x1.49a44ap-1f, -0x1.4ad796p-1f,
    -0x1.4c0a14p-1f, -0x1.4d3bc6p-1f, -0x1.4e6cacp-1f, -0x1.4f9cc2p-1f, -0x1.50cc0ap-1f, -0x1.51fa82p-1f,
    -0x1.53282ap-1f, -0x1.5455p-1f, -0x1.558104p-1f, -0x1.56ac36p-1f, -0x1.57d694p-1f, -0x1.59001ep-1f,
    -0x1.5a28d2p-1f, -0x1.5b50b2p-1f, -0x1.5c77bcp-1f, -0x1.5d9deep-1f, -0x1.5ec34ap-1f, -0x1.5fe7ccp-1f,
    -0x1.610b76p-1f, -0x1.622e44p-1f, -0x1.63503ap-1f, -0x1.647154p-1f, -0x1.659192p-1f, -0x1.66b0f4p-1f,
    -0x1.67cf78p-1f, -0x1.68ed1ep-1f, -0x1.6a09e6p-1f, -0x1.6b25cep-1f, -0x1.6c40d8p-1f, -0x1.6d5afep-1f,
    -0x1.6e7446p-1f, -0x1.6f8caap-1f, -0x1.70a42cp-1f, -0x1.71bacap-1f, -0x1.72d084p-1f, -0x1.73e558p-1f,
    -0x1.74f948p-1f, -0x1.760c52p-1f, -0x1.771e76p-1f, -0x1.782fb2p-1f, -0x1.794006p-1f, -0x1.7a4f7p-1f,
    -0x1.7b5df2p-1f, -0x1.7c6b8ap-1f, -0x1.7d7836p-1f, -0x1.7e83f8p-1f, -0x1.7f8ecep-1f, -0x1.8098b8p-1f,
    -0x1.81a1b4p-1f, -0x1.82a9c2p-1f, -0x1.83b0ep-1f, -0x1.84b712p-1f, -0x1.85bc52p-1f, -0x1.86c0a2p-1f,
    -0x1.87c4p-1f, -0x1.88c66ep-1f, -0x1.89c7eap-1f, -0x1.8ac872p-1f, -0x1.8bc806p-1f, -0x1.8cc6a8p-1f,
    -0x1.8dc454p-1f, -0x1.8ec10ap-1f, -0x1.8fbccap-1f, -0x1.90b794p-1f, -0x1.91b166p-1f, -0x1.92aa42p-1f,
    -0x1.93a224p-1f, -0x1.94990ep-1f, -0x1.958efep-1f, -0x1.9683f4p-1f, -0x1.9777fp-1f, -0x1.986afp-1f,
    -0x1.995cf2p-1f, -0x1.9a4dfap-1f, -0x1.9b3e04p-1f, -0x1.9c2d12p-1f, -0x1.9d1b2p-1f, -0x1.9e082ep-1f,
    -0x1.9ef43ep-1f, -0x1.9fdf5p-1f, -0x1.a0c95ep-1f, -0x1.a1b26ep-1f, -0x1.a29a7ap-1f, -0x1.a38184p-1f,
    -0x1.a4678cp-1f, -0x1.a54c92p-1f, -0x1.a63092p-1f, -0x1.a7138ep-1f, -0x1.a7f586p-1f, -0x1.a8d676p-1f,
    -0x1.a9b662p-1f, -0x1.aa9548p-1f, -0x1.ab7326p-1f, -0x1.ac4ffcp-1f, -0x1.ad2bcap-1f, -0x1.ae069p-1f,
    -0x1.aee04cp-1f, -0x1.afb8fep-1f, -0x1.b090a6p-1f, -0x1.b16742p-1f, -0x1.b23cd4p-1f, -0x1.b3115ap-1f,
    -0x1.b3e4d4p-1f, -0x1.b4b74p-1f, -0x1.b588ap-1f, -0x1.b658f2p-1f, -0x1.b72834p-1f, -0x1.b7f668p-1f,
    -0x1.b8c38ep-1f, -0x1.b98fa2p-1f, -0x1.ba5aa6p-1f, -0x1.bb249ap-1f, -0x1.bbed7cp-1f, -0x1.bcb54cp-1f,
    -0x1.bd7c0ap-1f, -0x1.be41b6p-1f, -0x1.bf064ep-1f, -0x1.bfc9d2p-1f, -0x1.c08c42p-1f, -0x1.c14d9ep-1f,
    -0x1.c20de4p-1f, -0x1.c2cd14p-1f, -0x1.c38b3p-1f, -0x1.c44834p-1f, -0x1.c5042p-1f, -0x1.c5bef6p-1f,
    -0x1.c678b4p-1f, -0x1.c73158p-1f, -0x1.c7e8e6p-1f, -0x1.c89f58p-1f, -0x1.c954b2p-1f, -0x1.ca08f2p-1f,
    -0x1.cabc16p-1f, -0x1.cb6e2p-1f, -0x1.cc1f1p-1f, -0x1.cccee2p-1f, -0x1.cd7d98p-1f, -0x1.ce2b32p-1f,
    -0x1.ced7bp-1f, -0x1.cf830ep-1f, -0x1.d02d5p-1f, -0x1.d0d672p-1f, -0x1.d17e78p-1f, -0x1.d2255cp-1f,
    -0x1.d2cb22p-1f, -0x1.d36fc8p-1f, -0x1.d4134ep-1f, -0x1.d4b5b2p-1f, -0x1.d556f6p-1f, -0x1.d5f718p-1f,
    -0x1.d69618p-1f, -0x1.d733f6p-1f, -0x1.d7d0bp-1f, -0x1.d86c48p-1f, -0x1.d906bcp-1f, -0x1.d9a00ep-1f,
    -0x1.da383ap-1f, -0x1.dacf42p-1f, -0x1.db6526p-1f, -0x1.dbf9e4p-1f, -0x1.dc8d7cp-1f, -0x1.dd1ffp-1f,
    -0x1.ddb13cp-1f, -0x1.de416p-1f, -0x1.ded06p-1f, -0x1.df5e36p-1f, -0x1.dfeae6p-1f, -0x1.e0766ep-1f,
    -0x1.e100ccp-1f, -0x1.e18a02p-1f, -0x1.e2121p-1f, -0x1.e298f4p-1f, -0x1.e31eaep-1f, -0x1.e3a33ep-1f,
    -0x1.e426a4p-1f, -0x1.e4a8ep-1f, -0x1.e529fp-1f, -0x1.e5a9d6p-1f, -0x1.e6288ep-1f, -0x1.e6a61cp-1f,
    -0x1.e7227ep-1f, -0x1.e79db2p-1f, -0x1.e817bap-1f, -0x1.e89096p-1f, -0x1.e90844p-1f, -0x1.e97ec4p-1f,
    -0x1.e9f416p-1f, -0x1.ea683ap-1f, -0x1.eadb2ep-1f, -0x1.eb4cf6p-1f, -0x1.ebbd8cp-1f, -0x1.ec2cf4p-1f,
    -0x1.ec9b2ep-1f, -0x1.ed0836p-1f, -0x1.ed740ep-1f, -0x1.eddeb6p-1f, -0x1.ee482ep-1f, -0x1.eeb074p-1f,
    -0x1.ef178ap-1f, -0x1.ef7d6ep-1f, -0x1.efe22p-1f, -0x1.f045a2p-1f, -0x1.f0a7fp-1f, -0x1.f1090cp-1f,
    -0x1.f168f6p-1f, -0x1.f1c7acp-1f, -0x1.f2253p-1f, -0x1.f2818p-1f, -0x1.f2dc9cp-1f, -0x1.f33686p-1f,
    -0x1.f38f3ap-1f, -0x1.f3e6bcp-1f, -0x1.f43d08p-1f, -0x1.f4922p-1f, -0x1.f4e604p-1f, -0x1.f538b2p-1f,
    -0x1.f58a2cp-1f, -0x1.f5da6ep-1f, -0x1.f6297cp-1f, -0x1.f67756p-1f, -0x1.f6c3f8p-1f, -0x1.f70f64p-1f,
    -0x1.f7599ap-1f, -0x1.f7a29ap-1f, -0x1.f7ea62p-1f, -0x1.f830f4p-1f, -0x1.f8765p-1f, -0x1.f8ba74p-1f,
    -0x1.f8fd6p-1f, -0x1.f93f14p-1f, -0x1.f97f92p-1f, -0x1.f9bed8p-1f, -0x1.f9fce6p-1f, -0x1.fa39bap-1f,
    -0x1.fa7558p-1f, -0x1.faafbcp-1f, -0x1.fae8e8p-1f, -0x1.fb20dcp-1f, -0x1.fb5798p-1f, -0x1.fb8d18p-1f,
    -0x1.fbc162p-1f, -0x1.fbf47p-1f, -0x1.fc2648p-1f, -0x1.fc56e4p-1f, -0x1.fc8646p-1f, -0x1.fcb47p-1f,
    -0x1.fce16p-1f, -0x1.fd0d16p-1f, -0x1.fd3792p-1f, -0x1.fd60d2p-1f, -0x1.fd88dap-1f, -0x1.fdafa8p-1f,
    -0x1.fdd53ap-1f, -0x1.fdf992p-1f, -0x1.fe1cbp-1f, -0x1.fe3e92p-1f, -0x1.fe5f3ap-1f, -0x1.fe7ea8p-1f,
    -0x1.fe9cdap-1f, -0x1.feb9d2p-1f, -0x1.fed58ep-1f, -0x1.fef01p-1f, -0x1.ff0956p-1f, -0x1.ff2162p-1f,
    -0x1.ff383p-1f, -0x1.ff4dc6p-1f, -0x1.ff621ep-1f, -0x1.ff753cp-1f, -0x1.ff871ep-1f, -0x1.ff97c4p-1f,
    -0x1.ffa72ep-1f, -0x1.ffb55ep-1f, -0x1.ffc252p-1f, -0x1.ffce0ap-1f, -0x1.ffd886p-1f, -0x1.ffe1c6p-1f,
    -0x1.ffe9ccp-1f, -0x1.fff094p-1f, -0x1.fff622p-1f, -0x1.fffa72p-1f, -0x1.fffd88p-1f, -0x1.ffff62p-1f,
    -0x1p+0f, -0x1.ffff62p-1f, -0x1.fffd88p-1f, -0x1.fffa72p-1f, -0x1.fff622p-1f, -0x1.fff094p-1f,
    -0x1.ffe9ccp-1f, -0x1.ffe1c6p-1f, -0x1.ffd886p-1f, -0x1.ffce0ap-1f, -0x1.ffc252p-1f, -0x1.ffb55ep-1f,
    -0x1.ffa72ep-1f, -0x1.ff97c4p-1f, -0x1.ff871ep-1f, -0x1.ff753cp-1f, -0x1.ff621ep-1f, -0x1.ff4dc6p-1f,
    -0x1.ff383p-1f, -0x1.ff2162p-1f, -0x1.ff0956p-1f, -0x1.fef01p-1f, -0x1.fed58ep-1f, -0x1.feb9d2p-1f,
    -0x1.fe9cdap-1f, -0x1.fe7ea8p-1f, -0x1.fe5f3ap-1f, -0x1.fe3e92p-1f, -0x1.fe1cbp-1f, -0x1.fdf992p-1f,
    -0x1.fdd53ap-1f, -0x1.fdafa8p-1f, -0x1.fd88dap-1f, -0x1.fd60d2p-1f, -0x1.fd3792p-1f, -0x1.fd0d16p-1f,
    -0x1.fce16p-1f, -0x1.fcb47p-1f, -0x1.fc8646p-1f, -0x1.fc56e4p-1f, -0x1.fc2648p-1f, -0x1.fbf47p-1f,
    -0x1.fbc162p-1f, -0x1.fb8d18p-1f, -0x1.fb5798p-1f, -0x1.fb20dcp-1f, -0x1.fae8e8p-1f, -0x1.faafbcp-1f,
    -0x1.fa7558p-1f, -0x1.fa39bap-1f, -0x1.f9fce6p-1f, -0x1.f9bed8p-1f, -0x1.f97f92p-1f, -0x1.f93f14p-1f,
    -0x1.f8fd6p-1f, -0x1.f8ba74p-1f, -0x1.f8765p-1f, -0x1.f830f4p-1f, -0x1.f7ea62p-1f, -0x1.f7a29ap-1f,
    -0x1.f7599ap-1f, -0x1.f70f64p-1f, -0x1.f6c3f8p-1f, -0x1.f67756p-1f, -0x1.f6297cp-1f, -0x1.f5da6ep-1f,
    -0x1.f58a2cp-1f, -0x1.f538b2p-1f, -0x1.f4e604p-1f, -0x1.f4922p-1f, -0x1.f43d08p-1f, -0x1.f3e6bcp-1f,
    -0x1.f38f3ap-1f, -0x1.f33686p-1f, -0x1.f2dc9cp-1f, -0x1.f2818p-1f, -0x1.f2253p-1f, -0x1.f1c7acp-1f,
    -0x1.f168f6p-1f, -0x1.f1090cp-1f, -0x1.f0a7fp-1f, -0x1.f045a2p-1f, -0x1.efe22p-1f, -0x1.ef7d6ep-1f,
    -0x1.ef178ap-1f, -0x1.eeb074p-1f, -0x1.ee482ep-1f, -0x1.eddeb6p-1f, -0x1.ed740ep-1f, -0x1.ed0836p-1f,
    -0x1.ec9b2ep-1f, -0x1.ec2cf4p-1f, -0x1.ebbd8cp-1f, -0x1.eb4cf6p-1f, -0x1.eadb2ep-1f, -0x1.ea683ap-1f,
    -0x1.e9f416p-1f, -0x1.e97ec4p-1f, -0x1.e90844p-1f, -0x1.e89096p-1f, -0x1.e817bap-1f, -0x1.e79db2p-1f,
    -0x1.e7227ep-1f, -0x1.e6a61cp-1f, -0x1.e6288ep-1f, -0x1.e5a9d6p-1f, -0x1.e529fp-1f, -0x1.e4a8ep-1f,
    -0x1.e426a4p-1f, -0x1.e3a33ep-1f, -0x1.e31eaep-1f, -0x1.e298f4p-1f, -0x1.e2121p-1f, -0x1.e18a02p-1f,
    -0x1.e100ccp-1f, -0x1.e0766ep-1f, -0x1.dfeae6p-1f, -0x1.df5e36p-1f, -0x1.ded06p-1f, -0x1.de416p-1f,
    -0x1.ddb13cp-1f, -0x1.dd1ffp-1f, -0x1.dc8d7cp-1f, -0x1.dbf9e4p-1f, -0x1.db6526p-1f, -0x1.dacf42p-1f,
    -0x1.da383ap-1f, -0x1.d9a00ep-1f, -0x1.d906bcp-1f, -0x1.d86c48p-1f, -0x1.d7d0bp-1f, -0x1.d733f6p-1f,
    -0x1.d69618p-1f, -0x1.d5f718p-1f, -0x1.d556f6p-1f, -0x1.d4b5b2p-1f, -0x1.d4134ep-1f, -0x1.d36fc8p-1f,
    -0x1.d2cb22p-1f, -0x1.d2255cp-1f, -0x1.d17e78p-1f, -0x1.d0d672p-1f, -0x1.d02d5p-1f, -0x1.cf830ep-1f,
    -0x1.ced7bp-1f, -0x1.ce2b32p-1f, -0x1.cd7d98p-1f, -0x1.cccee2p-1f, -0x1.cc1f1p-1f, -0x1.cb6e2p-1f,
    -0x1.cabc16p-1f, -0x1.ca08f2p-1f, -0x1.c954b2p-1f, -0x1.c89f58p-1f, -0x1.c7e8e6p-1f, -0x1.c73158p-1f,
    -0x1.c678b4p-1f, -0x1.c5bef6p-1f, -0x1.c5042p-1f, -0x1.c44834p-1f, -0x1.c38b3p-1f, -0x1.c2cd14p-1f,
    -0x1.c20de4p-1f, -0x1.c14d9ep-1f, -0x1.c08c42p-1f, -0x1.bfc9d2p-1f, -0x1.bf064ep-1f, -0x1.be41b6p-1f,
    -0x1.bd7c0ap-1f, -0x1.bcb54cp-1f, -0x1.bbed7cp-1f, -0x1.bb249ap-1f, -0x1.ba5aa6p-1f, -0x1.b98fa2p-1f,
    -0x1.b8c38ep-1f, -0x1.b7f668p-1f, -0x1.b72834p-1f, -0x1.b658f2p-1f, -0x1.b588ap-1f, -0x1.b4b74p-1f,
    -0x1.b3e4d4p-1f, -0x1.b3115ap-1f, -0x1.b23cd4p-1f, -0x1.b16742p-1f, -0x1.b090a6p-1f, -0x1.afb8fep-1f,
    -0x1.aee04cp-1f, -0x1.ae069p-1f, -0x1.ad2bcap-1f, -0x1.ac4ffcp-1f, -0x1.ab7326p-1f, -0x1.aa9548p-1f,
    -0x1.a9b662p-1f, -0x1.a8d676p-1f, -0x1.a7f586p-1f, -0x1.a7138ep-1f, -0x1.a63092p-1f, -0x1.a54c92p-1f,
    -0x1.a4678cp-1f, -0x1.a38184p-1f, -0x1.a29a7ap-1f, -0x1.a1b26ep-1f, -0x1.a0c95ep-1f, -0x1.9fdf5p-1f,
    -0x1.9ef43ep-1f, -0x1.9e082ep-1f, -0x1.9d1b2p-1f, -0x1.9c2d12p-1f, -0x1.9b3e04p-1f, -0x1.9a4dfap-1f,
    -0x1.995cf2p-1f, -0x1.986afp-1f, -0x1.9777fp-1f, -0x1.9683f4p-1f, -0x1.958efep-1f, -0x1.94990ep-1f,
    -0x1.93a224p-1f, -0x1.92aa42p-1f, -0x1.91b166p-1f, -0x1.90b794p-1f, -0x1.8fbccap-1f, -0x1.8ec10ap-1f,
    -0x1.8dc454p-1f, -0x1.8cc6a8p-1f, -0x1.8bc806p-1f, -0x1.8ac872p-1f, -0x1.89c7eap-1f, -0x1.88c66ep-1f,
    -0x1.87c4p-1f, -0x1.86c0a2p-1f, -0x1.85bc52p-1f, -0x1.84b712p-1f, -0x1.83b0ep-1f, -0x1.82a9c2p-1f,
    -0x1.81a1b4p-1f, -0x1.8098b8p-1f, -0x1.7f8ecep-1f, -0x1.7e83f8p-1f, -0x1.7d7836p-1f, -0x1.7c6b8ap-1f,
    -0x1.7b5df2p-1f, -0x1.7a4f7p-1f, -0x1.794006p-1f, -0x1.782fb2p-1f, -0x1.771e76p-1f, -0x1.760c52p-1f,
    -0x1.74f948p-1f, -0x1.73e558p-1f, -0x1.72d084p-1f, -0x1.71bacap-1f, -0x1.70a42cp-1f, -0x1.6f8caap-1f,
    -0x1.6e7446p-1f, -0x1.6d5afep-1f, -0x1.6c40d8p-1f, -0x1.6b25cep-1f, -0x1.6a09e6p-1f, -0x1.68ed1ep-1f,
    -0x1.67cf78p-1f, -0x1.66b0f4p-1f, -0x1.659192p-1f, -0x1.647154p-1f, -0x1.63503ap-1f, -0x1.622e44p-1f,
    -0x1.610b76p-1f, -0x1.5fe7ccp-1f, -0x1.5ec34ap-1f, -0x1.5d9deep-1f, -0x1.5c77bcp-1f, -0x1.5b50b2p-1f,
    -0x1.5a28d2p-1f, -0x1.59001ep-1f, -0x1.57d694p-1f, -0x1.56ac36p-1f, -0x1.558104p-1f, -0x1.5455p-1f,
    -0x1.53282ap-1f, -0x1.51fa82p-1f, -0x1.50cc0ap-1f, -0x1.4f9cc2p-1f, -0x1.4e6cacp-1f, -0x1.4d3bc6p-1f,
    -0x1.4c0a14p-1f, -0x1.4ad796p-1f, -0x1.49a44ap-1f, -0x1.487034p-1f, -0x1.473b52p-1f, -0x1.4605a6p-1f,
    -0x1.44cf32p-1f, -0x1.4397f6p-1f, -0x1.425ff2p-1f, -0x1.412726p-1f, -0x1.3fed96p-1f, -0x1.3eb33ep-1f,
    -0x1.3d7824p-1f, -0x1.3c3c44p-1f, -0x1.3affa2p-1f, -0x1.39c23ep-1f, -0x1.388418p-1f, -0x1.374532p-1f,
    -0x1.36058cp-1f, -0x1.34c526p-1f, -0x1.3384p-1f, -0x1.32421ep-1f, -0x1.30ff8p-1f, -0x1.2fbc24p-1f,
    -0x1.2e780ep-1f, -0x1.2d333ep-1f, -0x1.2bedb2p-1f, -0x1.2aa76ep-1f, -0x1.296072p-1f, -0x1.2818bep-1f,
    -0x1.26d054p-1f, -0x1.258734p-1f, -0x1.243d6p-1f, -0x1.22f2d6p-1f, -0x1.21a79ap-1f, -0x1.205baap-1f,
    -0x1.1f0f08p-1f, -0x1.1dc1b6p-1f, -0x1.1c73b4p-1f, -0x1.1b2502p-1f, -0x1.19d5ap-1f, -0x1.188592p-1f,
    -0x1.1734d6p-1f, -0x1.15e36ep-1f, -0x1.14915ap-1f, -0x1.133e9cp-1f, -0x1.11eb36p-1f, -0x1.109724p-1f,
    -0x1.0f426cp-1f, -0x1.0ded0cp-1f, -0x1.0c9704p-1f, -0x1.0b4058p-1f, -0x1.09e908p-1f, -0x1.089112p-1f,
    -0x1.07387ap-1f, -0x1.05df3ep-1f, -0x1.048562p-1f, -0x1.032ae6p-1f, -0x1.01cfc8p-1f, -0x1.00740cp-1f,
    -0x1.fe2f64p-2f, -0x1.fb7576p-2f, -0x1.f8ba4ep-2f, -0x1.f5fdeep-2f, -0x1.f3405ap-2f, -0x1.f0819p-2f,
    -0x1.edc196p-2f, -0x1.eb006ap-2f, -0x1.e83e0ep-2f, -0x1.e57a86p-2f, -0x1.e2b5d4p-2f, -0x1.dfeff6p-2f,
    -0x1.dd28f2p-2f, -0x1.da60c6p-2f, -0x1.d79776p-2f, -0x1.d4cd02p-2f, -0x1.d2016ep-2f, -0x1.cf34bap-2f,
    -0x1.cc66eap-2f, -0x1.c997fcp-2f, -0x1.c6c7f4p-2f, -0x1.c3f6d4p-2f, -0x1.c1249ep-2f, -0x1.be5152p-2f,
    -0x1.bb7cf2p-2f, -0x1.b8a782p-2f, -0x1.b5d1p-2f, -0x1.b2f972p-2f, -0x1.b020d6p-2f, -0x1.ad4732p-2f,
    -0x1.aa6c82p-2f, -0x1.a790cep-2f, -0x1.a4b412p-2f, -0x1.a1d654p-2f, -0x1.9ef794p-2f, -0x1.9c17d4p-2f,
    -0x1.993716p-2f, -0x1.96555cp-2f, -0x1.9372a6p-2f, -0x1.908ef8p-2f, -0x1.8daa52p-2f, -0x1.8ac4b8p-2f,
    -0x1.87de2ap-2f, -0x1.84f6aap-2f, -0x1.820e3cp-2f, -0x1.7f24dep-2f, -0x1.7c3a94p-2f, -0x1.794f5ep-2f,
    -0x1.76634p-2f, -0x1.73763cp-2f, -0x1.708854p-2f, -0x1.6d9986p-2f, -0x1.6aa9d8p-2f, -0x1.67b94ap-2f,
    -0x1.64c7dep-2f, -0x1.61d596p-2f, -0x1.5ee274p-2f, -0x1.5bee78p-2f, -0x1.58f9a8p-2f, -0x1.560402p-2f,
    -0x1.530d88p-2f, -0x1.50163ep-2f, -0x1.4d1e24p-2f, -0x1.4a253ep-2f, -0x1.472b8ap-2f, -0x1.44310ep-2f,
    -0x1.4135cap-2f, -0x1.3e39bep-2f, -0x1.3b3cfp-2f, -0x1.383f5ep-2f, -0x1.35410cp-2f, -0x1.3241fcp-2f,
    -0x1.2f422ep-2f, -0x1.2c41a4p-2f, -0x1.294062p-2f, -0x1.263e6ap-2f, -0x1.233bbap-2f, -0x1.203858p-2f,
    -0x1.1d3444p-2f, -0x1.1a2f8p-2f, -0x1.172a0ep-2f, -0x1.1423eep-2f, -0x1.111d26p-2f, -0x1.0e15b4p-2f,
    -0x1.0b0d9cp-2f, -0x1.0804ep-2f, -0x1.04fb8p-2f, -0x1.01f18p-2f, -0x1.fdcdc2p-3f, -0x1.f7b748p-3f,
    -0x1.f19f98p-3f, -0x1.eb86b4p-3f, -0x1.e56ca2p-3f, -0x1.df5164p-3f, -0x1.d934fep-3f, -0x1.d31774p-3f,
    -0x1.ccf8ccp-3f, -0x1.c6d906p-3f, -0x1.c0b826p-3f, -0x1.ba9634p-3f, -0x1.b4732ep-3f, -0x1.ae4f1ep-3f,
    -0x1.a82a02p-3f, -0x1.a203e2p-3f, -0x1.9bdccp-3f, -0x1.95b49ep-3f, -0x1.8f8b84p-3f, -0x1.896172p-3f,
    -0x1.83366ep-3f, -0x1.7d0a7cp-3f, -0x1.76dd9ep-3f, -0x1.70afd8p-3f, -0x1.6a813p-3f, -0x1.6451a8p-3f,
    -0x1.5e2144p-3f, -0x1.57f008p-3f, -0x1.51bdf8p-3f, -0x1.4b8b18p-3f, -0x1.45576cp-3f, -0x1.3f22f6p-3f,
    -0x1.38edbcp-3f, -0x1.32b7cp-3f, -0x1.2c8106p-3f, -0x1.264994p-3f, -0x1.20116ep-3f, -0x1.19d894p-3f,
    -0x1.139f0cp-3f, -0x1.0d64dcp-3f, -0x1.072a04p-3f, -0x1.00ee8ap-3f, -0x1.f564e6p-4f, -0x1.e8eb8p-4f,
    -0x1.dc70ecp-4f, -0x1.cff534p-4f, -0x1.c3785cp-4f, -0x1.b6fa6ep-4f, -0x1.aa7b72p-4f, -0x1.9dfb6ep-4f,
    -0x1.917a6cp-4f, -0x1.84f872p-4f, -0x1.787586p-4f, -0x1.6bf1b4p-4f, -0x1.5f6dp-4f, -0x1.52e774p-4f,
    -0x1.466118p-4f, -0x1.39d9f2p-4f, -0x1.2d520ap-4f, -0x1.20c968p-4f, -0x1.144014p-4f, -0x1.07b614p-4f,
    -0x1.f656e8p-5f, -0x1.dd407p-5f, -0x1.c428d2p-5f, -0x1.ab101cp-5f, -0x1.91f66p-5f, -0x1.78dbaap-5f,
    -0x1.5fc00ep-5f, -0x1.46a396p-5f, -0x1.2d8658p-5f, -0x1.14685ep-5f, -0x1.f69374p-6f, -0x1.c454f4p-6f,
    -0x1.92156p-6f, -0x1.5fd4d2p-6f, -0x1.2d936cp-6f, -0x1.f6a296p-7f, -0x1.921d2p-7f, -0x1.2d96bp-7f,
    -0x1.921f1p-8f, -0x1.921f8cp-9f, 0x0p+0f,
};
} // namespace tembra
