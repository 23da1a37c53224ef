/*
 * Makes a high-pass by subtracting a fixed one-pole low-pass from the input; both block paths run
 * the low-pass from a local copy and write back only its state z.
 */
#include "OnePoleHighPass.h"

// maxBlockSize goes unused.
OnePoleHighPass::OnePoleHighPass (double normalisedCutoff, int /*maxBlockSize*/)
    : lowPass (normalisedCutoff)
{
}

void OnePoleHighPass::process (const float* in, float* out, int n)
{
    FixedOnePole lp = lowPass; // a local copy: its state stays in a register
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        out[i] = x - lp.processSample (x);
    }
    lowPass.z = lp.z;
}

void OnePoleHighPass::processPair (OnePoleHighPass& left, OnePoleHighPass& right, float* xl, float* xr, int n)
{
    FixedOnePole l = left.lowPass, r = right.lowPass;
    for (int i = 0; i < n; ++i)
    {
        const float a = xl[i], b = xr[i];
        // Left and right alternate sample by sample, each on its own state.
        xl[i] = a - l.processSample (a);
        xr[i] = b - r.processSample (b);
    }
    left.lowPass.z = l.z;
    right.lowPass.z = r.z;
}
