// One-pole low-pass whose coefficients its owner sets once.
#pragma once

class FixedOnePole
{
public:
    FixedOnePole() = default;
    explicit FixedOnePole (double normalisedCutoff) { setCutoff (normalisedCutoff); }

    /** c = exp(-2 pi fc), b = 1 - c, for a cutoff in hertz / sample rate. */
    void setCutoff (double normalisedCutoff);

    float processSample (float x) noexcept
    {
        z = b * x + c * z;
        return z;
    }

    void process (const float* in, float* out, int n) noexcept
    {
        FixedOnePole f = *this; // a local copy: its state stays in a register
        for (int i = 0; i < n; ++i)
            out[i] = f.processSample (in[i]);
        z = f.z;
    }

    float c = 0.0f, b = 1.0f, z = 0.0f;
};
