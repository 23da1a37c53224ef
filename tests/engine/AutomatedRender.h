// A reproducible run of the whole engine: fixed seeds, random block sizes, parameters moving on
// some blocks and on every block, module orders shuffled and modules switched now and then.
// Two engines built with the same settings give the same output bit for bit, so a run can be
// hashed (to show that a change kept the output) or compared with a run of the exact engine.
// nudgeInput moves every input sample one float step away from zero: how far such a run strays
// from the plain one is the floor set by the float arithmetic itself (filters far below the
// sample rate and the quantiser turn one-step differences into much larger ones).
#pragma once

#include "DspTestHelpers.h"

#include "engine/EffectEngine.h"
#include "engine/LcgRandom.h"
#include "engine/UniformRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct AutomatedRender
{
    int sampleRate = 48000;
    int numChannels = 2;
    int capacity = 512;
    double seconds = 1.0;
    std::uint32_t seed = 1;
    EffectEngine::Maths maths = EffectEngine::Maths::exact;
    bool nudgeInput = false;
    int onlyModule = -1; // a module id: that module alone is switched on
    bool fineQuantiser = false; // the sampler at its finest grid, where a changed step is tiny

    /** Left and right of each block one after the other (left only for one channel). */
    std::vector<float> render() const
    {
        ScopedFlushDenormals ftz;
        UniformRandom::setSeedBase (seed);
        LcgRandom::setSeedBase (seed);
        EffectEngine engine (sampleRate, capacity, numChannels, maths);
        UniformRandom::setSeedBase (0);
        LcgRandom::setSeedBase (0);

        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto set = [this, &engine] (int p, float v) { apply (engine, p, fineQuantiser && p == bits ? 1.0f : v); };
        for (int p = 0; p < numParameters; ++p)
            set (p, unit (rng));
        for (int id = 0; id < EffectEngine::numModules; ++id)
            engine.setModuleEnabled (id, onlyModule < 0 || id == onlyModule);

        const long total = (long) (sampleRate * seconds);
        std::vector<float> out;
        out.reserve ((size_t) (total * numChannels));
        std::vector<float> left ((size_t) capacity), right ((size_t) capacity);
        UniformRandom input (seed);

        for (long done = 0; done < total;)
        {
            // The first half mostly still (idle paths), the second half moving on every block.
            const bool moving = done > total / 2 || unit (rng) < 0.05f;
            if (moving)
                for (int p = 0; p < numParameters; ++p)
                    if (unit (rng) < 0.7f)
                        set (p, unit (rng));
            if (unit (rng) < 0.03f)
                std::shuffle (engine.moduleOrder.begin(), engine.moduleOrder.end(), rng);
            if (unit (rng) < 0.02f)
            {
                const int id = std::uniform_int_distribution<int> (0, 5) (rng);
                const bool on = unit (rng) < 0.7f;
                if (onlyModule < 0)
                    engine.setModuleEnabled (id, on);
            }
            if (unit (rng) < 0.02f)
            {
                const bool follow = unit (rng) < 0.5f;
                engine.vinylL.setEnvelopeFollow (follow);
                engine.vinylR.setEnvelopeFollow (follow);
            }

            const int n = (int) std::min<long> (std::uniform_int_distribution<int> (1, capacity) (rng), total - done);
            input.fill (left.data(), n);
            input.fill (right.data(), n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] *= 0.5f;
                right[(size_t) i] *= 0.5f;
                if (nudgeInput)
                    for (float* x : { &left[(size_t) i], &right[(size_t) i] })
                        *x = std::nextafter (*x, *x < 0.0f ? -1.0f : 1.0f);
            }

            if (numChannels == 2)
            {
                engine.processStereo (left.data(), right.data(), left.data(), right.data(), n);
                out.insert (out.end(), left.begin(), left.begin() + n);
                out.insert (out.end(), right.begin(), right.begin() + n);
            }
            else
            {
                engine.processMono (left.data(), left.data(), n);
                out.insert (out.end(), left.begin(), left.begin() + n);
            }
            done += n;
        }

        return out;
    }

    /** The parameter layer's mappings from a normalised value onto the engine. */
    enum Parameter { compAmount, compEnvelope, drive, color, revAmount, revSize, revColor, tilt, cutoff,
                     dust, dustRate, noise, wow, age, width, bits, rate, mix, gain, numParameters };

    static void apply (EffectEngine& e, int p, float v)
    {
        const bool stereo = e.isStereo();
        auto both = [stereo] (auto& l, auto& r, auto&& f) { f (l); if (stereo) f (r); };
        const double vd = v;

        switch (p)
        {
            case compAmount:   e.compressor.setAmount ((float) std::sqrt (vd)); break;
            case compEnvelope: e.compressor.setEnvelope (v); break;
            case drive:        both (e.distortionL, e.distortionR, [v] (auto& u) { u.setDrive (v); }); break;
            case color:        both (e.distortionL, e.distortionR, [vd] (auto& u) { u.setColor ((float) std::pow (vd, 1.2)); }); break;
            case revAmount:    both (e.reverbL, e.reverbR, [v] (auto& u) { u.setAmount (1.7f * v); }); break;
            case revSize:      both (e.reverbL, e.reverbR, [v] (auto& u) { u.setSize (v); }); break;
            case revColor:     both (e.reverbL, e.reverbR, [v] (auto& u) { u.setColor (v); }); break;
            case tilt:         both (e.tiltL, e.tiltR, [v] (auto& u) { u.setTilt (24.0f * v - 12.0f); }); break;
            case cutoff:       both (e.tiltL, e.tiltR, [v] (auto& u) { u.setCutoff (100.0f * std::pow (100.0f, v)); }); break;
            case dust:         both (e.vinylL, e.vinylR, [vd] (auto& u) { u.setDust ((float) std::pow (vd, 1.5)); }); break;
            case dustRate:     both (e.vinylL, e.vinylR, [v] (auto& u) { u.setDustRate (v); }); break;
            case noise:        both (e.vinylL, e.vinylR, [v] (auto& u) { u.setNoise (v * v * v); }); break;
            case wow:          both (e.wowL, e.wowR, [v] (auto& u) { u.setDepth (v * v); }); break;
            case age:          both (e.vinylL, e.vinylR, [v] (auto& u) { u.setRecordAge (v); }); break;
            case width:        e.setStereoWidth (0.5f * v); break;
            case bits:         both (e.samplerL, e.samplerR, [vd] (auto& u) { u.setLevels (std::pow (2.0, 20.0 * vd + 3.0)); }); break;
            case rate:         both (e.samplerL, e.samplerR, [vd] (auto& u) { u.setRate (std::max (vd, 0.05)); }); break;
            case mix:          e.setMix (v); break;
            case gain:         e.setGain (v); break;
            default:           break;
        }
    }
};
