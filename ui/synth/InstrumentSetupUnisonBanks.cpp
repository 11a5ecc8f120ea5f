// The unison view of the instrument set-up panel: per oscillator Shared / Own
// unison, +1 OCT, the lazily bound own unison dials and VECTOR STACK, with
// their layout and painting.
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/synth/Tembra3InstrumentSetupPanel.h"

namespace
{
constexpr int octaveWidth = 74, octaveGap = 8, ownWidth = 52, modeGap = 4, sharedWidth = 65;
constexpr int buttonRowWidth = octaveWidth + octaveGap + ownWidth + modeGap + sharedWidth; // 203
// Card colours of OSC A..D: accent roles 0, 4, 1, 2.
constexpr int cardRoles[] = { 0, 4, 1, 2 };

juce::String letter(int k)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + k));
}

// Parameter ids count oscillators from 1 while the code counts from 0: oscId(0, "DetuneV2") is
// "osc1DetuneV2".
juce::String oscId(int k, const char* suffix)
{
    return "osc" + juce::String(k + 1) + suffix;
}

struct Column
{
    int x, width;
};

// Four columns with 12-pixel gaps, 36 in all. The last one takes the rounding remainder so that
// the cards end at w: for w = 1042, e is 251, the fourth column starts at 789 and is 253 wide.
Column columnOf(int w, int k)
{
    const int e = (w - 36) / 4;
    return { (e + 12) * k, k < 3 ? e : w - 3 * e - 36 };
}

// Takes up to `wanted` pixels from the right end of the room left.
int takeFromRight(int& right, int& room, int wanted)
{
    // Never takes more than is left: with 60 pixels of room and 74 wanted, it gives 60, and later
    // calls get 0. Callers therefore ask for the most important piece first.
    const int taken = juce::jlimit(0, juce::jmax(0, room), wanted);
    right -= taken;
    room -= taken;
    return taken;
}
} // namespace

// The four toggles share one parameter holding a bit mask, so a single attachment serves them all
// and each click rewrites the mask.
void Tembra3InstrumentSetupPanel::buildOctaveButtons()
{
    for (int k = 0; k < oscillatorCount; ++k)
    {
        auto& button = octaveButtons[static_cast<size_t>(k)];
        button.setComponentID("workspace.setup.octaveStack." + juce::String(k + 1));
        button.setButtonText("+1 OCT");
        button.setClickingTogglesState(true);
        button.setTooltip("Raise alternating unison voices of OSC " + letter(k)
                          + " by one octave. Audible with two or more voices.");
        tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::quiet);
        button.onClick = [this, k] { octaveClicked(k); };
        addAndMakeVisible(button);
    }
    // If the parameter does not exist the attachment stays null, and octaveClicked then does
    // nothing.
    if (auto* parameter = processor.getParameterState().getParameter("oscillatorOctaveStackMaskV13"))
    {
        octaveAttachment = std::make_unique<juce::ParameterAttachment>(
            *parameter,
            [this](float value) {
                // Bit k belongs to oscillator k: mask 5 (binary 0101) lights OSC A and OSC C. The
                // states are set without notification, so showing a value does not write it back.
                const int mask = static_cast<int>(value);
                for (int k = 0; k < oscillatorCount; ++k)
                    octaveButtons[static_cast<size_t>(k)].setToggleState((mask & (1 << k)) != 0,
                                                                         juce::dontSendNotification);
            },
            processor.getParameterState().undoManager);
        // The attachment reports changes only, so the buttons need this call to show the value the
        // parameter already has.
        octaveAttachment->sendInitialUpdate();
    }
}

