/*
 * Runs each block through the six units in the order held in moduleOrder, then blends the result
 * with a dry copy of the input. The constructor sizes the dry buffers to the capacity, sets the
 * smoothing times, chooses the maths mode and settles every enable ramp to off. Both process calls
 * clamp n to the capacity and copy the input, with NaN and infinity cleaned, into the output and
 * the dry buffer. Each module then works in place on the output, and mixDry applies the gain and
 * the dry/wet mix. The vinyl id drives the vinyl and wow units together, plus the stereo width.
 */
#include "EffectEngine.h"

#include "NonFinite.h"

#include <algorithm>

EffectEngine::EffectEngine (int rate, int maxBlockSize, int channels, Maths maths)
    : capacity (std::max (1, maxBlockSize)),
      dryL ((size_t) capacity, 0.0f),
      dryR ((size_t) capacity, 0.0f),
      sampleRate (rate),
      compressor (rate, capacity),
      samplerL (rate, capacity), samplerR (rate, capacity),
      wowL (rate, capacity, wowLfoRateHz, wowDepthSemitones),
      wowR (rate, capacity, wowLfoRateHz, wowDepthSemitones),
      distortionL (rate, capacity), distortionR (rate, capacity),
      vinylL (rate, capacity), vinylR (rate, capacity),
      tiltL (rate, capacity), tiltR (rate, capacity),
      reverbL (rate, capacity), reverbR (rate, capacity),
      numChannels (channels == 2 ? 2 : 1)
{
    // Mix and gain glide over mixSeconds (10 ms) instead of jumping, so a change of setting does
    // not click.
    mix.reset (rate, mixSeconds);
    gain.reset (rate, mixSeconds);

    // The wow units are not given this flag; every other unit takes it.
    const bool exact = maths == Maths::exact;
    compressor.setExactMaths (exact);
    for (auto* unit : { &samplerL, &samplerR })
        unit->setExactMaths (exact);
    for (auto* unit : { &distortionL, &distortionR })
        unit->setExactMaths (exact);
    for (auto* unit : { &vinylL, &vinylR })
        unit->setExactMaths (exact);
    for (auto* unit : { &tiltL, &tiltR })
        unit->setExactMaths (exact);
    for (auto* unit : { &reverbL, &reverbR })
        unit->setExactMaths (exact);

    // Every unit starts switched off; the processor's push of the parameters fades them in.
    for (UnitFrame* unit : { (UnitFrame*) &compressor, (UnitFrame*) &samplerL, (UnitFrame*) &samplerR,
                             (UnitFrame*) &wowL, (UnitFrame*) &wowR, (UnitFrame*) &distortionL,
                             (UnitFrame*) &distortionR, (UnitFrame*) &vinylL, (UnitFrame*) &vinylR,
                             (UnitFrame*) &tiltL, (UnitFrame*) &tiltR, (UnitFrame*) &reverbL,
                             (UnitFrame*) &reverbR })
        unit->settleEnableRamp();
}

void EffectEngine::setModuleEnabled (int moduleId, bool on)
{
    switch (moduleId)
    {
        case compressorId: compressor.setEnabled (on); break;
        case distortionId: distortionL.setEnabled (on); distortionR.setEnabled (on); break;
        case reverbId:     reverbL.setEnabled (on); reverbR.setEnabled (on); break;
        case tiltId:       tiltL.setEnabled (on); tiltR.setEnabled (on); break;
        // Returns early because setVinylEnabled stores the flag itself and also switches both wow
        // units.
        case vinylId:      setVinylEnabled (on); return;
        case samplerId:    samplerL.setEnabled (on); samplerR.setEnabled (on); break;
        // An unknown id returns before the array write, so moduleEnabled is only ever indexed with
        // 0..5.
        default:           return;
    }

    moduleEnabled[(size_t) moduleId] = on;
}

void EffectEngine::setVinylEnabled (bool on)
{
    moduleEnabled[vinylId] = on;
    vinylL.setEnabled (on);
    vinylR.setEnabled (on);
    wowL.setEnabled (on);
    wowR.setEnabled (on);
}

