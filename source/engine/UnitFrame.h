// The frame every unit runs its effect in: skip while off, keep a dry copy, run the effect in
// place, then crossfade dry to wet by the enable ramp. Once per block the frame checks what the
// unit put out: a NaN or infinity there (from its input or from its own state) is put out as
// silence, and the unit clears its signal memory, so from the next block on it runs as a fresh
// unit would, its settings and ramps kept.
#pragma once

#include "EnableRamp.h"
#include "NonFinite.h"

#include <algorithm>
#include <vector>

class UnitFrame
{
public:
    UnitFrame (double sampleRate, int maxBlockSize, int numChannels = 1)
        : capacity (std::max (1, maxBlockSize))
    {
        enable.reset (sampleRate);
        for (int c = 0; c < std::min (numChannels, 2); ++c)
            dry[c].assign ((size_t) capacity, 0.0f);
    }

    virtual ~UnitFrame() = default;
    UnitFrame (const UnitFrame&) = default;
    UnitFrame (UnitFrame&&) = default;
    UnitFrame& operator= (const UnitFrame&) = default;
    UnitFrame& operator= (UnitFrame&&) = default;

    void setEnabled (bool on)           { enable.setEnabled (on); }
    bool isOff() const noexcept         { return enable.isOff(); }
    const EnableRamp& getEnableRamp() const noexcept { return enable; }
    void settleEnableRamp()             { enable.settle(); }
    int getCapacity() const noexcept    { return capacity; }

protected:
    template <typename Effect>
    void runMono (const float* in, float* out, int n, Effect&& effect)
    {
        n = std::min (n, capacity);
        if (n <= 0)
            return;

        if (enable.isOff())
        {
            if (in != out)
                std::copy (in, in + n, out);
            return;
        }

        float* d = dry[0].data();
        std::copy (in, in + n, d);
        if (in != out)
            std::copy (in, in + n, out);

        effect (out, n);
        if (! crossfade (out, d, n))
            recover (out, n);
    }

    template <typename Effect>
    void runStereo (const float* inL, const float* inR, float* outL, float* outR, int n, Effect&& effect)
    {
        n = std::min (n, capacity);
        if (n <= 0)
            return;

        if (enable.isOff())
        {
            if (inL != outL) std::copy (inL, inL + n, outL);
            if (inR != outR) std::copy (inR, inR + n, outR);
            return;
        }

        float* dl = dry[0].data();
        float* dr = dry[1].data();
        std::copy (inL, inL + n, dl);
        std::copy (inR, inR + n, dr);
        if (inL != outL) std::copy (inL, inL + n, outL);
        if (inR != outR) std::copy (inR, inR + n, outR);

        effect (outL, outR, n);

        int i = 0;
        for (; i < n && enable.isRamping(); ++i)
        {
            const float r = enable.next();
            outL[i] = (outL[i] - dl[i]) * r + dl[i];
            outR[i] = (outR[i] - dr[i]) * r + dr[i];
        }
        const bool rampedFinite = i == 0 || (nonfinite::allFinite (outL, i) && nonfinite::allFinite (outR, i));
        const bool leftFinite = crossfadeIdle (outL + i, dl + i, n - i);
        const bool rightFinite = crossfadeIdle (outR + i, dr + i, n - i);

        if (! (rampedFinite && leftFinite && rightFinite))
        {
            nonfinite::copyCleaned (outL, outL, n);
            recover (outR, n);
        }
    }

    /** runMono for a left and a right unit at once, in place: effect (xl, xr, n) runs both
        channels' effects. Returns false, having done nothing, when the two cannot run together
        (either is off, or their capacities differ); the caller then runs them one by one. */
    template <typename Effect>
    static bool runPaired (UnitFrame& left, UnitFrame& right, float* xl, float* xr, int n, Effect&& effect)
    {
        if (left.isOff() || right.isOff() || left.capacity != right.capacity)
            return false;

        n = std::min (n, left.capacity);
        if (n <= 0)
            return true;

        left.keepDry (xl, n);
        right.keepDry (xr, n);
        effect (xl, xr, n);
        left.fadeFromDry (xl, n);
        right.fadeFromDry (xr, n);
        return true;
    }

    /** runMono's two halves, for units that run their effect side by side with a partner's:
        keep the dry input before the effect, crossfade to the effect's output after it. The
        caller has checked that the unit is not off and that n is within the capacity. */
    void keepDry (const float* x, int n)        { std::copy (x, x + n, dry[0].data()); }

    void fadeFromDry (float* out, int n)
    {
        if (! crossfade (out, dry[0].data(), n))
            recover (out, n);
    }

    /** Clears everything the signal has passed through (filter and follower states, delay
        lines) to what a freshly built unit holds. Settings, ramps, oscillators and noise
        generators, which the signal never reaches, run on. */
    virtual void clearSignalState() noexcept = 0;

    EnableRamp enable;

private:
    /** What went out non-finite goes out as silence, and the unit starts again from silence. */
    void recover (float* out, int n) noexcept
    {
        nonfinite::copyCleaned (out, out, n);
        clearSignalState();
    }

    /** out = (out - dry) r + dry, r the enable ramp's next value for each sample; true when
        every sample written is finite. */
    bool crossfade (float* out, const float* d, int n)
    {
        int i = 0;
        for (; i < n && enable.isRamping(); ++i)
        {
            const float r = enable.next();
            out[i] = (out[i] - d[i]) * r + d[i];
        }
        const bool idleFinite = crossfadeIdle (out + i, d + i, n - i);
        return idleFinite && (i == 0 || nonfinite::allFinite (out, i));
    }

    /** The same while the ramp stands still: one r for every sample, several samples at a
        time. */
    bool crossfadeIdle (float* out, const float* d, int n) const noexcept
    {
        return nonfinite::crossfade (out, d, enable.idleValue(), n);
    }

    int capacity;
    std::vector<float> dry[2];
};