// Creates the controls of all four oscillators but leaves own dials 0 to 3 unbound. Which
// parameters they need depends on the oscillator's state, so refreshUnisonBanks binds them once
// they are to be shown.
void Tembra3InstrumentSetupPanel::buildUnisonControls()
{
    auto& tree = processor.getParameterState();
    for (int k = 0; k < oscillatorCount; ++k)
    {
        const auto n = juce::String(k + 1);
        const auto osc = "OSC " + letter(k);
        auto& shared = unisonModeButtons[static_cast<size_t>(k)][0];
        auto& own = unisonModeButtons[static_cast<size_t>(k)][1];
        shared.setComponentID("workspace.setup.unisonMode." + n + ".shared");
        shared.setButtonText("Shared");
        shared.setTitle(osc + " Shared Unison");
        shared.setTooltip("Follow Shared Unison. The oscillator's Own settings are retained.");
        own.setComponentID("workspace.setup.unisonMode." + n + ".own");
        own.setButtonText("Own");
        own.setTitle(osc + " Own Unison");
        own.setTooltip("Use this oscillator's own voice count, detune, stereo spread and random phase.");
        for (int i = 0; i < 2; ++i)
        {
            // These two buttons do not toggle on a click. A click changes the mask, and the mask's
            // callback sets both states, so they cannot disagree with the parameter.
            auto& button = unisonModeButtons[static_cast<size_t>(k)][static_cast<size_t>(i)];
            tembra::ui::style::setButtonRole(button, tembra::ui::style::ButtonRole::quiet);
            button.onClick = [this, k, i] { unisonModeClicked(k, i == 1); };
            addAndMakeVisible(button);
        }

        auto& ownDials = ownUnisonDials[static_cast<size_t>(k)];
        for (int slot = 0; slot < 4; ++slot)
        {
            auto& dial = ownDials[static_cast<size_t>(slot)];
            dial.setComponentID("workspace.setup.oscUnison." + n + "." + juce::String(slot));
            dial.compactReadout = true;
            dial.maximumKnobSize = 48;
            addAndMakeVisible(dial);
        }
        auto& blend = ownDials[4];
        blend.setComponentID("workspace.setup.oscUnison." + n + ".blend");
        // The blend dial uses the same parameter in every state, so it can be bound right away,
        // unlike the four before it.
        blend.bind(tree, oscId(k, "VectorBlendV88"), "BLEND", "%", k);
        blend.compactReadout = true;
        blend.maximumKnobSize = 48;
        blend.setHelpText("Balance the central and outer voices of this Vector stack.");
        // Added hidden; refreshUnisonBanks shows it once the oscillator is on Own with its stack
        // switched on.
        addChildComponent(blend);

        auto& stack = vectorStackButtons[static_cast<size_t>(k)];
        stack.setButtonText("VECTOR STACK");
        stack.setComponentID("workspace.setup.oscUnison." + n + ".vector");
        stack.setClickingTogglesState(true);
        stack.setTooltip("Use an independent central/outer voice balance. Saved stacks retain their original response.");
        tembra::ui::style::setButtonRole(stack, tembra::ui::style::ButtonRole::quiet);
        addChildComponent(stack);
        vectorStackAttachments[static_cast<size_t>(k)] =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, oscId(k, "VectorStackV88"), stack);
        // Assigned after the attachment, so the initial state the attachment sets cannot run a
        // refresh while later oscillators have no controls yet. The refresh may rebind the dials,
        // and resized then fits five dials or four into the column.
        stack.onClick = [this] {
            refreshUnisonBanks(unisonState.currentMask());
            resized();
        };

        auto& status = unisonStatus[static_cast<size_t>(k)];
        status.setComponentID("workspace.setup.unisonStatus." + n);
        status.setText("Follows Shared Unison", juce::dontSendNotification);
        status.setTitle(osc + " follows Shared Unison");
        status.setFont(tembra::ui::style::font(12.0f, false));
        status.setJustificationType(juce::Justification::centredLeft);
        addChildComponent(status);
    }
    // Raised before the bind, so a callback made from within it already finds the controls marked
    // as built.
    unisonControlsBuilt = true;
    unisonState.bind(tree, [this](int mask) { refreshUnisonBanks(mask); });
}

bool Tembra3InstrumentSetupPanel::vectorStackOn(int k) const
{
    return vectorStackButtons[static_cast<size_t>(k)].getToggleState();
}

void Tembra3InstrumentSetupPanel::octaveClicked(int k)
{
    if (octaveAttachment == nullptr)
        return;
    // The button has already flipped when onClick runs, so its state is the wanted one. Only bit k
    // of the current mask changes: from 5, switching OSC B on gives 7, and switching OSC A off
    // gives 4.
    const int mask = static_cast<int>(raw("oscillatorOctaveStackMaskV13"));
    const bool on = octaveButtons[static_cast<size_t>(k)].getToggleState();
    const int next = on ? (mask | (1 << k)) : (mask & ~(1 << k));
    // A complete gesture wraps the change in its own begin and end, so a host sees one finished
    // edit.
    octaveAttachment->setValueAsCompleteGesture(static_cast<float>(next));
}

// Clicking the mode that is already active leaves the mask unchanged and sends nothing. The
// buttons are not touched here; they follow when the changed mask comes back through
// refreshUnisonBanks.
void Tembra3InstrumentSetupPanel::unisonModeClicked(int k, bool own)
{
    const int before = unisonState.currentMask();
    const int next = own ? (before | (1 << k)) : (before & ~(1 << k));
    if (next != before && unisonState.maskAttachment != nullptr)
        unisonState.maskAttachment->setValueAsCompleteGesture(static_cast<float>(next));
}

