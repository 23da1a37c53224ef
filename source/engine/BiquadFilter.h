// Second-order filter in transposed direct form II with seven response types. Frequency and gain
// move through smoothers; the coefficients are recomputed (in double, stored as float) on every
// sample on which one of them moves, and never otherwise.
#pragma once

#include "LinearSmoother.h"

#include <algorithm>

class BiquadFilter
{
public:
    enum Type { lowPass = 0, highPass, bandPass, notch, peak, lowShelf, highShelf };

    /** frequency is normalised (hertz / sample rate); q is unused by the shelves. */
    BiquadFilter (int type, float frequency, float q, float gainDb);

    void process (const float* in, float* out, int n);
    /** The same with both ramps idle. */
    void processIdle (const float* in, float* out, int n) noexcept;
    bool isRamping() const noexcept { return frequencyRamp.isRamping() || gainRamp.isRamping(); }
    void updateCoefficients();

    /** Exact: the maths library's tan and pow and one division per coefficient, the filter's
        original arithmetic bit for bit. Otherwise (the default) close stand-ins for both and one
        reciprocal of the denominator. Recomputes the coefficients when it changes. */
    void setExactMaths (bool exact);
    bool usesExactMaths() const noexcept { return exactMaths; }

    /** Advances both ramps one sample and recomputes the coefficients when either moved. A peer
        whose frequency (kPeer) or gain magnitude (vPeer) moves in step with this filter's lends
        its last tan or pow term instead of a second evaluation of the same value. */
    void step (const BiquadFilter* kPeer = nullptr, const BiquadFilter* vPeer = nullptr);

    /** Fast maths, a stretch of samples at a time: the ramps' values for each sample on which
        either moves, then the tan and pow terms of them all, then each sample's coefficients.
        The same filter state at the end as step() on each of those samples; the terms and
        coefficients within the stand-ins' bound of what step() gives. */
    static constexpr int maxAhead = 64;
    struct Ahead
    {
        float frequency[maxAhead], gain[maxAhead];
        double k[maxAhead], v[maxAhead];
        int moving = 0; // samples on which a ramp moved
    };

    /** Steps the ramps over at most n <= maxAhead samples, while either moves. */
    void rampAhead (Ahead& a, int n) noexcept;
    /** K = tan (pi f) and V = 10^(|gain| / 20) of each moving sample, or a peer's where it moved
        through the same frequencies (kPeer) or gain magnitudes (vPeer). */
    void termsAhead (Ahead& a, const Ahead* kPeer, const Ahead* vPeer) const noexcept;
    /** Writes n samples' coefficients (numCoefficients each, stride apart) to c: those of the
        moving samples, then the last ones held; the filter keeps the last. */
    void coefficientsAhead (const Ahead& a, float* c, int stride, int n) noexcept;

    /** True when everything but the signal state is the same bit for bit: two such filters step
        to the same coefficients. */
    bool hasSameSettingAs (const BiquadFilter& other) const noexcept;
    /** Takes everything but the signal state from other. */
    void takeSettingFrom (const BiquadFilter& other) noexcept
    {
        const float s1 = z1, s2 = z2;
        *this = other;
        z1 = s1;
        z2 = s2;
    }

    static constexpr int numCoefficients = 5;
    void saveCoefficients (float* c) const noexcept { c[0] = b0; c[1] = b1; c[2] = b2; c[3] = a1; c[4] = a2; }
    void loadCoefficients (const float* c) noexcept { b0 = c[0]; b1 = c[1]; b2 = c[2]; a1 = c[3]; a2 = c[4]; }

