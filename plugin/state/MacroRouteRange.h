// One modulation route's macro range: while enabled and the route's source
// is a macro, the macro's 0..1 maps onto minimum..maximum (each -1..1).
#pragma once

struct MacroRouteRange
{
    bool enabled = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
};
