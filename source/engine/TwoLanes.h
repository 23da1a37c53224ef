// Two units of one kind (a left and a right channel) stepped in lanes 0 and 1 of SSE2 registers:
// each lane does the scalar arithmetic in the same order, so both give what they give alone.
// Lanes 2 and 3 carry harmless values. Only where GRAINFOLD_FASTMATH_SSE2 is set.
#pragma once

#include "FastMath.h"

#if GRAINFOLD_FASTMATH_SSE2
 #include "LinearSmoother.h"
 #include "WavetableLfo.h"

 #include <cstdint>

namespace twolanes
{
    // A where the mask is set, b elsewhere (no arithmetic, so no rounding).
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
    }

    inline __m128i select (__m128i mask, __m128i a, __m128i b) noexcept
    {
        return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
    }

    inline __m128 pair (float l, float r) noexcept       { return _mm_setr_ps (l, r, 0.0f, 0.0f); }
    inline int lane0 (__m128i v) noexcept                { return _mm_cvtsi128_si32 (v); }
    inline int lane1 (__m128i v) noexcept                { return _mm_cvtsi128_si32 (_mm_shuffle_epi32 (v, 1)); }
    inline float lane0 (__m128 v) noexcept               { return _mm_cvtss_f32 (v); }
    inline float lane1 (__m128 v) noexcept               { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }

    /** Two floats from p, widened to doubles. */
    inline __m128d loadWidened (const float* p) noexcept
    {
        return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
    }

    /** Two doubles narrowed to floats, stored at p. */
    inline void storeNarrowed (float* p, __m128d v) noexcept
    {
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (_mm_cvtpd_ps (v)));
    }

    /** Two float smoothers that are retargeted every sample (LinearSmoother::setTarget, then
        next()). Needs a ramp length above zero in both. */
    struct Ramps
    {
        Ramps (LinearSmoother<float>& l, LinearSmoother<float>& r) noexcept
            : left (l), right (r),
              steps (_mm_setr_ps ((float) l.getSteps(), (float) r.getSteps(), 1.0f, 1.0f)),
              stepsInt (_mm_setr_epi32 (l.getSteps(), r.getSteps(), 1, 1)),
              longRamps (l.getSteps() > 1 && r.getSteps() > 1)
        {
            const auto a = l.getState(), b = r.getState();
            current = pair (a.current, b.current);
            target = pair (a.target, b.target);
            step = pair (a.step, b.step);
            countdown = _mm_setr_epi32 (a.countdown, b.countdown, 0, 0);
        }

        static bool fit (const LinearSmoother<float>& l, const LinearSmoother<float>& r) noexcept
        {
            return l.getSteps() > 0 && r.getSteps() > 0;
        }

        void setTarget (__m128 newTarget) noexcept
        {
            const __m128 changed = _mm_cmpneq_ps (newTarget, target); // NaN counts as a change
            step = select (changed, _mm_div_ps (_mm_sub_ps (newTarget, current), steps), step);
            target = select (changed, newTarget, target);
            countdown = select (_mm_castps_si128 (changed), stepsInt, countdown);
        }

        /** next(); moving is set in the lanes that were ramping. */
        __m128 next (__m128& moving) noexcept
        {
            const __m128i ramping = _mm_cmpgt_epi32 (countdown, _mm_setzero_si128());
            countdown = _mm_add_epi32 (countdown, ramping); // the mask is -1 where it ramps
            const __m128 more = _mm_castsi128_ps (_mm_cmpgt_epi32 (countdown, _mm_setzero_si128()));
            moving = _mm_castsi128_ps (ramping);
            current = select (moving, select (more, _mm_add_ps (current, step), target), current);
            return select (moving, current, target);
        }

        /** setTarget(), then next(). Where both lanes change their target (a smoother
            retargeted every sample nearly always does) and the ramps are longer than one step,
            the outcome is known: the new step taken at once, with no lane choices on the chain. */
        __m128 retarget (__m128 newTarget, __m128& moving) noexcept
        {
            const __m128 changed = _mm_cmpneq_ps (newTarget, target);
            if (longRamps && (_mm_movemask_ps (changed) & 3) == 3)
            {
                step = _mm_div_ps (_mm_sub_ps (newTarget, current), steps);
                target = newTarget;
                countdown = _mm_sub_epi32 (stepsInt, _mm_set1_epi32 (1));
                current = _mm_add_ps (current, step);
                moving = _mm_castsi128_ps (_mm_set1_epi32 (-1));
                return current;
            }

            setTarget (newTarget);
            return next (moving);
        }

        __m128 retarget (__m128 newTarget) noexcept
        {
            __m128 moving;
            return retarget (newTarget, moving);
        }

        void store() const noexcept
        {
            alignas (16) std::int32_t c[4];
            _mm_store_si128 ((__m128i*) c, countdown);
            left.setState ({ lane0 (current), lane0 (target), lane0 (step), c[0] });
            right.setState ({ lane1 (current), lane1 (target), lane1 (step), c[1] });
        }

        LinearSmoother<float>& left;
        LinearSmoother<float>& right;
        const __m128 steps;
        const __m128i stepsInt;
        const bool longRamps;
        __m128 current, target, step;
        __m128i countdown;
    };

    /** Two random oscillators (WavetableLfo::next()) whose depth ramps stand idle. */
    struct Lfos
    {
        Lfos (WavetableLfo& l, WavetableLfo& r) noexcept
            : left (l), right (r),
              increment (pair (l.increment, r.increment)),
              c (_mm_setr_pd (l.c, r.c)), b (_mm_setr_pd (l.b, r.b)),
              depth (_mm_setr_pd ((double) l.depthRamp.getTarget(), (double) r.depthRamp.getTarget()))
        {
            // What the first next() would do, done once before the block.
            for (auto* lfo : { &l, &r })
            {
                if (lfo->restartPending)
                {
                    lfo->phase = 0.0f;
                    lfo->restartPending = false;
                }
            }
            phase = pair (l.phase, r.phase);
            state = _mm_setr_pd (l.state, r.state);
        }

        static bool fit (const WavetableLfo& l, const WavetableLfo& r) noexcept
        {
            return ! l.depthRamp.isRamping() && ! r.depthRamp.isRamping();
        }

        __m128 next() noexcept
        {
            const __m128 tableEnd = _mm_set1_ps ((float) WavetableLfo::tableSize);
            if ((_mm_movemask_ps (_mm_cmpge_ps (phase, tableEnd)) & 3) != 0)
                refill();

            const __m128i last = _mm_set1_epi32 (WavetableLfo::tableSize);
            __m128i entry = _mm_cvttps_epi32 (phase);
            entry = select (_mm_cmpgt_epi32 (entry, last), last, entry);
            phase = _mm_add_ps (phase, increment);

            const __m128d level = _mm_setr_pd ((double) left.table[(size_t) lane0 (entry)],
                                               (double) right.table[(size_t) lane1 (entry)]);
            state = _mm_add_pd (_mm_mul_pd (c, state), _mm_mul_pd (b, level));
            const __m128d one = _mm_set1_pd (1.0), half = _mm_set1_pd (0.5);
            return _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (_mm_add_pd (state, one), half), depth));
        }

        void store() const noexcept
        {
            left.phase = lane0 (phase);
            right.phase = lane1 (phase);
            alignas (16) double s[2];
            _mm_store_pd (s, state);
            left.state = s[0];
            right.state = s[1];
        }

        WavetableLfo& left;
        WavetableLfo& right;
        const __m128 increment;
        const __m128d c, b, depth;
        __m128 phase;
        __m128d state;

    private:
        // A lane at the table's end wraps and draws its next two levels.
        void refill() noexcept
        {
            alignas (16) float p[4];
            _mm_store_ps (p, phase);
            WavetableLfo* const lfos[2] = { &left, &right };
            for (int k = 0; k < 2; ++k)
            {
                if (p[k] >= (float) WavetableLfo::tableSize)
                {
                    p[k] -= (float) WavetableLfo::tableSize;
                    lfos[k]->fillTable();
                }
            }
            phase = _mm_load_ps (p);
        }
    };
}
#endif
