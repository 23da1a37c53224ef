/*
 * Runs a tilt equaliser inside the UnitFrame dry/wet frame: a low shelf and a high shelf in series
 * at one corner with opposite gains. setTilt and setCutoff only retarget the shelves' ramps.
 * process() steps the ramps per sample while any of them moves, then runs the idle cascade over
 * the rest of the block. While they move, it keeps each sample's coefficients in track, along with
 * the shelves it started from and ended at, so a right-channel unit standing at the same setting
 * can take them from its leader. At high rates processPrecise does the work in double, and
 * processPair runs two idle units side by side.
 */
#include "TiltEqUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Normalised by the rate in the constructor, for example 1000 / 48000 ≈ 0.0208. With 0 dB gain
    // on both shelves, the unit is flat until setTilt is called.
    constexpr float initialCornerHz = 1000.0f;
    constexpr float shelfQ = 0.7071f;
}

TiltEqUnit::TiltEqUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      sampleRate (rate),
      lowShelf (BiquadFilter::lowShelf, initialCornerHz / (float) rate, shelfQ, 0.0f),
      highShelf (BiquadFilter::highShelf, initialCornerHz / (float) rate, shelfQ, 0.0f),
      track ((size_t) (2 * BiquadFilter::numCoefficients * getCapacity()), 0.0f),
      trackLow (lowShelf), trackHigh (highShelf), trackLowEnd (lowShelf), trackHighEnd (highShelf),
      preciseShelves (rate > BiquadFilter::preciseAboveRate)
{
}

// For example setTilt (20) is clamped to 12, giving a low-shelf target of -12 dB and a high-shelf
// target of +12 dB. setTilt (-6) gives +6 dB low and -6 dB high.
void TiltEqUnit::setTilt (float decibels)
{
    // std::clamp hands a NaN straight through, so without this check a NaN would reach both gain
    // ramps.
    if (std::isnan (decibels))
        return;

    const float g = std::clamp (decibels, -maxTiltDb, maxTiltDb);
    lowShelf.gainRamp.setTarget (-g);
    highShelf.gainRamp.setTarget (g);
}

void TiltEqUnit::setCutoff (float hertz)
{
    if (std::isnan (hertz))
        return;

    // For example 1000 Hz at 44100 gives 0.02268. 50 Hz is first clamped to 100 Hz, giving
    // 0.002268. Both shelves always share this corner.
    const float f = std::clamp (hertz, minCutoffHz, maxCutoffHz) / (float) sampleRate;
    lowShelf.frequencyRamp.setTarget (f);
    highShelf.frequencyRamp.setTarget (f);
}

void TiltEqUnit::process (const float* in, float* out, int n, const TiltEqUnit* leader)
{
    // Reset before runMono, so a follower sees no track when this call runs no ramp, is off, or
    // takes the precise path.
    trackLength = -1;

    runMono (in, out, n, [this, leader] (float* x, int count)
    {
        if (preciseShelves)
        {
            processPrecise (x, count);
            return;
        }

        constexpr int stride = 2 * BiquadFilter::numCoefficients;
        int i = 0;

        // With both shelves idle, i stays 0 and the cascade below takes the whole block.
        if (lowShelf.isRamping() || highShelf.isRamping())
        {
            // Reuse needs the leader to have tracked this call and to have the same block length.
            // Both shelves must also match the setting the leader's shelves had when its call
            // started.
            if (leader != nullptr && leader->trackLength >= 0 && leader->trackBlock == count
                && lowShelf.hasSameSettingAs (leader->trackLow) && highShelf.hasSameSettingAs (leader->trackHigh))
            {
                // The leader's shelves moved from this very setting: its coefficients are ours,
                // and so is where its ramps ended.
                const float* c = leader->track.data();
                // The stages carry this unit's own filter memory in locals. Only the coefficients
                // come from the leader.
                BiquadFilter::Stage lowStage (lowShelf), highStage (highShelf);
                for (; i < leader->trackLength; ++i, c += stride)
                {
                    lowStage.loadCoefficients (c);
                    highStage.loadCoefficients (c + BiquadFilter::numCoefficients);
                    x[i] = highStage.processSample (lowStage.processSample (x[i]));
                }
                lowStage.store (lowShelf);
                highStage.store (highShelf);

                // The signal state is stored first. Then the setting jumps to where the leader's
                // ramps ended, as if this unit had stepped them itself.
                lowShelf.takeSettingFrom (leader->trackLowEnd);
                highShelf.takeSettingFrom (leader->trackHighEnd);
            }
            else
            {
                // As the cascade does it, keeping each sample's coefficients.
                trackLow = lowShelf;
                trackHigh = highShelf;
                // A follower's trackBlock check compares against this count.
                trackBlock = count;
                float* c = track.data();
                if (lowShelf.usesExactMaths())
                {
                    // The loop stops at the first sample where both shelves stand idle, so i ends
                    // as the number of moving samples.
                    for (; i < count && (lowShelf.isRamping() || highShelf.isRamping()); ++i, c += stride)
                    {
                        lowShelf.step();
                        // The high shelf steps after the low shelf and is handed the just-stepped
                        // low shelf twice, so this order must stay.
                        highShelf.step (&lowShelf, &lowShelf);
                        lowShelf.saveCoefficients (c);
                        highShelf.saveCoefficients (c + BiquadFilter::numCoefficients);
                        x[i] = highShelf.processSample (lowShelf.processSample (x[i]));
                    }
                }
                else
                {
                    // The coefficients of the whole moving stretch first, then the signal through them.
                    const int moving = std::min (count, std::max ({ lowShelf.frequencyRamp.getCountdown(), lowShelf.gainRamp.getCountdown(),
                                                                   highShelf.frequencyRamp.getCountdown(), highShelf.gainRamp.getCountdown() }));
                    BiquadFilter::Ahead low, high;
                    // Works in stretches of at most maxAhead samples. Each stretch advances the
                    // ramps by len and writes len rows at the per-sample stride.
                    for (int start = 0; start < moving; start += BiquadFilter::maxAhead)
                    {
                        const int len = std::min (BiquadFilter::maxAhead, moving - start);
                        lowShelf.rampAhead (low, len);
                        highShelf.rampAhead (high, len);
                        lowShelf.termsAhead (low, nullptr, nullptr);
                        // Terms are worked out for the low shelf first, because the high shelf's
                        // terms are computed from them.
                        highShelf.termsAhead (high, &low, &low);
                        lowShelf.coefficientsAhead (low, c + start * stride, stride, len);
                        highShelf.coefficientsAhead (high, c + start * stride + BiquadFilter::numCoefficients, stride, len);
                    }

                    BiquadFilter::Stage lowStage (lowShelf), highStage (highShelf);
                    for (; i < moving; ++i, c += stride)
                    {
                        lowStage.loadCoefficients (c);
                        highStage.loadCoefficients (c + BiquadFilter::numCoefficients);
                        x[i] = highStage.processSample (lowStage.processSample (x[i]));
                    }
                    lowStage.store (lowShelf);
                    highStage.store (highShelf);
                }
                // This count bounds what a follower may read from track.
                trackLength = i;
                trackLowEnd = lowShelf;
                trackHighEnd = highShelf;
            }
        }

        // Runs over the samples after the moving stretch, or over the whole block when nothing
        // moved.
        BiquadFilter::processCascade (lowShelf, highShelf, x + i, x + i, count - i);
    });
}

