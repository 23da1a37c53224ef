// Asymmetric tanh waveshaper between a 200 Hz low-shelf cut and the matching boost, then a DC
// blocker. Drive sets how hard the curve is driven and how much of it is mixed in; colour makes
// the curve asymmetric (even harmonics) and raises the level.
#pragma once

#include "BiquadFilter.h"
#include "FastMath.h"
#include "LinearSmoother.h"
#include "UnitFrame.h"

#include <cmath>
#include <vector>

class DistortionUnit : public UnitFrame
{
public:
    DistortionUnit (int sampleRate, int maxBlockSize);

    /** d = Distortion Drive, 0..1. */
    void setDrive (float drive);
    /** c = Distortion Color raised to 1.2, 0..1. */
    void setColor (float color);

    void process (const float* in, float* out, int n) { process (in, out, n, nullptr); }

    /** The same, for the right channel of a pair: while this unit's drive and colour move exactly
        as leader's did in its call just before (same block length, same ramp and shaper state),
        the shaper values leader worked out are taken over instead of being worked out again.
        Otherwise, or with no leader, this unit works them out itself. */
    void process (const float* in, float* out, int n, const DistortionUnit* leader);

    /** A left and a right unit over a block each, in place, as left.process() then
        right.process() with left as its leader would, with the two units' filters run side by
        side. */
    static void processPair (DistortionUnit& left, DistortionUnit& right, float* xl, float* xr, int n);

    /** The library's tanh on the signal and its functions for the shelves' coefficients instead
        of the close approximations. */
    void setExactMaths (bool exact)
    {
        exactMaths = exact;
        preShelf.setExactMaths (exact);
        postShelf.setExactMaths (exact);
    }

    /** Recomputes the shaper's input and output gains from drive, asymmetry and trims: with the
        library's functions under exact maths, otherwise through the close stand-ins. */
    void updateShaper();

    float getWet() const noexcept           { return wet; }
    float getPositiveDrive() const noexcept { return positiveDrive; }
    float getNegativeDrive() const noexcept { return negativeDrive; }
    float getPositiveScale() const noexcept { return positiveScale; }
    float getNegativeScale() const noexcept { return negativeScale; }

protected:
    void clearSignalState() noexcept override;

private:
    // The ramps and everything the shaper derives from them.
    struct ShaperSetting
    {
        LinearSmoother<float> driveRamp, colorRamp;
        float positiveDrive, negativeDrive, positiveScale, negativeScale;
        float colorTrim, driveTrim, asymmetry, driveDb, wet;

        bool isSameAs (const ShaperSetting& other) const noexcept;
    };

    // The shaper's gains on each sample of a block while a ramp moves, one array per gain.
    struct ShaperTrack
    {
        explicit ShaperTrack (int size)
            : positiveDrive ((size_t) size), negativeDrive ((size_t) size),
              positiveScale ((size_t) size), negativeScale ((size_t) size), wet ((size_t) size) {}

        std::vector<float> positiveDrive, negativeDrive, positiveScale, negativeScale, wet;
    };

    // The four gains of one shaper setting.
    struct Gains
    {
        float positiveDrive, negativeDrive, positiveScale, negativeScale;
    };

    void updateShaperFast() noexcept;
    static Gains fastGains (float db, float asym, float dTrim, float cTrim) noexcept;
    /** The fast gains of the first len ramp steps kept by stepRamps(), into track. */
    void fillGains (int len) noexcept;
    ShaperSetting getShaperSetting() const noexcept;
    void setShaperSetting (const ShaperSetting& s) noexcept;

    void driveStep (float d);
    void colorStep (float c);
    /** Steps whichever ramps move and updates the shaper once. */
    void stepShaper();
    /** Steps the ramps while either moves, at most len samples, keeping each sample's shaper
        frame in track; returns how many samples that was. */
    int stepRamps (int len);
    /** Steps the ramps and shapes one pre-shelved sample. */
    float shapeMoving (float v);
    /** Shapes pre-shelved samples in place, each with its own frame. */
    void shapeTracked (float* x, const ShaperTrack& frames, int len) noexcept;
    void shape (const float* shelvedIn, float* x, int len);
    /** Shapes pre-shelved samples in place with the gains standing still. */
    void shapeIdle (float* x, int len) noexcept;
    template <typename Tanh>
    void shapeIdle (float* x, int len, Tanh&& tanhOf) const noexcept;
    bool shelvesMove() const noexcept   { return preShelf.isRamping() || postShelf.isRamping(); }
    /** The shaper over pre-shelved samples in place: while a ramp moves, each sample with its
        own frame (leader's, when its ramps moved from this very state), then the standing gains. */
    void shapeShelved (float* s, int len, const DistortionUnit* leader);
    void blockDc (float* x, int len);
    float shaperTanh (float x) const noexcept { return exactMaths ? std::tanh (x) : fastmath::tanh (x); }

    bool exactMaths = false;
    float dcIn = 0.0f, dcOut = 0.0f;
    float dcCoefficient;
    float positiveDrive = 1.0f, negativeDrive = 1.0f;
    float positiveScale = 1.0f, negativeScale = 1.0f;
    float colorTrim = 0.0f, driveTrim = 0.0f, asymmetry = 0.0f, driveDb = 0.0f, wet = 0.0f;
    BiquadFilter preShelf, postShelf;
    LinearSmoother<float> driveRamp, colorRamp;
    std::vector<float> shelved, shaped;

    // What the last call worked out while a ramp moved: the shaper frames of its first
    // trackLength samples (-1: none kept), the block length and the settings it started from and
    // ended with.
    ShaperTrack track;
    int trackLength = -1, trackBlock = 0;
    ShaperSetting trackStart {}, trackEnd {};
    // Under fast maths, what the gains of those frames are worked out from.
    std::vector<float> rampDb, rampAsymmetry, rampDriveTrim, rampColorTrim;
};
