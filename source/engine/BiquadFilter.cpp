/*
 * A biquad filter whose frequency and gain follow linear ramps, with coefficients rebuilt from two
 * cached terms, K = tan(pi f) and V = 10^(|gain| / 20), only when their inputs change. process and
 * processCascade run sample by sample while a ramp moves, then hand the rest of the block to a
 * loop over a local copy of the state. A block-ahead path takes three calls in order: rampAhead
 * fills per-sample frequency and gain rows, termsAhead turns them into K and V, and
 * coefficientsAhead writes five coefficients per sample. Peer filters can lend their K and V.
 */
#include "BiquadFilter.h"

#include "FastMath.h"
#include "TwoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BiquadFilter::BiquadFilter (int filterType, float freq, float quality, float gain)
    : frequency (freq), q (quality), gainDb (gain), type (filterType)
{
    // Works out the coefficients at once, so a new filter starts with no recompute pending. A type
    // outside lowPass..highShelf leaves them untouched.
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

    // Once both ramps stop, the coefficients can no longer change, so the rest goes through the
    // plain loop. When the ramps run to n, nothing is left.
    if (i < n)
        processIdle (in + i, out + i, n - i);
}

void BiquadFilter::step (const BiquadFilter* kPeer, const BiquadFilter* vPeer)
{
    const bool frequencyMoves = frequencyRamp.isRamping(), gainMoves = gainRamp.isRamping();
    // Only a ramp that still moves advances. With neither moving, the coefficients are kept and
    // the recompute is skipped.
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
    // Writing the state back carries it into the next block; without this, each block would
    // restart from the old state.
    s.store (*this);
}

void BiquadFilter::processCascade (BiquadFilter& first, BiquadFilter& second, const float* in, float* out, int n)
{
    int i = 0;

    // While either ramps, per sample; the second may take the first's terms (the tilt's shelves
    // share their frequency and gain magnitude).
    for (; i < n && (first.isRamping() || second.isRamping()); ++i)
    {
        // The first filter steps before the second, so its caches already hold this sample's terms
        // when the second borrows them.
        first.step();
        second.step (&first, &first);
        // The first filter's output feeds the second.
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
    // These are compared as bit patterns, so 0 and -0 differ and NaNs with equal bits match. The
    // cached terms count, so equal coefficients reached through different caches are not the same
    // setting.
    const float mine[] = { b0, b1, b2, a1, a2, frequency, q, gainDb, cachedGainMagnitude };
    const float theirs[] = { o.b0, o.b1, o.b2, o.a1, o.a2, o.frequency, o.q, o.gainDb, o.cachedGainMagnitude };
    const double mineD[] = { cachedFrequency, cachedK, cachedKq, cachedV, cachedRootTwoV };
    const double theirsD[] = { o.cachedFrequency, o.cachedK, o.cachedKq, o.cachedV, o.cachedRootTwoV };

    return type == o.type && exactMaths == o.exactMaths && frequencyRamp.hasSameState (o.frequencyRamp) && gainRamp.hasSameState (o.gainRamp)
        && std::memcmp (mine, theirs, sizeof (mine)) == 0 && std::memcmp (mineD, theirsD, sizeof (mineD)) == 0;
}

void BiquadFilter::updateCoefficients()
{
    // No peers: every term comes from this filter's own settings.
    updateCoefficients (nullptr, nullptr);
}

BiquadFilter::Coefficients BiquadFilter::coefficientsFor (int type, double K, double Kq, double V, double rootTwoV,
                                                          bool cut, bool exact) noexcept
{
    const double KK = K * K;

    // Each type gives five numerators over one denominator d.
    double nb0, nb1, nb2, na1, na2, d;

    switch (type)
    {
        // These four always use the reciprocal and return before the exact branch, so exact has no
        // effect on them. Low pass with K = 1 and q = 0.7071: norm = 1/3.414 = 0.293, giving b =
        // 0.293, 0.586, 0.293, a1 = 0 and a2 = 0.172. The gain at DC is 1.172 / 1.172 = 1.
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

            return { nb0, nb1, nb2, na1, na2 };
        }

        case peak:
        {
            const double VKq = V * Kq;
            const double up = 1.0 + VKq + KK, down = 1.0 - VKq + KK;
            const double plainUp = 1.0 + Kq + KK, plainDown = 1.0 - Kq + KK;
            nb1 = na1 = 2.0 * (KK - 1.0);
            // A cut swaps the boost's numerator and denominator, so a cut of g dB undoes a boost
            // of g dB. At 0 dB, V is 1, up equals plainUp and the filter passes the signal
            // unchanged.
            if (! cut) { d = plainUp; nb0 = up;      nb2 = down;      na2 = plainDown; }
            else       { d = up;      nb0 = plainUp; nb2 = plainDown; na2 = down; }
            break;
        }

        case lowShelf:
        case highShelf:
        {
            // The shelves use a fixed slope term sqrt(2)·K, so q has no effect on them.
            const double s = std::sqrt (2.0) * K;
            const double t = rootTwoV * K;
            const double VKK = V * KK;
            const double plainUp = 1.0 + s + KK, plainDown = 1.0 - s + KK, plainMid = 2.0 * (KK - 1.0);

            // The low shelf's gain sits on the KK terms, the high shelf's on the constant ones.
            const double up = type == lowShelf ? 1.0 + t + VKK : V + t + KK;
            // At z = 1 the low shelf's boost comes to 4VKK / 4KK = V; at z = -1 the high shelf's
            // comes to 4V / 4 = V.
            const double down = type == lowShelf ? 1.0 - t + VKK : V - t + KK;
            const double mid = type == lowShelf ? 2.0 * (VKK - 1.0) : 2.0 * (KK - V);

            if (! cut) { d = plainUp; nb0 = up;      nb1 = mid;      nb2 = down;      na1 = plainMid; na2 = plainDown; }
            else       { d = up;      nb0 = plainUp; nb1 = plainMid; nb2 = plainDown; na1 = mid;      na2 = down; }
            break;
        }

        default:
            // An unknown type gives a pass-through.
            return { 1.0, 0.0, 0.0, 0.0, 0.0 };
    }

    // Exact divides each numerator by d; otherwise one reciprocal is multiplied in, which can
    // differ in the last bit.
    if (exact)
        return { nb0 / d, nb1 / d, nb2 / d, na1 / d, na2 / d };

    const double r = 1.0 / d;
    return { nb0 * r, nb1 * r, nb2 * r, na1 * r, na2 * r };
}

