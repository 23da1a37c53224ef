#include "DistortionUnit.h"

#include "TwoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double rampSeconds = 0.01;
    constexpr double shelfHz = 200.0;
    constexpr float shelfQ = 0.7071f, shelfDb = 5.0f;
    constexpr double dcBlockerHz = 126.0; // R = 1 - 126 / rate: a pole near 20 Hz
    constexpr double silenceDb = -144.5;
    constexpr double dbToExponent = 1.0 / 20.0; // 10^(dB / 20) is a gain

    double gainFromDb (double db) { return db > silenceDb ? std::pow (10.0, db / 20.0) : 0.0; }
}

DistortionUnit::DistortionUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      dcCoefficient ((float) (1.0 - dcBlockerHz / rate)),
      preShelf (BiquadFilter::lowShelf, (float) (shelfHz / rate), shelfQ, -shelfDb),
      postShelf (BiquadFilter::lowShelf, (float) (shelfHz / rate), shelfQ, shelfDb),
      shelved ((size_t) getCapacity(), 0.0f),
      shaped ((size_t) getCapacity(), 0.0f),
      track (getCapacity()),
      rampDb ((size_t) getCapacity()),
      rampAsymmetry ((size_t) getCapacity()),
      rampDriveTrim ((size_t) getCapacity()),
      rampColorTrim ((size_t) getCapacity())
{
    driveRamp.reset (rate, rampSeconds);
    colorRamp.reset (rate, rampSeconds);

    // The output scales must exist before either ramp first moves.
    updateShaper();
}

void DistortionUnit::setDrive (float drive)
{
    if (! std::isnan (drive))
        driveRamp.setTarget (std::clamp (drive, 0.0f, 1.0f));
}

void DistortionUnit::setColor (float color)
{
    if (! std::isnan (color))
        colorRamp.setTarget (std::clamp (color, 0.0f, 1.0f));
}

void DistortionUnit::updateShaper()
{
    if (! exactMaths)
    {
        updateShaperFast();
        return;
    }

    const double pos = gainFromDb ((1.0 + asymmetry) * driveDb);
    const double neg = gainFromDb ((1.0 - asymmetry) * driveDb);
    const double t = 0.5 * (std::tanh (neg) / neg + std::tanh (pos) / pos);
    const double tDb = t > 0.0 ? 20.0 * std::log10 (t) : silenceDb;
    const double w = gainFromDb ((double) driveTrim - 0.5 * tDb + (double) colorTrim);

    positiveDrive = (float) pos;
    negativeDrive = (float) neg;
    positiveScale = (float) (w / pos);
    negativeScale = (float) (w / neg);
}

void DistortionUnit::updateShaperFast() noexcept
{
    const Gains g = fastGains (driveDb, asymmetry, driveTrim, colorTrim);
    positiveDrive = g.positiveDrive;
    negativeDrive = g.negativeDrive;
    positiveScale = g.positiveScale;
    negativeScale = g.negativeScale;
}

DistortionUnit::Gains DistortionUnit::fastGains (float db, float asym, float dTrim, float cTrim) noexcept
{
    // The same gains with fewer steps. With P = pos neg and N = tanh (neg) pos + tanh (pos) neg,
    // t = N / (2 P), and g (trims - 0.5 tDb) = g (trims) / sqrt t, so each scale is
    // g (trims) * (the other drive) / sqrt (N P / 2): no log10, and one division where there were
    // four. Over the clamped drive and colour the drives are at least 1 (0 dB until the drive
    // first moves, 1.25 dB from then on) and t is above 1/60, so no level here comes near the
    // silence cut-off and dropping it changes nothing.
    const double pos = fastmath::fine::exp10 ((1.0 + asym) * db * dbToExponent);
    const double neg = fastmath::fine::exp10 ((1.0 - asym) * db * dbToExponent);
    const double slopes = fastmath::fine::tanh (neg) * pos + fastmath::fine::tanh (pos) * neg;
    const double q = fastmath::fine::exp10 (((double) dTrim + (double) cTrim) * dbToExponent)
                   / std::sqrt (0.5 * slopes * (pos * neg));
    return { (float) pos, (float) neg, (float) (q * neg), (float) (q * pos) };
}

inline void DistortionUnit::driveStep (float d)
{
    const float s = d * d;
    driveDb = 30.0f * s + 5.0f;
    wet = std::max (0.0f, std::min (s / 0.04f, 1.0f));
    driveTrim = -2.0f * s;
}

inline void DistortionUnit::colorStep (float c)
{
    colorTrim = 3.5f * c - 1.0f;
    asymmetry = 0.75f * c;
}

