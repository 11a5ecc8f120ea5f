// Factory voicings: the catalogue defaults with the curated overrides of each
// expanded type and mode. Core types (34..56) take the normalised positions of
// their mode's own control defaults.
#include "plugin/fxmodel/FxInsertProfile.h"

#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"

#include <algorithm>
#include <initializer_list>

namespace tembra
{
namespace
{
// Writes into a bank by the 1-based control names the voicing tables use.
struct Voicing
{
    // Refers to the slot's own bank, so writes take effect at once and settings not named keep
    // their catalogue defaults.
    ExpandedFxParameters& bank;
    // Modes that never call mixOut keep these values: fully wet at 0 dB.
    float mixPercent = 100.0f;
    float outputDb = 0.0f;

    // P<first>, P<first + 1>, ... = values
    void p(int first, std::initializer_list<float> values) noexcept
    {
        // p(3, {85, 45}) writes controls[2] and controls[3]. The caller must keep the whole list
        // inside the bank.
        for (const float v : values)
            bank.controls[static_cast<std::size_t>(first++ - 1)] = v;
    }
    // Same numbering as p, but for the detail controls: d(5, {3, 25}) sets details[4] and
    // details[5].
    void d(int first, std::initializer_list<float> values) noexcept
    {
        for (const float v : values)
            bank.details[static_cast<std::size_t>(first++ - 1)] = v;
    }
    // Only stores the values, which fxInsertProfile copies to the slot afterwards; the last call
    // wins.
    void mixOut(float mix, float out) noexcept
    {
        mixPercent = mix;
        outputDb = out;
    }
};

// list[x], the last entry for a mode beyond the list.
float at(std::initializer_list<float> list, int x) noexcept
{
    // The list needs at least one entry, or the upper bound would be -1.
    return list.begin()[std::clamp(x, 0, static_cast<int>(list.size()) - 1)];
}

// Sets the values for all modes first and lets single modes overwrite them below, so the blocks
// cannot change places.
void space(Voicing& s, int x)
{
    s.p(1, {at({1.7f, 4.6f, 3.4f, 2.8f, 5.8f, 8.5f, 8.0f, 3.6f, 1.8f, 5.2f, 5.0f, 3.5f}, x)});
    s.p(2, {at({40, 72, 65, 62, 82, 84, 75, 68, 58, 74, 74, 66}, x)});
    s.p(3, {x == 11 ? 6800.0f : 10500.0f, x == 3 ? 74.0f : 86.0f, 100.0f, x == 7 ? 0.0f : (x == 3 ? 8.0f : 18.0f)});
    s.p(9, {55});
    s.d(2, {0.9f});
    s.d(5, {x == 0 ? 34.0f : 24.0f, 0.3f, 0.17f, 55, 72});
    s.d(11, {300, 100, 280});
    s.d(16, {1.55f});
    if (x == 11)
        s.d(21, {8});
    // Replaces P3, P4, P6 and P9 from above; P5 keeps its 100.
    if (x == 6)
    {
        s.p(3, {9000, 85});
        s.p(6, {0});
        s.p(9, {0});
        s.p(11, {60});
    }
    if (x == 5)
    {
        s.d(1, {1.35f, 1.1f});
        s.d(6, {0.5f});
    }
    s.mixOut(at({38, 46, 44, 44, 48, 48, 48, 52, 46, 48, 52, 44}, x), at({5, 5, 4, 4, 5, 4, 0, 5, 5, 4, 5, 4}, x));
}

void echo(Voicing& s, int x)
{
    // One list fills P1 to P7. Mode 8, for example, gets 365, 43, 16000, 0, 20, 60 and 5.
    s.p(1, {at({380, 310, 420, 500, 410, 380, 410, 320, 365, 680}, x), at({48, 55, 38, 42, 46, 53, 48, 58, 43, 40}, x),
            x == 1 ? 6500.0f : (x == 8 ? 16000.0f : 9500.0f), x == 8 ? 0.0f : (x == 9 ? 78.0f : 60.0f),
            x == 7 ? 35.0f : (x == 8 ? 20.0f : 24.0f), 60, x == 9 ? 7.0f : 5.0f});
    s.d(3, {x == 1 ? 4800.0f : (x == 8 ? 18000.0f : 8000.0f), 80});
    if (x <= 1)
    {
        s.d(1, {0.15f});
        s.d(5, {3, 25});
    }
    if (x == 4)
    {
        s.d(1, {0.8f, 0.37f});
        // Replaces the 60 that the list above gave this mode.
        s.p(4, {35});
    }
    if (x == 9)
        s.d(8, {35});
    s.mixOut(at({42, 46, 50, 48, 46, 50, 48, 48, 42, 52}, x), at({0, 1, 2, 3, 0, 0, 3, 0, 0, 4}, x));
}

void pitch(Voicing& s, int x)
{
    // Applies to every mode; modes 4, 5 and 6 set P7 again in their cases, so this has to stay in
    // front.
    s.p(7, {0});
    switch (x)
    {
        case 0: s.p(1, {7, 1}); break;
        case 1: s.p(1, {7, 1}); s.mixOut(46, 1); break;
        case 2: s.p(1, {2, 2}); s.p(4, {55}); s.mixOut(50, 2); break;
        case 3: s.p(2, {2}); s.mixOut(48, 0); break;
        // Modes 4 and 5 share these settings and differ only in P3, P4, D18, D19 and the mix.
        case 4:
        case 5:
            s.p(7, {12});
            s.d(15, {12000, 1.5f, 0.17f});
            s.d(20, {60});
            if (x == 4)
            {
                s.p(3, {13, 34});
                s.d(18, {11, 17});
                s.mixOut(72, 0);
            }
            else
            {
                s.p(3, {16, 44});
                s.d(18, {9, 15});
                s.mixOut(70, 1);
            }
            break;
        case 6:
            s.p(1, {12, 2});
            s.p(4, {65});
            s.p(7, {34});
            s.d(2, {87, 137, 28});
            s.d(6, {10, 40, 32});
            s.mixOut(52, 3);
            break;
        // Further modes keep the catalogue defaults apart from P7.
        default: break;
    }
}

void motion(Voicing& s, int x)
{
    // Common P2 and P3, which several cases replace in part: mode 2 changes P2 to 95 and keeps
    // 750, mode 5 changes P3 to 420 and keeps 85.
    s.p(2, {85, 750});
    switch (x)
    {
        case 0: s.p(1, {3.2f}); s.p(6, {0}); s.mixOut(100, 2); break;
        case 1: s.p(1, {2.4f}); s.p(6, {60}); s.mixOut(100, 1); break;
        case 2: s.p(1, {1.4f, 95}); s.p(6, {180}); break;
        case 3: s.p(1, {3.2f, 35}); break;
        case 4: s.p(1, {2.2f}); s.p(3, {900, 12}); s.p(6, {100, 36}); s.mixOut(100, 1); break;
        case 5: s.p(3, {420}); break;
        case 6: s.p(2, {100, 110}); s.mixOut(72, 0); break;
        case 7: s.p(2, {100, 35}); s.p(7, {65}); s.mixOut(72, 0); break;
        default: break;
    }
}

void loFi(Voicing& s, int x)
{
    s.p(4, {x < 2 ? 0.0f : (x == 2 ? 4.0f : 6.0f), x == 3 ? 28.0f : 0.0f, 8500});
    if (x == 0)
    {
        s.p(1, {6});
        s.mixOut(62, 0);
    }
    else if (x == 1)
    {
        s.p(2, {5500});
        s.mixOut(68, 0);
    }
    else
    {
        s.p(3, {x == 2 ? 72.0f : (x == 3 ? 50.0f : 76.0f)});
        s.mixOut(76, 0);
    }
    // Comes after the common list, because it lowers that list's P6 from 8500 to 6500.
    if (x == 4)
        s.p(6, {6500, 38});
}

void buffer(Voicing& s, int x)
{
    s.p(3, {85, 45, x == 4 ? 0.55f : 1.0f, x == 5 ? 1.0f : 0.0f});
    // The tables cover modes 0 to 3; for mode 0 they give P1 115, P2 7, P7 28 and a mix of 60 at 3
    // dB. Later modes take the fixed values in the else branch.
    if (x < 4)
    {
        s.p(1, {at({115, 155, 90, 185}, x), at({7, 0, 0, 0}, x)});
        s.p(7, {at({28, 0, 0, 0}, x)});
        s.mixOut(at({60, 76, 76, 76}, x), at({3, 0, 0, 0}, x));
    }
    else
    {
        s.p(1, {x == 4 ? 240.0f : 160.0f, 0});
        s.p(7, {0});
        s.mixOut(76, 0);
    }
}

void ensemble(Voicing& s, int x)
{
    // Mode 1 has a full set of its own and returns, so nothing below may be relied on for it.
    if (x == 1)
    {
        s.p(1, {0.61f, 6, 22.4f, 8, 100});
        s.d(3, {35, 80, 0.23f, 0.4f, 115});
        s.d(9, {124});
        s.d(11, {-1});
        s.mixOut(72, 2.5f);
        return;
    }
    // From mode 2 on, P1 and P3 rise with the mode: mode 4 gets 0.44 and 15.
    s.p(1, {x == 0 ? 0.45f : 0.22f + 0.11f * static_cast<float>(x - 2), x < 2 ? 6.0f : 8.0f,
            x == 0 ? 17.0f : static_cast<float>(x + 11), 16, 100});
    s.d(3, {35});
    s.d(5, {0.23f, 0.4f});
    s.mixOut(68, 2.5f);
}

// Expects a mode already clamped to the type's range. A type without a case keeps its catalogue
// defaults at full mix and 0 dB.
void overrides(Voicing& s, int type, int x)
{
    switch (static_cast<FxKind>(type))
    {
        case FxKind::space: space(s, x); break;
        case FxKind::echo: echo(s, x); break;
        case FxKind::pitch: pitch(s, x); break;
        case FxKind::stereo:
            s.p(1, {160, 24});
            s.p(4, {240, 14});
            // Only mode 4 sets P3; the two lists above skip it on purpose of numbering, P1 and P2,
            // then P4 and P5.
            if (x == 4)
                s.p(3, {-25});
            break;
        case FxKind::motion: motion(s, x); break;
        case FxKind::fuzz: s.p(1, {18, 9000, 10, 35}); s.mixOut(62, -6); break;
        case FxKind::loFi: loFi(s, x); break;
        case FxKind::buffer: buffer(s, x); break;
        case FxKind::spectral:
            s.p(1, {x == 0 ? 1.0f : 0.0f, 15});
            s.p(4, {-7});
            s.mixOut(x == 0 ? 68.0f : 100.0f, 0);
            break;
        case FxKind::ensemble: ensemble(s, x); break;
        case FxKind::sweep:
            // P1 falls by 0.03 per mode, so mode 2 gets 0.19.
            s.p(1, {0.25f - 0.03f * static_cast<float>(x), 90, 850, 50, 110});
            s.d(1, {1.1f});
            s.d(3, {80});
            s.d(6, {15, 8});
            s.mixOut(100, 1.5f);
            break;
        case FxKind::comb:
            if (x == 0)
                s.p(1, {0.23f, 2.4f, 3.4f, 58});
            else if (x == 1)
                s.p(1, {0.18f, 5.0f, 4.2f, 35});
            else
                s.p(1, {0.16f, 3.3f, 4.2f, -48});
            s.p(5, {90, 100});
            s.d(1, {9000, 60, 1, 0.07f});
            s.mixOut(100, 1.5f);
            break;
        case FxKind::parametricEq:
            // Sixteen values for P1 to P16, the same in every mode.
            s.p(1, {120, 2.5f, 0.7f, 480, -3, 0.8f, 2400, 3.5f, 0.8f, 9000, 2.5f, 0.65f, 1, 1, 1, 1});
            break;
        case FxKind::dynamics:
            // Mode 4 ends up with -28, 8, 8 and 140, and is the one mode here that also lowers the
            // output.
            s.p(1, {x == 0 ? -30.0f : (x == 1 ? -26.0f : -28.0f),
                    x == 0 ? 8.0f : (x == 1 ? 3.5f : (x == 4 ? 8.0f : 4.0f)), x < 2 ? 2.5f : 8.0f,
                    x < 2 ? 100.0f : 140.0f});
            s.p(7, {x == 2 ? 2.0f : 0.0f});
            if (x == 4)
                s.mixOut(100, -2);
            break;
        case FxKind::compressorV2:
            // Even modes start at -26, odd ones at -28; the rest is shared.
            s.p(1, {x % 2 == 0 ? -26.0f : -28.0f, 4, 8, 130});
            s.p(6, {2, 80});
            break;
        case FxKind::limiterV2: s.p(1, {-18, -1, 95}); s.mixOut(100, -14); break;
        case FxKind::resonance:
            // P1, P4 to P7 and P13 are not written and keep their defaults.
            s.p(2, {91, 3.3f});
            s.p(8, {55, 22, 11000, 100, 35});
            s.p(14, {-2, -3, -4});
            s.mixOut(68, 6);
            break;
        case FxKind::tapField:
            s.p(1, {x == 0 ? 720.0f : 960.0f, 38, 11000, 65, 38});
            s.p(7, {x == 0 ? 24.0f : 16.0f, x == 0 ? -25.0f : 0.0f, 35, 18});
            s.mixOut(64, 7);
            break;
        case FxKind::toneFilter:
            s.p(1, {at({3200, 2400, 150, 1200, 1100, 850, 1600}, x), x == 5 ? 28.0f : 12.0f});
            break;
        default: break;
    }
}
} // namespace

FxSlotParameters fxInsertProfile(int type, int variant)
{
    FxSlotParameters slot;
    slot.type = type;
    slot.enabled = true;
    slot.mix = 1.0f;
    slot.outputDb = 0.0f;
    // Types outside the expanded range get an enabled, fully wet slot at 0 dB, and no bank is
    // looked up for them.
    if (type < firstExpandedFxType || type > lastExpandedFxType)
        return slot;

    ExpandedFxParameters& bank = slot.bank(type);
    // The whole bank is replaced here, so the mode and all overrides must be written afterwards.
    bank = expandedFxDefaults(type);
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    // With 12 modes, variant 15 becomes 11 and -1 becomes 0. The inner max keeps the clamp range
    // valid if a type has no modes.
    const int x = std::clamp(variant, 0, std::max(0, spec.modeCount - 1));
    bank.mode = x;
    // Modes 8 and 9 become echo variants 1 and 2; modes up to 7 use variant 0.
    if (type == FxKind::echo)
        bank.echoVariant = x > 7 ? x - 7 : 0;

    // These types store normalised positions instead of plain values, so they return before the
    // voicing tables, with the mix left at 1.
    if (type >= FxKind::vectorSet)
    {
        const CoreFxSpec core = coreFxSpec(type, x);
        for (int i = 0; i < maxCoreFxControls; ++i)
        {
            const auto index = static_cast<std::size_t>(i);
            // Positions past the last control are set to 0, so none of the copied defaults remain
            // there. The first maxFxMainControls go to controls, the others to details from index
            // 0.
            const float position = i < core.controlCount ? coreFxNormalizeValue(core.controls[index], core.controls[index].defaultValue) : 0.0f;
            if (i < maxFxMainControls)
                bank.controls[index] = position;
            else
                bank.details[index - maxFxMainControls] = position;
        }
        return slot;
    }

    Voicing voicing {bank};
    overrides(voicing, type, x);
    // The tables hold percent and the slot a fraction: 38 becomes 0.38.
    slot.mix = voicing.mixPercent / 100.0f;
    slot.outputDb = voicing.outputDb;
    return slot;
}
} // namespace tembra
