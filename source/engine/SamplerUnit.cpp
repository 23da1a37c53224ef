#include "SamplerUnit.h"

#include "ForceInline.h"

#include <algorithm>

namespace
{
    constexpr double smootherCutoff = 0.5; // c = exp (-pi): a light smoothing of the steps
}

SamplerUnit::SamplerUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize),
      smoother (smootherCutoff),
      poles ((size_t) getCapacity(), 0.0f)
{
}

void SamplerUnit::setLevels (double newLevels)
{
    if (std::isnan (newLevels))
        return;

    // Both written here, on the audio thread between blocks: the quantiser never sees a new
    // level count with the old step.
    const double l = std::clamp (newLevels, minLevels, maxLevels);
    levels = (float) l;
    levelStep = (float) (1.0 / l);
}

void SamplerUnit::setRate (double rate)
{
    if (std::isnan (rate))
        return;

    holdRate = (float) std::clamp (rate, minRate, maxRate);
    holdPhase = 0.0f;
    preFilter.cutoffRamp.setTarget (0.5f * holdRate);
    postFilter.cutoffRamp.setTarget (0.5f * holdRate);
}

// The whole chain for one sample in locals: pre-filter, hold, quantise, smoothing, post-filter,
// each with the arithmetic of its own block pass; the filters with their standing coefficients,
// or with the pole of a sample on which the cutoff moves.
struct SamplerUnit::Voice
{
    explicit Voice (SamplerUnit& u) noexcept
        : owner (u), preB (u.preFilter.b), preC (u.preFilter.c), preZ (u.preFilter.z),
          postB (u.postFilter.b), postC (u.postFilter.c), postZ (u.postFilter.z),
          smoothB (u.smoother.b), smoothC (u.smoother.c), smoothZ (u.smoother.z),
          rate (u.holdRate), phase (u.holdPhase), held (u.heldValue), levels (u.levels), levelStep (u.levelStep)
    {
    }

    void store() const noexcept
    {
        owner.preFilter.z = preZ;
        owner.postFilter.z = postZ;
        owner.smoother.z = smoothZ;
        owner.holdPhase = phase;
        owner.heldValue = held;
    }

    GRAINFOLD_ALWAYS_INLINE float step (float x) noexcept { return chain (x, preB, preC, postB, postC); }

    /** step() on a sample on which the cutoff moves: both filters take the pole c of that
        sample (their setting is the same) instead of their standing coefficients. */
    GRAINFOLD_ALWAYS_INLINE float stepMoving (float x, float c) noexcept
    {
        const float b = 1.0f - c;
        return chain (x, b, c, b, c);
    }

    GRAINFOLD_ALWAYS_INLINE float chain (float x, float pb, float pc, float qb, float qc) noexcept
    {
        preZ = pb * x + pc * preZ;

        const float p = rate + phase;
        if (p >= 1.0f)
        {
            phase = p - 1.0f;
            held = quantise (preZ, levels, levelStep);
        }
        else
        {
            phase = p;
        }

        smoothZ = smoothB * held + smoothC * smoothZ;
        postZ = qb * smoothZ + qc * postZ;
        return postZ;
    }

    SamplerUnit& owner;
    const float preB, preC;
    float preZ;
    const float postB, postC;
    float postZ;
    const float smoothB, smoothC;
    float smoothZ;
    const float rate;
    float phase, held;
    const float levels, levelStep;
};

void SamplerUnit::process (const float* in, float* out, int n, const SamplerUnit* leader)
{
    poleCount = -1;
    runMono (in, out, n, [this, leader] (float* x, int count) { runEffect (x, count, leader); });
}

const float* SamplerUnit::movingPoles (int count, const SamplerUnit* leader, int& moving)
{
    // The rate sets both filters' cutoff and nothing else moves them, so the two always share one
    // setting: one set of poles serves both, and the other channel's when its filters moved from
    // the very same setting.
    if (leader != nullptr && leader->poleCount >= 0 && leader->poleBlock == count
        && preFilter.hasSameSettingAs (leader->poleStart))
    {
        moving = leader->poleCount;
        preFilter.takeSettingFrom (leader->poleEnd);
        postFilter.takeSettingFrom (leader->poleEnd);
        return leader->poles.data();
    }

    poleStart = preFilter;
    poleBlock = count;
    moving = preFilter.polesAhead (poles.data(), count);
    postFilter.takeSettingFrom (preFilter);
    poleEnd = preFilter;
    poleCount = moving;
    return poles.data();
}

void SamplerUnit::runEffect (float* x, int count, const SamplerUnit* leader)
{
    // The whole chain per sample: the samples on which the cutoff moves with their pole, the rest
    // with the filters' standing coefficients (where the poles ended).
    int moving = 0;
    const float* p = filtersIdle() ? nullptr : movingPoles (count, leader, moving);

    Voice v (*this);
    int i = 0;
    for (; i < moving; ++i)
        x[i] = v.stepMoving (x[i], p[i]);
    for (; i < count; ++i)
        x[i] = v.step (x[i]);
    v.store();
}

void SamplerUnit::processPair (SamplerUnit& left, SamplerUnit& right, float* xl, float* xr, int n)
{
    left.poleCount = -1;
    right.poleCount = -1;

    const bool paired = runPaired (left, right, xl, xr, n, [&left, &right] (float* l, float* r, int len)
    {
        // Both channels side by side, so that their filter recursions overlap: while the filters
        // stand still, or while they move through the same poles.
        int moving = 0;
        const float* p = nullptr;
        if (! left.filtersIdle() || ! right.filtersIdle())
        {
            if (! left.preFilter.hasSameSettingAs (right.preFilter))
            {
                left.runEffect (l, len, nullptr);
                right.runEffect (r, len, &left);
                return;
            }

            p = left.movingPoles (len, nullptr, moving);
            right.preFilter.takeSettingFrom (left.preFilter);
            right.postFilter.takeSettingFrom (left.postFilter);
        }

        Voice a (left), b (right);
        int i = 0;
        for (; i < moving; ++i)
        {
            l[i] = a.stepMoving (l[i], p[i]);
            r[i] = b.stepMoving (r[i], p[i]);
        }
        for (; i < len; ++i)
        {
            l[i] = a.step (l[i]);
            r[i] = b.step (r[i]);
        }
        a.store();
        b.store();
    });

    if (! paired)
    {
        left.process (xl, xl, n);
        right.process (xr, xr, n, &left);
    }
}

void SamplerUnit::clearSignalState() noexcept
{
    // The hold phase is timing, not signal: it runs on.
    heldValue = 0.0f;
    smoother.z = 0.0f;
    preFilter.z = 0.0f;
    postFilter.z = 0.0f;
}