void EffectEngine::processStereo (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    // The dry buffers hold capacity samples, so a longer block is cut to that length. A negative n
    // skips the copy, and runModule receives 0.
    n = std::min (n, capacity);

    // A NaN or infinity from outside is taken as silence, on the processed and the dry path.
    if (n > 0)
    {
        nonfinite::copyCleaned (inL, outL, dryL.data(), n);
        nonfinite::copyCleaned (inR, outR, dryR.data(), n);
    }

    // Every slot processes the output buffers in place, so the order of the slots is the order of
    // the chain.
    for (int id : moduleOrder)
        runModule (id, outL, outR, std::max (n, 0));

    mixDry (outL, dryL.data(), n, outR, dryR.data());
}

void EffectEngine::processMono (const float* in, float* out, int n)
{
    n = std::min (n, capacity);

    if (n > 0)
        nonfinite::copyCleaned (in, out, dryL.data(), n);

    for (int id : moduleOrder)
        runModule (id, out, nullptr, std::max (n, 0));

    mixDry (out, dryL.data(), n, nullptr, nullptr);
}

void EffectEngine::runModule (int moduleId, float* outL, float* outR, int n)
{
    const bool stereo = outR != nullptr;

    switch (moduleId)
    {
        case compressorId:
            if (stereo) compressor.processStereo (outL, outR, outL, outR, n);
            else        compressor.processMono (outL, outL, n);
            break;

        case distortionId:
            if (stereo) DistortionUnit::processPair (distortionL, distortionR, outL, outR, n);
            else        distortionL.process (outL, outL, n);
            break;

        case reverbId:
            if (stereo) ReverbUnit::processPair (reverbL, reverbR, outL, outR, n);
            else        reverbL.process (outL, outL, n);
            break;

        case tiltId:
            if (stereo) TiltEqUnit::processPair (tiltL, tiltR, outL, outR, n);
            else        tiltL.process (outL, outL, n);
            break;

        case vinylId:
            if (stereo)
            {
                VinylUnit::processPair (vinylL, vinylR, outL, outR, n);
                // Width follows the stored vinyl flag, not the unit's fade. It runs after vinyl
                // and before wow, and only on the stereo path.
                if (moduleEnabled[vinylId])
                    applyWidth (outL, outR, n);
            }
            else
            {
                vinylL.process (outL, outL, n);
            }
            if (stereo) WowUnit::processPair (wowL, wowR, outL, outR, n);
            else        wowL.process (outL, outL, n);
            break;

        case samplerId:
            if (stereo) SamplerUnit::processPair (samplerL, samplerR, outL, outR, n);
            else        samplerL.process (outL, outL, n);
            break;

        default:
            break;
    }
}

void EffectEngine::applyWidth (float* outL, float* outR, int n) const
{
    for (int i = 0; i < n; ++i)
    {
        // A width of 0.5 leaves the pair unchanged: L=1, R=0 gives mid 0.5, side -0.5, so L=1 and
        // R=0 again. A width of 0 collapses the pair to mono.
        const float mid = (outL[i] + outR[i]) * 0.5f;
        const float side = (outR[i] - outL[i]) * stereoWidth;
        outL[i] = mid - side;
        outR[i] = mid + side;
    }
}

void EffectEngine::mixDry (float* out, const float* dry, int n, float* outR, const float* dryR)
{
    int i = 0;
    // Steps both smoothers one sample at a time for as long as either is still moving. The loop
    // stops at the first sample where both are idle.
    for (; i < n && (gain.isRamping() || mix.isRamping()); ++i)
    {
        const float g = gain.next();
        const float m = mix.next();
        // Equals dry + m(g·wet − dry): m=0 gives the dry signal, m=1 gives the gained wet signal.
        // For g=2, wet=0.3, dry=0.5, m=0.5: (0.6−0.5)·0.5+0.5 = 0.55.
        out[i] = (g * out[i] - dry[i]) * m + dry[i];
        if (outR != nullptr)
            outR[i] = (g * outR[i] - dryR[i]) * m + dryR[i];
    }

    // Both standing still: one gain and mix for the rest, loops the compiler can widen.
    const float g = gain.getTarget(), m = mix.getTarget();
    // Picks up at i, where the ramped loop stopped. With both smoothers idle, their targets equal
    // what next() would return.
    for (int j = i; j < n; ++j)
        out[j] = (g * out[j] - dry[j]) * m + dry[j];
    if (outR != nullptr)
        for (int j = i; j < n; ++j)
            outR[j] = (g * outR[j] - dryR[j]) * m + dryR[j];
}
