#include "DelayBuffer.h"

#include <algorithm>

DelayBuffer::DelayBuffer (int lengthInSamples)
    : data ((size_t) std::max (1, lengthInSamples), 0.0f),
      length (std::max (1, lengthInSamples))
{
}

void DelayBuffer::processComb (const float* in, float* out, int n)
{
    float* d = data.data();

    if (! gainRamp.isRamping())
    {
        // Idle gain: no ramp step per sample, and the position in a local.
        const float g = gainRamp.getTarget();
        int k = index;
        for (int i = 0; i < n; ++i)
        {
            const float y = d[k];
            d[k] = y * g + in[i];
            if (++k == length)
                k = 0;
            out[i] = y;
        }
        index = k;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = gainRamp.next();
        const float x = in[i];
        const float y = d[index];
        d[index] = y * g + x;
        if (++index == length)
            index = 0;
        out[i] = y;
    }
}

void DelayBuffer::processAllpass (const float* in, float* out, int n)
{
    float* d = data.data();

    if (! gainRamp.isRamping())
    {
        const float g = gainRamp.getTarget();
        int k = index;
        for (int i = 0; i < n; ++i)
        {
            const float x = in[i];
            const float y = d[k] - x * g;
            d[k] = y * g + x;
            if (++k == length)
                k = 0;
            out[i] = y;
        }
        index = k;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = gainRamp.next();
        const float x = in[i];
        const float y = d[index] - x * g;
        d[index] = y * g + x;
        if (++index == length)
            index = 0;
        out[i] = y;
    }
}
