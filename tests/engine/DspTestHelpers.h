// Shared helpers for tests that drive engine parts directly: denormal flushing (the processor
// does this for every block; direct tests must do it themselves) and response measurement.
#pragma once

#include "engine/CompressorUnit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

/** Sets flush-to-zero and denormals-are-zero for its lifetime. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals()
    {
       #if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ | DAZ
       #endif
    }

    ~ScopedFlushDenormals()
    {
       #if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (saved);
       #endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved = 0;
};

constexpr double testPi = 3.14159265358979323846;

/** Magnitude in dB of a (decayed) impulse response at a normalised frequency. */
inline double responseDb (const std::vector<float>& ir, double normalisedFrequency)
{
    std::complex<double> sum;
    for (size_t k = 0; k < ir.size(); ++k)
        sum += (double) ir[k] * std::polar (1.0, -2.0 * testPi * normalisedFrequency * (double) k);
    return 20.0 * std::log10 (std::abs (sum));
}

/** Amplitude of the component at a normalised frequency (single-bin DFT over the whole span). */
inline double amplitudeAt (const float* x, int n, double normalisedFrequency)
{
    std::complex<double> sum;
    for (int k = 0; k < n; ++k)
        sum += (double) x[k] * std::polar (1.0, -2.0 * testPi * normalisedFrequency * (double) k);
    return 2.0 * std::abs (sum) / n;
}

inline std::vector<float> sine (int n, double normalisedFrequency, double amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = (float) (amplitude * std::sin (2.0 * testPi * normalisedFrequency * k));
    return x;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** Runs a block through a unit in place (the compressor's one-channel form for the compressor). */
template <typename Unit>
void processInPlace (Unit& unit, float* x, int n) { unit.process (x, x, n); }
inline void processInPlace (CompressorUnit& unit, float* x, int n) { unit.processMono (x, x, n); }

/** A unit switched on, configured, and run on 0.2 s of silence so that its enable fade and its
    parameter ramps have settled; render() then runs a signal through it in blocks. */
template <typename Unit>
struct SettledUnit
{
    template <typename Configure>
    SettledUnit (int rate, int blockSize, Configure&& configure)
        : unit (rate, blockSize), sampleRate (rate), blockLength (blockSize)
    {
        unit.setEnabled (true);
        configure (unit);
        std::vector<float> silence ((size_t) blockLength, 0.0f);
        for (int done = 0; done < sampleRate / 5; done += blockLength)
            processInPlace (unit, silence.data(), blockLength);
    }

    std::vector<float> render (std::vector<float> x)
    {
        for (size_t start = 0; start < x.size(); start += (size_t) blockLength)
            processInPlace (unit, x.data() + start, (int) std::min<size_t> ((size_t) blockLength, x.size() - start));
        return x;
    }

    Unit unit;
    int sampleRate;
    int blockLength;
};
