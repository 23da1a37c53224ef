// Record simulation, first stage of the vinyl module: dust (three crackle layers and rumble) and
// hiss added to the signal, optionally following its envelope; the record-age band with its two
// bumps; then amplitude flutter and a small pitch flutter. The engine follows it with the width
// stage and the wow unit.
#pragma once

#include "BiquadFilter.h"
#include "CrackleGenerator.h"
#include "FixedOnePole.h"
#include "FlutterDelay.h"
#include "FlutterGain.h"
#include "NoiseSource.h"
#include "OnePoleHighPass.h"
#include "RumbleSource.h"
#include "UnitFrame.h"

#include <vector>


class VinylUnit : public UnitFrame
{
public:
    VinylUnit (int sampleRate, int maxBlockSize);

    /** Levels 0..1 (Dust as v^1.5, Noise as v^3), applied at once; clamped, NaN ignored. */
    void setDust (float level);
    void setNoise (float level);
    /** 0..1 on all three crackle layers. */
    void setDustRate (float rate);
    /** 0 (new) .. 1 (old): the band narrows from 22 Hz..20 kHz to 500 Hz..5 kHz, bumps to +5 dB. */
    void setRecordAge (float age);
    void setEnvelopeFollow (bool on)    { envelopeFollow = on; }
    /** The maths library's functions for the pitch flutter's sine and the filters' coefficients
        instead of the close approximations. */
    void setExactMaths (bool exact);
    bool getEnvelopeFollow() const noexcept { return envelopeFollow; }

    void process (const float* in, float* out, int n) { process (in, out, n, nullptr); }

    /** The same, for the right channel of a pair: while this unit's record-age filters move
        exactly as leader's did in its call just before (same block length, same setting), the
        coefficients leader worked out are taken over instead of being worked out again. */
    void process (const float* in, float* out, int n, const VinylUnit* leader);

    /** A left and a right unit over a block each, in place: the same as left.process() followed
        by right.process() with left as its leader, with the flutter stages of the two channels
        stepped side by side so that their per-sample chains overlap. */
    static void processPair (VinylUnit& left, VinylUnit& right, float* xl, float* xr, int n);

    /** The summed dust of one sample, before its level and the envelope scale it. */
    static float dustSample (float c1, float c2, float c3, float rumble) noexcept;

    float getEnvelopeAttack() const noexcept  { return envelopeAttack; }
    float getEnvelopeRelease() const noexcept { return envelopeRelease; }
    const BiquadFilter& getAgeLowPass() const noexcept   { return ageLowPass; }
    const BiquadFilter& getAgeHighPass() const noexcept  { return ageHighPass; }
    const BiquadFilter& getAgePeakLow() const noexcept   { return agePeakLow; }
    const BiquadFilter& getAgePeakHigh() const noexcept  { return agePeakHigh; }
    const CrackleGenerator& getCrackle (int i) const noexcept { return i == 0 ? crackle1 : i == 1 ? crackle2 : crackle3; }
    const NoiseSource& getNoiseSource() const noexcept   { return noise; }
    const FlutterGain& getFlutterGain() const noexcept   { return flutterGain; }

    static constexpr float dustDrive = 17.0f;
    static constexpr float dustLimit = 0.82f;
    static constexpr float noiseScale = 0.6f;

protected:
    void clearSignalState() noexcept override;

private:
    /** Dust and hiss added to the signal. */
    void addSurface (float* x, int n);
    /** The same for a left and a right unit, the two channels in the lanes of one register where
        SSE2 is there and both follow the envelope alike. */
    static void addSurfacePair (VinylUnit& left, VinylUnit& right, float* xl, float* xr, int n);
    void applyRecordAge (float* x, int n, const VinylUnit* leader);
    /** The same in double, ramps stepped sample by sample, where preciseAge holds. */
    void applyRecordAgePrecise (float* x, int n);
    /** The record-age filters of a left and a right unit with the same setting, both channels in
        one loop so that their recursions overlap; the same as each on its own. */
    static void applyRecordAgePair (VinylUnit& left, VinylUnit& right, float* xl, float* xr, int n);
    /** Steps the record-age ramps over the samples on which one moves (at most n), keeping each
        sample's coefficients in track; returns how many. */
    int trackRecordAge (int n);
    bool recordAgeMoves() const noexcept;
    bool hasSameRecordAgeAs (const VinylUnit& other) const noexcept;

    int sampleRate;
    CrackleGenerator crackle1, crackle2, crackle3;
    RumbleSource rumble;
    NoiseSource noise;
    FixedOnePole crackle1Filter, crackle2Filter;
    OnePoleHighPass crackle3Filter;
    float noiseLevel = 0.0f;
    float dustLevel = 0.0f;
    BiquadFilter ageHighPass, ageLowPass, agePeakLow, agePeakHigh;
    bool envelopeFollow = false;
    float envelopeAttack, envelopeRelease;
    float envelope = 0.0f;
    FlutterDelay flutterDelay;
    FlutterGain flutterGain;

    // What the last call worked out while a record-age filter moved: the four filters'
    // coefficients for its first trackLength samples (-1: none kept), the block length and the
    // filters it started from and ended with (low-pass, high-pass, low peak, high peak).
    static constexpr int numAgeFilters = 4;
    std::vector<float> track;
    int trackLength = -1, trackBlock = 0;
    std::vector<BiquadFilter> trackStart, trackEnd;

    // Above BiquadFilter::preciseAboveRate the record-age band's low corner (22 Hz when new) is
    // too low for float coefficients: the four filters run in double from the same maths.
    bool preciseAge;
    BiquadFilter::PreciseStage preciseAgeStages[numAgeFilters]; // low-pass, high-pass, low peak, high peak
};
