// What a response view draws with: the plot in unit coordinates (u 0..1 left
// to right, v 0..1 top to bottom), the inks, the state, and the title and
// footer the view sets. Used only by the view files.
#pragma once

#include "ui/fx/pictures/FxResponsePicture.h"

namespace tembra::ui::fxpicture
{
struct View
{
    juce::Graphics& g;
    juce::Rectangle<float> plot;
    const Tembra3Palette& palette;
    const FxResponseState& state;
    juce::Colour accentInk, companionInk;
    juce::String title, footer;

    float p(int k) const noexcept { return state.controls[static_cast<std::size_t>(k - 1)]; }
    float time() const noexcept { return finiteOr0(state.light.time); }
    juce::Point<float> at(float u, float v) const noexcept
    {
        return { plot.getX() + u * plot.getWidth(), plot.getY() + v * plot.getHeight() };
    }

    // v = f(u) at 241 points, v limited to 0..1, stroked as a light trace.
    template <typename Curve>
    void curve(Curve&& f, juce::Colour colour, float thickness) const
    {
        juce::Path path;
        for (int i = 0; i <= 240; ++i)
        {
            const float u = static_cast<float>(i) / 240.0f;
            const auto point = at(u, juce::jlimit(0.0f, 1.0f, finiteOr0(static_cast<float>(f(u)))));
            if (i == 0)
                path.startNewSubPath(point);
            else
                path.lineTo(point);
        }
        trace(path, colour, thickness);
    }
    void trace(const juce::Path& path, juce::Colour colour, float thickness) const
    {
        paintFxLightTrace(g, path, plot, colour, companionInk, state.light, thickness, false);
    }
    void line(float u1, float v1, float u2, float v2, juce::Colour colour, float thickness) const
    {
        g.setColour(colour);
        g.drawLine(juce::Line<float>(at(u1, v1), at(u2, v2)), thickness);
    }
    void dot(float u, float v, float radius, juce::Colour colour) const
    {
        g.setColour(colour);
        g.fillEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(at(u, v)));
    }
};

// FxResponseViews.cpp
void paintShimmerView(View& view);
void paintTransferView(View& view);
void paintCharacterDelayView(View& view);
void paintDynamicsView(View& view);
void paintPitchView(View& view);
void paintStereoView(View& view);
void paintLoFiView(View& view);
void paintGranularView(View& view);
// FxResponseViewsMore.cpp
void paintSpectralView(View& view);
void paintResonanceView(View& view);
void paintTapFieldView(View& view);
void paintConvolutionView(View& view);
void paintToneFilterView(View& view);
void paintAllPassView(View& view);
void paintChorusView(View& view);
void paintMotionView(View& view);
} // namespace tembra::ui::fxpicture
