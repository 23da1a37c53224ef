// Turns a hang into a test failure: when the scope it guards has not ended after a generous time,
// the binary stops with a message naming what never returned, since a thread stuck in a loop
// cannot be taken back. No JUCE, so every test binary can use it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog
{
public:
    static constexpr std::chrono::seconds defaultLimit { 120 };

    explicit Watchdog (std::string what, std::chrono::seconds limit = defaultLimit)
        : name (std::move (what)),
          thread ([this, limit]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (! done.wait_for (lock, limit, [this] { return finished; }))
              {
                  std::fprintf (stderr, "\nWatchdog: %s did not return within %lld s\n", name.c_str(),
                                (long long) limit.count());
                  std::fflush (stderr);
                  std::_Exit (EXIT_FAILURE);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::string name;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;   // last: it starts once everything above exists
};
