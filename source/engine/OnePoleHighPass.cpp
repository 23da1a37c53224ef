#include "OnePoleHighPass.h"

#include <algorithm>

OnePoleHighPass::OnePoleHighPass (double normalisedCutoff, int maxBlockSize)
    : lowPass (normalisedCutoff),
      scratch ((size_t) std::max (1, maxBlockSize), 0.0f)
{
}

void OnePoleHighPass::process (const float* in, float* out, int n)
{
    const int chunk = (int) scratch.size();
    float* lp = scratch.data();

    // Blocks longer than the scratch buffer run in slices; the result is the same.
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        lowPass.process (in + start, lp, len);

        for (int i = 0; i < len; ++i)
            out[start + i] = in[start + i] - lp[i];
    }
}
