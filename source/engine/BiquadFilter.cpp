#include "BiquadFilter.h"

#include <cmath>
#include <cstring>

BiquadFilter::BiquadFilter (int filterType, float freq, float quality, float gain)
    : frequency (freq), q (quality), gainDb (gain), type (filterType)
{
    updateCoefficients();
}

void BiquadFilter::process (const float* in, float* out, int n)
{
    int i = 0;

    // While a ramp moves, the coefficients follow it sample by sample. Both ramps step before the
    // one recompute, which is what the second of two recomputes would have left.
    for (; i < n && isRamping(); ++i)
    {
        step();
        out[i] = processSample (in[i]);
    }

    if (i < n)
        processIdle (in + i, out + i, n - i);
}

void BiquadFilter::step (const BiquadFilter* kPeer, const BiquadFilter* vPeer)
{
    const bool frequencyMoves = frequencyRamp.isRamping(), gainMoves = gainRamp.isRamping();
    if (frequencyMoves)
        frequency = frequencyRamp.next();
    if (gainMoves)
        gainDb = gainRamp.next();
    if (frequencyMoves || gainMoves)
        updateCoefficients (kPeer, vPeer);
}

void BiquadFilter::processIdle (const float* in, float* out, int n) noexcept
{
    // The state lives in a local: stores to out cannot then be taken for stores to it.
    Stage s (*this);
    for (int i = 0; i < n; ++i)
        out[i] = s.processSample (in[i]);
    s.store (*this);
}

void BiquadFilter::processCascade (BiquadFilter& first, BiquadFilter& second, const float* in, float* out, int n)
{
    int i = 0;

    // While either ramps, per sample; the second may take the first's terms (the tilt's shelves
    // share their frequency and gain magnitude).
    for (; i < n && (first.isRamping() || second.isRamping()); ++i)
    {
        first.step();
        second.step (&first, &first);
        out[i] = second.processSample (first.processSample (in[i]));
    }

    Stage a (first), b (second);
    for (; i < n; ++i)
        out[i] = b.processSample (a.processSample (in[i]));

    a.store (first);
    b.store (second);
}

bool BiquadFilter::hasSameSettingAs (const BiquadFilter& o) const noexcept
{
    const float mine[] = { b0, b1, b2, a1, a2, frequency, q, gainDb, cachedGainMagnitude };
    const float theirs[] = { o.b0, o.b1, o.b2, o.a1, o.a2, o.frequency, o.q, o.gainDb, o.cachedGainMagnitude };
    const double mineD[] = { cachedFrequency, cachedK, cachedV };
    const double theirsD[] = { o.cachedFrequency, o.cachedK, o.cachedV };

    return type == o.type && frequencyRamp.hasSameState (o.frequencyRamp) && gainRamp.hasSameState (o.gainRamp)
        && std::memcmp (mine, theirs, sizeof (mine)) == 0 && std::memcmp (mineD, theirsD, sizeof (mineD)) == 0;
}

void BiquadFilter::updateCoefficients()
{
    updateCoefficients (nullptr, nullptr);
}

void BiquadFilter::updateCoefficients (const BiquadFilter* kPeer, const BiquadFilter* vPeer)
{
    constexpr double pi = 3.14159265358979323846;

    double f = frequency;
    if (! (f > 0.0))
        f = 0.0;
    else if (f > maxFrequency)
        f = maxFrequency;

    // A ramp usually moves only one of frequency and gain: the other's term is kept from the last
    // recompute.
    if (! (f == cachedFrequency))
    {
        cachedFrequency = f;
        cachedK = kPeer != nullptr && kPeer->cachedFrequency == f ? kPeer->cachedK : std::tan (pi * f);
    }

    const float magnitude = std::fabs (gainDb);
    if (! (magnitude == cachedGainMagnitude))
    {
        cachedGainMagnitude = magnitude;
        cachedV = vPeer != nullptr && vPeer->cachedGainMagnitude == magnitude ? vPeer->cachedV
                                                                               : std::pow (10.0, (double) magnitude / 20.0);
    }

    const double K = cachedK;
    const double KK = K * K;
    const double Kq = K / (double) q;
    const double V = cachedV;
    const bool cut = gainDb < 0.0f;

    double nb0, nb1, nb2, na1, na2;

    switch (type)
    {
        case lowPass: case highPass: case bandPass: case notch:
        {
            const double norm = 1.0 / (1.0 + Kq + KK);
            na1 = 2.0 * (KK - 1.0) * norm;
            na2 = (1.0 - Kq + KK) * norm;

            if (type == lowPass)       { nb0 = KK * norm;          nb1 = 2.0 * nb0;  nb2 = nb0; }
            else if (type == highPass) { nb0 = norm;               nb1 = -2.0 * norm; nb2 = norm; }
            else if (type == bandPass) { nb0 = Kq * norm;          nb1 = 0.0;        nb2 = -nb0; }
            else                       { nb0 = (1.0 + KK) * norm;  nb1 = na1;        nb2 = nb0; }
            break;
        }

        case peak:
        {
            const double VKq = V * Kq;
            if (! cut)
            {
                const double d = 1.0 + Kq + KK;
                nb0 = (1.0 + VKq + KK) / d;
                nb1 = na1 = 2.0 * (KK - 1.0) / d;
                nb2 = (1.0 - VKq + KK) / d;
                na2 = (1.0 - Kq + KK) / d;
            }
            else
            {
                const double d = 1.0 + VKq + KK;
                nb0 = (1.0 + Kq + KK) / d;
                nb1 = na1 = 2.0 * (KK - 1.0) / d;
                nb2 = (1.0 - Kq + KK) / d;
                na2 = (1.0 - VKq + KK) / d;
            }
            break;
        }

        case lowShelf:
        {
            const double s = std::sqrt (2.0) * K;
            const double t = std::sqrt (2.0 * V) * K;
            if (! cut)
            {
                const double d = 1.0 + s + KK;
                nb0 = (1.0 + t + V * KK) / d;
                nb1 = 2.0 * (V * KK - 1.0) / d;
                nb2 = (1.0 - t + V * KK) / d;
                na1 = 2.0 * (KK - 1.0) / d;
                na2 = (1.0 - s + KK) / d;
            }
            else
            {
                const double d = 1.0 + t + V * KK;
                nb0 = (1.0 + s + KK) / d;
                nb1 = 2.0 * (KK - 1.0) / d;
                nb2 = (1.0 - s + KK) / d;
                na1 = 2.0 * (V * KK - 1.0) / d;
                na2 = (1.0 - t + V * KK) / d;
            }
            break;
        }

        case highShelf:
        {
            const double s = std::sqrt (2.0) * K;
            const double t = std::sqrt (2.0 * V) * K;
            if (! cut)
            {
                const double d = 1.0 + s + KK;
                nb0 = (V + t + KK) / d;
                nb1 = 2.0 * (KK - V) / d;
                nb2 = (V - t + KK) / d;
                na1 = 2.0 * (KK - 1.0) / d;
                na2 = (1.0 - s + KK) / d;
            }
            else
            {
                const double d = V + t + KK;
                nb0 = (1.0 + s + KK) / d;
                nb1 = 2.0 * (KK - 1.0) / d;
                nb2 = (1.0 - s + KK) / d;
                na1 = 2.0 * (KK - V) / d;
                na2 = (V - t + KK) / d;
            }
            break;
        }

        default:
            return;
    }

    b0 = (float) nb0;
    b1 = (float) nb1;
    b2 = (float) nb2;
    a1 = (float) na1;
    a2 = (float) na2;
}
