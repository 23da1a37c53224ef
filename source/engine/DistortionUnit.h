// Asymmetric tanh waveshaper between a 200 Hz low-shelf cut and the matching boost, then a DC
// blocker. Drive sets how hard the curve is driven and how much of it is mixed in; colour makes
// the curve asymmetric (even harmonics) and raises the level.
#pragma once

#include "BiquadFilter.h"
#include "LinearSmoother.h"
#include "UnitFrame.h"

#include <vector>

class DistortionUnit : public UnitFrame
{
public:
    DistortionUnit (int sampleRate, int maxBlockSize);

    /** d = Distortion Drive, 0..1. */
    void setDrive (float drive);
    /** c = Distortion Color raised to 1.2, 0..1. */
    void setColor (float color);

    void process (const float* in, float* out, int n);

    /** Recomputes the shaper's input and output gains from drive, asymmetry and trims. */
    void updateShaper();

    float getWet() const noexcept           { return wet; }
    float getPositiveScale() const noexcept { return positiveScale; }
    float getNegativeScale() const noexcept { return negativeScale; }

private:
    void driveStep (float d);
    void colorStep (float c);
    /** Steps the ramps and shapes one pre-shelved sample. */
    float shapeMoving (float v);
    void shape (const float* shelvedIn, float* x, int len);
    void blockDc (float* x, int len);

    float dcIn = 0.0f, dcOut = 0.0f;
    float dcCoefficient;
    float positiveDrive = 1.0f, negativeDrive = 1.0f;
    float positiveScale = 1.0f, negativeScale = 1.0f;
    float colorTrim = 0.0f, driveTrim = 0.0f, asymmetry = 0.0f, driveDb = 0.0f, wet = 0.0f;
    BiquadFilter preShelf, postShelf;
    LinearSmoother<float> driveRamp, colorRamp;
    std::vector<float> shelved;
};
