// What the editor keeps for the MOD MATRIX view beyond its controls: the
// bindings of the eight rows to the routes they show, the route clipboard and
// the matrix's transient status message. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/modulation/MatrixRouteSnapshot.h"

#include <array>
#include <memory>

namespace tembra::ui
{
struct MatrixViewState
{
    struct RowBindings
    {
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enabled;
        std::unique_ptr<IdMappedComboAttachment> source, via;
        std::unique_ptr<ParameterComboAttachment> polarity, curveMode;
        std::unique_ptr<ParameterSliderAttachment> amount, curve, smoothing;

        void reset()
        {
            enabled.reset();
            source.reset();
            via.reset();
            polarity.reset();
            curveMode.reset();
            amount.reset();
            curve.reset();
            smoothing.reset();
        }
    };
    std::array<RowBindings, 8> rows;
    // The top bar's MIDI CC choice.
    std::unique_ptr<ParameterComboAttachment> midiCc;

    // One route captured with its shapes; a paste needs a valid one.
    MatrixRouteSnapshot clipboard;

    struct TransientStatus
    {
        juce::String text;
        double untilMs = 0.0; // on the editor's clock
        bool error = false;
    } status;

    // How often the rows were re-pointed (tests check the periodic refresh).
    int bankRefreshes = 0;
};
} // namespace tembra::ui
