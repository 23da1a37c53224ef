// Marks a small per-sample step that a block loop must inline: the loops that run two channels
// side by side only overlap their chains when both steps sit in the same loop body.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
 #define GRAINFOLD_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define GRAINFOLD_ALWAYS_INLINE inline
#endif
