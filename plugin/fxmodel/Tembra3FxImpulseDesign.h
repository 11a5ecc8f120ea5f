// The impulse designer's settings of one convolution slot: length and decay
// applied to the loaded response. Apart from Tembra3FxImpulses so that the
// processor's header can name it without the reverb's build code.
#pragma once

struct Tembra3FxImpulseDesign
{
    bool enabled = false;
    bool minimumPhase = false;
    double lengthPercent = 100.0;
    double decaySeconds = 0.0;
};
