#include "BiquadFilter.h"

#include "FastMath.h"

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
    const double mineD[] = { cachedFrequency, cachedK, cachedKq, cachedV, cachedRootTwoV };
    const double theirsD[] = { o.cachedFrequency, o.cachedK, o.cachedKq, o.cachedV, o.cachedRootTwoV };

    return type == o.type && exactMaths == o.exactMaths && frequencyRamp.hasSameState (o.frequencyRamp) && gainRamp.hasSameState (o.gainRamp)
        && std::memcmp (mine, theirs, sizeof (mine)) == 0 && std::memcmp (mineD, theirsD, sizeof (mineD)) == 0;
}

void BiquadFilter::updateCoefficients()
{
    updateCoefficients (nullptr, nullptr);
}

void BiquadFilter::setExactMaths (bool exact)
{
    if (exact == exactMaths)
        return;

    exactMaths = exact;
    cachedFrequency = -1.0;
    cachedGainMagnitude = -1.0f;
    updateCoefficients();
}

void BiquadFilter::updateCoefficients (const BiquadFilter* kPeer, const BiquadFilter* vPeer)
{
    constexpr double pi = 3.14159265358979323846;

    double f = frequency;
    if (! (f > 0.0))
        f = 0.0;
    else if (f > maxFrequency)
        f = maxFrequency;

    // A ramp usually moves only one of frequency and gain: the other's terms are kept from the
    // last recompute.
    if (! (f == cachedFrequency))
    {
        cachedFrequency = f;
        if (kPeer != nullptr && kPeer->cachedFrequency == f && kPeer->q == q)
        {
            cachedK = kPeer->cachedK;
            cachedKq = kPeer->cachedKq;
        }
        else
        {
            cachedK = exactMaths ? std::tan (pi * f) : fastmath::fine::tan (pi * f);
            cachedKq = cachedK / (double) q;
        }
    }

    const float magnitude = std::fabs (gainDb);
    if (! (magnitude == cachedGainMagnitude))
    {
        cachedGainMagnitude = magnitude;
        if (vPeer != nullptr && vPeer->cachedGainMagnitude == magnitude)
        {
            cachedV = vPeer->cachedV;
            cachedRootTwoV = vPeer->cachedRootTwoV;
        }
        else
        {
            cachedV = exactMaths ? std::pow (10.0, (double) magnitude / 20.0)
                                 : fastmath::fine::exp10 ((double) magnitude * (1.0 / 20.0));
            cachedRootTwoV = std::sqrt (2.0 * cachedV);
        }
    }

    const double K = cachedK;
    const double KK = K * K;
    const double Kq = cachedKq;
    const double V = cachedV;
    const bool cut = gainDb < 0.0f;

    // Each type gives five numerators over one denominator d.
    double nb0, nb1, nb2, na1, na2, d;

    switch (type)
    {
        case lowPass: case highPass: case bandPass: case notch:
        {
            // These have always been worked out with the reciprocal of d.
            const double norm = 1.0 / (1.0 + Kq + KK);
            na1 = 2.0 * (KK - 1.0) * norm;
            na2 = (1.0 - Kq + KK) * norm;

            if (type == lowPass)       { nb0 = KK * norm;          nb1 = 2.0 * nb0;  nb2 = nb0; }
            else if (type == highPass) { nb0 = norm;               nb1 = -2.0 * norm; nb2 = norm; }
            else if (type == bandPass) { nb0 = Kq * norm;          nb1 = 0.0;        nb2 = -nb0; }
            else                       { nb0 = (1.0 + KK) * norm;  nb1 = na1;        nb2 = nb0; }

            storeCoefficients (nb0, nb1, nb2, na1, na2);
            return;
        }

        case peak:
        {
            const double VKq = V * Kq;
            const double up = 1.0 + VKq + KK, down = 1.0 - VKq + KK;
            const double plainUp = 1.0 + Kq + KK, plainDown = 1.0 - Kq + KK;
            nb1 = na1 = 2.0 * (KK - 1.0);
            if (! cut) { d = plainUp; nb0 = up;      nb2 = down;      na2 = plainDown; }
            else       { d = up;      nb0 = plainUp; nb2 = plainDown; na2 = down; }
            break;
        }

        case lowShelf:
        case highShelf:
        {
            const double s = std::sqrt (2.0) * K;
            const double t = cachedRootTwoV * K;
            const double VKK = V * KK;
            const double plainUp = 1.0 + s + KK, plainDown = 1.0 - s + KK, plainMid = 2.0 * (KK - 1.0);

            // The low shelf's gain sits on the KK terms, the high shelf's on the constant ones.
            const double up = type == lowShelf ? 1.0 + t + VKK : V + t + KK;
            const double down = type == lowShelf ? 1.0 - t + VKK : V - t + KK;
            const double mid = type == lowShelf ? 2.0 * (VKK - 1.0) : 2.0 * (KK - V);

            if (! cut) { d = plainUp; nb0 = up;      nb1 = mid;      nb2 = down;      na1 = plainMid; na2 = plainDown; }
            else       { d = up;      nb0 = plainUp; nb1 = plainMid; nb2 = plainDown; na1 = mid;      na2 = down; }
            break;
        }

        default:
            return;
    }

    if (exactMaths)
    {
        storeCoefficients (nb0 / d, nb1 / d, nb2 / d, na1 / d, na2 / d);
    }
    else
    {
        const double r = 1.0 / d;
        storeCoefficients (nb0 * r, nb1 * r, nb2 * r, na1 * r, na2 * r);
    }
}
