// A linear gain fade over a block of channels; four of them make the master bypass crossfade.
#pragma once

struct GainRamp
{
    float step = 0.0f;
    float value = 1.0f;
    float floor = 0.0f;
    bool falling = false;

    bool isRunning() const noexcept     { return falling ? value > floor : value < 1.0f; }
    void restart() noexcept             { value = falling ? 1.0f : floor; }
    void finish() noexcept              { value = falling ? floor : 1.0f; }

    /** Multiplies n samples of each channel by the ramp, advancing it once per sample frame. */
    void apply (float* const* channels, int numChannels, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (falling)
                {
                    if (value < floor)
                        value = floor;
                    channels[c][i] *= value;
                }
                else if (value < 1.0f)
                {
                    channels[c][i] *= value;
                }
            }

            value += falling ? -step : step;
        }
    }
};