void BiquadFilter::rampAhead (Ahead& a, int n) noexcept
{
    // moving counts the samples of this block in which either ramp still moves, clamped to 0..n.
    // For example, countdowns of 3 (frequency) and 10 (gain) over n = 8 give 8; the frequency row
    // then holds 3 ramped values and 5 copies of the last.
    a.moving = std::clamp (std::max (frequencyRamp.getCountdown(), gainRamp.getCountdown()), 0, n);
    // Each ramp on its own, the two being independent, and from a local copy: stores to the
    // arrays cannot then be taken for stores to the ramp, which stays in registers. A ramp that
    // stands still is a fill.
    auto run = [m = a.moving] (LinearSmoother<float>& ramp, float& value, float* values)
    {
        LinearSmoother<float> r = ramp;
        float v = value;
        int i = 0;
        for (; i < m && r.isRamping(); ++i)
            values[i] = v = r.next();
        std::fill (values + i, values + m, v);
        // Writing the copy back leaves the ramp and value where m calls of step() would; the
        // coefficients follow in coefficientsAhead.
        ramp = r;
        value = v;
    };
    run (frequencyRamp, frequency, a.frequency);
    run (gainRamp, gainDb, a.gain);
}

void BiquadFilter::termsAhead (Ahead& a, const Ahead* kPeer, const Ahead* vPeer) const noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const int m = a.moving;

    // A term is worked out again only where its input moved, as step() does.
    if (kPeer != nullptr && kPeer->moving >= m && std::memcmp (kPeer->frequency, a.frequency, sizeof (float) * (size_t) m) == 0)
    {
        // Only K is borrowed, and K does not depend on q; Kq is formed later with this filter's
        // own q. The peer must cover at least m samples with bitwise equal frequencies.
        std::copy (kPeer->k, kPeer->k + m, a.k);
    }
    else
    {
        // Where the frequency still stands where it was, the cached term; from its first move on,
        // every term worked out, two at a time (a repeated frequency gives the same bits again).
        int i = 0;
        // termsAhead is const and leaves the caches alone; coefficientsAhead updates them
        // afterwards.
        for (; i < m && clampedFrequency (a.frequency[i]) == cachedFrequency; ++i)
            a.k[i] = cachedK;
       #if GRAINFOLD_FASTMATH_SSE2
        for (; i + 2 <= m; i += 2)
        {
            const __m128d f = _mm_setr_pd (clampedFrequency (a.frequency[i]), clampedFrequency (a.frequency[i + 1]));
            _mm_storeu_pd (a.k + i, fastmath::fine::lanes::tan (_mm_mul_pd (_mm_set1_pd (pi), f)));
        }
       #endif
        // Covers the samples the lanes did not reach, including an odd last one.
        for (; i < m; ++i)
            a.k[i] = fastmath::fine::tan (pi * clampedFrequency (a.frequency[i]));
    }

    // V depends only on the gain's magnitude, so a peer whose gains match in magnitude lends its
    // row. The sign, boost or cut, is read later from this filter's own gains.
    bool lent = vPeer != nullptr && vPeer->moving >= m;
    for (int i = 0; i < m && lent; ++i)
        lent = std::fabs (vPeer->gain[i]) == std::fabs (a.gain[i]);

    if (lent)
    {
        std::copy (vPeer->v, vPeer->v + m, a.v);
    }
    else
    {
        int i = 0;
        for (; i < m && std::fabs (a.gain[i]) == cachedGainMagnitude; ++i)
            a.v[i] = cachedV;
       #if GRAINFOLD_FASTMATH_SSE2
        for (; i + 2 <= m; i += 2)
        {
            // Clearing the sign bit gives |gain| in double; 6 dB gives V = 10^0.3 ≈ 1.995.
            const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), twolanes::loadWidened (a.gain + i));
            _mm_storeu_pd (a.v + i, fastmath::fine::lanes::exp10 (_mm_mul_pd (magnitude, _mm_set1_pd (1.0 / 20.0))));
        }
       #endif
        for (; i < m; ++i)
            a.v[i] = fastmath::fine::exp10 ((double) std::fabs (a.gain[i]) * (1.0 / 20.0));
    }
}

