#include "DelayBuffer.h"

#include "Float4.h"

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
        // Idle gain: no ramp step per sample. Each run up to the end of the line touches every
        // slot once, so its samples are independent and the loop can work on several at a time.
        const float g = gainRamp.getTarget();
        int k = index;
        for (int i = 0; i < n;)
        {
            const int run = std::min (n - i, length - k);
            float* slot = d + k;
            const float* x = in + i;
            float* y = out + i;
            int j = 0;
           #if GRAINFOLD_HAS_FLOAT4
            const Float4 g4 = splat4 (g);
            for (; j + 4 <= run; j += 4)
            {
                const Float4 v = load4 (slot + j);
                store4 (slot + j, v * g4 + load4 (x + j));
                store4 (y + j, v);
            }
           #endif
            for (; j < run; ++j)
            {
                const float v = slot[j];
                slot[j] = v * g + x[j];
                y[j] = v;
            }
            i += run;
            k += run;
            if (k == length)
                k = 0;
        }
        index = k;
        return;
    }

    // Moving gain: the ramp's values for a stretch of samples first, then that stretch with a
    // gain per sample.
    constexpr int chunk = 64;
    float gains[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        for (int c = 0; c < count; ++c)
            gains[c] = gainRamp.next();

        processComb (in + start, out + start, count, gains);
    }
}

void DelayBuffer::processComb (const float* in, float* out, int n, const float* gains)
{
    // In runs up to the end of the line, as with an idle gain.
    float* d = data.data();
    int k = index;

    for (int i = 0; i < n;)
    {
        const int run = std::min (n - i, length - k);
        float* slot = d + k;
        const float* x = in + i;
        const float* g = gains + i;
        float* y = out + i;
        int j = 0;
       #if GRAINFOLD_HAS_FLOAT4
        for (; j + 4 <= run; j += 4)
        {
            const Float4 v = load4 (slot + j);
            store4 (slot + j, v * load4 (g + j) + load4 (x + j));
            store4 (y + j, v);
        }
       #endif
        for (; j < run; ++j)
        {
            const float v = slot[j];
            slot[j] = v * g[j] + x[j];
            y[j] = v;
        }
        i += run;
        k += run;
        if (k == length)
            k = 0;
    }

    index = k;
}

void DelayBuffer::processAllpass (const float* in, float* out, int n)
{
    float* d = data.data();

    if (! gainRamp.isRamping())
    {
        // In runs up to the end of the line, as in the comb.
        const float g = gainRamp.getTarget();
        int k = index;
        for (int i = 0; i < n;)
        {
            const int run = std::min (n - i, length - k);
            float* slot = d + k;
            const float* x = in + i;
            float* y = out + i;
            int j = 0;
           #if GRAINFOLD_HAS_FLOAT4
            const Float4 g4 = splat4 (g);
            for (; j + 4 <= run; j += 4)
            {
                const Float4 v = load4 (x + j);
                const Float4 w = load4 (slot + j) - v * g4;
                store4 (slot + j, w * g4 + v);
                store4 (y + j, w);
            }
           #endif
            for (; j < run; ++j)
            {
                const float v = x[j];
                const float w = slot[j] - v * g;
                slot[j] = w * g + v;
                y[j] = w;
            }
            i += run;
            k += run;
            if (k == length)
                k = 0;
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

void DelayBuffer::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
}
