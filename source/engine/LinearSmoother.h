// A value that walks linearly to its target, one step per sample. Every parameter target reaches
// the signal through one of these; the wow unit needs a double-precision one.
#pragma once

#include <cmath>
#include <cstring>

template <typename Value>
class LinearSmoother
{
public:
    void reset (double newSampleRate, double seconds)
    {
        sampleRate = newSampleRate;
        steps = (int) std::floor (newSampleRate * seconds);
        countdown = -1;
        current = target;
    }

    void setTarget (Value newTarget)
    {
        if (newTarget == target)
            return;

        target = newTarget;
        countdown = steps;

        if (steps > 0)
            step = (newTarget - current) / (Value) steps;
        else
            current = newTarget;
    }

    Value next()
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    /** Ends any ramp: the value stands idle at its target. */
    void settle()
    {
        countdown = -1;
        current = target;
    }

    /** Jumps to a value with no ramp. */
    void setImmediate (Value v)
    {
        target = current = v;
        countdown = -1;
    }

    /** The running values, for loops that step several smoothers in the lanes of one register
        and store them back after a block. */
    struct State
    {
        Value current, target, step;
        int countdown;
    };

    State getState() const noexcept     { return { current, target, step, countdown }; }
    void setState (const State& s) noexcept
    {
        current = s.current;
        target = s.target;
        step = s.step;
        countdown = s.countdown;
    }

    /** True when both hold the same values bit for bit, so that they step to the same values. */
    bool hasSameState (const LinearSmoother& other) const noexcept
    {
        return sameBits (sampleRate, other.sampleRate) && sameBits (current, other.current)
            && sameBits (target, other.target) && sameBits (step, other.step)
            && countdown == other.countdown && steps == other.steps;
    }

    bool isRamping() const noexcept     { return countdown > 0; }
    Value getTarget() const noexcept    { return target; }
    Value getCurrent() const noexcept   { return current; }
    int getSteps() const noexcept       { return steps; }
    int getCountdown() const noexcept   { return countdown; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    template <typename T>
    static bool sameBits (T a, T b) noexcept { return std::memcmp (&a, &b, sizeof (T)) == 0; }

    double sampleRate = 44100.0;
    Value current = (Value) 0.01;
    Value target = (Value) 0.01;
    Value step = 0;
    int countdown = -1;
    int steps = 441;
};