bool DistortionUnit::ShaperSetting::isSameAs (const ShaperSetting& o) const noexcept
{
    const float mine[] = { positiveDrive, negativeDrive, positiveScale, negativeScale,
                           colorTrim, driveTrim, asymmetry, driveDb, wet };
    const float theirs[] = { o.positiveDrive, o.negativeDrive, o.positiveScale, o.negativeScale,
                             o.colorTrim, o.driveTrim, o.asymmetry, o.driveDb, o.wet };
    return driveRamp.hasSameState (o.driveRamp) && colorRamp.hasSameState (o.colorRamp)
        && std::memcmp (mine, theirs, sizeof (mine)) == 0;
}

DistortionUnit::ShaperSetting DistortionUnit::getShaperSetting() const noexcept
{
    return { driveRamp, colorRamp, positiveDrive, negativeDrive, positiveScale, negativeScale,
             colorTrim, driveTrim, asymmetry, driveDb, wet };
}

void DistortionUnit::setShaperSetting (const ShaperSetting& s) noexcept
{
    driveRamp = s.driveRamp;
    colorRamp = s.colorRamp;
    positiveDrive = s.positiveDrive;
    negativeDrive = s.negativeDrive;
    positiveScale = s.positiveScale;
    negativeScale = s.negativeScale;
    colorTrim = s.colorTrim;
    driveTrim = s.driveTrim;
    asymmetry = s.asymmetry;
    driveDb = s.driveDb;
    wet = s.wet;
}

void DistortionUnit::process (const float* in, float* out, int n, const DistortionUnit* leader)
{
    trackLength = -1;

    runMono (in, out, n, [this, leader] (float* x, int len)
    {
        if (shelvesMove())
        {
            float* s = shelved.data();
            preShelf.process (x, s, len);
            shape (s, x, len);
            postShelf.process (x, x, len);
            blockDc (x, len);
            return;
        }

        // Three passes, each filter recursion from locals: the pre-shelf; the shaper, whose samples
        // do not depend on each other, so that the long tanh of one overlaps the next; then the
        // post-shelf and the DC blocker.
        BiquadFilter::Stage pre (preShelf), post (postShelf);
        float* s = shelved.data();
        for (int i = 0; i < len; ++i)
            s[i] = pre.processSample (x[i]);

        shapeShelved (s, len, leader);

        const float r = dcCoefficient;
        float in1 = dcIn, out1 = dcOut;
        for (int i = 0; i < len; ++i)
        {
            const float u = post.processSample (s[i]);
            const float d = r * out1 + (u - in1);
            in1 = u;
            out1 = d;
            x[i] = d;
        }

        pre.store (preShelf);
        post.store (postShelf);
        dcIn = in1;
        dcOut = out1;
    });
}

void DistortionUnit::shapeShelved (float* s, int len, const DistortionUnit* leader)
{
    int moving = 0;
    if (driveRamp.isRamping() || colorRamp.isRamping())
    {
        const ShaperSetting now = getShaperSetting();

        if (leader != nullptr && leader->trackLength >= 0 && leader->trackBlock == len
            && now.isSameAs (leader->trackStart))
        {
            // The leader's ramps moved from this very state: its shaper frames are ours, and
            // so is where they ended.
            moving = leader->trackLength;
            shapeTracked (s, leader->track, moving);
            setShaperSetting (leader->trackEnd);
        }
        else
        {
            trackStart = now;
            trackBlock = len;
            moving = stepRamps (len);
            shapeTracked (s, track, moving);
            trackLength = moving;
            trackEnd = getShaperSetting();
        }
    }

    // Until a ramp moves again the shaper's gains stand still.
    shapeIdle (s + moving, len - moving);
}

int DistortionUnit::stepRamps (int len)
{
    ShaperTrack& t = track;
    int i = 0;

    if (exactMaths)
    {
        for (; i < len && (driveRamp.isRamping() || colorRamp.isRamping()); ++i)
        {
            stepShaper();
            t.positiveDrive[(size_t) i] = positiveDrive;
            t.negativeDrive[(size_t) i] = negativeDrive;
            t.positiveScale[(size_t) i] = positiveScale;
            t.negativeScale[(size_t) i] = negativeScale;
            t.wet[(size_t) i] = wet;
        }
        return i;
    }

    // The ramps first, keeping what the gains are worked out from, then the gains of all those
    // steps in one pass.
    float* db = rampDb.data();
    float* asym = rampAsymmetry.data();
    float* dTrim = rampDriveTrim.data();
    float* cTrim = rampColorTrim.data();
    float* w = t.wet.data();
    for (; i < len && (driveRamp.isRamping() || colorRamp.isRamping()); ++i)
    {
        if (driveRamp.isRamping())
            driveStep (driveRamp.next());
        if (colorRamp.isRamping())
            colorStep (colorRamp.next());
        db[i] = driveDb;
        asym[i] = asymmetry;
        dTrim[i] = driveTrim;
        cTrim[i] = colorTrim;
        w[i] = wet;
    }

    fillGains (i);
    if (i > 0)
    {
        const size_t last = (size_t) i - 1;
        positiveDrive = t.positiveDrive[last];
        negativeDrive = t.negativeDrive[last];
        positiveScale = t.positiveScale[last];
        negativeScale = t.negativeScale[last];
    }
    return i;
}