void BiquadFilter::coefficientsAhead (const Ahead& a, float* c, int stride, int n) noexcept
{
    // Each sample takes one row of c with b0 b1 b2 a1 a2 at offsets 0 to 4, so stride must be at
    // least 5 and c must hold n rows.
    const int m = a.moving;
    const double invQ = 1.0 / (double) q;
    int i = 0;

   #if GRAINFOLD_FASTMATH_SSE2
    // Two samples at a time, one in each half of the registers: the same formulas as
    // coefficientsFor() with the reciprocal, boost or cut picked lane by lane.
    const __m128d one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), rootTwo = _mm_set1_pd (std::sqrt (2.0));
    const __m128d invQs = _mm_set1_pd (invQ);
    using twolanes::select;

    for (; i + 2 <= m; i += 2)
    {
        const __m128d K = _mm_loadu_pd (a.k + i), V = _mm_loadu_pd (a.v + i);
        const __m128d KK = _mm_mul_pd (K, K), Kq = _mm_mul_pd (K, invQs);
        // A lane cuts where its gain is below zero, as in the scalar test gain < 0.
        const __m128d cut = _mm_cmplt_pd (twolanes::loadWidened (a.gain + i), _mm_setzero_pd());
        const __m128d onePlusKK = _mm_add_pd (one, KK);
        const __m128d plainMid = _mm_mul_pd (two, _mm_sub_pd (KK, one));
        __m128d n0, n1, n2, m1, m2, d;

        if (type == peak)
        {
            const __m128d VKq = _mm_mul_pd (V, Kq);
            const __m128d up = _mm_add_pd (_mm_add_pd (one, VKq), KK), down = _mm_add_pd (_mm_sub_pd (one, VKq), KK);
            const __m128d plainUp = _mm_add_pd (_mm_add_pd (one, Kq), KK), plainDown = _mm_add_pd (_mm_sub_pd (one, Kq), KK);
            n1 = m1 = plainMid;
            // select gives its second argument in cutting lanes and its third in boosting ones,
            // matching the branches of coefficientsFor.
            d = select (cut, up, plainUp);
            n0 = select (cut, plainUp, up);
            n2 = select (cut, plainDown, down);
            m2 = select (cut, down, plainDown);
        }
        else if (type == lowShelf || type == highShelf)
        {
            const __m128d sK = _mm_mul_pd (rootTwo, K);
            // sqrt(2V)·K, the same as the scalar path's rootTwoV·K.
            const __m128d t = _mm_mul_pd (_mm_sqrt_pd (_mm_mul_pd (two, V)), K);
            const __m128d plainUp = _mm_add_pd (_mm_add_pd (one, sK), KK), plainDown = _mm_add_pd (_mm_sub_pd (one, sK), KK);
            __m128d up, down, mid;
            if (type == lowShelf)
            {
                const __m128d VKK = _mm_mul_pd (V, KK);
                up = _mm_add_pd (_mm_add_pd (one, t), VKK);
                down = _mm_add_pd (_mm_sub_pd (one, t), VKK);
                mid = _mm_mul_pd (two, _mm_sub_pd (VKK, one));
            }
            else
            {
                up = _mm_add_pd (_mm_add_pd (V, t), KK);
                down = _mm_add_pd (_mm_sub_pd (V, t), KK);
                mid = _mm_mul_pd (two, _mm_sub_pd (KK, V));
            }
            d = select (cut, up, plainUp);
            n0 = select (cut, plainUp, up);
            n1 = select (cut, plainMid, mid);
            n2 = select (cut, plainDown, down);
            m1 = select (cut, mid, plainMid);
            m2 = select (cut, down, plainDown);
        }
        else
        {
            d = _mm_add_pd (_mm_add_pd (one, Kq), KK);
            m1 = plainMid;
            m2 = _mm_add_pd (_mm_sub_pd (one, Kq), KK);
            if (type == lowPass)       { n0 = KK;        n1 = _mm_mul_pd (two, KK); n2 = KK; }
            else if (type == highPass) { n0 = one;       n1 = _mm_set1_pd (-2.0);   n2 = one; }
            else if (type == bandPass) { n0 = Kq;        n1 = _mm_setzero_pd();     n2 = _mm_sub_pd (_mm_setzero_pd(), Kq); }
            else                       { n0 = onePlusKK; n1 = plainMid;             n2 = onePlusKK; }
        }

        // One division per pair, then multiplications, as coefficientsFor does when exact is
        // false; the scalar tail below also passes false.
        const __m128d r = _mm_div_pd (one, d);
        const __m128 lo = _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (n0, r)), _mm_cvtpd_ps (_mm_mul_pd (n1, r)));
        const __m128 hi = _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (n2, r)), _mm_cvtpd_ps (_mm_mul_pd (m1, r)));
        const __m128 last = _mm_cvtpd_ps (_mm_mul_pd (m2, r));

        // lo = { b0 b0' b1 b1' }, hi = { b2 b2' a1 a1' }, last = { a2 a2' }.
        float* c0 = c + i * stride;
        float* c1 = c0 + stride;
        // The even lanes of lo and hi give the first sample's b0 b1 b2 a1 and the odd lanes the
        // second's. Each a2 goes to offset 4 from last's low or high lane.
        _mm_storeu_ps (c0, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_store_ss (c0 + 4, last);
        _mm_storeu_ps (c1, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)));
        _mm_store_ss (c1 + 4, _mm_shuffle_ps (last, last, _MM_SHUFFLE (1, 1, 1, 1)));
    }
   #endif

    for (; i < m; ++i)
    {
        const double K = a.k[i], V = a.v[i];
        // rootTwoV is worked out again from V here, as in the vectors.
        const Coefficients x = coefficientsFor (type, K, K * invQ, V, std::sqrt (2.0 * V), a.gain[i] < 0.0f, false);
        float* ci = c + i * stride;
        ci[0] = (float) x.b0;
        ci[1] = (float) x.b1;
        ci[2] = (float) x.b2;
        ci[3] = (float) x.a1;
        ci[4] = (float) x.a2;
    }

    // With m = 0 nothing here changes, and every row is a copy of the current coefficients.
    if (m > 0)
    {
        // As step() leaves the filter: the last sample's terms and coefficients.
        loadCoefficients (c + (m - 1) * stride);
        // Leaving the last sample's terms in the caches lets a later step() or block skip tan and
        // exp10 when nothing has moved since.
        cachedFrequency = clampedFrequency (a.frequency[m - 1]);
        cachedK = a.k[m - 1];
        cachedKq = cachedK * invQ;
        cachedGainMagnitude = std::fabs (a.gain[m - 1]);
        cachedV = a.v[m - 1];
        cachedRootTwoV = std::sqrt (2.0 * cachedV);
    }

    // Samples after the filter's own ramps ended keep its coefficients.
    for (int j = m; j < n; ++j)
        saveCoefficients (c + j * stride);
}

