// The signal-processing core: six units run in a stored order, each behind its own enable
// crossfade, then the master gain on the processed path and the dry/wet mix.
//
// Thread rule: an engine is touched only by the audio thread, or by whoever holds the processor
// with processing suspended. Setters are plain writes; the processor hands values over.
#pragma once

#include "CompressorUnit.h"
#include "DistortionUnit.h"
#include "LinearSmoother.h"
#include "ReverbUnit.h"
#include "SamplerUnit.h"
#include "TiltEqUnit.h"
#include "VinylUnit.h"
#include "WowUnit.h"

#include <array>
#include <vector>

class EffectEngine
{
public:
    enum ModuleId { compressorId = 0, distortionId, reverbId, tiltId, vinylId, samplerId, numModules };

    static constexpr double wowLfoRateHz = 0.555555;
    static constexpr double wowDepthSemitones = 2.7;
    static constexpr double mixSeconds = 0.01;

    /** How the units evaluate tanh, exp, log and the flutter sine: fast approximations (within
        1e-6 relative of the library functions) or the maths library itself. */
    enum class Maths { fast, exact };

    EffectEngine (int sampleRate, int maxBlockSize, int numChannels, Maths maths = Maths::fast);

    void processStereo (const float* inL, const float* inR, float* outL, float* outR, int n);
    void processMono (const float* in, float* out, int n);

    void setModuleEnabled (int moduleId, bool on);
    void setVinylEnabled (bool on);
    void setStereoWidth (float w)       { stereoWidth = w; }
    void setMix (float m)               { mix.setTarget (m); }
    void setGain (float g)              { gain.setTarget (g); }

    /** The samples one call may pass: the length of the dry buffer. */
    int getCapacity() const noexcept    { return capacity; }
    int getSampleRate() const noexcept  { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    bool isStereo() const noexcept      { return numChannels == 2; }
    const LinearSmoother<float>& getMix() const noexcept  { return mix; }
    const LinearSmoother<float>& getGain() const noexcept { return gain; }
    float getStereoWidth() const noexcept { return stereoWidth; }

private:
    void runModule (int moduleId, float* outL, float* outR, int n);
    void applyWidth (float* outL, float* outR, int n) const;
    void mixDry (float* out, const float* dry, int n, float* outR, const float* dryR);

    int capacity;
    std::vector<float> dryL, dryR;
    int sampleRate;

public:
    CompressorUnit compressor;
    SamplerUnit samplerL, samplerR;

private:
    float stereoWidth = 0.5f;

public:
    WowUnit wowL, wowR;
    DistortionUnit distortionL, distortionR;
    VinylUnit vinylL, vinylR;
    TiltEqUnit tiltL, tiltR;
    ReverbUnit reverbL, reverbR;

    /** The module id processed in each slot; an id outside 0..5 passes the signal on. */
    std::array<int, numModules> moduleOrder { 0, 1, 2, 3, 4, 5 };

private:
    int numChannels;
    LinearSmoother<float> mix, gain;
    std::array<bool, numModules> moduleEnabled { true, true, true, true, true, true };
};