#if GRAINFOLD_FASTMATH_SSE2
namespace
{
    /** fastmath::fine::tanh of two drives, each at least 1: the steps the one-at-a-time form
        takes there (e^2x, clamped where tanh is 1 to double precision), so the same bits, without
        working out the small-argument series the general two-lane form also computes. */
    inline __m128d tanhOfDrives (__m128d x) noexcept
    {
        const __m128d y = _mm_mul_pd (_mm_set1_pd (2.0), _mm_min_pd (x, _mm_set1_pd (20.0)));
        const __m128d em1 = _mm_sub_pd (fastmath::fine::lanes::exp (y), _mm_set1_pd (1.0));
        return _mm_div_pd (em1, _mm_add_pd (em1, _mm_set1_pd (2.0)));
    }
}
#endif

void DistortionUnit::fillGains (int len) noexcept
{
    float* pd = track.positiveDrive.data();
    float* nd = track.negativeDrive.data();
    float* ps = track.positiveScale.data();
    float* ns = track.negativeScale.data();
    const float* db = rampDb.data();
    const float* asym = rampAsymmetry.data();
    const float* dTrim = rampDriveTrim.data();
    const float* cTrim = rampColorTrim.data();
    int i = 0;

   #if GRAINFOLD_FASTMATH_SSE2
    // fastGains() two steps at a time, one per lane, in the same order of operations: the same
    // bits as one at a time.
    namespace lanes = fastmath::fine::lanes;
    const __m128d one = _mm_set1_pd (1.0), toExponent = _mm_set1_pd (dbToExponent), half = _mm_set1_pd (0.5);
    for (; i + 2 <= len; i += 2)
    {
        const __m128d a = twolanes::loadWidened (asym + i), drive = twolanes::loadWidened (db + i);
        const __m128d pos = lanes::exp10 (_mm_mul_pd (_mm_mul_pd (_mm_add_pd (one, a), drive), toExponent));
        const __m128d neg = lanes::exp10 (_mm_mul_pd (_mm_mul_pd (_mm_sub_pd (one, a), drive), toExponent));
        const __m128d slopes = _mm_add_pd (_mm_mul_pd (tanhOfDrives (neg), pos), _mm_mul_pd (tanhOfDrives (pos), neg));
        const __m128d trims = _mm_add_pd (twolanes::loadWidened (dTrim + i), twolanes::loadWidened (cTrim + i));
        const __m128d q = _mm_div_pd (lanes::exp10 (_mm_mul_pd (trims, toExponent)),
                                      _mm_sqrt_pd (_mm_mul_pd (_mm_mul_pd (half, slopes), _mm_mul_pd (pos, neg))));
        twolanes::storeNarrowed (pd + i, pos);
        twolanes::storeNarrowed (nd + i, neg);
        twolanes::storeNarrowed (ps + i, _mm_mul_pd (q, neg));
        twolanes::storeNarrowed (ns + i, _mm_mul_pd (q, pos));
    }
   #endif

    for (; i < len; ++i)
    {
        const Gains g = fastGains (db[i], asym[i], dTrim[i], cTrim[i]);
        pd[i] = g.positiveDrive;
        nd[i] = g.negativeDrive;
        ps[i] = g.positiveScale;
        ns[i] = g.negativeScale;
    }
}

void DistortionUnit::shapeTracked (float* x, const ShaperTrack& frames, int len) noexcept
{
    const float* pd = frames.positiveDrive.data();
    const float* nd = frames.negativeDrive.data();
    const float* ps = frames.positiveScale.data();
    const float* ns = frames.negativeScale.data();
    const float* w = frames.wet.data();

    if (exactMaths)
    {
        for (int i = 0; i < len; ++i)
        {
            const float v = x[i];
            const float y = v > 0.0f ? std::tanh (pd[i] * v) * ps[i] : std::tanh (nd[i] * v) * ns[i];
            x[i] = (y - v) * w[i] + v;
        }
        return;
    }

    // As shapeIdle(), with each sample's own gains. Both gains of a pair are read before one is
    // picked, so the pick is a select, not a jump on the signal's sign.
    float* t = shaped.data();
    for (int i = 0; i < len; ++i)
    {
        const float v = x[i], up = pd[i], down = nd[i];
        t[i] = (v > 0.0f ? up : down) * v;
    }
    fastmath::tanh (t, t, len);
    for (int i = 0; i < len; ++i)
    {
        const float v = x[i], up = ps[i], down = ns[i];
        const float y = t[i] * (v > 0.0f ? up : down);
        x[i] = (y - v) * w[i] + v;
    }
}

