#include "DistortionUnit.h"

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

    double gainFromDb (double db) { return db > silenceDb ? std::pow (10.0, db / 20.0) : 0.0; }
}

DistortionUnit::DistortionUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      dcCoefficient ((float) (1.0 - dcBlockerHz / rate)),
      preShelf (BiquadFilter::lowShelf, (float) (shelfHz / rate), shelfQ, -shelfDb),
      postShelf (BiquadFilter::lowShelf, (float) (shelfHz / rate), shelfQ, shelfDb),
      shelved ((size_t) getCapacity(), 0.0f),
      shaped ((size_t) getCapacity(), 0.0f),
      track ((size_t) getCapacity())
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

void DistortionUnit::driveStep (float d)
{
    const float s = d * d;
    driveDb = 30.0f * s + 5.0f;
    wet = std::max (0.0f, std::min (s / 0.04f, 1.0f));
    driveTrim = -2.0f * s;
}

void DistortionUnit::colorStep (float c)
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
        if (preShelf.isRamping() || postShelf.isRamping())
        {
            float* s = shelved.data();
            preShelf.process (x, s, len);
            shape (s, x, len);
            postShelf.process (x, x, len);
            blockDc (x, len);
            return;
        }

        // Shelves, shaper and DC blocker in one pass, each with its own state, from locals.
        BiquadFilter::Stage pre (preShelf), post (postShelf);
        float in1 = dcIn, out1 = dcOut;
        const float r = dcCoefficient;
        int i = 0;

        if (driveRamp.isRamping() || colorRamp.isRamping())
        {
            const ShaperSetting now = getShaperSetting();

            if (leader != nullptr && leader->trackLength >= 0 && leader->trackBlock == len
                && now.isSameAs (leader->trackStart))
            {
                // The leader's ramps moved from this very state: its shaper frames are ours.
                const ShaperFrame* frames = leader->track.data();
                for (; i < leader->trackLength; ++i)
                {
                    const ShaperFrame& f = frames[i];
                    const float v = pre.processSample (x[i]);
                    const float y = v > 0.0f ? shaperTanh (f.positiveDrive * v) * f.positiveScale
                                             : shaperTanh (f.negativeDrive * v) * f.negativeScale;
                    const float u = post.processSample ((y - v) * f.wet + v);
                    const float d = r * out1 + (u - in1);
                    in1 = u;
                    out1 = d;
                    x[i] = d;
                }

                // ... and so is where they ended.
                setShaperSetting (leader->trackEnd);
            }
            else
            {
                trackStart = now;
                trackBlock = len;
                ShaperFrame* frames = track.data();

                for (; i < len && (driveRamp.isRamping() || colorRamp.isRamping()); ++i)
                {
                    const float v = pre.processSample (x[i]);
                    const float u = post.processSample (shapeMoving (v));
                    frames[i] = { positiveDrive, negativeDrive, positiveScale, negativeScale, wet };
                    const float d = r * out1 + (u - in1);
                    in1 = u;
                    out1 = d;
                    x[i] = d;
                }

                trackLength = i;
                trackEnd = getShaperSetting();
            }
        }

        // Until a ramp moves again the shaper's gains stand still. The rest of the block runs in
        // three passes: the pre-shelf; the shaper, whose samples do not depend on each other, so
        // that the long tanh of one overlaps the next; then the post-shelf and the DC blocker.
        float* s = shelved.data();
        for (int j = i; j < len; ++j)
            s[j] = pre.processSample (x[j]);

        shapeIdle (s + i, len - i);

        for (; i < len; ++i)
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
    const bool paired = left.isIdle() && right.isIdle()
        && runPaired (left, right, xl, xr, n, [&left, &right] (float* a, float* b, int len)
           {
               // The idle path of process() for both channels, their filter recursions side by side.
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

               left.shapeIdle (sa, len);
               right.shapeIdle (sb, len);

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

float DistortionUnit::shapeMoving (float v)
{
    // The shaper depends only on the derived values, so one update serves both steps.
    const bool driveMoves = driveRamp.isRamping(), colorMoves = colorRamp.isRamping();
    if (driveMoves)
        driveStep (driveRamp.next());
    if (colorMoves)
        colorStep (colorRamp.next());
    if (driveMoves || colorMoves)
        updateShaper();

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