    float processSample (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x + z2 - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Silence in the filter's memory, as when it was built. */
    void clearState() noexcept { z1 = z2 = 0.0f; }
    /** Adds each state variable times zero to sum: 0 while they are finite, NaN otherwise. */
    float finiteSum (float sum) const noexcept { return sum + z1 * 0.0f + z2 * 0.0f; }

    /** A filter's coefficients and state copied into a local, so a loop that runs several
        filters per sample keeps them in registers; store() writes the state back (and the
        filter keeps its own coefficients). */
    struct Stage
    {
        explicit Stage (const BiquadFilter& f) noexcept
            : b0 (f.b0), b1 (f.b1), b2 (f.b2), a1 (f.a1), a2 (f.a2), z1 (f.z1), z2 (f.z2) {}

        float processSample (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x + z2 - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }

        void store (BiquadFilter& f) const noexcept { f.z1 = z1; f.z2 = z2; }
        void loadCoefficients (const float* c) noexcept { b0 = c[0]; b1 = c[1]; b2 = c[2]; a1 = c[3]; a2 = c[4]; }

        float b0, b1, b2, a1, a2, z1, z2;
    };

    /** The filter in double, coefficients and state, for a corner so low against the rate that
        float coefficients misplace it: a float a1 near -2 holds the square of the pole angle only
        to 1.2e-7, 1 % of it at a normalised 5e-4 and all of it near 5e-5, and a shelf's gain
        below its corner is a quotient of two such small sums. The coefficients come from the terms
        the filter's last recompute kept (its ramps and its maths). */
    struct PreciseStage
    {
        void setCoefficients (const BiquadFilter& f) noexcept
        {
            const Coefficients c = f.type < lowPass || f.type > highShelf
                ? Coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 }
                : coefficientsFor (f.type, f.cachedK, f.cachedKq, f.cachedV, f.cachedRootTwoV, f.gainDb < 0.0f, f.exactMaths);
            b0 = c.b0; b1 = c.b1; b2 = c.b2; a1 = c.a1; a2 = c.a2;
        }

        double processSample (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x + z2 - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }

        void clearState() noexcept { z1 = z2 = 0.0; }

        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    };

    /** Above this rate the filters whose corners reach 100 Hz or below (the tilt's shelves, the
        vinyl's record-age band) run as PreciseStages. In float a 100 Hz shelf's low gain is
        0.07 dB off at 96 kHz, 0.24 dB at 192 kHz and 1 dB at 384 kHz, and a 22 Hz high-pass turns
        into a loud resonance at 672 kHz. Up to this rate the shelf stays within 0.05 dB, and
        those rates keep their float arithmetic bit for bit. */
    static constexpr int preciseAboveRate = 48000;

    /** first, then second, over a block: one loop when both are idle, so that their recursions
        overlap; the result is the same as running them one after the other. */
    static void processCascade (BiquadFilter& first, BiquadFilter& second, const float* in, float* out, int n);

    /** Above this normalised frequency the bilinear transform's prewarp folds over and the
        filter turns unstable, so the frequency is held below it. */
    static constexpr double maxFrequency = 0.49;

    // Owners change the filter through these; they keep their constructed state (0.01, 441 steps).
    LinearSmoother<float> frequencyRamp, gainRamp;

    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float frequency, q, gainDb;
    float z1 = 0, z2 = 0;
    int type;

private:
    /** The frequency the coefficients are worked out for: NaN and below zero give 0. */
    static double clampedFrequency (float f) noexcept
    {
        return ! (f > 0.0f) ? 0.0 : std::min ((double) f, maxFrequency);
    }

    struct Coefficients { double b0, b1, b2, a1, a2; };
    static Coefficients coefficientsFor (int type, double K, double Kq, double V, double rootTwoV, bool cut,
                                         bool exact) noexcept;

    void updateCoefficients (const BiquadFilter* kPeer, const BiquadFilter* vPeer);
    void storeCoefficients (const Coefficients& c) noexcept
    {
        b0 = (float) c.b0;
        b1 = (float) c.b1;
        b2 = (float) c.b2;
        a1 = (float) c.a1;
        a2 = (float) c.a2;
    }

    // The last K = tan (pi f) and K / q, V = 10^(|gain| / 20) and sqrt (2 V), and the values they
    // were computed for.
    double cachedFrequency = -1.0, cachedK = 0.0, cachedKq = 0.0;
    float cachedGainMagnitude = 0.0f;
    double cachedV = 1.0, cachedRootTwoV = 1.4142135623730951;
    bool exactMaths = false;
};