void DistortionUnit::shapeIdle (float* x, int len) noexcept
{
    if (exactMaths)
    {
        shapeIdle (x, len, [] (float v) { return std::tanh (v); });
        return;
    }

    // The shaper in three passes, the middle one the block form of the approximation.
    const float pd = positiveDrive, nd = negativeDrive, ps = positiveScale, ns = negativeScale, w = wet;
    float* t = shaped.data();
    for (int i = 0; i < len; ++i)
        t[i] = (x[i] > 0.0f ? pd : nd) * x[i];
    fastmath::tanh (t, t, len);
    for (int i = 0; i < len; ++i)
    {
        const float v = x[i];
        const float y = t[i] * (v > 0.0f ? ps : ns);
        x[i] = (y - v) * w + v;
    }
}

template <typename Tanh>
void DistortionUnit::shapeIdle (float* x, int len, Tanh&& tanhOf) const noexcept
{
    const float pd = positiveDrive, nd = negativeDrive, ps = positiveScale, ns = negativeScale, w = wet;
    for (int i = 0; i < len; ++i)
    {
        const float v = x[i];
        const bool positive = v > 0.0f;
        const float y = tanhOf ((positive ? pd : nd) * v) * (positive ? ps : ns);
        x[i] = (y - v) * w + v;
    }
}

void DistortionUnit::processPair (DistortionUnit& left, DistortionUnit& right, float* xl, float* xr, int n)
{
    const bool paired = ! left.shelvesMove() && ! right.shelvesMove()
        && runPaired (left, right, xl, xr, n, [&left, &right] (float* a, float* b, int len)
           {
               // process() for both channels, their filter recursions side by side.
               left.trackLength = -1;
               right.trackLength = -1;
               float* sa = left.shelved.data();
               float* sb = right.shelved.data();

               BiquadFilter::Stage preA (left.preShelf), preB (right.preShelf);
               for (int i = 0; i < len; ++i)
               {
                   sa[i] = preA.processSample (a[i]);
                   sb[i] = preB.processSample (b[i]);
               }

               left.shapeShelved (sa, len, nullptr);
               right.shapeShelved (sb, len, &left);

               BiquadFilter::Stage postA (left.postShelf), postB (right.postShelf);
               const float ra = left.dcCoefficient, rb = right.dcCoefficient;
               float inA = left.dcIn, outA = left.dcOut, inB = right.dcIn, outB = right.dcOut;
               for (int i = 0; i < len; ++i)
               {
                   const float ua = postA.processSample (sa[i]);
                   const float ub = postB.processSample (sb[i]);
                   const float da = ra * outA + (ua - inA);
                   const float db = rb * outB + (ub - inB);
                   inA = ua;
                   outA = da;
                   inB = ub;
                   outB = db;
                   a[i] = da;
                   b[i] = db;
               }

               preA.store (left.preShelf);
               preB.store (right.preShelf);
               postA.store (left.postShelf);
               postB.store (right.postShelf);
               left.dcIn = inA;
               left.dcOut = outA;
               right.dcIn = inB;
               right.dcOut = outB;
           });

    if (! paired)
    {
        left.process (xl, xl, n);
        right.process (xr, xr, n, &left);
    }
}

void DistortionUnit::stepShaper()
{
    // The shaper depends only on the derived values, so one update serves both steps.
    const bool driveMoves = driveRamp.isRamping(), colorMoves = colorRamp.isRamping();
    if (driveMoves)
        driveStep (driveRamp.next());
    if (colorMoves)
        colorStep (colorRamp.next());
    if (driveMoves || colorMoves)
        updateShaper();
}

float DistortionUnit::shapeMoving (float v)
{
    stepShaper();
    const float y = v > 0.0f ? shaperTanh (positiveDrive * v) * positiveScale
                             : shaperTanh (negativeDrive * v) * negativeScale;
    return (y - v) * wet + v;
}

void DistortionUnit::shape (const float* s, float* x, int len)
{
    for (int i = 0; i < len; ++i)
        x[i] = shapeMoving (s[i]);
}

void DistortionUnit::blockDc (float* x, int len)
{
    for (int i = 0; i < len; ++i)
    {
        const float v = x[i];
        const float y = dcCoefficient * dcOut + (v - dcIn);
        dcIn = v;
        dcOut = y;
        x[i] = y;
    }
}

void DistortionUnit::clearSignalState() noexcept
{
    preShelf.clearState();
    postShelf.clearState();
    dcIn = dcOut = 0.0f;
}
