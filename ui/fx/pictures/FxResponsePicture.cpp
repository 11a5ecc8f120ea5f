/*
 * Turns a recorded effect state into a finished picture: backdrop haze, grid, one view drawn for
 * the effect type, then the texts. Small tables tell the state reader which named parameters a
 * type needs, and the mode function turns a raw value into a catalogue mode before any painting.
 * Painting cuts the area into title row, plot and footer row, then hands a View over the plot to
 * the painter for the type. That painter also fills in the View's title and footer, so the text
 * rows can be drawn only after it has run.
 */
#include "ui/fx/pictures/FxResponsePicture.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"
#include "ui/fx/pictures/FxResponseViewKit.h"
#include "ui/pages/FxEditorViews.h"

namespace tembra::ui
{
namespace
{
using fxpicture::View;

// Each entry pairs a parameter suffix with the record member that receives it; readFxResponseState
// writes through the member pointer. It does so before working out the mode, because
// fxResponseMode needs echoVariant already filled in.
constexpr FxResponseNamedField echoFields[] = { { "EchoVariant", &FxResponseNamedValues::echoVariant },
                                                { "EchoD9", &FxResponseNamedValues::echoRegen },
                                                { "EchoD10", &FxResponseNamedValues::echoRise } };
constexpr FxResponseNamedField shimmerFields[] = { { "ShimmerGate", &FxResponseNamedValues::shimmerGate },
                                                   { "ShimmerTails", &FxResponseNamedValues::shimmerTails },
                                                   { "ShimmerCascade", &FxResponseNamedValues::shimmerCascade } };
constexpr FxResponseNamedField glowmeltFields[] = { { "GlowmeltHeat", &FxResponseNamedValues::glowmeltHeat },
                                                    { "GlowmeltPressure", &FxResponseNamedValues::glowmeltPressure } };
constexpr FxResponseNamedField ferrixFields[] = { { "FerrixMetal", &FxResponseNamedValues::ferrixMetal },
                                                  { "FerrixRaw", &FxResponseNamedValues::ferrixRaw } };
constexpr FxResponseNamedField fuzzFields[] = { { "MathFoldV25", &FxResponseNamedValues::mathFold },
                                                { "DriveCircuitV38", &FxResponseNamedValues::driveCircuit },
                                                { "DriveAmountV41", &FxResponseNamedValues::driveAmount },
                                                { "DriveCompensateV38", &FxResponseNamedValues::driveCompensate } };
constexpr FxResponseNamedField pitchFields[] = { { "PitchD1", &FxResponseNamedValues::pitchReverseB } };
constexpr FxResponseNamedField tapFields[] = { { "TapFieldSync", &FxResponseNamedValues::tapSync },
                                               { "TapFieldDivision", &FxResponseNamedValues::tapDivision } };
constexpr FxResponseNamedField vortrixFields[] = { { "VortrixTwist", &FxResponseNamedValues::vortrixTwist },
                                                   { "VortrixCoupling", &FxResponseNamedValues::vortrixCoupling } };

// N comes from the array itself, so a table can grow without a separate count to update. The
// returned pointer stays valid because the tables are namespace-scope constants.
template <std::size_t N>
std::pair<const FxResponseNamedField*, int> fields(const FxResponseNamedField (&list)[N]) noexcept
{
    return { list, static_cast<int>(N) };
}

// Haze density and focus of a type's backdrop.
std::pair<float, float> hazeShape(const FxResponseState& s) noexcept
{
    switch (static_cast<FxKind>(s.type))
    {
    case FxKind::spectral: return { s.controls[1] / 100.0f, 0.5f };
    // The controls array counts from 0, so these are P4 and P10. P10 at 500 gives a focus of 0.32
    // + 0.16 = 0.48.
    case FxKind::tapField: return { s.controls[3] / 100.0f, 0.32f + 0.32f * s.controls[9] / 1000.0f };
    default: return { 0.55f, 0.5f };
    }
}

// A type without a case leaves title and footer empty; the picture then shows just haze, grid and
// the fixed texts.
void paintView(View& view)
{
    using namespace fxpicture;
    switch (static_cast<FxKind>(view.state.type))
    {
    case FxKind::space: paintShimmerView(view); break;
    case FxKind::ferrix:
    case FxKind::glowmelt:
    case FxKind::fuzz: paintTransferView(view); break;
    case FxKind::echo: paintCharacterDelayView(view); break;
    case FxKind::dynamics:
    case FxKind::compressorV2:
    case FxKind::limiterV2: paintDynamicsView(view); break;
    case FxKind::pitch: paintPitchView(view); break;
    case FxKind::stereo: paintStereoView(view); break;
    case FxKind::loFi: paintLoFiView(view); break;
    case FxKind::buffer: paintGranularView(view); break;
    case FxKind::spectral: paintSpectralView(view); break;
    case FxKind::resonance: paintResonanceView(view); break;
    case FxKind::tapField: paintTapFieldView(view); break;
    case FxKind::impulse: paintConvolutionView(view); break;
    case FxKind::toneFilter: paintToneFilterView(view); break;
    case FxKind::vortrix:
    case FxKind::sweep: paintAllPassView(view); break;
    case FxKind::comb: paintAllPassView(view); break;
    case FxKind::ensemble: paintChorusView(view); break;
    case FxKind::motion: paintMotionView(view); break;
    default: break;
    }
}

void drawTextIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour,
                float height, bool bold, juce::Justification justification)
{
    // An empty title, footer or mode name, or a box squeezed below 1 unit, ends here before the
    // colour or font is touched.
    if (text.isEmpty() || box.getWidth() < 1.0f || box.getHeight() < 1.0f)
        return;
    g.setColour(colour);
    g.setFont(style::font(height, bold));
    i18n::drawText(g, text, box.toNearestInt(), justification);
}
} // namespace

