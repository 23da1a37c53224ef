// The shared skin images are decoded on their own thread after the first processor of a process
// is built; tests that look at images wait for them here instead of sleeping.
#pragma once

#include "vellum/SharedData.h"

namespace testenv
{
/** Generous: only a hang runs out of it. */
constexpr int skinWaitLimitMs = 120000;

inline bool waitForSkin (const SharedData& skin)
{
    return skin.waitUntilReady (skinWaitLimitMs);
}
} // namespace testenv