void TiltEqUnit::processPrecise (float* x, int n)
{
    BiquadFilter::PreciseStage low = preciseLow, high = preciseHigh;
    // The coefficients from the shelves as they stand (a change of maths or a ramp that ended
    // included), then per sample while either moves.
    low.setCoefficients (lowShelf);
    high.setCoefficients (highShelf);
    int i = 0;
    // Coefficients are recomputed from the stepped shelves for every sample until both stand idle.
    for (; i < n && (lowShelf.isRamping() || highShelf.isRamping()); ++i)
    {
        lowShelf.step();
        highShelf.step (&lowShelf, &lowShelf);
        low.setCoefficients (lowShelf);
        high.setCoefficients (highShelf);
        x[i] = (float) high.processSample (low.processSample ((double) x[i]));
    }
    for (; i < n; ++i)
        x[i] = (float) high.processSample (low.processSample ((double) x[i]));
    // Only the double stages' filter memory is kept between calls; the coefficients are rebuilt on
    // the next call.
    preciseLow = low;
    preciseHigh = high;
}

void TiltEqUnit::processPair (TiltEqUnit& left, TiltEqUnit& right, float* xl, float* xr, int n)
{
    // Pairing needs all four shelves idle. A moving ramp needs per-sample coefficients, which only
    // process() computes.
    const bool idle = ! (left.lowShelf.isRamping() || left.highShelf.isRamping()
                         || right.lowShelf.isRamping() || right.highShelf.isRamping());
    const bool inFloat = ! (left.preciseShelves || right.preciseShelves);

    const bool paired = idle && inFloat && runPaired (left, right, xl, xr, n, [&left, &right] (float* a, float* b, int len)
    {
        // No coefficients are kept on this path, so neither unit offers a track.
        left.trackLength = -1;
        right.trackLength = -1;
        // The four cascades are independent. Interleaving left and right per sample leaves each
        // channel's result unchanged.
        BiquadFilter::Stage lowA (left.lowShelf), highA (left.highShelf), lowB (right.lowShelf), highB (right.highShelf);
        for (int i = 0; i < len; ++i)
        {
            a[i] = highA.processSample (lowA.processSample (a[i]));
            b[i] = highB.processSample (lowB.processSample (b[i]));
        }
        lowA.store (left.lowShelf);
        highA.store (left.highShelf);
        lowB.store (right.lowShelf);
        highB.store (right.highShelf);
    });

    if (! paired)
    {
        // Left runs first so its track is fresh when right checks it as its leader.
        left.process (xl, xl, n);
        right.process (xr, xr, n, &left);
    }
}

// Only filter memory is cleared; shelf settings and ramps carry on.
void TiltEqUnit::clearSignalState() noexcept
{
    lowShelf.clearState();
    highShelf.clearState();
    preciseLow.clearState();
    preciseHigh.clearState();
}