void BiquadFilter::setExactMaths (bool exact)
{
    if (exact == exactMaths)
        return;

    exactMaths = exact;
    // The sentinels make the next recompute work out K and V again with the chosen maths, rather
    // than keep terms from the other. A magnitude from fabs is never -1.
    cachedFrequency = -1.0;
    cachedGainMagnitude = -1.0f;
    updateCoefficients();
}

void BiquadFilter::updateCoefficients (const BiquadFilter* kPeer, const BiquadFilter* vPeer)
{
    constexpr double pi = 3.14159265358979323846;

    // An unknown type leaves the coefficients and caches as they were.
    if (type < lowPass || type > highShelf)
        return;

    const double f = clampedFrequency (frequency);

    // A ramp usually moves only one of frequency and gain: the other's terms are kept from the
    // last recompute.
    if (! (f == cachedFrequency))
    {
        // The negated test also counts a NaN as a change.
        cachedFrequency = f;
        // K is borrowed only when the peer's q is equal too, since Kq is borrowed along with it.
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
        // V and rootTwoV depend on the magnitude alone, so a peer cutting by the amount this one
        // boosts can still lend them.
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

    // The sign of gainDb alone picks cut or boost. At 0 dB, V = 1 and the shelves and peak come
    // out flat.
    storeCoefficients (coefficientsFor (type, cachedK, cachedKq, cachedV, cachedRootTwoV, gainDb < 0.0f, exactMaths));
}
