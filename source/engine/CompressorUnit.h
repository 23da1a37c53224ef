// Stereo-linked compressor: shelved side chain -> smoothed power in dB -> soft knee -> four level
// followers (the loudest wins) -> an attack follower set by the envelope -> one gain for both
// channels, mixed in parallel with the dry signal. The amount sets threshold, knee, mix and
// make-up together; the envelope sets the attack and lowers the make-up.
#pragma once

#include "BiquadFilter.h"
#include "LinearSmoother.h"
#include "UnitFrame.h"

#include <array>
#include <vector>

class CompressorUnit : public UnitFrame
{
public:
    CompressorUnit (int sampleRate, int maxBlockSize);

    /** a = square root of Compressor Amount, 0..1. */
    void setAmount (float amount);
    /** e = Compressor Envelope, 0..1. */
    void setEnvelope (float envelope);

    void processStereo (const float* inL, const float* inR, float* outL, float* outR, int n);
    void processMono (const float* in, float* out, int n);

    /** The library's exp and log instead of the close approximations, for the signal and for
        the coefficients. */
    void setExactMaths (bool exact)
    {
        exactMaths = exact;
        lowShelf.setExactMaths (exact);
        highShelf.setExactMaths (exact);
    }

    /** Gain reduction in dB for a block of side chain. */
    void detect (const float* sideChain, float* reductionDb, int n);

    struct LevelFollower
    {
        float state = 0.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f;

        float next (float x) noexcept
        {
            state = (state - x) * (x > state ? attackCoefficient : releaseCoefficient) + x;
            return state;
        }
    };

    /** exp(-1 / (ms * 0.001 * rate)), or 0 (follow at once) for a zero time; with exact false,
        through the close stand-in for exp. */
    static float coefficient (double milliseconds, double sampleRate, bool exact = true);

    /** The soft-knee curve: the part of the overshoot (dB) that is reduced. */
    float kneeCurve (float overshoot) const noexcept
    {
        if (overshoot >= knee)
            return overshoot;
        if (overshoot > -knee)
            return -(overshoot + knee) * (overshoot + knee) * kneeCoefficient;
        return 0.0f;
    }

    // Derived state, readable for tests.
    float getThreshold() const noexcept   { return threshold; }
    float getKnee() const noexcept        { return knee; }
    float getParallelMix() const noexcept { return parallelMix; }
    float getMakeup() const noexcept      { return makeup; }
    float getGainOffset() const noexcept  { return gainOffset; }

    static constexpr float silenceDb = -144.5f;

    /** The most the detector's power follower takes in per sample: a side-chain level of 1e6,
        +120 dB over full scale, where the reduction is already 120 dB or more at every amount
        above zero. No real signal comes near it. Without the bound a level of about 2e19 or more
        squares to infinity, and the detector would have to start over from silence. */
    static constexpr float maxDetectorPower = 1.0e12f;

protected:
    void clearSignalState() noexcept override;

private:
    /** True while every stage of the detector holds a finite value. */
    bool detectorIsFinite() const noexcept;

    void amountStep (float a);
    void envelopeStep (float e);
    /** The final follower's attack for envelope e. */
    void updateAttack (float e);
    void applyGain (float* outL, float* outR, int n);

    int sampleRate;
    bool exactMaths = false;
    BiquadFilter lowShelf, highShelf;
    float powerCoefficient;
    float power = 0.0f;
    std::array<LevelFollower, 4> followers;
    LevelFollower finalFollower;
    float threshold = 0.0f, knee = 0.0f, kneeCoefficient = 0.0f;
    float parallelMix = 0.0f, makeup = 0.0f, gainOffset = 0.0f;
    LinearSmoother<float> amountRamp, envelopeRamp;
    std::vector<float> sideChain, reduction;
    std::vector<float> gainOffsets, mixAmounts; // each sample's settings in applyGain
};