// The signature is the one built in refreshUnisonBanks: bit 1 for the vector stack, bit 0 for the
// extended voice parameter. A value of 3 means both.
void Tembra3InstrumentSetupPanel::bindOwnDials(int k, int signature)
{
    auto& tree = processor.getParameterState();
    auto& ownDials = ownUnisonDials[static_cast<size_t>(k)];
    const bool vector = (signature & 2) != 0, extended = (signature & 1) != 0;
    ownDials[0].bind(tree, oscId(k, extended ? "ReferenceUnisonV6" : "UnisonV2"), "VOICES", "", k);
    if (extended)
    {
        // Set after bind, so this range and reset value replace what the binding gave the knob.
        ownDials[0].knob.setRange(1.0, 16.0, 1.0);
        ownDials[0].knob.setDoubleClickReturnValue(true, 1.0);
    }
    // The stack has its own detune parameter, shown in % instead of ct. Spread and random phase
    // keep their parameters and merely get shorter labels, as five dials share the width.
    ownDials[1].bind(tree, oscId(k, vector ? "VectorDetuneV88" : "DetuneV2"), "DETUNE", vector ? "%" : "ct", k);
    ownDials[2].bind(tree, oscId(k, "SpreadV2"), vector ? "SPREAD" : "STEREO SPREAD", "%", k);
    ownDials[3].bind(tree, oscId(k, "RandomPhaseV2"), vector ? "PHASE RAND" : "RANDOM PHASE", "%", k);
}

// Brings the controls in line with mask m, in which a set bit k means oscillator k is on Own. It
// runs when the mask changes and when a stack button is clicked, and may be called in either view,
// since everything is hidden unless the unison view is open.
void Tembra3InstrumentSetupPanel::refreshUnisonBanks(int m)
{
    const bool unison = view == View::unison;
    for (int k = 0; k < oscillatorCount; ++k)
    {
        const bool own = (m & (1 << k)) != 0;
        const auto kk = static_cast<size_t>(k);
        unisonModeButtons[kk][0].setToggleState(!own, juce::dontSendNotification);
        unisonModeButtons[kk][1].setToggleState(own, juce::dontSendNotification);
        // The status text and the own controls overlap on the card, so one is hidden whenever the
        // other is shown.
        unisonStatus[kk].setVisible(!own && unison);
        auto& ownDials = ownUnisonDials[kk];
        for (int slot = 0; slot < 4; ++slot)
            ownDials[static_cast<size_t>(slot)].setVisible(own && unison);
        vectorStackButtons[kk].setVisible(own && unison);
        ownDials[4].setVisible(own && unison && vectorStackOn(k));

        if (own && unison)
        {
            // A value above 0 means the extended voice parameter is in use; at 0 the dial is bound
            // to UnisonV2 instead.
            const bool extended = raw(oscId(k, "ReferenceUnisonV6").toRawUTF8()) > 0.0f;
            const int signature = 2 * (vectorStackOn(k) ? 1 : 0) + (extended ? 1 : 0);
            // Rebinds only when the choice of parameters has changed. A stack switched on without
            // the extended parameter gives 2, and refreshing again with 2 leaves the dials alone.
            if (signature != ownBindingSignature[kk])
            {
                bindOwnDials(k, signature);
                ownBindingSignature[kk] = signature;
                resized();
            }
            for (int slot = 0; slot < 4; ++slot)
                ownDials[static_cast<size_t>(slot)].setHelpText("Own Unison for OSC " + letter(k) + ".");
        }
    }

    // 15 is 1 + 2 + 4 + 8, all four oscillators on Own, so no oscillator follows these two shared
    // dials any more.
    dials[0].setEnabled(m != 15); // RANDOM PHASE
    dials[2].setEnabled(m != 15); // VOICES
    // The card height and the place of the hint depend on the mask, so a change needs a new layout
    // and paint. In another view it is enough to remember the value.
    if (m != lastMask)
    {
        lastMask = m;
        if (unison)
        {
            resized();
            repaint();
        }
    }
}

