// A unit's on switch: a 0..1 ramp that crossfades between the unit's input and its output.
#pragma once

#include "LinearSmoother.h"

class EnableRamp
{
public:
    EnableRamp()                { ramp.setImmediate (0.0f); }

    void reset (double sampleRate, double seconds = fadeSeconds) { ramp.reset (sampleRate, seconds); }

    void setEnabled (bool on)
    {
        if (on == enabled)
            return;

        enabled = on;
        ramp.setTarget (on ? 1.0f : 0.0f);
    }

    /** Idle and switched off: the unit passes its input and its state stands still. */
    bool isOff() const noexcept { return ! ramp.isRamping() && ! (ramp.getTarget() > 0.0f); }
    bool isEnabled() const noexcept { return enabled; }

    float next()                { return ramp.next(); }
    bool isRamping() const noexcept { return ramp.isRamping(); }
    /** What next() gives while the ramp is idle. */
    float idleValue() const noexcept { return ramp.getTarget(); }
    void settle()               { ramp.settle(); }

    const LinearSmoother<float>& getRamp() const noexcept { return ramp; }

    static constexpr double fadeSeconds = 0.15;

private:
    bool enabled = false;
    LinearSmoother<float> ramp;
};