std::pair<const FxResponseNamedField*, int> fxResponseNamedFields(int type) noexcept
{
    switch (static_cast<FxKind>(type))
    {
    case FxKind::echo: return fields(echoFields);
    case FxKind::space: return fields(shimmerFields);
    case FxKind::glowmelt: return fields(glowmeltFields);
    case FxKind::ferrix: return fields(ferrixFields);
    case FxKind::fuzz: return fields(fuzzFields);
    case FxKind::pitch: return fields(pitchFields);
    case FxKind::tapField: return fields(tapFields);
    case FxKind::vortrix: return fields(vortrixFields);
    default: return { nullptr, 0 };
    }
}

// Yields 0 outside the catalogue's type range, so expandedFxSpec is asked only for types it
// covers.
int fxResponseMode(int type, float rawMode, float echoVariant) noexcept
{
    if (type < firstExpandedFxType || type > lastExpandedFxType)
        return 0;
    const int count = std::max(expandedFxSpec(type).modeCount, 1);
    // The value is limited while still a float, since converting an out-of-range float to int is
    // undefined. The cast then cuts the fraction: with 8 modes, 7.9 gives 7, 12 gives 7 and -3
    // gives 0. A count of at least 1 keeps the upper limit from falling below 0.
    int mode = juce::jlimit(0, count - 1, static_cast<int>(juce::jlimit(-1.0e6f, 1.0e6f, fxpicture::finiteOr0(rawMode))));
    // Runs after the clamp, so the variant replaces the stored mode and is not held to modeCount:
    // 1.0 up to just under 2 gives 8, and 2 or more gives 9. The delay view tests for these
    // numbers.
    if (type == fxType(FxKind::echo) && echoVariant >= 1.0f)
        mode = static_cast<int>(echoVariant) > 1 ? 9 : 8;
    return mode;
}