void Tembra3InstrumentSetupPanel::layoutUnison(int w)
{
    // Each half keeps 18 pixels free on both sides. For w = 1040, a is 484 and q is 121, so the
    // left dials start at 18, 139, 260 and 381.
    const int a = juce::jmax(0, w / 2 - 36), q = a / 4;
    const int leftGroup[] = { 2, 3, 4, 0 };
    for (int i = 0; i < 4; ++i)
        dials[static_cast<size_t>(leftGroup[i])].setBounds(18 + i * q, 75, q, 100);
    // w - w / 2 gives the right half the odd pixel that the integer division drops.
    const int b = juce::jmax(0, (w - w / 2) - 36), q2 = b / 4;
    const int rightGroup[] = { 1, 5, 6, 7 };
    for (int i = 0; i < 4; ++i)
        dials[static_cast<size_t>(rightGroup[i])].setBounds(w / 2 + 18 + i * q2, 75, q2, 100);

    for (int k = 0; k < oscillatorCount; ++k)
    {
        const auto kk = static_cast<size_t>(k);
        const auto column = columnOf(w, k);
        const int x0 = column.x + 12, g = juce::jmax(0, column.width - 24);

        // The buttons are placed from the right edge inwards: +1 OCT, Own, then Shared. A column
        // too narrow for all 203 pixels squeezes Shared first. For w = 1040, g is 227 and all
        // three fit.
        int right = x0 + g, room = g;
        const int octave = takeFromRight(right, room, octaveWidth);
        octaveButtons[kk].setBounds(right, 244, octave, 30);
        takeFromRight(right, room, octaveGap);
        const int ownW = takeFromRight(right, room, ownWidth);
        unisonModeButtons[kk][1].setBounds(right, 244, ownW, 30);
        takeFromRight(right, room, modeGap);
        const int sharedW = takeFromRight(right, room, sharedWidth);
        unisonModeButtons[kk][0].setBounds(right, 244, sharedW, 30);

        vectorStackButtons[kk].setBounds(x0, 279, 126, 22);
        // Five dials of 45 pixels or four of 56 for g = 227. The blend dial gets no new bounds
        // while the stack is off, as it is hidden then.
        const int slots = vectorStackOn(k) ? 5 : 4;
        const int s = g / slots;
        int x = x0, left = g;
        for (int slot = 0; slot < slots; ++slot)
        {
            const int width = juce::jlimit(0, juce::jmax(0, left), s);
            ownUnisonDials[kk][static_cast<size_t>(slot)].setBounds(x, 305, width, 88);
            x += width;
            left -= width;
        }
        unisonStatus[kk].setBounds(column.x + 16, 291, juce::jmax(0, column.width - 32), 30);
    }
    // Stays 9 pixels below the cards drawn in paintUnison: they end at 236 + 101 = 337 when no
    // oscillator is on Own, and at 236 + 164 = 400 otherwise.
    hint.setBounds(14, lastMask == 0 ? 346 : 409, juce::jmax(w - 28, 0), 28);
}

void Tembra3InstrumentSetupPanel::paintUnison(juce::Graphics& g, const Tembra3Palette& palette, int w)
{
    using tembra::ui::i18n::drawFittedText;
    using tembra::ui::i18n::drawText;
    // A negative lastMask is treated as no oscillator on Own.
    const int m = juce::jmax(0, lastMask);
    paintCard(g, { 0, 0, w, 188 }, palette, palette.roleColour(0), "SHARED UNISON", 0);
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, false));
    drawFittedText(g, Tembra3UnisonBankState::sharedSources(m), { 17, 11, juce::jmax(w - 34, 0), 22 },
                   juce::Justification::centredRight, 1, 0.72f);
    drawText(g, "STACK", { 18, 49, juce::jmax(w / 2 - 36, 0), 20 }, juce::Justification::centredLeft, true);
    drawText(g, "SHAPE & VARIATION", { w / 2 + 18, 49, juce::jmax((w - w / 2) - 36, 0), 20 },
             juce::Justification::centredLeft, true);
    g.setColour(palette.outline.withAlpha(0.65f));
    g.drawVerticalLine(w / 2, 54.0f, 174.0f);

    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(13.0f, true));
    drawText(g, "OSCILLATOR UNISON", { 3, 204, juce::jmax(w - 6, 0), 23 }, juce::Justification::centredLeft, true);

    for (int k = 0; k < oscillatorCount; ++k)
    {
        // Uses the same columnOf as layoutUnison, which keeps each card behind its controls.
        const auto column = columnOf(w, k);
        paintCard(g, { column.x, 236, column.width, m == 0 ? 101 : 164 }, palette, palette.roleColour(cardRoles[k]),
                  "OSC " + letter(k), buttonRowWidth);
        unisonStatus[static_cast<size_t>(k)].setColour(juce::Label::textColourId, palette.textSecondary);
    }
}
