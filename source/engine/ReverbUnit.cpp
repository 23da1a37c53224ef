#include "ReverbUnit.h"

#include "Interpolation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double rampSeconds = 0.01;
    constexpr double highPassHz = 300.0;

    // Comb passes for a 60 dB decay at the smallest and largest size (feedback 0.64 and 0.88).
    const float minPasses = -3.0f / std::log10 (0.64f);
    const float maxPasses = -3.0f / std::log10 (0.88f);

    const float minColorLog2 = std::log2 (1000.0f);
    const float maxColorLog2 = std::log2 (10000.0f);
}

ReverbUnit::ReverbUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      sampleRate (rate),
      highPass (highPassHz / rate, maxBlockSize)
{
    combs.reserve (numCombs);
    for (double t : combSeconds)
        combs.emplace_back ((int) (rate * t));

    allpasses.reserve (numAllpasses);
    for (double t : allpassSeconds)
        allpasses.emplace_back ((int) (rate * t));

    for (auto& b : combOut)
        b.assign ((size_t) getCapacity(), 0.0f);
    combSum.assign ((size_t) getCapacity(), 0.0f);
    chain.assign ((size_t) getCapacity(), 0.0f);

    amountRamp.reset (rate, rampSeconds);
}

void ReverbUnit::setAmount (float amount)
{
    if (! std::isnan (amount))
        amountRamp.setTarget (std::clamp (amount, 0.0f, 1.7f));
}

void ReverbUnit::setSize (float size)
{
    if (std::isnan (size))
        return;

    const float passes = lerp (std::clamp (size, 0.0f, 1.0f), minPasses, maxPasses);
    const float g = std::pow (10.0f, -3.0f / passes);

    for (auto& comb : combs)
        comb.gainRamp.setTarget (g);
}

void ReverbUnit::setColor (float color)
{
    if (std::isnan (color))
        return;

    const float hz = std::exp2 (lerp (std::clamp (color, 0.0f, 1.0f), minColorLog2, maxColorLog2));
    colorFilter.cutoffRamp.setTarget (hz / (float) sampleRate);
}

void ReverbUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int len)
    {
        float* c0 = combOut[0].data();
        float* c1 = combOut[1].data();
        float* c2 = combOut[2].data();
        float* c3 = combOut[3].data();
        float* sum = combSum.data();
        float* y = chain.data();

        // The two groups sum in this order so that the result is reproducible bit for bit.
        combs[0].processComb (x, c0, len);
        combs[1].processComb (x, c1, len);
        combs[2].processComb (x, c2, len);
        combs[3].processComb (x, c3, len);
        for (int i = 0; i < len; ++i)
            sum[i] = (c1[i] + c0[i] + c2[i] + c3[i]) * 0.125f;

        combs[4].processComb (x, c0, len);
        combs[5].processComb (x, c1, len);
        combs[6].processComb (x, c2, len);
        combs[7].processComb (x, c3, len);
        for (int i = 0; i < len; ++i)
            sum[i] += (c1[i] + c0[i] + c2[i] + c3[i]) * 0.125f;

        allpasses[0].processAllpass (sum, y, len);
        for (int k = 1; k < numAllpasses; ++k)
            allpasses[(size_t) k].processAllpass (y, y, len);

        colorFilter.process (y, y, len);
        highPass.process (y, y, len);

        for (int i = 0; i < len; ++i)
            x[i] = amountRamp.next() * y[i] + x[i];
    });
}
