// Shared helpers for tests that drive engine parts directly: denormal flushing (the processor
// does this for every block; direct tests must do it themselves) and response measurement.
#pragma once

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