FxResponseTexts paintFxResponseState(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette,
                          const FxResponseState& state)
{
    const float x = area.getX(), y = area.getY();
    // The title row takes its height first, the footer gets what remains, and the plot keeps a gap
    // of 5 to both. An area of 300 by 150 gives inner 134, both rows 18 high and a plot of 268 by
    // 88.
    const float inner = std::max(area.getHeight() - 16.0f, 0.0f);
    const float wide = std::max(area.getWidth() - 28.0f, 0.0f);
    const float t = std::min(inner, 18.0f);
    const float f = std::min(inner - t, 18.0f);
    const juce::Rectangle<float> titleRow { x + 14.0f, y + 8.0f, wide, t };
    const juce::Rectangle<float> footerRow { x + 14.0f, y + 8.0f + inner - f, wide, f };
    const juce::Rectangle<float> plot { x + 16.0f, y + 8.0f + t + 5.0f, wide - 4.0f, inner - t - f - 10.0f };
    // Written as a negated test so that a NaN size also returns here, before anything is painted.
    if (!(plot.getWidth() >= 1.0f && plot.getHeight() >= 1.0f))
        return {};

    const juce::Graphics::ScopedSaveState saved(g);
    const auto accent = palette.roleColour(style::fxAccentRole(state.type, -1));
    const auto accentInk = fxLightInk(accent);
    const float hue = accentInk.getHue();
    // Inks with a hue between 0.44 and 0.72 turn further: 0.5 becomes 0.7, while 0.1 becomes 0.22.
    // The result is then mixed 22 percent towards the palette's accent.
    const auto companionInk = accentInk.withRotatedHue(hue > 0.44f && hue < 0.72f ? 0.2f : 0.12f)
                                  .interpolatedWith(palette.roleAccent1, 0.22f);
    const auto [density, focus] = hazeShape(state);
    paintFxHaze(g, plot, palette, accentInk, companionInk, state.light, density, focus);

    // The View holds references to the graphics, palette and state, so it must not outlive this
    // call.
    View view { g, plot, palette, state, accentInk, companionInk, {}, {} };
    {
        // The clip has its own saved state, which ends with this block; otherwise the title and
        // footer, which lie outside the plot, would be cut away.
        const juce::Graphics::ScopedSaveState clipped(g);
        g.reduceClipRegion(plot.getSmallestIntegerContainer());
        for (float v : { 0.25f, 0.5f, 0.75f })
            view.line(0.0f, v, 1.0f, v, palette.outline.withAlpha(0.28f), 1.0f);
        for (int k = 1; k <= 7; ++k)
        {
            const float u = 0.125f * static_cast<float>(k);
            view.line(u, 0.0f, u, 1.0f, palette.outline.withAlpha(0.12f), 1.0f);
        }
        paintView(view);
    }

    drawTextIn(g, view.title, titleRow, palette.text, 11.0f, true, juce::Justification::centredLeft);
    drawTextIn(g, "CONTROL RESPONSE", titleRow, palette.textSecondary, 10.0f, false, juce::Justification::centredRight);
    FxResponseTexts texts { view.title, view.footer, {} };
    if (state.type >= firstExpandedFxType && state.type <= lastExpandedFxType)
    {
        const auto& entry = expandedFxSpec(state.type);
        const int mode = juce::jlimit(0, maxFxModes - 1, state.mode);
        // A mode at or beyond the type's modeCount, or one without a name, leaves modeName empty
        // instead of reading an unset entry.
        if (mode < entry.modeCount && entry.modeNames[static_cast<std::size_t>(mode)] != nullptr)
            texts.modeName = entry.modeNames[static_cast<std::size_t>(mode)];
    }
    // The footer gives way to the mode name on its right.
    auto footerLeft = footerRow;
    // Measures the translated name in the font it is drawn with, plus a gap of 12. A name wider
    // than the row leaves the footer no width, and drawTextIn then skips it.
    if (texts.modeName.isNotEmpty())
        footerLeft.removeFromRight(style::font(10.0f, false).getStringWidthFloat(i18n::tr(texts.modeName)) + 12.0f);
    drawTextIn(g, view.footer, footerLeft, palette.textSecondary, 10.0f, false, juce::Justification::centredLeft);
    drawTextIn(g, texts.modeName, footerRow, palette.textSecondary, 10.0f, false, juce::Justification::centredRight);
    return texts;
}
} // namespace tembra::ui
